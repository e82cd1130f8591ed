// The order of a sorted tags file: entries by name, byte by byte (with the small
// letters taken as capitals when folding case), equal names in input order.
#pragma once

#include "index/Tags.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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
    uint32_t Place;   // among all entries, in input order
    const char* Line; // with its LF
    uint32_t LineSize;
    uint32_t NameAt;  // in Line
};

// The lines of every entry of files (each with its LF), in that order. Sorted on up to
// threads threads; the order does not depend on their number.
class TSortedLines {
public:
    TSortedLines(const std::vector<TFileTags>& files, bool foldCase, unsigned threads);

    size_t Count() const { return FCount; }
    std::string_view operator[](size_t i) const { return {FKeys[i].Line, FKeys[i].LineSize}; }

private:
    std::unique_ptr<TSortKey[]> FKeys; // left uninitialised until filled: they are many
    size_t FCount = 0;
};

} // namespace tagindex
