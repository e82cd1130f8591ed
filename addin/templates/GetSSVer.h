// The next version number of a unit, from the version-control history lines in its
// file on disk.
#pragma once

#include <string>
#include <string_view>

// The first line from the top that gives VersionFromLine > 0 decides; otherwise the
// value of the last line read (0 when none). Raises platform::EInOutError when the
// file cannot be opened or a read fails before a line decides.
int GetSSVersion(const std::string& fileName);

// The number after the first "Version" on the line, plus one; 0 when there is none.
// The word and the one character after it are dropped, stars count as blanks.
int VersionFromLine(std::string_view line);
