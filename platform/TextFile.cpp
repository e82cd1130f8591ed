#include "platform/TextFile.h"

#include "platform/Exceptions.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace platform {

namespace {

constexpr size_t BufferSize = 1 << 20;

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

} // namespace

TTextFileReader::TTextFileReader(const std::string& fileName)
{
    FFd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (FFd < 0)
        throw InOutErrorFromErrno(errno);
    struct stat st;
    if (::fstat(FFd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(FFd);
        FFd = -1;
        throw InOutErrorFromErrno(EISDIR);
    }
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
    if (FEnd)
        return false;
    for (;;) {
        const ssize_t n = ::read(FFd, FBuf, BufferSize);
        if (n > 0) {
            FLen = static_cast<size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            FError = true;
        FEnd = true;
        return false;
    }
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

bool TTextFileReader::ReadLine(std::string_view& line)
{
    if (Eof())
        return false;
    FLong.clear();
    bool spans = false;
    for (;;) {
        const char* begin = FBuf + FPos;
        const char* end = FBuf + FLen;
        const char* p = FindStop(begin, end);
        if (p < end) {
            const char stop = *p;
            if (spans) {
                FLong.append(begin, p);
                line = FLong;
            } else {
                line = std::string_view(begin, static_cast<size_t>(p - begin));
            }
            if (stop == 26) {
                FPos = static_cast<size_t>(p - FBuf); // Eof() sees it next time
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
            if (FError)
                return false; // the line being read is lost, as with a failed read
            line = FLong;
            return true;
        }
    }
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
        const void* m = ::memmem(begin, static_cast<size_t>(last - begin), needle.data(), needle.size());
        if (!m) {
            lineCount += static_cast<long long>(CountLineEnds(begin, last));
            FPos = static_cast<size_t>(last - FBuf);
            FSkipLf = last[-1] == 13;
            continue;
        }
        const char* const match = static_cast<const char*>(m);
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

} // namespace platform
