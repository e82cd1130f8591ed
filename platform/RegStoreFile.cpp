#include "platform/RegStoreFile.h"

#include "platform/Exceptions.h"
#include "platform/FileRead.h"
#include "platform/SafeFile.h"
#include "platform/TextFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::string DirOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

[[noreturn]] void Raise(TStoreProblem::TKind kind, const std::string& what, const std::string& path, int err)
{
    throw EStoreError(kind, what + " " + path + ": " + std::strerror(err));
}

// The whole file; "" when there is none. Only a regular file is read: a FIFO would
// keep every reader (the IDE at its start too) waiting, a device such as /dev/zero
// never ends.
std::string ReadBytes(const std::string& path)
{
    try {
        std::string bytes;
        ReadWhole(path, bytes, EveryByte(RegStoreFileLimit));
        return bytes;
    } catch (const EInOutError& e) {
        if (e.Errno == ENOENT)
            return std::string();
        if (e.Errno == 0) // no regular file, or too large: the platform's words
            throw EStoreError(TStoreProblem::Unreadable, "Cannot read " + path + ": " + e.Message());
        Raise(TStoreProblem::Unreadable, "Cannot read", path, e.Errno);
    }
}

// The exclusive lock of the store, held while the object lives.
class TStoreLock {
public:
    explicit TStoreLock(const std::string& storePath)
    {
        std::error_code ec;
        std::filesystem::create_directories(DirOf(storePath), ec);
        const std::string name = storePath + ".lock";
        FFd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (FFd < 0)
            Raise(TStoreProblem::Unwritable, "Cannot lock", name, errno);
        while (::flock(FFd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int err = errno;
                ::close(FFd);
                Raise(TStoreProblem::Unwritable, "Cannot lock", name, err);
            }
        }
    }
    ~TStoreLock() { ::close(FFd); } // drops the lock
    TStoreLock(const TStoreLock&) = delete;
    TStoreLock& operator=(const TStoreLock&) = delete;

private:
    int FFd = -1;
};

// A reader's share of the store's lock, held while the object lives, so that a read
// never sees a file that a writer is rewriting in place (a hard-linked store is). Where
// there is no lock file yet no writer has held it; where it cannot be opened (another
// user's store) the read goes on without it: a reader never fails for the lock.
class TSharedStoreLock {
public:
    explicit TSharedStoreLock(const std::string& storePath)
        : FFd(::open((storePath + ".lock").c_str(), O_RDONLY | O_CLOEXEC))
    {
        while (FFd >= 0 && ::flock(FFd, LOCK_SH) != 0 && errno == EINTR) {
        }
    }
    ~TSharedStoreLock()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TSharedStoreLock(const TSharedStoreLock&) = delete;
    TSharedStoreLock& operator=(const TSharedStoreLock&) = delete;

private:
    int FFd;
};

// Whether name is a temporary file that a writer of the file base makes: TSafeFileWriter's
// ".registry.reg.tmp-XXXXXX" (of a set-aside copy ".registry.reg.bad-<time>.tmp-XXXXXX"),
// or the "registry.reg.tmp-XXXXXX" of earlier versions; mkstemp's Xs are letters and digits.
bool IsTemporaryOf(std::string_view name, const std::string& base)
{
    constexpr std::string_view mark = ".tmp-";
    if (name.size() < mark.size() + 6)
        return false;
    const std::string_view random = name.substr(name.size() - 6);
    if (!std::all_of(random.begin(), random.end(), [](unsigned char c) { return std::isalnum(c) != 0; }))
        return false;
    name.remove_suffix(6);
    if (!name.ends_with(mark))
        return false;
    name.remove_suffix(mark.size());
    const std::string own = "." + base;
    return name == base || name == own || name.starts_with(own + ".bad-");
}

void RemoveTemporaries(const std::string& dir, const std::string& base)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        struct stat st {};
        const std::string path = dir + "/" + name;
        if (IsTemporaryOf(name, base) && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(path.c_str()); // a leftover that cannot be removed harms nobody
    }
    ::closedir(d);
}

