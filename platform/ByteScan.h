// The byte searches that reading and scanning a unit spend most of their time in, each
// in plain C++ and in vector forms that give the same results: SSE2, 16 bytes a step,
// which every x86-64 processor has, and for the searches over a whole buffer AVX2, 32
// bytes a step. Every vector instruction of the program is in this module.
//
// The form is chosen once, as the program starts: the widest this build and processor
// run, or the one the environment variable TEMBRA_BYTESCAN names ("plain", "sse2" or
// "avx2"; one the processor lacks gives the widest it has), so that one form can be
// measured against another. Tests run each form through UseLevel.
//
// A search that may load bytes past the range it is given says how many: the caller's
// buffer must hold them, whatever their values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace platform::bytescan {

enum class TLevel : uint8_t { Plain, Sse2, Avx2 };

namespace detail {
// Plain until the choice is made, so a search run before it is still right. Set only
// while no search runs: as a plain variable it costs a search nothing to read.
extern TLevel Active;
} // namespace detail

// The form in use.
inline TLevel Level() { return detail::Active; }
// The widest form this build runs on this processor.
TLevel Widest();
// Uses level, or Widest() where level is wider, from now on; gives the form used
// before. For tests and measurements, while no other thread searches.
TLevel UseLevel(TLevel level);
// "plain", "sse2", "avx2": the names TEMBRA_BYTESCAN takes.
const char* LevelName(TLevel level);
// The form start-up chooses when TEMBRA_BYTESCAN is name (nullptr: not set): the one
// named, no wider than Widest(); Widest() for a name of none.
TLevel LevelNamed(const char* name);

// Searches within a token or a line: SSE2 at most, inline -------------------------

inline bool IsIdentifierByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    const auto small = static_cast<unsigned char>(u | 0x20);
    return (small >= 'a' && small <= 'z') || (u >= '0' && u <= '9') || u == '_' || u >= 128;
}

// The first byte at or after p in s[0, size) that is no identifier's byte (a letter,
// a digit, "_" or a byte from 128 on: a letter of Windows-1252 or UTF-8); size if none.
// Reads nothing outside s[0, size). A lexer asks for nearly every token: it may read
// the form once and pass it, which spares each call the look at it.
inline size_t IdentifierEnd(const char* s, size_t p, size_t size, TLevel level = Level())
{
#ifdef __SSE2__
    if (level != TLevel::Plain) {
        // The loop a byte at a time ends at a place no branch predictor guesses, once
        // for nearly every word.
        const __m128i low = _mm_set1_epi8(0x20), a = _mm_set1_epi8('a' - 1), z = _mm_set1_epi8('z' + 1),
                      d0 = _mm_set1_epi8('0' - 1), d9 = _mm_set1_epi8('9' + 1), under = _mm_set1_epi8('_');
        while (p + 16 <= size) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + p));
            const __m128i x = _mm_or_si128(v, low); // letters in small; bytes from 128 on stay below 0
            const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(x, a), _mm_cmplt_epi8(x, z));
            const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, d0), _mm_cmplt_epi8(v, d9));
            const __m128i id = _mm_or_si128(_mm_or_si128(letter, digit), _mm_cmpeq_epi8(v, under));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(id) | _mm_movemask_epi8(v)) ^ 0xffffu;
            if (mask != 0)
                return p + static_cast<size_t>(__builtin_ctz(mask));
            p += 16;
        }
    }
#endif
    while (p < size && IsIdentifierByte(s[p]))
        ++p;
    return p;
}

// The first byte a or b at or after p in s[0, size); size if none. Reads nothing
// outside s[0, size): where fewer than 16 bytes are left, the last step overlaps the
// one before it.
inline size_t FindEither(const char* s, size_t p, size_t size, char a, char b)
{
#ifdef __SSE2__
    if (Level() != TLevel::Plain) {
        const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
        const auto hits = [&](size_t at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))));
        };
        for (; p + 16 <= size; p += 16)
            if (const unsigned mask = hits(p))
                return p + static_cast<size_t>(__builtin_ctz(mask));
        if (p < size && size >= 16) {
            const size_t at = size - 16;
            const unsigned mask = hits(at) & (~0u << (p - at)); // the bytes before p are not asked about
            return mask != 0 ? at + static_cast<size_t>(__builtin_ctz(mask)) : size;
        }
    }
#endif
    while (p < size && s[p] != a && s[p] != b)
        ++p;
    return p;
}

