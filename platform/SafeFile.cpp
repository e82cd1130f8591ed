#include "platform/SafeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

TSafeFileFault& Fault()
{
    static TSafeFileFault fault;
    return fault;
}

int InjectedFault(TSafeFileStep step)
{
    const TSafeFileFault& fault = Fault();
    return fault ? fault(step) : 0;
}

EInOutError SystemError(int err) { return EInOutError(err, std::strerror(err)); }

std::string DirOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The process's umask, read without changing it (umask(2) would, for every thread).
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

bool WriteAll(int fd, const char* p, size_t n, int& err)
{
    while (n > 0) {
        if ((err = InjectedFault(TSafeFileStep::Write)) != 0)
            return false;
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

constexpr size_t BufferSize = 1 << 16;

} // namespace

TSafeFileFault SetSafeFileFault(TSafeFileFault fault) { return std::exchange(Fault(), std::move(fault)); }

std::string FollowLinks(const std::string& path)
{
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0)
            throw SystemError(errno);
        target.resize(static_cast<size_t>(n));
        current = target.front() == '/' ? target : DirOf(current) + "/" + target;
    }
    throw SystemError(ELOOP);
}

TSafeFileWriter::TSafeFileWriter(const std::string& path) : FTarget(FollowLinks(path))
{
    const size_t slash = FTarget.rfind('/');
    const std::string name = slash == std::string::npos ? FTarget : FTarget.substr(slash + 1);
    FTemp = DirOf(FTarget) + "/." + name + ".tmp-XXXXXX";
    if (const int err = InjectedFault(TSafeFileStep::Create))
        throw SystemError(err);
    FFd = ::mkostemp(FTemp.data(), O_CLOEXEC);
    if (FFd < 0)
        throw SystemError(errno);
    struct stat old {};
    if (::stat(FTarget.c_str(), &old) == 0) {
        // The user's choice of access survives a save; so does the owner, where allowed.
        if (::fchown(FFd, old.st_uid, old.st_gid) != 0) {
            // Not ours to give away: the file becomes ours, as any editor's save would.
        }
        ::fchmod(FFd, old.st_mode & 07777);
    } else {
        ::fchmod(FFd, 0666 & ~CurrentUmask());
    }
    FBuf.reserve(BufferSize);
}

TSafeFileWriter::~TSafeFileWriter()
{
    if (FFd >= 0)
        ::close(FFd);
    if (!FDone)
        ::unlink(FTemp.c_str());
}

void TSafeFileWriter::Fail(int err)
{
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
    ::unlink(FTemp.c_str());
    FDone = true;
    throw SystemError(err);
}

void TSafeFileWriter::Drain()
{
    int err = 0;
    if (!WriteAll(FFd, FBuf.data(), FBuf.size(), err))
        Fail(err);
    Written(FBuf.size());
    FBuf.clear();
}

void TSafeFileWriter::Written(size_t bytes)
{
    // A large file goes to the disk while the rest is still being written, so that the
    // sync at the end waits for less. Only a start is asked for: the sync still checks.
    constexpr long long Step = 8 << 20;
    FWritten += static_cast<long long>(bytes);
    if (FWritten - FWritingBack < Step)
        return;
    if (::sync_file_range(FFd, FWritingBack, FWritten - FWritingBack, SYNC_FILE_RANGE_WRITE) != 0 &&
        errno != ENOSYS && errno != EINVAL && errno != ESPIPE && errno != EOPNOTSUPP)
        Fail(errno);
    FWritingBack = FWritten;
}

void TSafeFileWriter::Write(std::string_view bytes)
{
    if (FDone)
        throw Exception("The file was already written");
    if (FBuf.size() + bytes.size() > BufferSize) {
        Drain();
        if (bytes.size() > BufferSize) {
            int err = 0;
            if (!WriteAll(FFd, bytes.data(), bytes.size(), err))
                Fail(err);
            Written(bytes.size());
            return;
        }
    }
    FBuf.append(bytes);
}

void TSafeFileWriter::Commit()
{
    if (FDone)
        throw Exception("The file was already written");
    Drain();
    int err = InjectedFault(TSafeFileStep::Sync);
    if (err == 0 && ::fsync(FFd) != 0)
        err = errno;
    if (err != 0)
        Fail(err);
    // A full disk or a quota may show only here, on file systems that write late.
    err = InjectedFault(TSafeFileStep::Close);
    const int fd = std::exchange(FFd, -1);
    if (::close(fd) != 0 && err == 0)
        err = errno;
    if (err != 0)
        Fail(err);
    err = InjectedFault(TSafeFileStep::Rename);
    if (err == 0 && ::rename(FTemp.c_str(), FTarget.c_str()) != 0)
        err = errno;
    if (err != 0)
        Fail(err);
    FDone = true;
    // The rename itself reaches the disk only with its directory.
    const int dir = ::open(DirOf(FTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        const bool synced = ::fsync(dir) == 0;
        const int cause = errno;
        ::close(dir);
        if (!synced && cause != EINVAL) // some file systems cannot sync a directory
            throw SystemError(cause);
    }
}

void WriteFileSafely(const std::string& path, std::string_view bytes)
{
    TSafeFileWriter writer(path);
    writer.Write(bytes);
    writer.Commit();
}

} // namespace platform
