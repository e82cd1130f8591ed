#include "host/app/RecoveryStore.h"

#include "platform/Exceptions.h"
#include "platform/FileRead.h"
#include "platform/SafeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

namespace {

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

[[noreturn]] void SystemError(int err) { throw platform::Exception(std::strerror(err)); }

// Each missing directory is made private: the copies hold the user's source.
void MakePrivateDirs(const QString& dir)
{
    const QStringList parts = QDir::cleanPath(dir).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        if (::mkdir(Native(path).c_str(), 0700) != 0 && errno != EEXIST)
            SystemError(errno);
    }
    struct stat st {};
    if (::stat(Native(dir).c_str(), &st) != 0)
        SystemError(errno);
    if (!S_ISDIR(st.st_mode))
        SystemError(ENOTDIR);
}

// An exclusive lock on path, or -1 when someone holds it (or the file went meanwhile:
// whoever removed it held the lock, and the name may now be another file's).
int TryLock(const QString& path, bool create)
{
    const std::string name = Native(path);
    const int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0)
        return -1;
    struct stat held {}, now {};
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 || ::stat(name.c_str(), &now) != 0
        || held.st_ino != now.st_ino || held.st_dev != now.st_dev) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string ReadAll(const QString& path)
{
    std::string bytes;
    try {
        platform::ReadWholeFile(Native(path), bytes);
    } catch (const platform::EInOutError& e) {
        if (e.Errno == 0)
            throw; // "Not a regular file"
        SystemError(e.Errno);
    }
    return bytes;
}

// "<pid>-<16 hex>-<serial>.rec": the instance and the serial.
const QRegularExpression& CopyName()
{
    static const QRegularExpression re(QStringLiteral("^(\\d+-[0-9a-f]{16})-(\\d+)\\.rec$"));
    return re;
}

} // namespace

QString RecoveryStore::DefaultDir()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value is invalid and ignored, as the base directory rules say.
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(state + QStringLiteral("/tembra/recovery"));
}

RecoveryStore::RecoveryStore(QString dir) : FDir(QDir::cleanPath(dir))
{
    FInstance = QStringLiteral("%1-%2")
                    .arg(QCoreApplication::applicationPid())
                    .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

RecoveryStore::~RecoveryStore()
{
    ReleaseOrphans();
    if (FLock < 0)
        return;
    if (OwnCopies().empty())
        ::unlink(Native(FDir + QLatin1Char('/') + FInstance + QStringLiteral(".lock")).c_str());
    ::close(FLock);
}

QString RecoveryStore::CopyFile(int serial) const
{
    return FDir + QLatin1Char('/') + FInstance + QLatin1Char('-') + QString::number(serial) + QStringLiteral(".rec");
}

void RecoveryStore::Lock()
{
    if (FLock >= 0)
        return;
    MakePrivateDirs(FDir);
    // Locked before it gets its name: a lock file that others can see is always held
    // by a live instance or by no one.
    const std::string name = Native(FDir + QLatin1Char('/') + FInstance + QStringLiteral(".lock"));
    const std::string fresh = Native(FDir + QStringLiteral("/.") + FInstance + QStringLiteral(".lock.new"));
    const int fd = ::open(fresh.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        SystemError(errno);
    const std::string pid = std::to_string(QCoreApplication::applicationPid()) + "\n";
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::write(fd, pid.data(), pid.size()) < 0
        || ::rename(fresh.c_str(), name.c_str()) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(fresh.c_str());
        SystemError(err);
    }
    FLock = fd;
}

void RecoveryStore::Keep(int serial, const TRecoveryCopy& copy)
{
    Lock();
    platform::WriteFileSafely(Native(CopyFile(serial)), EncodeRecoveryCopy(copy));
}

void RecoveryStore::Drop(int serial)
{
    if (FLock >= 0)
        ::unlink(Native(CopyFile(serial)).c_str());
}

std::vector<QString> RecoveryStore::OwnCopies() const
{
    std::vector<QString> own;
    const QStringList names = QDir(FDir).entryList({FInstance + QStringLiteral("-*.rec")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names)
        own.push_back(FDir + QLatin1Char('/') + name);
    return own;
}

std::vector<TRecoveryCopy> RecoveryStore::ClaimOrphans(std::vector<std::string>* problems)
{
    std::vector<TRecoveryCopy> copies;
    const QDir dir(FDir);
    if (!dir.exists())
        return copies;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = CopyName().match(name);
        if (!match.hasMatch())
            continue;
        const QString instance = match.captured(1);
        if (instance == FInstance)
            continue;
        if (!FClaimed.count(instance)) {
            // A live instance keeps its lock file; one that is missing was removed by
            // hand, and making it again settles who claims.
            const int fd = TryLock(FDir + QLatin1Char('/') + instance + QStringLiteral(".lock"), true);
            if (fd < 0)
                continue;
            FClaimed[instance] = fd;
            // A save the kill cut short.
            for (const QString& temp : dir.entryList({QLatin1Char('.') + instance + QStringLiteral("-*.rec.tmp-*")},
                     QDir::Files | QDir::Hidden | QDir::System))
                ::unlink(Native(dir.filePath(temp)).c_str());
        }
        const QString file = dir.filePath(name);
        try {
            TRecoveryCopy copy = DecodeRecoveryCopy(ReadAll(file));
            copy.File = file;
            copies.push_back(std::move(copy));
        } catch (const platform::Exception& e) {
            if (problems)
                problems->push_back(Native(file) + ": " + e.Message());
        }
    }
    // The lock files of instances that went with no copy left (their last one saved).
    for (const QString& name : dir.entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::Hidden)) {
        const QString instance = name.chopped(5);
        if (instance == FInstance || FClaimed.count(instance)
            || !dir.entryList({instance + QStringLiteral("-*.rec")}, QDir::Files | QDir::Hidden).isEmpty())
            continue;
        const int fd = TryLock(dir.filePath(name), false);
        if (fd >= 0) {
            ::unlink(Native(dir.filePath(name)).c_str());
            ::close(fd);
        }
    }
    std::stable_sort(copies.begin(), copies.end(),
        [](const TRecoveryCopy& a, const TRecoveryCopy& b) { return a.Kept > b.Kept; });
    // The newest copy of a unit holds its latest unsaved state; the older ones go, so
    // that crash after crash leaves one copy of each unit and one question about it.
    std::set<QString> units;
    std::erase_if(copies, [&units](const TRecoveryCopy& copy) {
        if (units.insert(copy.Path).second)
            return false;
        ::unlink(Native(copy.File).c_str());
        return true;
    });
    return copies;
}

void RecoveryStore::DropOrphan(const TRecoveryCopy& copy)
{
    if (!copy.File.isEmpty())
        ::unlink(Native(copy.File).c_str());
}

void RecoveryStore::ReleaseOrphans()
{
    const QDir dir(FDir);
    for (const auto& [instance, fd] : FClaimed) {
        if (dir.entryList({instance + QStringLiteral("-*.rec")}, QDir::Files | QDir::Hidden).isEmpty())
            ::unlink(Native(dir.filePath(instance + QStringLiteral(".lock"))).c_str());
        ::close(fd);
    }
    FClaimed.clear();
}

} // namespace app
