#include "index/tags/TagsOrder.h"

#include "index/scan/ParallelScan.h"
#include "platform/Exceptions.h"
#include "platform/HugePages.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <type_traits>

namespace tagindex {

namespace {

inline unsigned char Fold(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

// The file and the entry a key stands for.
inline const TFileTags& FileOf(const std::vector<TFileTags>& files, const TSortKey& k) { return files[k.Place >> 32]; }
inline const TFileTags::TEntry& EntryOf(const std::vector<TFileTags>& files, const TSortKey& k)
{
    return FileOf(files, k).Entries[static_cast<uint32_t>(k.Place) & ~TSortKey::Untold];
}

class TOrder {
public:
    TOrder(const std::vector<TFileTags>& files, bool fold) : FFiles(files), FFold(fold) {}

    bool operator()(const TSortKey& a, const TSortKey& b) const
    {
        for (size_t w = 0; w < TSortKey::Bytes / 8; ++w)
            if (a.Head[w] != b.Head[w])
                return a.Head[w] < b.Head[w];
        if (((a.Place | b.Place) & TSortKey::Untold) != 0) [[unlikely]] {
            const int c = RestOfNames(a, b);
            if (c != 0)
                return c < 0;
        }
        // Equal names are alike in Untold too: what is left is the input order.
        return a.Place < b.Place;
    }

private:
    // The names past the keys' heads, compared: below, at or above 0.
    [[gnu::noinline]] int RestOfNames(const TSortKey& a, const TSortKey& b) const
    {
        const std::string_view x = NameOf(a), y = NameOf(b);
        const size_t n = std::min(x.size(), y.size());
        for (size_t i = TSortKey::Bytes; i < n; ++i) {
            unsigned char c = static_cast<unsigned char>(x[i]), d = static_cast<unsigned char>(y[i]);
            if (FFold) {
                c = Fold(c);
                d = Fold(d);
            }
            if (c != d)
                return c < d ? -1 : 1;
        }
        return x.size() == y.size() ? 0 : x.size() < y.size() ? -1 : 1;
    }

    std::string_view NameOf(const TSortKey& k) const { return FileOf(FFiles, k).Name(EntryOf(FFiles, k)); }

    const std::vector<TFileTags>& FFiles;
    bool FFold;
};

inline unsigned ByteOf(const TSortKey& k, size_t i)
{
    return static_cast<unsigned>(k.Head[i / 8] >> (8 * (7 - i % 8))) & 0xff;
}

// keys[0, n) sorted by a radix sort on the heads' bytes, the first byte first, into
// buckets that keep the keys' order, with the whole order for small buckets and for
// keys whose heads are alike. Far fewer mispredicted branches than comparisons alone:
// names are alike for many bytes and differ at one. byte: where the keys' heads may
// first differ; spare: room for n keys.
void SortRange(TSortKey* keys, size_t n, size_t byte, TSortKey* spare, const TOrder& order)
{
    constexpr size_t Few = 24;
    for (;;) {
        if (n <= Few) {
            for (size_t i = 1; i < n; ++i) {
                const TSortKey k = keys[i];
                size_t j = i;
                for (; j > 0 && order(k, keys[j - 1]); --j)
                    keys[j] = keys[j - 1];
                keys[j] = k;
            }
            return;
        }
        if (byte == TSortKey::Bytes) {
            std::sort(keys, keys + n, order);
            return;
        }
        size_t count[256] = {};
        for (size_t i = 0; i < n; ++i)
            ++count[ByteOf(keys[i], byte)];
        if (count[ByteOf(keys[0], byte)] == n) { // all alike here: on to the next byte
            ++byte;
            continue;
        }
        size_t at[256];
        for (size_t b = 0, sum = 0; b < 256; ++b) {
            at[b] = sum;
            sum += count[b];
        }
        for (size_t i = 0; i < n; ++i)
            spare[at[ByteOf(keys[i], byte)]++] = keys[i];
        std::copy(spare, spare + n, keys);
        for (size_t b = 0, from = 0; b < 256; from += count[b++])
            if (count[b] > 1)
                SortRange(keys + from, count[b], byte + 1, spare, order);
        return;
    }
}

// Memory for the many keys, in huge pages where the system gives them: filled from
// every thread at once, small pages would have them queue in the page fault handler.
template <class T> class TBigArray {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

public:
    explicit TBigArray(size_t count) : FMemory(count * sizeof(T)) {}

    T* Data() { return reinterpret_cast<T*>(FMemory.Data()); }
    T& operator[](size_t i) { return Data()[i]; }

private:
    platform::THugePages FMemory;
};

// The lines of keys[from, to) appended to text. Each is found through its entry, and
// both lie all over memory: the entries are looked up a little ahead of the lines, and
// the lines a little ahead of their copying.
void Gather(const std::vector<TFileTags>& files, const TSortKey* keys, size_t from, size_t to, std::string& text)
{
    thread_local std::vector<std::string_view> lines;
    lines.resize(to - from);
    constexpr size_t Ahead = 16;
    size_t bytes = 0;
    for (size_t i = from; i < to; ++i) {
        if (i + Ahead < to)
            __builtin_prefetch(&EntryOf(files, keys[i + Ahead]));
        const TFileTags::TEntry& e = EntryOf(files, keys[i]);
        lines[i - from] = std::string_view(FileOf(files, keys[i]).Text.data() + e.At, e.Size + 1);
        bytes += e.Size + 1;
    }
    text.reserve(text.size() + bytes);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i + Ahead < lines.size())
            __builtin_prefetch(lines[i + Ahead].data());
        text.append(lines[i]);
    }
}

// Runs make(r, text) for r = 0, 1, ... count - 1 on the other threads, taken in that
// order, and hands each text to use(text) on this thread in that order, as soon as
// it and those before it are ready. The texts' memory goes round: freeing and mapping
// it afresh for each would stop every thread for the page tables' sake.
template <class TMake, class TUse> void InOrder(size_t count, unsigned threads, TMake make, TUse use)
{
    if (threads <= 1 || count <= 1) {
        std::string text;
        for (size_t r = 0; r < count; ++r) {
            text.clear();
            make(r, text);
            use(text);
        }
        return;
    }
    std::vector<std::string> made(count), spare;
    std::vector<char> ready(count, 0);
    std::exception_ptr failure;
    std::atomic<size_t> next{0};
    bool stop = false;
    size_t used = 0; // texts handed over so far
    // Texts wait for their turn in memory: only so many are made ahead of it.
    const size_t window = 2 * static_cast<size_t>(threads) + 2;
    std::mutex lock;
    std::condition_variable changed;
    auto worker = [&] {
        for (;;) {
            const size_t r = next.fetch_add(1);
            if (r >= count)
                return;
            std::string text;
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [&] { return r < used + window || stop; });
                if (stop)
                    return;
                if (!spare.empty()) {
                    text = std::move(spare.back());
                    spare.pop_back();
                }
            }
            std::exception_ptr error;
            try {
                text.clear();
                make(r, text);
            } catch (...) {
                error = std::current_exception();
            }
            const std::lock_guard<std::mutex> hold(lock);
            made[r] = std::move(text);
            ready[r] = 1;
            if (error && !failure)
                failure = error;
            changed.notify_all();
        }
    };
    const unsigned workers = static_cast<unsigned>(std::min<size_t>(threads - 1, count));
    const auto handOver = [&] {
        std::string text;
        for (size_t r = 0; r < count; ++r) {
            {
                std::unique_lock<std::mutex> hold(lock);
                if (r > 0)
                    spare.push_back(std::move(text)); // the one just written
                changed.wait(hold, [&] { return ready[r] || failure; });
                if (failure)
                    std::rethrow_exception(failure);
                text = std::move(made[r]);
                used = r + 1;
            }
            changed.notify_all();
            use(text);
        }
    };
    RunWithHelpers(workers, worker, handOver, [&] {
        {
            const std::lock_guard<std::mutex> hold(lock);
            stop = true;
        }
        changed.notify_all();
    });
}

