#include "platform/TextFile.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// The line-start search also has an AVX2 form, chosen when the processor has it.
#define TEMBRA_AVX2 1
#include <immintrin.h>
#endif

namespace platform {

namespace {

constexpr size_t BufferSize = 1 << 17;
// The longest watched text the line-start search looks for in its own windows.
constexpr size_t WindowWatchLimit = 64;
// Bytes after the buffer that the 64-byte window searches may load (and ignore): a
// window, and the watched text's last bytes behind each of its bytes.
constexpr size_t BufferPadding = 64 + WindowWatchLimit;
constexpr size_t BufferAlignment = 4096;

inline bool IsStop(char c) { return c == 10 || c == 13 || c == 26; }
inline bool IsLineEnd(char c) { return c == 10 || c == 13; }

// The first byte in [p, end) that ends a line or the file, or end. Lines are short
// and many, so this scans sixteen bytes a step.
const char* FindStop(const char* p, const char* end)
{
#ifdef __SSE2__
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
#endif
    while (p < end && !IsStop(*p))
        ++p;
    return p;
}

// The number of line ends in [p, end), which holds no Ctrl-Z and does not begin with
// the LF of a CR LF pair: every CR, and every LF that does not follow a CR.
size_t CountLineEnds(const char* p, const char* end)
{
    const char* const begin = p;
    size_t n = 0;
#ifdef __SSE2__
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
        acc = _mm_sub_epi8(acc, ends); // each hit is -1
        if (++blocks == 255)
            flush();
        p += 16;
    }
    flush();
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

// Bit i set when byte base + i of [base, base + 64) ends a line or the file; bytes at
// or after len count as none.
inline uint64_t StopMask(const char* buf, size_t base, size_t len)
{
    uint64_t mask = 0;
    const char* p = buf + base;
#ifdef __SSE2__
    if (base + 64 <= len) {
        const __m128i cr = _mm_set1_epi8(13), lf = _mm_set1_epi8(10), ctrlZ = _mm_set1_epi8(26);
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)),
                                             _mm_cmpeq_epi8(v, ctrlZ));
            mask |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << (16 * k);
        }
        return mask;
    }
#endif
    const size_t n = len - base < 64 ? len - base : 64;
    for (size_t i = 0; i < n; ++i)
        if (IsStop(p[i]))
            mask |= uint64_t(1) << i;
    return mask;
}

// The vector kinds the searches below step with: SSE2, which every x86-64 processor
// has, and AVX2, 32 bytes a step. The AVX2 kind passes 32-byte vectors between functions
// that end up inlined into one compiled for AVX2 (they are flattened into it), so no call
// between differently compiled code is left whose ABI could differ.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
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
    static constexpr bool Looks = false; // no table look-up (that takes SSSE3)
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
    // Each byte of v looked up in the 16-byte table by its low four bits; 0 for a byte
    // above 127.
    static constexpr bool Looks = true;
    TEMBRA_AVX2_STEP TValue Table(const char* t)
    {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t)));
    }
    TEMBRA_AVX2_STEP TValue Look(TValue table, TValue v) { return _mm256_shuffle_epi8(table, v); }
#undef TEMBRA_AVX2_STEP
};
#endif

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
#pragma GCC diagnostic pop

#ifdef TEMBRA_AVX2
__attribute__((target("avx2"), flatten)) bool FindTextAvx2(const char*& p, const char* last, std::string_view needle)
{
    return FindTextSteps<TAvx2>(p, last, needle);
}
#endif

// The first place of needle (not empty) in [p, end), or nullptr. Much faster than memmem
// for a short word.
const char* FindText(const char* p, const char* end, std::string_view needle)
{
    const size_t n = needle.size();
    if (static_cast<size_t>(end - p) < n)
        return nullptr;
    const char* const last = end - n; // the last possible start
#ifdef TEMBRA_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && FindTextAvx2(p, last, needle))
        return p;
#endif
#ifdef __SSE2__
    if (FindTextSteps<TSse2>(p, last, needle))
        return p;
#endif
    for (; p <= last; ++p)
        if (*p == needle[0] && std::memcmp(p + 1, needle.data() + 1, n - 1) == 0)
            return p;
    return nullptr;
}