// Moves s[r, the first stop at or after r) back to s + w, w at or before r, and gives
// the stop's place (size if none). Where w is at least 16 bytes before r, a vector
// form moves whole blocks: the bytes after those moved, up to the stop, may be written
// over. A CR LF unit asks once a line.
inline size_t MoveBackToStop(char* s, size_t r, size_t w, size_t size, char stop)
{
#ifdef __SSE2__
    if (r - w >= 16 && Level() != TLevel::Plain) {
        // A block stored where it goes covers only bytes already read: a line is moved
        // sixteen bytes a step, without a call for each.
        const __m128i stops = _mm_set1_epi8(stop);
        for (; r + 16 <= size; r += 16, w += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + r));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(s + w), v);
            if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, stops))))
                return r + static_cast<size_t>(__builtin_ctz(mask));
        }
    }
#endif
    const void* next = std::memchr(s + r, stop, size - r);
    const size_t to = next ? static_cast<size_t>(static_cast<const char*>(next) - s) : size;
    std::memmove(s + w, s + r, to - r);
    return to;
}

inline bool IsLineStop(char c) { return c == 10 || c == 13 || c == 26; }

// Bit i set where byte i of p[0, n) ends a line or the text (CR, LF, Ctrl-Z), for the
// first 64 bytes at most. A reader asks once for every 64 bytes of a unit.
inline uint64_t LineStopMask(const char* p, size_t n)
{
    uint64_t mask = 0;
#ifdef __SSE2__
    if (n >= 64 && Level() != TLevel::Plain) {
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
    for (size_t i = 0; i < n && i < 64; ++i)
        if (IsLineStop(p[i]))
            mask |= uint64_t(1) << i;
    return mask;
}

// Searches over lines and buffers: AVX2 where it pays, out of line ----------------

// The first byte in [p, end) that ends a line or the text, or end.
const char* FindLineStop(const char* p, const char* end);
// The line ends in [p, end), which holds no Ctrl-Z and does not begin with the LF of
// a CR LF pair: every CR, and every LF that follows no CR.
size_t CountLineEnds(const char* p, const char* end);
// Whether text holds each of the bytes a, b and c.
bool HoldsEach(std::string_view text, char a, char b, char c);

// The first place of needle (not empty) in [p, end), or nullptr: much faster than
// memmem for a short word.
const char* FindText(const char* p, const char* end, std::string_view needle);
// Whether needle (not empty) lies in [p, end), a line: may load up to HoldsTextOverread
// bytes past end, so that the last step is cut by a mask, not done byte by byte.
constexpr size_t HoldsTextOverread = 16;
bool HoldsText(const char* p, const char* end, std::string_view needle);

// The words a search looks for at line starts. A word that is empty, begins with a
// byte up to 32 or holds a line end or Ctrl-Z begins no line.
class TLineStarts {
public:
    explicit TLineStarts(const std::vector<std::string_view>& words);
    // Whether text begins with one of the words.
    bool Begin(std::string_view text) const;
    // The distinct first bytes of the words.
    const std::string& Initials() const { return FInitials; }
    // Up to this many first bytes are looked for a vector at a time, more byte by byte.
    static constexpr size_t FewInitials = 4;
    bool Few() const { return FInitials.size() <= FewInitials; }
    // When Few(): the first bytes, the first of them repeated where there are fewer.
    const char* FewBytes() const { return FFewBytes; }

private:
    std::vector<std::string> FWords; // by their first bytes
    std::string FInitials;
    char FFewBytes[FewInitials] = {};
    // For each first byte, where its words begin in FWords and how many there are.
    struct TRange {
        uint32_t First = 0, Count = 0;
    };
    TRange FByInitial[256];
};

// The longest watched text FindLineStartingWith looks for in its own steps.
constexpr size_t WindowWatchLimit = 64;
// What FindLineStartingWith may load past the end of its range: a 64-byte step, and
// the watched text's last byte behind each of its bytes.
constexpr size_t LineStartOverread = 64 + WindowWatchLimit;

// The first byte in [p, end) that is its line's first byte above 32 and begins one of
// starts' words, or where watch (empty for none; no longer than WindowWatchLimit)
// starts, or end. p starts a line and is not the LF of a CR LF; [p, end) holds no
// Ctrl-Z and ends with a line end; a word is compared up to bufferEnd at most. ends
// gets the number of line ends before that byte, as CountLineEnds counts them. May
// load up to LineStartOverread bytes past end.
const char* FindLineStartingWith(const char* p, const char* end, const TLineStarts& starts, std::string_view watch,
                                 const char* bufferEnd, size_t& ends);

} // namespace platform::bytescan
