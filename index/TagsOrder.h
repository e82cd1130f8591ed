// The order of a sorted tags file: entries by name, byte by byte (with the small
// letters taken as capitals when folding case), equal names in input order.
#pragma once

#include "index/Tags.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tagindex {

// An entry as it is sorted: its name's first 24 bytes (folded when the order folds
// case) and its size, so that almost every comparison stays within the key; its place
// in the input breaks ties, which makes the order total and any sort stable. Its line
// goes along, so that writing the lines out needs no further look-up.
struct TSortKey {
    static constexpr size_t Bytes = 24;
    uint64_t Head[Bytes / 8]; // 8 bytes each, the first the most significant; 0 past the end
    uint32_t Size;
    uint32_t Place;   // among its file's entries; among all entries once gathered
    const char* Line; // with its LF
    uint32_t LineSize;
    uint32_t NameAt;  // in Line
};

// The keys of one file's entries, in its order. Made where the file was just
// formatted, its text is still at hand.
std::vector<TSortKey> SortKeysOf(const TFileTags& file, bool foldCase);

// Hands the lines of every entry of files (each with its LF) to sink in the sorted
// order, in pieces. keys[i] are SortKeysOf(files[i]), or empty to have them made here;
// they are used up (keys is left empty).
// On several threads the keys are cut into ranges that are sorted and gathered while
// the ranges before them are being written; the bytes do not depend on the number.
void WriteSortedLines(const std::vector<TFileTags>& files, std::vector<std::vector<TSortKey>>& keys, bool foldCase,
                      unsigned threads, const TWriteSink& sink);

} // namespace tagindex
