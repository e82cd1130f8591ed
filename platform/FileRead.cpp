#include "platform/FileRead.h"

#include "platform/Exceptions.h"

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

// Reads fd to its end (or to its first stop byte, when toCtrlZ) into text from held on,
// text sized first for size bytes more: a regular file's size when known, which also
// spares the read that would only say the file ended. The bytes text held past held
// are kept until read over: only what it grows by is filled first.
void ReadInto(int fd, std::string& text, size_t held, size_t size, bool sizeKnown, bool toCtrlZ)
{
    // One byte more than the size finds the end in the same call; a file that grows
    // meanwhile is read on to its end.
    text.resize(held + size + 1);
    for (;;) {
        if (held == text.size())
            text.resize(text.size() * 2);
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
        const void* ctrlZ = toCtrlZ ? std::memchr(text.data() + held, 26, static_cast<size_t>(n)) : nullptr;
        held += static_cast<size_t>(n);
        if (ctrlZ) {
            held = static_cast<size_t>(static_cast<const char*>(ctrlZ) - text.data());
            break;
        }
        if (ended)
            break;
    }
    text.resize(held);
}

void ReadFile(const std::string& fileName, std::string& text, TFileStamp* stamp, bool toCtrlZ)
{
    struct stat st;
    const int fd = OpenForReading(fileName, st);
    if (stamp)
        *stamp = {static_cast<long long>(st.st_size),
                  static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
    try {
        ReadInto(fd, text, 0, static_cast<size_t>(st.st_size), true, toCtrlZ);
    } catch (...) {
        ::close(fd);
        text.clear();
        throw;
    }
    ::close(fd);
}

} // namespace

void ReadToEnd(int fd, std::string& bytes) { ReadInto(fd, bytes, bytes.size(), 1 << 16, false, false); }

void ReadWholeFile(const std::string& fileName, std::string& bytes, TFileStamp* stamp)
{
    ReadFile(fileName, bytes, stamp, false);
}

void ReadWholeText(const std::string& fileName, std::string& text, TFileStamp* stamp)
{
    ReadFile(fileName, text, stamp, true);
}

} // namespace platform
