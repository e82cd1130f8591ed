// The order of a sorted tags file: entries by name, byte by byte (with the small
// letters taken as capitals when folding case), equal names in input order.
#pragma once

#include "index/tags/Tags.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tagindex {

// An entry as it is sorted: its name's first 24 bytes (folded when the order folds
// case), so that almost every comparison stays within the key (names alike in their
// first 16 bytes are common: "ValidateCustomer12", "ValidateCustomer27"), and where
// it stands among the inputs, which breaks ties: the order is total and any sort
// stable. Small, so that sorting moves few bytes; its line is found through its file.
struct TSortKey {
    static constexpr size_t Bytes = 24;
    static constexpr uint64_t Untold = uint64_t(1) << 31; // in Place: Head does not tell the whole name
    uint64_t Head[Bytes / 8]; // 8 bytes each, the first the most significant; 0 past the end
    uint64_t Place;           // the file's index << 32 | the entry's index, with Untold
};

// The keys of one file's entries, in its order; fileIndex is its index among all files.
// Made where the file was just formatted, its text is still at hand; in memory when it
// is given (they are kept until the file is written), else on the heap.
TSortKeys SortKeysOf(const TFileTags& file, size_t fileIndex, bool foldCase,
                     std::pmr::memory_resource* memory = nullptr);

// Hands the lines of every entry of files (each with its LF) to sink in the sorted
// order, in pieces. keys[i] are SortKeysOf(files[i], i), or empty to have them made here;
// they are used up (keys is left empty).
// On several threads the keys are cut into ranges that are sorted and gathered while
// the ranges before them are being written; the bytes do not depend on the number.
void WriteSortedLines(const std::vector<TFileTags>& files, std::vector<TSortKeys>& keys, bool foldCase,
                      unsigned threads, const TWriteSink& sink);

} // namespace tagindex
