// The next version number of a unit, from the version-control history lines in its
// file on disk.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace addin {

// The text of a template that becomes a version stamp instead of being inserted.
inline constexpr std::string_view VersionTemplate = "VERSION";

// The first line from the top that gives VersionFromLine > 0 decides; otherwise the
// value of the last line read (0 when none). Raises platform::EInOutError when the
// file cannot be opened or a read fails before a line decides.
int GetSSVersion(const std::string& fileName);

// The same search over lines the caller holds (an editor's buffer): nextLine hands
// over one line per call, false when none is left.
int GetSSVersionOfLines(const std::function<bool(std::string_view& line)>& nextLine);

// What a VERSION template becomes: "V", the next version, the author's tag, a blank.
std::string VersionStamp(int nextVersion, const std::string& authorTag);

// The number after the first "Version" on the line, plus one; 0 when there is none.
// The word and the one character after it are dropped, stars count as blanks.
int VersionFromLine(std::string_view line);

} // namespace addin