// The bytes of one 64-byte window that matter to FindLineStartingWith, bit i for byte i.
struct TLineWindow {
    uint64_t Cr = 0, Lf = 0;
    uint64_t Low = 0;     // bytes up to 32: blanks, control bytes and the line ends
    uint64_t Initial = 0; // bytes that are one of the initials
    uint64_t Watch = 0;   // bytes where the watched text may start: its first and last bytes match
};

// Up to this many initials are compared a vector at a time; more go byte by byte.
constexpr size_t VectorInitials = 4;

struct TInitials {
    explicit TInitials(const TLineStarts& starts)
        : TInitials(starts.Initials())
    {
        Looked = starts.LowBitsTell();
        ByLowBits = starts.InitialsByLowBits();
    }
    explicit TInitials(std::string_view initials) : Text(initials), Vector(initials.size() <= VectorInitials)
    {
        // Fewer initials repeat the first; none compare with a space, which is never
        // a line's first byte above 32.
        for (size_t i = 0; Vector && i < VectorInitials; ++i)
            Bytes[i] = initials.empty() ? ' ' : initials[i < initials.size() ? i : 0];
    }
    bool Holds(char c) const { return Text.find(c) != std::string_view::npos; }
    std::string_view Text;
    bool Vector;
    char Bytes[VectorInitials] = {};
    // TLineStarts::InitialsByLowBits, when it tells (Looked).
    bool Looked = false;
    const char* ByLowBits = nullptr;
};

// Windows built byte by byte: for many initials, or without vector instructions.
struct TPlainWindows {
    const TInitials& Initials;
    TLineWindow operator()(const char* p) const
    {
        TLineWindow w;
        for (int i = 0; i < 64; ++i) {
            const unsigned char c = static_cast<unsigned char>(p[i]);
            const uint64_t bit = uint64_t(1) << i;
            w.Cr |= c == 13 ? bit : 0;
            w.Lf |= c == 10 ? bit : 0;
            w.Low |= c <= 32 ? bit : 0;
            w.Initial |= Initials.Holds(static_cast<char>(c)) ? bit : 0;
        }
        return w;
    }
};

// Windows built a vector at a time, through one of the vector kinds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi" // see the vector kinds
template <class TVector, bool Watching = false, bool Looking = false>
struct TVectorWindows {
    using TValue = typename TVector::TValue;
    explicit TVectorWindows(const TInitials& initials, std::string_view watch = {}) : WatchLast(watch.size() - 1)
    {
        for (size_t i = 0; i < VectorInitials; ++i)
            Splat[i] = TVector::Splat(initials.Bytes[i]);
        if constexpr (Looking)
            Initials = TVector::Table(initials.ByLowBits);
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
            TValue initial; // one compare with the table, or one with each initial
            if constexpr (Looking) {
                initial = TVector::Equal(TVector::Look(Initials, v), v);
            } else {
                initial = TVector::Or(TVector::Or(TVector::Equal(v, Splat[0]), TVector::Equal(v, Splat[1])),
                                      TVector::Or(TVector::Equal(v, Splat[2]), TVector::Equal(v, Splat[3])));
            }
            w.Initial |= bits(TVector::Mask(initial));
            if (Watching) {
                // Each byte's partner: the one where a text starting there would end.
                const TValue lastMatches = TVector::Equal(TVector::Load(p + k + WatchLast), WatchFinal);
                w.Watch |= bits(TVector::Mask(TVector::And(TVector::Equal(v, WatchFirst), lastMatches)));
            }
        }
        return w;
    }
    TValue Splat[VectorInitials];
    TValue Initials{}; // the table of TInitials::ByLowBits, when Looking
    size_t WatchLast; // the watched text's size less one
    TValue WatchFirst{}, WatchFinal{};
};
#pragma GCC diagnostic pop


