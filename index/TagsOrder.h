// The order of a sorted tags file: entries by name, byte by byte (with the small
// letters taken as capitals when folding case), equal names in input order.
#pragma once

#include "index/Tags.h"

#include <string_view>
#include <vector>

namespace tagindex {

// The lines of every entry of files (each with its LF), in that order; on up to
// threads threads, the result the same.
std::vector<std::string_view> SortedLines(const std::vector<TFileTags>& files, bool foldCase, unsigned threads);

} // namespace tagindex
