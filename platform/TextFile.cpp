#include "platform/TextFile.h"

#include "platform/Exceptions.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr size_t BufferSize = 1 << 20;

// Bytes that end a line or the file.
struct StopTable {
    bool stop[256] = {};
    StopTable()
    {
        stop[10] = stop[13] = stop[26] = true;
    }
};
const StopTable Stops;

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
        const char* p = begin;
        while (p < end && !Stops.stop[static_cast<unsigned char>(*p)])
            ++p;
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

} // namespace platform