// The first byte in [p, end) that is its line's first byte above 32 and begins one of
// starts' words, or where watch (empty for none) starts in a line, or end. p starts a
// line and is not the LF of a CR LF; [p, end) holds no Ctrl-Z and ends with a line end;
// a word is compared up to bufferEnd at most. ends gets the number of line ends before
// that byte, counted as CountLineEnds counts them. Loads up to 63 bytes past end, and
// as many again as watch is long.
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

// Whether FindLineStartingWith can look for watch (not empty) in its own windows: with
// vector instructions, for a few initials and a text the buffer's padding covers.
bool WatchesInWindows(const TLineStarts& starts, std::string_view watch)
{
#ifdef __SSE2__
    return starts.Initials().size() <= VectorInitials && !watch.empty() && watch.size() <= WindowWatchLimit;
#else
    (void)starts;
    (void)watch;
    return false;
#endif
}

// FindLineStartingWithIn through the vector windows, watching when asked to.
template <class TVector>
inline const char* FindLineStartingWithVector(const char* p, const char* end, const TInitials& initials,
                                              const TLineStarts& starts, std::string_view watch,
                                              const char* bufferEnd, size_t& ends)
{
    if constexpr (TVector::Looks) {
        if (initials.Looked) {
            if (watch.empty())
                return FindLineStartingWithIn(p, end, TVectorWindows<TVector, false, true>(initials), starts, watch,
                                              bufferEnd, ends);
            return FindLineStartingWithIn(p, end, TVectorWindows<TVector, true, true>(initials, watch), starts, watch,
                                          bufferEnd, ends);
        }
    }
    if (watch.empty())
        return FindLineStartingWithIn(p, end, TVectorWindows<TVector>(initials), starts, watch, bufferEnd, ends);
    return FindLineStartingWithIn(p, end, TVectorWindows<TVector, true>(initials, watch), starts, watch, bufferEnd,
                                  ends);
}

#ifdef TEMBRA_AVX2
// Everything inlined, so that the bit counts are single instructions as well.
__attribute__((target("avx2,popcnt"), flatten)) const char*
FindLineStartingWithAvx2(const char* p, const char* end, const TInitials& initials, const TLineStarts& starts,
                         std::string_view watch, const char* bufferEnd, size_t& ends)
{
    return FindLineStartingWithVector<TAvx2>(p, end, initials, starts, watch, bufferEnd, ends);
}
#endif

// watch is empty unless WatchesInWindows says it may be given.
const char* FindLineStartingWith(const char* p, const char* end, const TLineStarts& starts, std::string_view watch,
                                 const char* bufferEnd, size_t& ends)
{
    const TInitials initials(starts);
    if (initials.Vector) {
#ifdef TEMBRA_AVX2
        static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
        if (avx2)
            return FindLineStartingWithAvx2(p, end, initials, starts, watch, bufferEnd, ends);
#endif
#ifdef __SSE2__
        return FindLineStartingWithVector<TSse2>(p, end, initials, starts, watch, bufferEnd, ends);
#endif
    }
    return FindLineStartingWithIn(p, end, TPlainWindows{initials}, starts, {}, bufferEnd, ends);
}

// Whether needle (not empty) lies in [p, end), a line in a reader's buffer: loads may
// reach up to fifteen bytes past end, which the buffer's padding allows. A line is
// short, so the last step is cut by a mask rather than finished byte by byte.
bool HoldsText(const char* p, const char* end, std::string_view needle)
{
    if (static_cast<size_t>(end - p) < needle.size())
        return false;
#ifdef __SSE2__
    return FindTextSteps<TSse2, true>(p, end - needle.size(), needle);
#else
    return FindText(p, end, needle) != nullptr;
#endif
}

