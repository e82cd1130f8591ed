#include "platform/ByteScan.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// The searches over a whole buffer also have an AVX2 form, compiled for that processor
// feature alone and chosen only where the processor has it. g++ inlines the vector steps
// into the functions compiled for it (flattened); clang refuses to compile the steps
// themselves without the feature, so its builds (the fuzz targets) have SSE2 at most.
#define TEMBRA_AVX2 1
#include <immintrin.h>
#endif

// Vectors pass between functions that end up inlined into one compiled for AVX2 (each
// such function is flattened), so no call between differently compiled code is left
// whose ABI could differ: g++'s note on it says nothing here.
#ifdef TEMBRA_AVX2
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace platform::bytescan {

// The form in use ------------------------------------------------------------------

TLevel Widest()
{
#ifdef TEMBRA_AVX2
    __builtin_cpu_init(); // may run before main, ahead of the library's own set-up
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"))
        return TLevel::Avx2;
#endif
#ifdef __SSE2__
    return TLevel::Sse2;
#else
    return TLevel::Plain;
#endif
}

const char* LevelName(TLevel level)
{
    switch (level) {
    case TLevel::Plain: return "plain";
    case TLevel::Sse2: return "sse2";
    case TLevel::Avx2: return "avx2";
    }
    return "plain";
}

TLevel LevelNamed(const char* name)
{
    const TLevel widest = Widest();
    if (name)
        for (const TLevel level : {TLevel::Plain, TLevel::Sse2, TLevel::Avx2})
            if (std::strcmp(name, LevelName(level)) == 0)
                return std::min(level, widest);
    return widest;
}

TLevel detail::Active = LevelNamed(std::getenv("TEMBRA_BYTESCAN"));

TLevel UseLevel(TLevel level)
{
    const TLevel before = detail::Active;
    detail::Active = std::min(level, Widest());
    return before;
}

namespace {

// The vector kinds the searches step with: a search written once as a template over
// them runs 16 or 32 bytes a step.
#ifdef __SSE2__
struct TSse2 {
    using TValue = __m128i;
    static constexpr int Width = 16;
    static TValue Load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static TValue Splat(char c) { return _mm_set1_epi8(c); }
    static TValue Equal(TValue a, TValue b) { return _mm_cmpeq_epi8(a, b); }
    static TValue Min(TValue a, TValue b) { return _mm_min_epu8(a, b); }
    static TValue Or(TValue a, TValue b) { return _mm_or_si128(a, b); }
    static TValue And(TValue a, TValue b) { return _mm_and_si128(a, b); }
    static unsigned Mask(TValue m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); }
};
#endif

#ifdef TEMBRA_AVX2
struct TAvx2 {
    using TValue = __m256i;
    static constexpr int Width = 32;
#define TEMBRA_AVX2_STEP __attribute__((target("avx2"))) static
    TEMBRA_AVX2_STEP TValue Load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    TEMBRA_AVX2_STEP TValue Splat(char c) { return _mm256_set1_epi8(c); }
    TEMBRA_AVX2_STEP TValue Equal(TValue a, TValue b) { return _mm256_cmpeq_epi8(a, b); }
    TEMBRA_AVX2_STEP TValue Min(TValue a, TValue b) { return _mm256_min_epu8(a, b); }
    TEMBRA_AVX2_STEP TValue Or(TValue a, TValue b) { return _mm256_or_si256(a, b); }
    TEMBRA_AVX2_STEP TValue And(TValue a, TValue b) { return _mm256_and_si256(a, b); }
    TEMBRA_AVX2_STEP unsigned Mask(TValue m) { return static_cast<unsigned>(_mm256_movemask_epi8(m)); }
#undef TEMBRA_AVX2_STEP
};
#endif

inline bool Vectors() { return Level() != TLevel::Plain; }

} // namespace

// Line ends -----------------------------------------------------------------------

