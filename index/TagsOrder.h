// The order of a sorted tags file: entries by name, byte by byte (with the small
// letters taken as capitals when folding case), equal names in input order.
#pragma once

#include "index/Tags.h"

#include <cstdint>
#include <vector>

namespace tagindex {

// One entry: files[File].Entries[Entry].
struct TEntryRef {
    uint32_t File, Entry;
};

// Every entry of files, in that order; on up to threads threads, the result the same.
std::vector<TEntryRef> SortedEntries(const std::vector<TFileTags>& files, bool foldCase, unsigned threads);

} // namespace tagindex