// Whether line, after its leading bytes up to 32, begins with one of the words.
bool StartsWithOneOf(std::string_view line, const TLineStarts& starts)
{
    size_t i = 0;
    while (i < line.size() && static_cast<unsigned char>(line[i]) <= 32)
        ++i;
    return starts.Begin(line.substr(i));
}

} // namespace

inline size_t TTextFileReader::NextStop(size_t from)
{
    // Many short lines: one mask per 64 bytes, then one bit scan per line.
    if (!FWinValid || from < FWinBase || from - FWinBase >= 64) {
        FWinBase = from & ~size_t(63);
        FWinMask = StopMask(FBuf, FWinBase, FLen);
        FWinValid = true;
    }
    uint64_t m = FWinMask & (~uint64_t(0) << (from - FWinBase));
    while (m == 0) {
        FWinBase += 64;
        if (FWinBase >= FLen)
            return FLen;
        FWinMask = m = StopMask(FBuf, FWinBase, FLen);
    }
    return FWinBase + static_cast<size_t>(__builtin_ctzll(m));
}

namespace {

// Opens a regular file for reading; what TTextFileReader's constructor promises.
// Gives the descriptor and the file's size when opened.
int OpenRegular(const std::string& fileName, struct stat& st)
{
    // Non-blocking, so that opening a FIFO nobody writes to returns at once; it is then
    // refused with every other file that is not regular (a device such as /dev/zero
    // never ends). A regular file's reads ignore the flag.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw InOutErrorFromErrno(errno);
    const bool known = ::fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        const int err = errno;
        ::close(fd);
        if (!known)
            throw InOutErrorFromErrno(err);
        if (S_ISDIR(st.st_mode))
            throw InOutErrorFromErrno(EISDIR);
        throw NotRegularFileError();
    }
    return fd;
}