const char* FindLineStop(const char* p, const char* end)
{
#ifdef __SSE2__
    if (Vectors()) {
        // Lines are short and many: sixteen bytes a step.
        const __m128i cr = _mm_set1_epi8(13), lf = _mm_set1_epi8(10), ctrlZ = _mm_set1_epi8(26);
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                             _mm_cmpeq_epi8(v, ctrlZ));
            const int mask = _mm_movemask_epi8(hit);
            if (mask != 0)
                return p + __builtin_ctz(static_cast<unsigned>(mask));
            p += 16;
        }
    }
#endif
    while (p < end && !IsLineStop(*p))
        ++p;
    return p;
}

size_t CountLineEnds(const char* p, const char* end)
{
    const char* const begin = p;
    size_t n = 0;
#ifdef __SSE2__
    if (Vectors()) {
        const __m128i cr = _mm_set1_epi8(13), lf = _mm_set1_epi8(10), zero = _mm_setzero_si128();
        __m128i acc = zero, carry = zero;
        int blocks = 0;
        auto flush = [&] {
            const __m128i sums = _mm_sad_epu8(acc, zero);
            n += static_cast<size_t>(_mm_cvtsi128_si64(sums)) +
                 static_cast<size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
            acc = zero;
            blocks = 0;
        };
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i isCr = _mm_cmpeq_epi8(v, cr);
            const __m128i afterCr = _mm_or_si128(_mm_slli_si128(isCr, 1), carry);
            carry = _mm_srli_si128(isCr, 15);
            const __m128i ends = _mm_or_si128(isCr, _mm_andnot_si128(afterCr, _mm_cmpeq_epi8(v, lf)));
            acc = _mm_sub_epi8(acc, ends); // each hit is -1; a byte's count stays below 256
            if (++blocks == 255)
                flush();
            p += 16;
        }
        flush();
    }
#endif
    bool afterCr = p > begin && p[-1] == 13;
    for (; p < end; ++p) {
        if (*p == 13)
            ++n;
        else if (*p == 10 && !afterCr)
            ++n;
        afterCr = *p == 13;
    }
    return n;
}

bool HoldsEach(std::string_view text, char a, char b, char c)
{
#ifdef __SSE2__
    // Every line of a unit may ask, and most are short: sixteen bytes a step, the last
    // step overlapping the one before it, instead of three searches; a line of 8 to 15
    // bytes in one step of two overlapping halves.
    if (text.size() >= 8 && Vectors()) {
        const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b), vc = _mm_set1_epi8(c);
        const auto load = [&](size_t i) {
            if (text.size() >= 16)
                return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            const auto half = [&](size_t at) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text.data() + at)); };
            return _mm_unpacklo_epi64(half(0), half(text.size() - 8));
        };
        const size_t last = text.size() >= 16 ? text.size() - 16 : 0;
        unsigned seen = 0;
        for (size_t i = 0;; i += 16) {
            i = std::min(i, last);
            const __m128i v = load(i);
            seen |= (_mm_movemask_epi8(_mm_cmpeq_epi8(v, va)) ? 1u : 0u) |
                    (_mm_movemask_epi8(_mm_cmpeq_epi8(v, vb)) ? 2u : 0u) |
                    (_mm_movemask_epi8(_mm_cmpeq_epi8(v, vc)) ? 4u : 0u);
            if (seen == 7)
                return true;
            if (i == last)
                return false;
        }
    }
#endif
    bool seenA = false, seenB = false, seenC = false;
    for (const char x : text) {
        seenA = seenA || x == a;
        seenB = seenB || x == b;
        seenC = seenC || x == c;
    }
    return seenA && seenB && seenC;
}

// Text ----------------------------------------------------------------------------