// The head of a name of size bytes at name, of which TSortKey::Bytes may be read:
// eight bytes at a time, the small letters made capitals in all eight at once when
// folding. False when a NUL among the name's bytes keeps the head from telling the name.
bool HeadOf(const char* name, size_t size, bool foldCase, uint64_t* head)
{
    constexpr uint64_t Ones = 0x0101010101010101ull, Highs = 0x8080808080808080ull;
    bool told = true;
    for (size_t w = 0; w < TSortKey::Bytes / 8; ++w) {
        const size_t have = size > 8 * w ? std::min<size_t>(size - 8 * w, 8) : 0;
        uint64_t x;
        std::memcpy(&x, name + 8 * w, 8);       // the first byte lowest
        const uint64_t keep = have == 8 ? ~0ull : (uint64_t(1) << (8 * have)) - 1;
        x &= keep;
        const uint64_t padded = x | ~keep;       // no NUL where the name is not
        told = told && ((padded - Ones) & ~padded & Highs) == 0;
        if (foldCase) {
            const uint64_t low7 = x & ~Highs;
            const uint64_t small = (low7 + (0x80 - 'a') * Ones) & ~(low7 + (0x80 - 'z' - 1) * Ones) & ~x & Highs;
            x -= small >> 2;                     // 0x80 >> 2: 'a' - 'A'
        }
        head[w] = __builtin_bswap64(x);
    }
    return told;
}

