#include "platform/FileRead.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

int OpenForReading(const std::string& fileName, struct stat& st)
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

namespace {

// Reads fd to its end into text from held on, as how says. size: what a regular file
// held when it was opened (sizeKnown), which also spares the read that would only say
// the file ended; else a first guess. The bytes text held past held are kept until
// read over: only what it grows by is filled first.
void ReadInto(int fd, std::string& text, size_t held, size_t size, bool sizeKnown, const TWholeRead& how)
{
    // One byte past the ceiling tells a file that holds too much from one that fills it.
    const size_t most = how.Limit ? held + how.Limit + 1 : SIZE_MAX;
    // A caller that may want only the start has it in pieces that grow from a quarter of
    // a megabyte; any other is sized by the file, plus one byte that finds the end in the
    // same call (a file that grows meanwhile is read on to its end).
    constexpr size_t FirstPiece = 1 << 18, LargestPiece = 1 << 24;
    size_t piece = how.Enough ? std::min(size + 1, FirstPiece) : size + 1;
    text.resize(std::min(held + piece, most));
    for (;;) {
        if (held == text.size()) {
            if (how.Enough && piece < LargestPiece)
                piece *= 2;
            text.resize(std::min(how.Enough ? held + piece : std::max<size_t>(text.size() * 2, 1 << 16), most));
        }
        const size_t asked = text.size() - held;
        ssize_t n;
        do
            n = ::read(fd, text.data() + held, asked);
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            const int err = errno;
            text.resize(held);
            throw InOutErrorFromErrno(err);
        }
        if (n == 0)
            break;
        // A regular file that gave all it held when opened, and then less than asked,
        // has no more.
        const bool ended = sizeKnown && static_cast<size_t>(n) < asked && held + static_cast<size_t>(n) >= size;
        const void* ctrlZ = how.StopAtCtrlZ ? std::memchr(text.data() + held, 26, static_cast<size_t>(n)) : nullptr;
        const size_t from = held;
        held += static_cast<size_t>(n);
        if (ctrlZ) {
            held = static_cast<size_t>(static_cast<const char*>(ctrlZ) - text.data());
            break;
        }
        if (held >= most) {
            text.resize(held);
            throw FileTooLargeError(how.Limit);
        }
        if (ended || (how.Enough && how.Enough(std::string_view(text.data(), held), from)))
            break;
    }
    text.resize(held);
}

} // namespace

TWholeRead EveryByte(size_t limit)
{
    TWholeRead how;
    how.StopAtCtrlZ = false;
    how.Limit = limit;
    return how;
}

void ReadWhole(const std::string& fileName, std::string& bytes, const TWholeRead& how, TFileStamp* stamp)
{
    struct stat st;
    const int fd = OpenForReading(fileName, st);
    if (stamp)
        *stamp = {static_cast<long long>(st.st_size),
                  static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
    try {
        if (how.Limit && static_cast<unsigned long long>(st.st_size) > how.Limit)
            throw FileTooLargeError(how.Limit);
        ReadInto(fd, bytes, 0, static_cast<size_t>(st.st_size), true, how);
    } catch (...) {
        ::close(fd);
        bytes.clear();
        throw;
    }
    ::close(fd);
}

void ReadWholeText(const std::string& fileName, std::string& text, TFileStamp* stamp)
{
    ReadWhole(fileName, text, TWholeRead{}, stamp);
}

void ReadWholeFile(const std::string& fileName, std::string& bytes, TFileStamp* stamp)
{
    ReadWhole(fileName, bytes, EveryByte(), stamp);
}

void ReadToEnd(int fd, std::string& bytes, size_t limit)
{
    ReadInto(fd, bytes, bytes.size(), 1 << 16, false, EveryByte(limit));
}

} // namespace platform
