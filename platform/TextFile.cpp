#include "platform/TextFile.h"

#include "platform/Exceptions.h"
#include "platform/FileRead.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr size_t BufferSize = 1 << 17;
// Bytes after the buffer that the searches may load (and ignore). Every vector search
// of a buffer relies on them: they let a step run past the bytes read rather than
// finish byte by byte.
constexpr size_t BufferPadding = std::max(bytescan::LineStartOverread, bytescan::HoldsTextOverread);
constexpr size_t BufferAlignment = 4096;

using bytescan::IsLineStop;
inline bool IsLineEnd(char c) { return c == 10 || c == 13; }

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
        FWinMask = bytescan::LineStopMask(FBuf + FWinBase, FLen - FWinBase);
        FWinValid = true;
    }
    uint64_t m = FWinMask & (~uint64_t(0) << (from - FWinBase));
    while (m == 0) {
        FWinBase += 64;
        if (FWinBase >= FLen)
            return FLen;
        FWinMask = m = bytescan::LineStopMask(FBuf + FWinBase, FLen - FWinBase);
    }
    return FWinBase + static_cast<size_t>(__builtin_ctzll(m));
}

namespace {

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
    FFd = OpenForReading(fileName, st);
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
    FHolds = bytescan::HoldsText(FHoldsAt, FHoldsEnd, FWatch);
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
        const char* m = bytescan::FindText(FBuf + start, FBuf + FLen, FWatch);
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
        if (IsLineStop(c))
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
        plain = plain && !IsLineStop(c);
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
        const char* const match = bytescan::FindText(begin, last, needle);
        if (!match) {
            lineCount += static_cast<long long>(bytescan::CountLineEnds(begin, last));
            PassTo(last);
            continue;
        }
        const char* start = match;
        while (start > begin && !IsLineEnd(start[-1]))
            --start;
        // The needle holds no line end, so its line ends inside the whole lines.
        const char* stop = bytescan::FindLineStop(match + needle.size(), last);
        lineCount += static_cast<long long>(bytescan::CountLineEnds(begin, start)) + 1;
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
        const bool inWindows = !FWatch.empty() && FWatch.size() <= bytescan::WindowWatchLimit;
        const char* limit = last;
        if (!FWatch.empty() && !inWindows)
            limit = std::min<const char*>(limit, FBuf + WatchedFrom(FPos));
        size_t ends = 0;
        const std::string_view watch = inWindows ? std::string_view(FWatch) : std::string_view();
        const char* const hit = bytescan::FindLineStartingWith(begin, limit, starts, watch, FBuf + FLen, ends);
        if (hit == last) {
            lineCount += static_cast<long long>(ends);
            PassTo(last);
            continue;
        }
        // hit is the line's first byte above 32, or the place of the watched text in it.
        const char* start = hit;
        while (start > begin && !IsLineEnd(start[-1]))
            --start;
        const char* const stop = bytescan::FindLineStop(hit, last);
        lineCount += static_cast<long long>(ends) + 1;
        line = std::string_view(start, static_cast<size_t>(stop - start));
        HoldsLater(start, stop);
        PassLineEnd(stop);
        return true;
    }
}

} // namespace platform