// Ranges small enough to be sorted within the caches.
constexpr size_t RangeKeys = 8192;

using TRun = std::function<void(size_t count, const std::function<void(size_t)>& work)>;

// Every key put into sorted by the range it falls in: splitters drawn from a regular
// sample cut the keys into ranges, each chunk of files counts its keys per range and
// then puts them in its own places, on every thread. The keys of a range stay in input
// order. Gives where each range starts, and n at the end.
std::vector<size_t> PlaceInRanges(const std::vector<TFileTags>& files, std::vector<TSortKeys>& keys,
                                  const std::vector<size_t>& first, unsigned threads, const TOrder& order,
                                  const TRun& run, TSortKey* sorted)
{
    const size_t n = first.back();
    const size_t ranges = std::clamp<size_t>(n / RangeKeys, 1, 1024);
    const auto keyAt = [&](size_t place) -> const TSortKey& {
        const size_t i = static_cast<size_t>(std::upper_bound(first.begin(), first.end(), place) - first.begin()) - 1;
        return keys[i][place - first[i]];
    };
    std::vector<TSortKey> splitters;
    if (ranges > 1) {
        const size_t samples = ranges * 32;
        std::vector<TSortKey> sample;
        sample.reserve(samples);
        for (size_t s = 0; s < samples; ++s)
            sample.push_back(keyAt(s * n / samples));
        std::sort(sample.begin(), sample.end(), order);
        for (size_t r = 1; r < ranges; ++r)
            splitters.push_back(sample[r * samples / ranges]);
    }

    // Each chunk of files counts its keys per range, then puts them in its own places.
    const size_t chunks = std::min(files.size(), std::max<size_t>(threads, 1) * 4);
    std::vector<size_t> chunkFile(chunks + 1, files.size()); // the first file of each chunk
    for (size_t c = 0, i = 0; c < chunks; ++c) {
        while (first[i] < c * n / chunks)
            ++i;
        chunkFile[c] = i;
    }
    // A key's range is the number of splitters not above it. Its first two bytes tell
    // where among the splitters to look: from below[p] up to below[p + 1] are those
    // that begin with p. Names crowd at a few beginnings ("Get", "TCustom"), so most
    // keys are still looked up among some splitters: each key's range is worked out
    // once, when the ranges are counted, and kept for placing it.
    constexpr int PrefixBits = 16;
    std::vector<uint16_t> below((size_t(1) << PrefixBits) + 1);
    for (size_t p = 0, r = 0; p < below.size(); ++p) {
        while (r < splitters.size() && (splitters[r].Head[0] >> (64 - PrefixBits)) < p)
            ++r;
        below[p] = static_cast<uint16_t>(r);
    }
    const auto rangeOfKey = [&](const TSortKey& k) {
        const size_t p = k.Head[0] >> (64 - PrefixBits);
        const auto from = splitters.begin() + below[p], to = splitters.begin() + below[p + 1];
        return static_cast<uint16_t>((from == to ? from : std::upper_bound(from, to, k, order)) - splitters.begin());
    };
    std::vector<size_t> counts(chunks * ranges, 0);
    std::vector<uint16_t> rangeOf(n);
    run(chunks, [&](size_t c) {
        for (size_t i = chunkFile[c]; i < chunkFile[c + 1]; ++i) {
            uint16_t* r = rangeOf.data() + first[i];
            for (const TSortKey& k : keys[i]) {
                *r = rangeOfKey(k);
                ++counts[c * ranges + *r++];
            }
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
    run(chunks, [&](size_t c) {
        for (size_t i = chunkFile[c]; i < chunkFile[c + 1]; ++i) {
            const uint16_t* r = rangeOf.data() + first[i];
            for (const TSortKey& k : keys[i])
                sorted[next[c * ranges + *r++]++] = k;
            TSortKeys().swap(keys[i]); // no longer wanted: the memory goes back now (an arena's with the arena)
        }
    });
    return rangeStart;
}

// On one thread the keys are sorted as one: a first radix pass puts them in place
// straight from the files, where ranges would take a pass to count them and a search
// among the splitters for each. Gives pieces of the sorted keys to write, as ranges.
std::vector<size_t> SortAsOne(std::vector<TSortKeys>& keys, size_t n, const TOrder& order, TSortKey* sorted)
{
    size_t count[256] = {}, at[256];
    for (const auto& file : keys)
        for (const TSortKey& k : file)
            ++count[ByteOf(k, 0)];
    size_t most = 0;
    for (size_t b = 0, sum = 0; b < 256; ++b) {
        at[b] = sum;
        sum += count[b];
        most = std::max(most, count[b]);
    }
    for (auto& file : keys) {
        for (const TSortKey& k : file)
            sorted[at[ByteOf(k, 0)]++] = k;
        TSortKeys().swap(file);
    }
    std::vector<TSortKey> spare(most);
    for (size_t b = 0, from = 0; b < 256; from += count[b++])
        if (count[b] > 1)
            SortRange(sorted + from, count[b], 1, spare.data(), order);
    std::vector<size_t> pieces;
    for (size_t at = 0; at < n; at += RangeKeys)
        pieces.push_back(at);
    pieces.push_back(n);
    return pieces;
}

} // namespace

TSortKeys& TSortKeys::operator=(TSortKeys&& other) noexcept { return MoveWithMemory(*this, std::move(other)); }

void TSortKeys::swap(TSortKeys& other) noexcept
{
    TSortKeys held(std::move(other));
    other = std::move(*this);
    *this = std::move(held);
}

TSortKeys SortKeysOf(const TFileTags& f, size_t fileIndex, bool foldCase, std::pmr::memory_resource* memory)
{
    TSortKeys keys(f.Entries.size(), TSortKey{},
                   std::pmr::polymorphic_allocator<TSortKey>(memory ? memory : std::pmr::get_default_resource()));
    for (size_t e = 0; e < keys.size(); ++e) {
        const TFileTags::TEntry& entry = f.Entries[e];
        const std::string_view name = f.Name(entry);
        TSortKey& key = keys[e];
        key = {{}, static_cast<uint64_t>(fileIndex) << 32 | e};
        // A name near the end of the text is read from a copy, so as not to read past it.
        char copy[TSortKey::Bytes];
        const char* at = name.data();
        if (entry.NameAt + TSortKey::Bytes > f.Text.size()) {
            std::memset(copy, 0, sizeof copy);
            std::memcpy(copy, name.data(), std::min(name.size(), sizeof copy));
            at = copy;
        }
        if (!HeadOf(at, name.size(), foldCase, key.Head) || name.size() > TSortKey::Bytes)
            key.Place |= TSortKey::Untold;
    }
    return keys;
}

// On several threads a sample sort: splitters drawn from a regular sample cut the keys
// into ranges, each range is sorted and its lines gathered on whichever thread is free,
// and the ranges are written one after another as they come. The order is total, so
// the ranges meet exactly whatever the splitters; the splitters only even out the work.
// On one thread all keys are sorted at once, then gathered and written a piece at a time.
void WriteSortedLines(const std::vector<TFileTags>& files, std::vector<TSortKeys>& keys, bool foldCase,
                      unsigned threads, const TWriteSink& sink)
{
    const TOrder order(files, foldCase);
    keys.resize(files.size());
    std::vector<size_t> first(files.size() + 1, 0); // where each file's entries start among all
    for (size_t i = 0; i < files.size(); ++i)
        first[i + 1] = first[i] + files[i].Entries.size();
    const size_t n = first.back();
    if (n == 0)
        return;
    // What fails on another thread (memory) fails the whole: a part left out would be
    // a wrong file.
    const auto run = [&](size_t count, const std::function<void(size_t)>& work) {
        for (const auto& error : ForEachInParallel(count, threads, work))
            if (!error.empty())
                throw platform::Exception(error);
    };
    // Keys are made here only for files that come without them (those an update keeps
    // from the old file): threads started to look at every file cost more than looking.
    std::vector<size_t> unkeyed;
    for (size_t i = 0; i < files.size(); ++i)
        if (keys[i].size() != files[i].Entries.size())
            unkeyed.push_back(i);
    run(unkeyed.size(), [&](size_t k) { keys[unkeyed[k]] = SortKeysOf(files[unkeyed[k]], unkeyed[k], foldCase); });

    TBigArray<TSortKey> sorted(n);
    const bool oneThread = threads <= 1;
    const std::vector<size_t> rangeStart = oneThread ? SortAsOne(keys, n, order, sorted.Data())
                                                     : PlaceInRanges(files, keys, first, threads, order, run, sorted.Data());
    const size_t ranges = rangeStart.size() - 1;

    InOrder(
        ranges, threads,
        [&](size_t r, std::string& text) {
            TSortKey* const base = sorted.Data();
            if (!oneThread) {
                thread_local std::vector<TSortKey> spare;
                const size_t size = rangeStart[r + 1] - rangeStart[r];
                if (spare.size() < size)
                    spare.resize(size);
                SortRange(base + rangeStart[r], size, 0, spare.data(), order);
            }
            Gather(files, base, rangeStart[r], rangeStart[r + 1], text);
        },
        [&](const std::string& text) { sink(text); });
}

} // namespace tagindex
