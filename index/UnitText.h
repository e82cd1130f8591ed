// A unit's text held once: its lines, each ended by one LF, and where each line starts.
// The scanner reads it and the tags writers take the declarations' lines from it.
#pragma once

#include "index/Declarations.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tagindex {

struct TUnitText {
    std::string Text;                 // every line followed by "\n"
    std::vector<uint32_t> LineStarts; // LineStarts[n - 1]: where line n starts in Text

    int LineCount() const { return static_cast<int>(LineStarts.size()); }
    // Line n (1-based) without its line end; empty outside 1..LineCount.
    std::string_view Line(int n) const;
};

// The line rules of the platform's text reader: a line ends at CR, LF or CR LF, a
// Ctrl-Z ends the text.
TUnitText UnitTextOf(std::string_view text);
TUnitText UnitTextOf(const TLines& lines);
// Reads the whole file through platform::TTextFileReader: its EInOutError when the
// file cannot be opened or read (never a unit cut short), "Not a regular file" for a
// FIFO, a device or a socket, which are never waited on.
TUnitText LoadUnitFile(const std::string& fileName);

// The declarations of a unit held this way, in text order.
std::vector<TDeclaration> ScanUnitText(const TUnitText& unit);

} // namespace tagindex
