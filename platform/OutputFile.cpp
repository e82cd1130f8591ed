#include "platform/OutputFile.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr size_t BufferSize = 1 << 16;

EInOutError SystemError(int err) { return EInOutError(err, std::strerror(err)); }

// The first bytes of a regular file, as many as the check looks at.
std::string HeadOf(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw SystemError(errno);
    std::string head(TOverwriteCheck::HeadSize, '\0');
    size_t held = 0;
    while (held < head.size()) {
        const ssize_t n = ::read(fd, head.data() + held, head.size() - held);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            throw SystemError(err);
        }
        if (n == 0)
            break;
        held += static_cast<size_t>(n);
    }
    ::close(fd);
    head.resize(held);
    return head;
}

} // namespace

TOutputFile::TOutputFile(const std::string& path, const TOverwriteCheck& check) : FPath(path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            throw SystemError(errno);
        // Nothing there (or a link to nothing): a new file, made whole or not at all.
        FSafe = std::make_unique<TSafeFileWriter>(path);
        return;
    }
    if (S_ISDIR(st.st_mode))
        throw SystemError(EISDIR);
    if (S_ISREG(st.st_mode)) {
        if (check.LooksRight && st.st_size > 0) {
            const std::string head = HeadOf(path);
            if (!head.empty() && !check.LooksRight(head))
                throw EOutputRefused(check.Refusal);
        }
        FSafe = std::make_unique<TSafeFileWriter>(path);
        return;
    }
    // A device, a FIFO or a socket is what its owner set up to take the output: renaming
    // a file over it would put a regular file in its place (as root, over /dev/null).
    for (;;) {
        FFd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (FFd >= 0)
            break;
        if (errno != EINTR)
            throw SystemError(errno);
    }
    FBuf.reserve(BufferSize);
}

TOutputFile::~TOutputFile()
{
    if (FFd >= 0)
        ::close(FFd);
}

void TOutputFile::Drain()
{
    WriteAll(FBuf);
    FBuf.clear();
}

void TOutputFile::WriteAll(std::string_view bytes)
{
    const char* p = bytes.data();
    size_t n = bytes.size();
    while (n > 0) {
        const ssize_t w = ::write(FFd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0)
            throw SystemError(errno);
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void TOutputFile::Write(std::string_view bytes)
{
    if (FSafe) {
        FSafe->Write(bytes);
        return;
    }
    if (FFd < 0)
        throw Exception("The file was already written");
    if (FBuf.size() + bytes.size() > BufferSize)
        Drain();
    if (bytes.size() > BufferSize)
        WriteAll(bytes); // after what the buffer held, which is out by now
    else
        FBuf.append(bytes);
}

void TOutputFile::Commit()
{
    if (FSafe) {
        FSafe->Commit();
        return;
    }
    if (FFd < 0)
        throw Exception("The file was already written");
    Drain();
    // A close can report what a late write met (NFS, a full device).
    if (::close(std::exchange(FFd, -1)) != 0)
        throw SystemError(errno);
}

} // namespace platform