// One read(), EINTR retried; -1 with errno for a failure.
ssize_t ReadSome(int fd, char* to, size_t count)
{
    for (;;) {
        const ssize_t n = ::read(fd, to, count);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

TFileView& FileView()
{
    static TFileView view;
    return view;
}

} // namespace

TFileView SetFileView(TFileView view)
{
    TFileView old = std::move(FileView());
    FileView() = std::move(view);
    return old;
}

TTextFileReader::TTextFileReader(const std::string& fileName)
{
    struct stat st;
    FFd = OpenRegular(fileName, st);
    // Opened first, so a file that cannot be read fails as it always does. A view that
    // fails leaves the file's bytes to be read.
    if (const TFileView& view = FileView()) {
        std::string text;
        bool viewed = false;
        try {
            viewed = view(fileName, text);
        } catch (...) {
        }
        if (viewed) {
            FView = std::move(text);
            ::close(FFd);
            FFd = -1;
        }
    }
    // Page-aligned: read() copies into an aligned buffer several times faster (a buffer
    // 16 bytes past a page start made the reads of a large unit take four times as long).
    FBuf = static_cast<char*>(::operator new[](BufferSize + BufferPadding, std::align_val_t(BufferAlignment)));
    std::memset(FBuf, 0, BufferSize + BufferPadding); // so no load reads unset bytes
}

TTextFileReader::~TTextFileReader()
{
    if (FFd >= 0)
        ::close(FFd);
    ::operator delete[](FBuf, std::align_val_t(BufferAlignment));
}

bool TTextFileReader::SettleHolds()
{
    FHolds = HoldsText(FHoldsAt, FHoldsEnd, FWatch);
    FHoldsKnown = true;
    return FHolds;
}

inline void TTextFileReader::HoldsLater(const char* at, const char* end)
{
    if (FWatch.empty())
        return; // FHolds stays false
    FHoldsAt = at;
    FHoldsEnd = end;
    FHoldsKnown = false;
}

bool TTextFileReader::Fill()
{
    LineHolds(); // the line it asks about is about to be read over
    FPos = 0;
    FLen = 0;
    FWholeKnown = false;
    FWinValid = false;
    FWatchKnown = false;
    if (FEnd)
        return false;
    ssize_t n;
    if (FFd >= 0) {
        n = ReadSome(FFd, FBuf, BufferSize);
    } else {
        n = static_cast<ssize_t>(std::min(BufferSize, FView.size() - FViewAt));
        std::memcpy(FBuf, FView.data() + FViewAt, static_cast<size_t>(n));
        FViewAt += static_cast<size_t>(n);
    }
    if (n > 0) {
        FLen = static_cast<size_t>(n);
        return true;
    }
    FEnd = true;
    // A failed read is no end of file: stopping here would give a short unit as if it
    // were whole.
    if (n < 0)
        throw InOutErrorFromErrno(errno);
    return false;
}

bool TTextFileReader::Eof()
{
    for (;;) {
        if (FPos == FLen && !Fill())
            return true;
        if (FSkipLf) {
            FSkipLf = false;
            if (FBuf[FPos] == '\n') {
                ++FPos;
                continue;
            }
        }
        if (FBuf[FPos] == 26) {
            FEnd = true;
            FPos = FLen = 0;
            return true;
        }
        return false;
    }
}

size_t TTextFileReader::WatchedFrom(size_t start)
{
    // The occurrence found last stays good until a line starts after it; the watched
    // text holds no line end, so an occurrence that starts in a line ends in it.
    if (!FWatchKnown || FWatchAt < start) {
        const char* m = FindText(FBuf + start, FBuf + FLen, FWatch);
        FWatchAt = m ? static_cast<size_t>(m - FBuf) : FLen;
        FWatchKnown = true;
    }
    return FWatchAt;
}

size_t TTextFileReader::WholeLinesEnd()
{
    if (!FWholeKnown) {
        const void* z = std::memchr(FBuf + FPos, 26, FLen - FPos);
        const char* last = z ? static_cast<const char*>(z) : FBuf + FLen;
        while (last > FBuf + FPos && !IsLineEnd(last[-1]))
            --last;
        FWholeEnd = static_cast<size_t>(last - FBuf);
        FWholeKnown = true;
    }
    return FWholeEnd;
}

inline void TTextFileReader::PassTo(const char* lineStart)
{
    FPos = static_cast<size_t>(lineStart - FBuf);
    FSkipLf = lineStart[-1] == 13;
}

inline void TTextFileReader::PassLineEnd(const char* stop)
{
    if (*stop == 13 && stop + 1 < FBuf + FLen && stop[1] == '\n') {
        FPos = static_cast<size_t>(stop - FBuf) + 2; // a CR LF within the buffer: passed at once
    } else {
        FPos = static_cast<size_t>(stop - FBuf) + 1;
        FSkipLf = *stop == 13;
    }
}

bool TTextFileReader::ReadLine(std::string_view& line)
{
    const bool plainStart = FPos < FLen && !FSkipLf && FBuf[FPos] != 26;
    if (!plainStart && Eof())
        return false;
    FLong.clear();
    bool spans = false;
    for (;;) {
        const char* begin = FBuf + FPos;
        const char* end = FBuf + FLen;
        const char* p = FBuf + NextStop(FPos);
        if (p < end) {
            const char stop = *p;
            if (spans) {
                FLong.append(begin, p);
                line = FLong;
                FHolds = !FWatch.empty() && line.find(FWatch) != std::string_view::npos;
                FHoldsKnown = true;
            } else {
                line = std::string_view(begin, static_cast<size_t>(p - begin));
                HoldsLater(begin, p);
            }
            if (stop == 26)
                FPos = static_cast<size_t>(p - FBuf); // Eof() sees it next time
            else
                PassLineEnd(p);
            return true;
        }
        FLong.append(begin, end);
        spans = true;
        FPos = FLen;
        if (!Fill()) {
            line = FLong;
            FHolds = !FWatch.empty() && line.find(FWatch) != std::string_view::npos;
            FHoldsKnown = true;
            return true;
        }
    }
}

void TTextFileReader::Watch(std::string_view needle)
{
    FWatch.clear();
    FHolds = false;
    FHoldsKnown = true;
    for (const char c : needle)
        if (IsStop(c))
            return; // no line can hold it: LineHolds stays false
    FWatch.assign(needle);
    FWatchKnown = false;
}

bool TTextFileReader::ReadLine(std::string& line)
{
    std::string_view view;
    if (!ReadLine(view))
        return false;
    line.assign(view.data(), view.size());
    return true;
}

bool TTextFileReader::ReadLineContaining(std::string_view needle, std::string_view& line, long long& lineCount)
{
    bool plain = !needle.empty();
    for (const char c : needle)
        plain = plain && !IsStop(c);
    if (!plain) {
        // No line holds a line end or Ctrl-Z; an empty needle is in every line.
        while (ReadLine(line)) {
            ++lineCount;
            if (line.find(needle) != std::string_view::npos)
                return true;
        }
        return false;
    }
    for (;;) {
        std::string_view ahead;
        if (!WholeLinesAhead(ahead, line, lineCount))
            return false;
        if (ahead.empty()) {
            if (line.find(needle) != std::string_view::npos)
                return true;
            continue;
        }
        const char* const begin = ahead.data();
        const char* const last = begin + ahead.size();
        const char* const match = FindText(begin, last, needle);
        if (!match) {
            lineCount += static_cast<long long>(CountLineEnds(begin, last));
            PassTo(last);
            continue;
        }
        const char* start = match;
        while (start > begin && !IsLineEnd(start[-1]))
            --start;
        // The needle holds no line end, so its line ends inside the whole lines.
        const char* stop = FindStop(match + needle.size(), last);
        lineCount += static_cast<long long>(CountLineEnds(begin, start)) + 1;
        line = std::string_view(start, static_cast<size_t>(stop - start));
        PassLineEnd(stop);
        return true;
    }
}

bool TTextFileReader::WholeLinesAhead(std::string_view& ahead, std::string_view& line, long long& lineCount)
{
    if (Eof())
        return false;
    const size_t end = std::max(WholeLinesEnd(), FPos);
    ahead = std::string_view(FBuf + FPos, end - FPos);
    if (!ahead.empty())
        return true;
    // A line that runs past the buffer, or the last line of the file.
    if (!ReadLine(line))
        return false;
    ++lineCount;
    return true;
}

TLineStarts::TLineStarts(const std::vector<std::string_view>& words)
{
    for (const std::string_view w : words)
        if (!w.empty() && static_cast<unsigned char>(w[0]) > 32 && std::none_of(w.begin(), w.end(), IsStop))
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
    // Entries no byte with their low bits equals: 1 for the bytes 0, 16, ..., 0 for the
    // others; then each initial in its own.
    FByLowBits[0] = 1;
    unsigned used = 0;
    for (const char c : FInitials) {
        const unsigned char u = static_cast<unsigned char>(c);
        FLowBitsTell = FLowBitsTell && u <= 127 && (used & (1u << (u & 15))) == 0;
        used |= 1u << (u & 15);
        FByLowBits[u & 15] = c;
    }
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

bool TTextFileReader::ReadLineStartingWith(const TLineStarts& starts, std::string_view& line, long long& lineCount)
{
    for (;;) {
        std::string_view ahead;
        if (!WholeLinesAhead(ahead, line, lineCount))
            return false;
        if (ahead.empty()) {
            if (LineHolds() || StartsWithOneOf(line, starts))
                return true;
            continue;
        }
        const char* const begin = ahead.data();
        const char* const last = begin + ahead.size();
        // A line holding the watched text is found in the same windows as the line
        // starts when they can; else by the text's own search, and the lines before it
        // by their first bytes.
        const bool inWindows = !FWatch.empty() && WatchesInWindows(starts, FWatch);
        const char* limit = last;
        if (!FWatch.empty() && !inWindows)
            limit = std::min<const char*>(limit, FBuf + WatchedFrom(FPos));
        size_t ends = 0;
        const std::string_view watch = inWindows ? std::string_view(FWatch) : std::string_view();
        const char* const hit = FindLineStartingWith(begin, limit, starts, watch, FBuf + FLen, ends);
        if (hit == last) {
            lineCount += static_cast<long long>(ends);
            PassTo(last);
            continue;
        }
        // hit is the line's first byte above 32, or the place of the watched text in it.
        const char* start = hit;
        while (start > begin && !IsLineEnd(start[-1]))
            --start;
        const char* const stop = FindStop(hit, last);
        lineCount += static_cast<long long>(ends) + 1;
        line = std::string_view(start, static_cast<size_t>(stop - start));
        HoldsLater(start, stop);
        PassLineEnd(stop);
        return true;
    }
}

void ReadWholeText(const std::string& fileName, std::string& text, TFileStamp* stamp)
{
    ReadWholeText(fileName, text, stamp, TWholeRead{});
}

void ReadWholeText(const std::string& fileName, std::string& text, TFileStamp* stamp, const TWholeRead& how)
{
    struct stat st;
    const int fd = OpenRegular(fileName, st);
    if (stamp)
        *stamp = {static_cast<long long>(st.st_size),
                  static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
    const size_t size = static_cast<size_t>(st.st_size);
    try {
        // Sized by the file, plus one byte that finds the end in the same call; a file
        // that grows meanwhile is read on to its end. The bytes text held are kept
        // until read over: only what it grows by is filled first. A caller that may
        // want only the start has it in pieces that grow from a quarter of a megabyte.
        constexpr size_t FirstPiece = 1 << 18, LargestPiece = 1 << 24;
        size_t held = 0;
        size_t piece = how.Enough ? std::min(size + 1, FirstPiece) : size + 1;
        text.resize(piece);
        for (;;) {
            if (held == text.size()) {
                if (how.Enough && piece < LargestPiece)
                    piece *= 2;
                text.resize(how.Enough ? held + piece : text.size() * 2);
            }
            const size_t asked = text.size() - held;
            const ssize_t n = ReadSome(fd, text.data() + held, asked);
            if (n < 0)
                throw InOutErrorFromErrno(errno);
            if (n == 0)
                break;
            // A regular file that gave all it held when opened, and then less than
            // asked, has no more: the read that would say so is spared.
            const bool ended = static_cast<size_t>(n) < asked && held + static_cast<size_t>(n) >= size;
            const void* ctrlZ = how.StopAtCtrlZ ? std::memchr(text.data() + held, 26, static_cast<size_t>(n)) : nullptr;
            const size_t from = held;
            held += static_cast<size_t>(n);
            if (ctrlZ) {
                held = static_cast<size_t>(static_cast<const char*>(ctrlZ) - text.data());
                break;
            }
            if (ended || (how.Enough && how.Enough(std::string_view(text.data(), held), from)))
                break;
        }
        text.resize(held);
    } catch (...) {
        ::close(fd);
        text.clear();
        throw;
    }
    ::close(fd);
}

std::string ReadDescriptorBytes(int fd, size_t limit)
{
    std::string bytes;
    size_t held = 0;
    for (;;) {
        // One byte past the limit tells a file that holds too much from one that fills it.
        if (held == bytes.size())
            bytes.resize(std::min(std::max<size_t>(held * 2, 1 << 16), limit + 1));
        const ssize_t n = ReadSome(fd, bytes.data() + held, bytes.size() - held);
        if (n < 0)
            throw InOutErrorFromErrno(errno);
        if (n == 0)
            break;
        held += static_cast<size_t>(n);
        if (held > limit)
            throw FileTooLargeError(limit);
    }
    bytes.resize(held);
    return bytes;
}

std::string ReadFileBytes(const std::string& fileName, size_t limit)
{
    struct stat st;
    const int fd = OpenRegular(fileName, st);
    try {
        if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit)
            throw FileTooLargeError(limit);
        std::string bytes = ReadDescriptorBytes(fd, limit);
        ::close(fd);
        return bytes;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

} // namespace platform
