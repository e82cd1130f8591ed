// The texts Insert File Header and Insert Separator write, as buffer text (Windows-1252),
// each line without its line end. The commands write them into the editor; the
// language server sends the same lines as an edit.
#pragma once

#include <string>
#include <vector>

namespace addin {

// The separator comment line: two slashes, 70 hyphens, two slashes.
const std::string& SeparatorLine();

// The 15 header lines for the unit at filePath (its name without the directory is
// shown), the author's full name and the date text.
std::vector<std::string> FileHeaderLines(const std::string& filePath, const std::string& author,
                                         const std::string& date);

// Today as the header shows it: "dd mmmm yyyy", the month as the user's locale names it.
std::string HeaderDate();

} // namespace addin
