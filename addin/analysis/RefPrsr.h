// The reference finder: the lines of a unit file that mention a name as a whole word,
// leaving out lines that declare or head routines and properties.
#pragma once

#include "addin/analysis/TagLst.h"

#include <string>
#include <string_view>

namespace analysis {

// Appends one entry per mentioning line ("%4d %s" of the line number and the
// left-trimmed line; Kind 0, LineNo the line). Never clears refs. Raises
// platform::EInOutError when the file cannot be opened or a read fails; what was
// appended before a read error stays.
void FindReferences(const std::string& fileName, const std::string& name, TTagList& refs);

// The same search, handing each entry to onRef in file order.
void ScanReferences(const std::string& fileName, std::string_view name, const TTagSink& onRef);

// The same search over lines the caller holds, such as an editor's buffer.
void ScanReferenceLines(const TLineSource& nextLine, std::string_view name, const TTagSink& onRef);

bool LineMentions(std::string_view line, std::string_view name);

} // namespace analysis
