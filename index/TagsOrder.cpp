#include "index/TagsOrder.h"

#include "index/ParallelScan.h"

#include <algorithm>

namespace tagindex {

namespace {

inline unsigned char Fold(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

class TOrder {
public:
    explicit TOrder(bool fold) : FFold(fold) {}

    TSortKey Key(const TFileTags& f, const TFileTags::TEntry& e, uint32_t place) const
    {
        const std::string_view name = f.Name(e);
        TSortKey key{{}, static_cast<uint32_t>(name.size()), place, f.Text.data() + e.At, e.Size + 1, e.NameAt - e.At};
        for (size_t i = 0; i < TSortKey::Bytes && i < name.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(name[i]);
            key.Head[i / 8] |= static_cast<uint64_t>(FFold ? Fold(c) : c) << (8 * (7 - i % 8));
        }
        return key;
    }

    bool operator()(const TSortKey& a, const TSortKey& b) const
    {
        for (size_t w = 0; w < TSortKey::Bytes / 8; ++w)
            if (a.Head[w] != b.Head[w])
                return a.Head[w] < b.Head[w];
        if (a.Size > TSortKey::Bytes && b.Size > TSortKey::Bytes) {
            const std::string_view x(a.Line + a.NameAt, a.Size), y(b.Line + b.NameAt, b.Size);
            const size_t n = std::min(x.size(), y.size());
            for (size_t i = TSortKey::Bytes; i < n; ++i) {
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
    bool FFold;
};

// A sample sort: keys cut into ranges by splitters drawn from a regular sample, each
// range gathered and sorted on whichever thread is free, the ranges one after another.
// The order is total, so the ranges meet exactly.
void ParallelSort(std::unique_ptr<TSortKey[]>& keys, size_t n, const TOrder& order, unsigned threads)
{
    if (threads <= 1 || n < 65536) {
        std::sort(keys.get(), keys.get() + n, order);
        return;
    }
    const size_t ranges = static_cast<size_t>(threads) * 4; // more ranges than threads even out their sizes
    const size_t samples = ranges * 32;
    std::vector<TSortKey> sample;
    sample.reserve(samples);
    for (size_t i = 0; i < samples; ++i)
        sample.push_back(keys[i * n / samples]);
    std::sort(sample.begin(), sample.end(), order);
    std::vector<TSortKey> splitters;
    for (size_t r = 1; r < ranges; ++r)
        splitters.push_back(sample[r * samples / ranges]);

    const size_t chunks = ranges; // of the keys as they stand
    const auto chunkStart = [&](size_t c) { return c * n / chunks; };
    std::vector<uint32_t> rangeOf(n);
    std::vector<size_t> counts(chunks * ranges, 0);
    ForEachInParallel(chunks, threads, [&](size_t c) {
        for (size_t i = chunkStart(c); i < chunkStart(c + 1); ++i) {
            const auto r = static_cast<uint32_t>(std::upper_bound(splitters.begin(), splitters.end(), keys[i], order) -
                                                 splitters.begin());
            rangeOf[i] = r;
            ++counts[c * ranges + r];
        }
    });
    std::vector<size_t> rangeStart(ranges + 1), next(chunks * ranges);
    size_t at = 0;
    for (size_t r = 0; r < ranges; ++r) {
        rangeStart[r] = at;
        for (size_t c = 0; c < chunks; ++c) {
            next[c * ranges + r] = at;
            at += counts[c * ranges + r];
        }
    }
    rangeStart[ranges] = n;
    std::unique_ptr<TSortKey[]> sorted(new TSortKey[n]);
    ForEachInParallel(chunks, threads, [&](size_t c) {
        for (size_t i = chunkStart(c); i < chunkStart(c + 1); ++i)
            sorted[next[c * ranges + rangeOf[i]]++] = keys[i];
    });
    ForEachInParallel(ranges, threads, [&](size_t r) {
        std::sort(sorted.get() + rangeStart[r], sorted.get() + rangeStart[r + 1], order);
    });
    keys.swap(sorted);
}

} // namespace

TSortedLines::TSortedLines(const std::vector<TFileTags>& files, bool foldCase, unsigned threads)
{
    const TOrder order(foldCase);
    std::vector<size_t> first(files.size() + 1, 0); // where each file's keys start
    for (size_t i = 0; i < files.size(); ++i)
        first[i + 1] = first[i] + files[i].Entries.size();
    FCount = first.back();
    FKeys.reset(new TSortKey[FCount]);
    const auto fill = [&](size_t i) {
        const TFileTags& f = files[i];
        for (size_t e = 0; e < f.Entries.size(); ++e)
            FKeys[first[i] + e] = order.Key(f, f.Entries[e], static_cast<uint32_t>(first[i] + e));
    };
    if (threads > 1)
        ForEachInParallel(files.size(), threads, fill);
    else
        for (size_t i = 0; i < files.size(); ++i)
            fill(i);
    ParallelSort(FKeys, FCount, order, threads);
}

} // namespace tagindex