std::string BadName(const std::string& path)
{
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    ::gmtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    std::string name = path + ".bad-" + stamp;
    for (int i = 1; ::access(name.c_str(), F_OK) == 0; ++i)
        name = path + ".bad-" + stamp + "-" + std::to_string(i);
    return name;
}

std::string SetAsideMessage(const std::string& path, const TRegText& text, const std::string& bad)
{
    const std::string line = std::to_string(text.FirstBadLine);
    if (text.NoStore)
        return path + " is no registry file (line " + line + "); it was set aside as " + bad
            + " and the store starts empty";
    if (text.BadLines == 1)
        return path + ": line " + line + " cannot be read; the file was set aside as " + bad
            + " and read without it";
    return path + ": line " + line + " and " + std::to_string(text.BadLines - 1)
        + " more cannot be read; the file was set aside as " + bad + " and read without them";
}

} // namespace

TRegStoreFile::TRegStoreFile(std::string path, TStoreProblemEvent onProblem)
    : FPath(std::move(path)), FOnProblem(std::move(onProblem))
{
}

TRegKeys TRegStoreFile::Read()
{
    TRegText text = [this] {
        TSharedStoreLock shared(FPath);
        return ParseRegText(ReadBytes(FPath));
    }();
    if (text.Clean())
        return std::move(text.Keys);
    // Another process may have just replaced it; judge it under the lock.
    try {
        TStoreLock lock(FPath);
        RemoveStaleTemporaries();
        return ReadLocked();
    } catch (const EStoreError& e) {
        if (e.Kind == TStoreProblem::Unreadable)
            throw;
        if (FOnProblem)
            FOnProblem({e.Kind, e.Message()});
        return std::move(text.Keys);
    }
}

void TRegStoreFile::CheckWritable() { TStoreLock lock(FPath); }

void TRegStoreFile::Update(const std::function<bool(TRegKeys& keys)>& change)
{
    TStoreLock lock(FPath);
    RemoveStaleTemporaries();
    TRegKeys keys = ReadLocked();
    if (change(keys))
        Replace(keys);
}

TRegKeys TRegStoreFile::ReadLocked()
{
    const std::string bytes = ReadBytes(FPath);
    TRegText text = ParseRegText(bytes);
    if (!text.Clean())
        SetAside(bytes, text);
    return std::move(text.Keys);
}

void TRegStoreFile::SetAside(const std::string& bytes, const TRegText& text)
{
    const std::string bad = BadName(FPath);
    // A copy, not a second name: the store is then written in place to keep its links,
    // and a second name would follow that write.
    try {
        const std::string file = FollowLinks(FPath);
        WriteFileSafely(bad, bytes);
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0)
            ::chmod(bad.c_str(), st.st_mode & 07777); // as private as the store was
    } catch (const Exception& e) {
        throw EStoreError(TStoreProblem::Unwritable, "Cannot set " + FPath + " aside: " + e.Message());
    }
    try {
        Replace(text.Keys);
    } catch (const EStoreError&) {
        ::unlink(bad.c_str()); // the store stays as it was, and is set aside at the next try
        throw;
    }
    if (FOnProblem)
        FOnProblem({TStoreProblem::SetAside, SetAsideMessage(FPath, text, bad)});
}

void TRegStoreFile::Replace(const TRegKeys& keys)
{
    try {
        WriteFileSafely(FPath, FormatRegText(keys));
    } catch (const Exception& e) {
        throw EStoreError(TStoreProblem::Unwritable, "Cannot write " + FPath + ": " + e.Message());
    }
}

void TRegStoreFile::RemoveStaleTemporaries()
{
    const std::string dir = DirOf(FPath), base = BaseOf(FPath);
    RemoveTemporaries(dir, base);
    std::string target;
    try {
        target = FollowLinks(FPath);
    } catch (const Exception&) {
        return; // a link loop: no writer gets as far as a temporary file
    }
    if (DirOf(target) != dir || BaseOf(target) != base)
        RemoveTemporaries(DirOf(target), BaseOf(target));
}

} // namespace platform
