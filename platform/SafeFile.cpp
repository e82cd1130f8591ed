#include "platform/SafeFile.h"

#include <acl/libacl.h>
#include <attr/libattr.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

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

// Writes all n bytes at the descriptor's offset, asking the fault hook as step first.
bool WriteAll(int fd, const char* p, size_t n, int& err, TSafeFileStep step)
{
    while (n > 0) {
        if ((err = InjectedFault(step)) != 0)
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

// Copies the first size bytes of from to to's offset 0 on: the old content kept aside
// and, after a failure, put back. Neither descriptor's offset is used.
bool CopyContent(int from, int to, off_t size, int& err)
{
    std::vector<char> buf(1 << 16);
    for (off_t at = 0; at < size;) {
        const ssize_t n = ::pread(from, buf.data(), static_cast<size_t>(std::min<off_t>(size - at, buf.size())), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : EIO; // the file became shorter meanwhile
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(to, buf.data() + done, static_cast<size_t>(n - done), at + done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0) {
                err = errno;
                return false;
            }
            done += w;
        }
        at += n;
    }
    return true;
}

bool InOwnGroups(gid_t gid)
{
    if (gid == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<size_t>(std::max(count, 0)));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

// Whether a new file made by this process can have st's owner and group.
bool CanGive(const struct stat& st)
{
    return ::geteuid() == 0 || (st.st_uid == ::geteuid() && InOwnGroups(st.st_gid));
}

bool MayWrite(const std::string& path, int& err)
{
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0)
        return true;
    err = errno;
    return false;
}

// Gives the new file (dst, open at dstFd) what the old one (src, open at srcFd, st) is
// besides its bytes: owner and group, mode and ACL, extended attributes. False when any
// of them cannot be set by this process; the rest is still carried over.
bool CarryOver(const std::string& src, int srcFd, const struct stat& st, const std::string& dst, int dstFd)
{
    bool all = ::fchown(dstFd, st.st_uid, st.st_gid) == 0;
    // After the owner: a change of owner clears the set-id bits.
    if (perm_copy_fd(src.c_str(), srcFd, dst.c_str(), dstFd, nullptr) != 0) {
        all = false;
        ::fchmod(dstFd, st.st_mode & 07777);
    } else if (st.st_mode & 07000) {
        ::fchmod(dstFd, st.st_mode & 07777);
    }
    // The ACL went with the mode; the attributes /etc/xattr.conf says to skip stay behind.
    all = attr_copy_fd(src.c_str(), srcFd, dst.c_str(), dstFd, nullptr, nullptr) == 0 && all;
    return InjectedFault(TSafeFileStep::Carry) == 0 && all;
}

class TFd {
public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }
    int Release() { return std::exchange(FFd, -1); }

private:
    int FFd;
};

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

TSaveTarget InspectSaveTarget(const std::string& path)
{
    TSaveTarget target;
    std::string file;
    try {
        file = FollowLinks(path);
    } catch (const Exception&) {
        return target;
    }
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return target;
    int err = 0;
    const bool mayWrite = MayWrite(file, err);
    target.Exists = true;
    target.Owner = st.st_uid;
    target.Group = st.st_gid;
    target.ReadOnly = !mayWrite || (st.st_mode & 0222) == 0;
    target.TakenOver = !mayWrite && !CanGive(st);
    return target;
}

TSafeFileWriter::TSafeFileWriter(const std::string& path) : TSafeFileWriter(path, TSafeFileOptions()) {}

TSafeFileWriter::TSafeFileWriter(const std::string& path, TSafeFileOptions options)
    : FTarget(options.NoReplace ? path : FollowLinks(path)), FNoReplace(options.NoReplace)
{
    struct stat st {};
    if (FNoReplace && ::lstat(path.c_str(), &st) == 0)
        throw SystemError(EEXIST);
    Open(options);
    FBuf.reserve(BufferSize);
}

void TSafeFileWriter::MakeTemp(const char* kind)
{
    const size_t slash = FTarget.rfind('/');
    const std::string name = slash == std::string::npos ? FTarget : FTarget.substr(slash + 1);
    FTemp = DirOf(FTarget) + "/." + name + "." + kind + "-XXXXXX";
    if (const int err = InjectedFault(TSafeFileStep::Create))
        throw SystemError(err);
    FFd = ::mkostemp(FTemp.data(), O_CLOEXEC);
    if (FFd < 0)
        throw SystemError(errno);
}

void TSafeFileWriter::Open(TSafeFileOptions options)
{
    struct stat st {};
    if (::stat(FTarget.c_str(), &st) != 0) {
        if (errno != ENOENT)
            throw SystemError(errno);
        MakeTemp("tmp");
        ::fchmod(FFd, 0666 & ~CurrentUmask());
        return;
    }
    if (S_ISDIR(st.st_mode))
        throw SystemError(EISDIR);
    if (!S_ISREG(st.st_mode))
        throw NotRegularFileError();
    int denied = 0;
    const bool mayWrite = MayWrite(FTarget, denied);
    if (!mayWrite && !options.Overrule)
        throw SystemError(denied);
    // Non-blocking: should a FIFO take the file's place meanwhile, it is not waited on.
    TFd old(::open(FTarget.c_str(), (mayWrite ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (old.Get() < 0)
        throw SystemError(errno);
    if (::fstat(old.Get(), &st) != 0)
        throw SystemError(errno);
    if (!S_ISREG(st.st_mode))
        throw NotRegularFileError();
    if (st.st_nlink == 1) {
        MakeTemp("tmp");
        // What a new file cannot keep is kept by writing the old one in place; without
        // leave to write it the user agreed to a new file with what could be kept.
        if (CarryOver(FTarget, old.Get(), st, FTemp, FFd) || !mayWrite)
            return;
        ::close(std::exchange(FFd, -1));
        ::unlink(FTemp.c_str());
    } else if (!mayWrite) {
        // A new file would split the names of one file into two files.
        throw SystemError(denied);
    }
    StartInPlace(old.Release(), st.st_size);
}

void TSafeFileWriter::StartInPlace(int target, off_t size)
{
    TFd file(target);
    FMethod = TSafeFileMethod::InPlace;
    MakeTemp("orig"); // only this user may read the copy
    int err = InjectedFault(TSafeFileStep::Backup);
    if (err == 0 && CopyContent(target, FFd, size, err) && ::fsync(FFd) != 0)
        err = errno;
    if (err != 0) {
        ::close(std::exchange(FFd, -1));
        ::unlink(FTemp.c_str());
        throw SystemError(err);
    }
    FOld = std::exchange(FFd, file.Release());
    FOldSize = size;
}

TSafeFileWriter::~TSafeFileWriter()
{
    const bool keepCopy = !FDone && FMethod == TSafeFileMethod::InPlace && FTouched && !PutBack();
    if (FFd >= 0)
        ::close(FFd);
    if (FOld >= 0)
        ::close(FOld);
    if (!FDone && !keepCopy)
        ::unlink(FTemp.c_str());
}

bool TSafeFileWriter::PutBack()
{
    if (InjectedFault(TSafeFileStep::PutBack) != 0)
        return false;
    const int fd = FFd >= 0 ? FFd : ::open(FTarget.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    int err = 0;
    const bool back = CopyContent(FOld, fd, FOldSize, err) && ::ftruncate(fd, FOldSize) == 0 && ::fsync(fd) == 0;
    if (fd != FFd)
        ::close(fd);
    return back;
}

void TSafeFileWriter::Fail(int err)
{
    const bool back = FMethod == TSafeFileMethod::Replace || !FTouched || PutBack();
    if (FFd >= 0)
        ::close(std::exchange(FFd, -1));
    if (FOld >= 0)
        ::close(std::exchange(FOld, -1));
    FDone = true;
    if (!back)
        throw EInOutError(err, std::string(std::strerror(err)) + "; the old content is kept in " + FTemp);
    ::unlink(FTemp.c_str());
    throw SystemError(err);
}

void TSafeFileWriter::Drain()
{
    if (FBuf.empty())
        return;
    int err = 0;
    FTouched = true;
    if (!WriteAll(FFd, FBuf.data(), FBuf.size(), err, TSafeFileStep::Write))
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
            FTouched = true;
            if (!WriteAll(FFd, bytes.data(), bytes.size(), err, TSafeFileStep::Write))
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
    if (FMethod == TSafeFileMethod::InPlace && err == 0) {
        // What was longer than the new content goes.
        FTouched = true;
        if (::ftruncate(FFd, static_cast<off_t>(FWritten)) != 0)
            err = errno;
    }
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
    if (FMethod == TSafeFileMethod::InPlace) {
        // The new content is on the disk: the old one's copy has done its job.
        FDone = true;
        ::close(std::exchange(FOld, -1));
        ::unlink(FTemp.c_str());
        return;
    }
    err = InjectedFault(TSafeFileStep::Rename);
    if (err == 0 && !FNoReplace && ::rename(FTemp.c_str(), FTarget.c_str()) != 0)
        err = errno;
    if (err == 0 && FNoReplace && ::renameat2(AT_FDCWD, FTemp.c_str(), AT_FDCWD, FTarget.c_str(), RENAME_NOREPLACE) != 0) {
        err = errno;
        // A file system without the flag: a second name is made only where none is.
        if ((err == EINVAL || err == ENOSYS) && ::link(FTemp.c_str(), FTarget.c_str()) == 0) {
            err = 0;
            ::unlink(FTemp.c_str());
        } else if (err == EINVAL || err == ENOSYS) {
            err = errno;
        }
    }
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
    WriteFileSafely(path, bytes, TSafeFileOptions());
}

void WriteFileSafely(const std::string& path, std::string_view bytes, TSafeFileOptions options)
{
    TSafeFileWriter writer(path, options);
    writer.Write(bytes);
    writer.Commit();
}

} // namespace platform
