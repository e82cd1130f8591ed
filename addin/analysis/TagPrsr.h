// The declaration scanner: a line-oriented heuristic that turns a unit file into its
// declarations (the tag list) and its routine bodies (the body list). It judges each
// line by its first word and a few substrings; it knows nothing of comments, strings
// or nesting, and compares keywords case-sensitively in small letters.
#pragma once

#include "addin/analysis/TagLst.h"

#include <string>
#include <string_view>

namespace analysis {

// Appends the file's declarations to tags and its bodies to bodies (never clears them).
// Raises platform::EInOutError when the file cannot be opened or a read fails; what
// was appended before a read error stays.
void ParseDeclarations(const std::string& fileName, TTagList& tags, TTagList& bodies);

// The same scan, handing each tag-list entry to onTag and each body-list entry to
// onBody in the order ParseDeclarations appends them.
void ScanDeclarations(const std::string& fileName, const TTagSink& onTag, const TTagSink& onBody);

// The same scan over lines the caller holds, such as an editor's buffer with changes
// not yet saved; line numbers count the lines handed over, the first being 1.
void ScanDeclarationLines(const TLineSource& nextLine, const TTagSink& onTag, const TTagSink& onBody);

// The part of a line before its first space, cut before its first ";".
std::string_view FirstWord(std::string_view line);

// The rules the scan judges a left-trimmed line by, firstWord being its FirstWord.
// A declaration starts at procedure, function, property, constructor or destructor,
// or at a line holding "class", "=", "(" and ")"; holdsClass tells whether line holds
// "class" (the file reader finds that for many lines at once).
bool IsDeclarationStart(std::string_view firstWord, std::string_view line, bool holdsClass);
bool IsDeclarationEnd(std::string_view firstWord, std::string_view line);

// Index of the first record from startIndex on whose Name begins with prefix, letters
// A-Z compared without case; -1 when none. A start outside 0..Count-1 counts as 0.
int FindTag(const TTagList& list, std::string_view prefix, int startIndex);

} // namespace analysis