namespace {

// needle's first place among the starts [p, last], TVector::Width of them a step, tested
// on the needle's first and last bytes together; only those that pass both are compared
// whole. True with p at the place; else false with p where fewer starts are left than
// a step takes. Padded: the bytes up to a step past the range may be loaded, and the
// last step, cut by a mask, takes the starts that are left (then false says none holds it).
template <class TVector, bool Padded = false>
inline bool FindTextSteps(const char*& p, const char* last, std::string_view needle)
{
    using TValue = typename TVector::TValue;
    const size_t n = needle.size();
    const TValue first = TVector::Splat(needle[0]), final = TVector::Splat(needle[n - 1]);
    // The starts, and their last bytes, lie in the range (or in the padding).
    while (Padded ? p <= last : last - p >= TVector::Width) {
        const TValue a = TVector::Equal(TVector::Load(p), first);
        const TValue b = TVector::Equal(TVector::Load(p + n - 1), final);
        unsigned mask = TVector::Mask(TVector::And(a, b));
        if (Padded && static_cast<size_t>(last - p) + 1 < static_cast<size_t>(TVector::Width))
            mask &= (1u << (last - p + 1)) - 1;
        for (; mask != 0; mask &= mask - 1) {
            const char* at = p + __builtin_ctz(mask);
            if (std::memcmp(at + 1, needle.data() + 1, n - 1) == 0) {
                p = at;
                return true;
            }
        }
        p += TVector::Width;
    }
    return false;
}

#ifdef TEMBRA_AVX2
__attribute__((target("avx2"), flatten)) bool FindTextAvx2(const char*& p, const char* last, std::string_view needle)
{
    return FindTextSteps<TAvx2>(p, last, needle);
}
#endif

} // namespace

const char* FindText(const char* p, const char* end, std::string_view needle)
{
    const size_t n = needle.size();
    if (static_cast<size_t>(end - p) < n)
        return nullptr;
    const char* const last = end - n; // the last possible start
    const TLevel level = Level();
#ifdef TEMBRA_AVX2
    if (level == TLevel::Avx2 && FindTextAvx2(p, last, needle))
        return p;
#endif
#ifdef __SSE2__
    if (level != TLevel::Plain && FindTextSteps<TSse2>(p, last, needle))
        return p;
#endif
    for (; p <= last; ++p)
        if (*p == needle[0] && std::memcmp(p + 1, needle.data() + 1, n - 1) == 0)
            return p;
    return nullptr;
}

bool HoldsText(const char* p, const char* end, std::string_view needle)
{
    if (static_cast<size_t>(end - p) < needle.size())
        return false;
#ifdef __SSE2__
    // A line is short: sixteen bytes a step, and the last step cut by a mask.
    static_assert(HoldsTextOverread >= TSse2::Width);
    if (Vectors())
        return FindTextSteps<TSse2, true>(p, end - needle.size(), needle);
#endif
    return FindText(p, end, needle) != nullptr;
}

// Line starts ---------------------------------------------------------------------

TLineStarts::TLineStarts(const std::vector<std::string_view>& words)
{
    for (const std::string_view w : words)
        if (!w.empty() && static_cast<unsigned char>(w[0]) > 32 && std::none_of(w.begin(), w.end(), IsLineStop))
            FWords.emplace_back(w);
    std::stable_sort(FWords.begin(), FWords.end(), [](const std::string& a, const std::string& b) {
        return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
    });
    for (size_t i = 0; i < FWords.size(); ++i) {
        TRange& r = FByInitial[static_cast<unsigned char>(FWords[i][0])];
        if (r.Count++ == 0) {
            r.First = static_cast<uint32_t>(i);
            FInitials += FWords[i][0];
        }
    }
    // None compares with a space, which is never a line's first byte above 32.
    for (size_t i = 0; Few() && i < FewInitials; ++i)
        FFewBytes[i] = FInitials.empty() ? ' ' : FInitials[i < FInitials.size() ? i : 0];
}

bool TLineStarts::Begin(std::string_view text) const
{
    if (text.empty())
        return false;
    const TRange r = FByInitial[static_cast<unsigned char>(text[0])];
    for (size_t k = r.First; k < size_t(r.First) + r.Count; ++k) {
        const std::string& w = FWords[k];
        // Most lines differ from a word within a byte or two.
        size_t i = 1;
        while (i < w.size() && i < text.size() && text[i] == w[i])
            ++i;
        if (i == w.size())
            return true;
    }
    return false;
}

