// A unit's text held once: its lines, each ended by one LF, and where each line starts.
// The scanner reads it and the tags writers take the declarations' lines from it.
#pragma once

#include "index/scan/Declarations.h"
#include "platform/FileRead.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tagindex {

class TUnitText {
public:
    std::string Text; // every line followed by "\n"

    int LineCount() const { return static_cast<int>(Starts().size()); }
    // Line n (1-based) without its line end; empty outside 1..LineCount.
    std::string_view Line(int n) const;
    // Where line n (1-based, in 1..LineCount) starts in Text.
    size_t LineStart(int n) const { return Starts()[static_cast<size_t>(n - 1)]; }
    // Where line n starts in the file as it is stored, counting the CR of each CR LF
    // before it: known for a unit loaded with fileOffsets, else the same as LineStart.
    size_t FileOffset(int n) const;

    // Text was replaced: the line starts are found again when first asked for. Asking
    // is not safe from several threads at once.
    void TextChanged()
    {
        FStarts.clear();
        FStartsKnown = false;
    }
    void AddLine(std::string_view line);

private:
    const std::vector<uint32_t>& Starts() const;

    friend void LoadUnitFile(const std::string&, TUnitText&, platform::TFileStamp*, bool);
    friend TUnitText UnitTextOf(std::string_view text);
    // Makes Text, a file's text, lines (as TextChanged leaves them), keeping what
    // FileOffset needs. The sizes tell it unless the line ends were mixed; then their
    // places are looked for in asRead, the text as it was before the call. False when
    // they were and asRead is null: FileOffset is then not known.
    bool NormalizeKeepingFileOffsets(const std::string_view* asRead);

    mutable std::vector<uint32_t> FStarts; // FStarts[n - 1]: where line n starts
    mutable bool FStartsKnown = true;
    // How the file's line ends were: all as in Text (LF, or a lone CR), all CR LF, or
    // some of each, when FCrLfEnds tells where in Text those that were CR LF stand.
    enum class TFileEnds : unsigned char { AsText, AllCrLf, Mixed } FFileEnds = TFileEnds::AsText;
    std::vector<uint32_t> FCrLfEnds;
};

// The line rules of the platform's text reader: a line ends at CR, LF or CR LF, a
// Ctrl-Z ends the text. The first form keeps the file offsets of text.
TUnitText UnitTextOf(std::string_view text);
TUnitText UnitTextOf(const TLines& lines);
// Reads the whole file through platform::ReadWholeText: its EInOutError when the file
// cannot be opened or read (never a unit cut short), "Not a regular file" for a FIFO,
// a device or a socket, which are never waited on. The second form reuses unit's
// memory, for reading many files one after another, and gives the file's stamp as read;
// with fileOffsets it also keeps what FileOffset needs.
TUnitText LoadUnitFile(const std::string& fileName);
void LoadUnitFile(const std::string& fileName, TUnitText& unit, platform::TFileStamp* stamp = nullptr,
                  bool fileOffsets = false);

// Which texts of its declarations a scan writes (Signature, TypeRef, Inherits): writing
// them is a good part of a scan, and a tags file shows each only with the field that
// names it. Left out, a text stays empty; everything else is the same.
struct TScanTexts {
    bool Signature = true;
    bool TypeRef = true;
    bool Inherits = true;
};

// The declarations of a unit held this way, in text order. The second form fills
// declarations, whose memory is reused from unit to unit.
std::vector<TDeclaration> ScanUnitText(const TUnitText& unit);
void ScanUnitText(const TUnitText& unit, TDeclarationList& declarations, TScanTexts texts = {});

} // namespace tagindex
