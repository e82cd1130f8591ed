#include "platform/TextFile.h"

#include "platform/Exceptions.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace platform {

namespace {

constexpr size_t BufferSize = 1 << 17;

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

// The first place of needle (not empty) in [p, end), or nullptr. Sixteen starting
// places a step are tested on the needle's first and last bytes together; only those
// that pass both are compared whole. Much faster than memmem for a short word.
const char* FindText(const char* p, const char* end, std::string_view needle)
{
    const size_t n = needle.size();
    if (static_cast<size_t>(end - p) < n)
        return nullptr;
    const char* const last = end - n; // the last possible start
#ifdef __SSE2__
    const __m128i first = _mm_set1_epi8(needle[0]), final = _mm_set1_epi8(needle[n - 1]);
    while (last - p >= 16) { // 16 starts, and their last bytes, lie in the range
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, final))));
        while (mask != 0) {
            const char* at = p + __builtin_ctz(mask);
            if (std::memcmp(at + 1, needle.data() + 1, n - 1) == 0)
                return at;
            mask &= mask - 1;
        }
        p += 16;
    }
#endif
    for (; p <= last; ++p)
        if (*p == needle[0] && std::memcmp(p + 1, needle.data() + 1, n - 1) == 0)
            return p;
    return nullptr;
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

} // namespace

TTextFileReader::TTextFileReader(const std::string& fileName)
{
    struct stat st;
    FFd = OpenRegular(fileName, st);
    FBuf = new char[BufferSize];
}

TTextFileReader::~TTextFileReader()
{
    if (FFd >= 0)
        ::close(FFd);
    delete[] FBuf;
}

bool TTextFileReader::Fill()
{
    FPos = 0;
    FLen = 0;
    FCtrlZKnown = false;
    FWinValid = false;
    FWatchKnown = false;
    if (FEnd)
        return false;
    const ssize_t n = ReadSome(FFd, FBuf, BufferSize);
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

inline bool TTextFileReader::WatchedBefore(size_t start, size_t end)
{
    // The occurrence found last stays good until a line starts after it; the watched
    // text holds no line end, so an occurrence that starts in a line ends in it.
    if (!FWatchKnown || FWatchAt < start) {
        const char* m = FindText(FBuf + start, FBuf + FLen, FWatch);
        FWatchAt = m ? static_cast<size_t>(m - FBuf) : FLen;
        FWatchKnown = true;
    }
    return FWatchAt < end;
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
            } else {
                line = std::string_view(begin, static_cast<size_t>(p - begin));
                if (!FWatch.empty())
                    FHolds = WatchedBefore(FPos, static_cast<size_t>(p - FBuf));
            }
            if (stop == 26) {
                FPos = static_cast<size_t>(p - FBuf); // Eof() sees it next time
            } else if (stop == 13 && p + 1 < end && p[1] == '\n') {
                FPos = static_cast<size_t>(p - FBuf) + 2; // a CR LF within the buffer: passed at once
            } else {
                FPos = static_cast<size_t>(p - FBuf) + 1;
                FSkipLf = stop == 13;
            }
            return true;
        }
        FLong.append(begin, end);
        spans = true;
        FPos = FLen;
        if (!Fill()) {
            line = FLong;
            FHolds = !FWatch.empty() && line.find(FWatch) != std::string_view::npos;
            return true;
        }
    }
}

void TTextFileReader::Watch(std::string_view needle)
{
    FWatch.clear();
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
        if (Eof())
            return false;
        if (!FCtrlZKnown) {
            const void* z = std::memchr(FBuf + FPos, 26, FLen - FPos);
            FCtrlZ = z ? static_cast<size_t>(static_cast<const char*>(z) - FBuf) : FLen;
            FCtrlZKnown = true;
        }
        // The whole lines ahead in the buffer: up to the last line end before a Ctrl-Z.
        const char* const begin = FBuf + FPos;
        const char* last = FBuf + FCtrlZ;
        while (last > begin && !IsLineEnd(last[-1]))
            --last;
        if (last == begin) {
            // A line that runs past the buffer, or the last line of the file.
            if (!ReadLine(line))
                return false;
            ++lineCount;
            if (line.find(needle) != std::string_view::npos)
                return true;
            continue;
        }
        const char* const m = FindText(begin, last, needle);
        if (!m) {
            lineCount += static_cast<long long>(CountLineEnds(begin, last));
            FPos = static_cast<size_t>(last - FBuf);
            FSkipLf = last[-1] == 13;
            continue;
        }
        const char* const match = m;
        const char* start = match;
        while (start > begin && !IsLineEnd(start[-1]))
            --start;
        // The needle holds no line end, so its line ends inside the whole lines.
        const char* stop = FindStop(match + needle.size(), last);
        lineCount += static_cast<long long>(CountLineEnds(begin, start)) + 1;
        line = std::string_view(start, static_cast<size_t>(stop - start));
        FPos = static_cast<size_t>(stop - FBuf) + 1;
        FSkipLf = *stop == 13;
        return true;
    }
}

void ReadWholeText(const std::string& fileName, std::string& text, TFileStamp* stamp)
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
        // until read over: only what it grows by is filled first.
        size_t held = 0;
        text.resize(size + 1);
        for (;;) {
            if (held == text.size())
                text.resize(text.size() * 2);
            const size_t asked = text.size() - held;
            const ssize_t n = ReadSome(fd, text.data() + held, asked);
            if (n < 0)
                throw InOutErrorFromErrno(errno);
            if (n == 0)
                break;
            // A regular file that gave all it held when opened, and then less than
            // asked, has no more: the read that would say so is spared.
            const bool ended = static_cast<size_t>(n) < asked && held + static_cast<size_t>(n) >= size;
            const void* ctrlZ = std::memchr(text.data() + held, 26, static_cast<size_t>(n));
            held += static_cast<size_t>(n);
            if (ctrlZ) {
                held = static_cast<size_t>(static_cast<const char*>(ctrlZ) - text.data());
                break;
            }
            if (ended)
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

} // namespace platform
