#include "index/TagsOrder.h"

#include "index/ParallelScan.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace tagindex {

namespace {

inline unsigned char Fold(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

// An entry to sort with its name's first 24 bytes (folded when the order folds case)
// and its size, so that almost every comparison stays within the key; its place in
// the input breaks ties, which makes the order total and any sort stable. Its line
// goes along, so that writing them out needs no further look-up.
constexpr size_t KeyBytes = 24;
struct TKey {
    uint64_t Bytes[KeyBytes / 8]; // 8 bytes each, the first the most significant; 0 past the end
    uint32_t Size;
    uint32_t Place;   // among all entries, in input order
    const char* Line; // with its LF
    uint32_t LineSize;
    uint32_t NameAt;  // in Line
};

class TOrder {
public:
    TOrder(const std::vector<TFileTags>& files, bool fold) : FFiles(files), FFold(fold) {}

    TKey Key(uint32_t file, uint32_t entry, uint32_t place) const
    {
        const TFileTags& f = FFiles[file];
        const TFileTags::TEntry& e = f.Entries[entry];
        const std::string_view name = f.Name(e);
        TKey key{{}, static_cast<uint32_t>(name.size()), place, f.Text.data() + e.At, e.Size + 1, e.NameAt - e.At};
        for (size_t i = 0; i < KeyBytes && i < name.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(name[i]);
            key.Bytes[i / 8] |= static_cast<uint64_t>(FFold ? Fold(c) : c) << (8 * (7 - i % 8));
        }
        return key;
    }

    bool operator()(const TKey& a, const TKey& b) const
    {
        for (size_t w = 0; w < KeyBytes / 8; ++w)
            if (a.Bytes[w] != b.Bytes[w])
                return a.Bytes[w] < b.Bytes[w];
        if (a.Size > KeyBytes && b.Size > KeyBytes) {
            const std::string_view x(a.Line + a.NameAt, a.Size), y(b.Line + b.NameAt, b.Size);
            const size_t n = std::min(x.size(), y.size());
            for (size_t i = KeyBytes; i < n; ++i) {
                unsigned char c = static_cast<unsigned char>(x[i]), d = static_cast<unsigned char>(y[i]);
                if (FFold) {
                    c = Fold(c);
                    d = Fold(d);
                }
                if (c != d)
                    return c < d;
            }
        }
        if (a.Size != b.Size)
            return a.Size < b.Size;
        return a.Place < b.Place;
    }

private:
    const std::vector<TFileTags>& FFiles;
    bool FFold;
};

// Runs sorted on their own threads, then merged in pairs, the pairs of a round on
// threads of their own.
void ParallelSort(std::vector<TKey>& keys, const TOrder& order, unsigned threads)
{
    const size_t n = keys.size();
    if (threads <= 1 || n < 65536) {
        std::sort(keys.begin(), keys.end(), order);
        return;
    }
    std::vector<size_t> bounds;
    for (unsigned i = 0; i <= threads; ++i)
        bounds.push_back(n * i / threads);
    const auto at = [](std::vector<TKey>& v, size_t i) { return v.begin() + static_cast<std::ptrdiff_t>(i); };
    ForEachInParallel(threads, threads, [&](size_t i) { std::sort(at(keys, bounds[i]), at(keys, bounds[i + 1]), order); });
    std::vector<TKey> buffer(n);
    while (bounds.size() > 2) {
        const size_t runs = bounds.size() - 1, pairs = (runs + 1) / 2;
        ForEachInParallel(pairs, threads, [&](size_t p) {
            const size_t i = 2 * p;
            if (i + 2 >= bounds.size()) // an odd run out: copied as it is
                std::copy(at(keys, bounds[i]), at(keys, bounds[i + 1]), at(buffer, bounds[i]));
            else
                std::merge(at(keys, bounds[i]), at(keys, bounds[i + 1]), at(keys, bounds[i + 1]),
                           at(keys, bounds[i + 2]), at(buffer, bounds[i]), order);
        });
        std::vector<size_t> next;
        for (size_t i = 0; i + 1 < bounds.size(); i += 2)
            next.push_back(bounds[i]);
        next.push_back(n);
        keys.swap(buffer);
        bounds.swap(next);
    }
}

} // namespace

std::vector<std::string_view> SortedLines(const std::vector<TFileTags>& files, bool foldCase, unsigned threads)
{
    const TOrder order(files, foldCase);
    std::vector<size_t> first(files.size() + 1, 0); // where each file's keys start
    for (size_t i = 0; i < files.size(); ++i)
        first[i + 1] = first[i] + files[i].Entries.size();
    std::vector<TKey> keys(first.back());
    const auto fill = [&](size_t i) {
        for (uint32_t e = 0; e < files[i].Entries.size(); ++e)
            keys[first[i] + e] = order.Key(static_cast<uint32_t>(i), e, static_cast<uint32_t>(first[i] + e));
    };
    if (threads > 1)
        ForEachInParallel(files.size(), threads, fill);
    else
        for (size_t i = 0; i < files.size(); ++i)
            fill(i);
    ParallelSort(keys, order, threads);
    std::vector<std::string_view> lines(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        lines[i] = std::string_view(keys[i].Line, keys[i].LineSize);
    return lines;
}

} // namespace tagindex