namespace {

// The bytes of one 64-byte window that matter to FindLineStartingWith, bit i for byte i.
struct TLineWindow {
    uint64_t Cr = 0, Lf = 0;
    uint64_t Low = 0;     // bytes up to 32: blanks, control bytes and the line ends
    uint64_t Initial = 0; // bytes that are one of the initials
    uint64_t Watch = 0;   // bytes where the watched text may start: its first and last bytes match
};

// Windows built byte by byte: the plain form, and the one for many initials.
struct TPlainWindows {
    TPlainWindows(const TLineStarts& starts, std::string_view watch) : Initials(starts.Initials()), Watch(watch) {}
    TLineWindow operator()(const char* p) const
    {
        TLineWindow w;
        for (int i = 0; i < 64; ++i) {
            const unsigned char c = static_cast<unsigned char>(p[i]);
            const uint64_t bit = uint64_t(1) << i;
            w.Cr |= c == 13 ? bit : 0;
            w.Lf |= c == 10 ? bit : 0;
            w.Low |= c <= 32 ? bit : 0;
            w.Initial |= Initials.find(static_cast<char>(c)) != std::string_view::npos ? bit : 0;
            if (!Watch.empty() && p[i] == Watch.front() && p[i + Watch.size() - 1] == Watch.back())
                w.Watch |= bit;
        }
        return w;
    }
    std::string_view Initials;
    std::string_view Watch;
};

// Windows built a vector at a time.
template <class TVector, bool Watching> struct TVectorWindows {
    using TValue = typename TVector::TValue;
    TVectorWindows(const TLineStarts& starts, std::string_view watch) : WatchLast(watch.size() - 1)
    {
        for (size_t i = 0; i < TLineStarts::FewInitials; ++i)
            Splat[i] = TVector::Splat(starts.FewBytes()[i]);
        if (Watching) {
            WatchFirst = TVector::Splat(watch[0]);
            WatchFinal = TVector::Splat(watch[WatchLast]);
        }
    }
    TLineWindow operator()(const char* p) const
    {
        TLineWindow w;
#pragma GCC unroll 4
        for (int k = 0; k < 64; k += TVector::Width) {
            const TValue v = TVector::Load(p + k);
            auto bits = [k](unsigned mask) { return static_cast<uint64_t>(mask) << k; };
            w.Cr |= bits(TVector::Mask(TVector::Equal(v, TVector::Splat(13))));
            w.Lf |= bits(TVector::Mask(TVector::Equal(v, TVector::Splat(10))));
            w.Low |= bits(TVector::Mask(TVector::Equal(TVector::Min(v, TVector::Splat(32)), v)));
            const TValue initial = TVector::Or(TVector::Or(TVector::Equal(v, Splat[0]), TVector::Equal(v, Splat[1])),
                                               TVector::Or(TVector::Equal(v, Splat[2]), TVector::Equal(v, Splat[3])));
            w.Initial |= bits(TVector::Mask(initial));
            if (Watching) {
                // Each byte's partner: the one where a text starting there would end.
                const TValue lastMatches = TVector::Equal(TVector::Load(p + k + WatchLast), WatchFinal);
                w.Watch |= bits(TVector::Mask(TVector::And(TVector::Equal(v, WatchFirst), lastMatches)));
            }
        }
        return w;
    }
    TValue Splat[TLineStarts::FewInitials];
    size_t WatchLast; // the watched text's size less one
    TValue WatchFirst{}, WatchFinal{};
};

// FindLineStartingWith over the windows a TWindows makes.
//
// A line holding watch starts before any later line, so the first byte found of either
// kind is in the first line that qualifies.
//
// Each window finds its lines' first bytes at once: adding a bit at every line start to
// the mask of blanks carries it through the blanks that follow, so it lands on the
// first byte after them.
template <class TWindows>
inline const char* FindLineStartingWithIn(const char* p, const char* end, const TWindows& windows,
                                          const TLineStarts& starts, std::string_view watch, const char* bufferEnd,
                                          size_t& ends)
{
    uint64_t startIn = 1; // byte 0 of the window starts a line
    uint64_t blankIn = 0; // the blanks after a line start run on into the window
    uint64_t crIn = 0;    // the byte before the window is a CR
    size_t n = 0;
    for (const char* q = p; q < end; q += 64) {
        const TLineWindow w = windows(q);
        const size_t left = static_cast<size_t>(end - q);
        const uint64_t valid = left >= 64 ? ~uint64_t(0) : (uint64_t(1) << left) - 1;
        const uint64_t stops = w.Cr | w.Lf;
        const uint64_t blanks = w.Low & ~stops;
        const uint64_t begins = (stops << 1) | startIn; // a bit at each line start
        unsigned long long sum;
        // A line start never meets a carry, so at most one of the two overflows.
        const bool overBlanks = __builtin_uaddll_overflow(begins, blanks, &sum);
        const bool overCarry = __builtin_uaddll_overflow(sum, blankIn, &sum);
        const bool over = overBlanks || overCarry;
        const uint64_t firsts = sum & ~blanks;
        const uint64_t lineEnds = (w.Cr | (w.Lf & ~((w.Cr << 1) | crIn))) & valid;
        // A first byte that is an initial, and then the word it may begin; a place where
        // watch may start, and then the rest of it (a match ends before the line does).
        const uint64_t wordHits = firsts & w.Initial & valid;
        const uint64_t watchHits = w.Watch & valid;
        for (uint64_t hits = wordHits | watchHits; hits != 0; hits &= hits - 1) {
            const int at = __builtin_ctzll(hits);
            const char* const h = q + at;
            if (((wordHits >> at) & 1 && starts.Begin(std::string_view(h, static_cast<size_t>(bufferEnd - h)))) ||
                ((watchHits >> at) & 1 && static_cast<size_t>(end - h) >= watch.size() &&
                 std::memcmp(h + 1, watch.data() + 1, watch.size() - 1) == 0)) {
                ends = n + static_cast<size_t>(__builtin_popcountll(lineEnds & ((uint64_t(1) << at) - 1)));
                return h;
            }
        }
        n += static_cast<size_t>(__builtin_popcountll(lineEnds));
        startIn = stops >> 63;
        blankIn = over ? 1 : 0;
        crIn = w.Cr >> 63;
    }
    ends = n;
    return end;
}

template <class TVector>
inline const char* FindLineStartingWithVector(const char* p, const char* end, const TLineStarts& starts,
                                              std::string_view watch, const char* bufferEnd, size_t& ends)
{
    if (watch.empty())
        return FindLineStartingWithIn(p, end, TVectorWindows<TVector, false>(starts, watch), starts, watch,
                                      bufferEnd, ends);
    return FindLineStartingWithIn(p, end, TVectorWindows<TVector, true>(starts, watch), starts, watch, bufferEnd,
                                  ends);
}

#ifdef TEMBRA_AVX2
// Everything inlined, so that the bit counts are single instructions as well.
__attribute__((target("avx2,popcnt"), flatten)) const char*
FindLineStartingWithAvx2(const char* p, const char* end, const TLineStarts& starts, std::string_view watch,
                         const char* bufferEnd, size_t& ends)
{
    return FindLineStartingWithVector<TAvx2>(p, end, starts, watch, bufferEnd, ends);
}
#endif

} // namespace

const char* FindLineStartingWith(const char* p, const char* end, const TLineStarts& starts, std::string_view watch,
                                 const char* bufferEnd, size_t& ends)
{
    if (starts.Few()) {
        const TLevel level = Level();
#ifdef TEMBRA_AVX2
        if (level == TLevel::Avx2)
            return FindLineStartingWithAvx2(p, end, starts, watch, bufferEnd, ends);
#endif
#ifdef __SSE2__
        if (level != TLevel::Plain)
            return FindLineStartingWithVector<TSse2>(p, end, starts, watch, bufferEnd, ends);
#endif
    }
    return FindLineStartingWithIn(p, end, TPlainWindows(starts, watch), starts, watch, bufferEnd, ends);
}

} // namespace platform::bytescan
