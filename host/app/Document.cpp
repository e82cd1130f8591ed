#include "host/app/Document.h"

#include "platform/Exceptions.h"
#include "platform/SafeFile.h"
#include "platform/qt/AnsiText.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace app {

namespace {

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

[[noreturn]] void Fail(const char* what, const QString& path, const QString& reason)
{
    throw platform::Exception(platform::ToAnsi(QStringLiteral("%1 %2: %3").arg(QLatin1String(what), path, reason)));
}

} // namespace

Document::Document(PascalEditor* editor, const QString& path) : ScintillaBuffer(editor), FPath(path) {}

std::string Document::ReadFile(TDiskStamp& stamp) const
{
    if (QFileInfo(FPath).isDir())
        Fail("Cannot open", FPath, QStringLiteral("Is a directory"));
    // Non-blocking, so a FIFO nobody writes to does not hold the window; it and every
    // other file that is not regular (a device such as /dev/zero never ends) is refused
    // before anything is read. A regular file's reads ignore the flag.
    const int fd = ::open(Native(FPath).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int err = errno;
        Fail("Cannot open", FPath, QString::fromLocal8Bit(std::strerror(err)));
    }
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    const int err = errno;
    if (!known || !S_ISREG(st.st_mode)) {
        ::close(fd);
        Fail("Cannot open", FPath,
            known ? QString::fromStdString(platform::NotRegularFileError().Message())
                  : QString::fromLocal8Bit(std::strerror(err)));
    }
    // The file as it was opened: a change made while it is read shows as one later.
    stamp = StampOf(&st);
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        Fail("Cannot open", FPath, file.errorString());
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        Fail("Cannot open", FPath, file.errorString());
    return bytes.toStdString();
}

void Document::Load()
{
    TDiskStamp stamp;
    TDecodedFile decoded = DecodeFile(ReadFile(stamp));
    LoadText(decoded.Text);
    SetFormat(decoded.Format);
    FOnDisk = true;
    Stamp(stamp);
}

void Document::SetFormat(const TFileFormat& format)
{
    FFormat = format;
    if (PascalEditor* ed = Editor())
        ed->SetOnlyWindows1252(format.Encoding == TEncoding::Windows1252);
}

void Document::SetEncoding(const TFileFormat& format, bool chosen)
{
    TFileFormat now = FFormat;
    now.Encoding = format.Encoding;
    now.Bom = format.Bom && format.Encoding != TEncoding::Windows1252;
    SetFormat(now);
    FEncodingChosen = chosen;
}

void Document::ReloadAs(TEncoding encoding, bool bom)
{
    TDiskStamp stamp;
    const std::string bytes = ReadFile(stamp);
    TakeFile(DecodeFileAs(bytes, encoding, bom), stamp, false);
    FEncodingChosen = true;
}

void Document::Reload()
{
    TDiskStamp stamp;
    const std::string bytes = ReadFile(stamp);
    TakeFile(FEncodingChosen ? DecodeFileAs(bytes, FFormat.Encoding, FFormat.Bom) : DecodeFile(bytes), stamp, true);
}

void Document::TakeFile(const TDecodedFile& decoded, const TDiskStamp& stamp, bool undoable)
{
    const sdk::TEditPos cursor = GetPos(0);
    const sdk::TEditPos top = GetPos(1);
    if (undoable)
        ReplaceText(decoded.Text);
    else
        LoadText(decoded.Text);
    SetFormat(decoded.Format);
    FOnDisk = true;
    FGoneFromDisk = false;
    Stamp(stamp);
    SetPos(1, top);
    SetPos(0, cursor);
}

void Document::SaveTo(const QString& path, platform::TSafeFileOptions options)
{
    // Not QSaveFile: it reports success when a small write, buffered until the commit,
    // fails there (a full disk left a 0-byte unit), and it ignores the sync's result.
    try {
        platform::WriteFileSafely(Native(path), EncodeFile(Text(), FFormat), options);
    } catch (const platform::Exception& e) {
        Fail("Cannot save", path, QString::fromStdString(e.Message()));
    }
    FPath = path;
    FOnDisk = true;
    FGoneFromDisk = false;
    MarkSaved();
    Stamp(StampNow());
}

void Document::Restore(const std::string& text, const TFileFormat& format, bool onDisk)
{
    ReplaceAll(text);
    SetFormat(format);
    FOnDisk = onDisk;
    if (onDisk && !QFileInfo::exists(FPath))
        FGoneFromDisk = true;
}

std::string Document::FileName() const { return Native(FPath); }

bool Document::Save()
{
    if (FSaveHandler)
        return FSaveHandler();
    try {
        SaveTo(FPath);
        return true;
    } catch (const platform::Exception&) {
        return false;
    }
}

bool Document::Modified() const { return FGoneFromDisk || ScintillaBuffer::Modified(); }

void Document::MarkGoneFromDisk() { FGoneFromDisk = true; }

QString Document::Title() const { return QFileInfo(FPath).fileName(); }

bool Document::TDiskStamp::operator==(const TDiskStamp& other) const
{
    if (Exists != other.Exists)
        return false;
    return !Exists
        || (Device == other.Device && Inode == other.Inode && Size == other.Size
            && Modified.tv_sec == other.Modified.tv_sec && Modified.tv_nsec == other.Modified.tv_nsec);
}

Document::TDiskStamp Document::StampOf(const struct stat* st)
{
    TDiskStamp stamp;
    if (!st)
        return stamp;
    stamp.Exists = true;
    stamp.Device = st->st_dev;
    stamp.Inode = st->st_ino;
    stamp.Size = st->st_size;
    stamp.Modified = st->st_mtim;
    return stamp;
}

Document::TDiskStamp Document::StampNow() const
{
    struct stat st;
    return StampOf(::stat(Native(FPath).c_str(), &st) == 0 ? &st : nullptr);
}

void Document::Stamp(const TDiskStamp& stamp)
{
    FRead = FSeen = stamp;
    FStampTime = stamp.Exists
        ? QDateTime::fromMSecsSinceEpoch(qint64(stamp.Modified.tv_sec) * 1000 + stamp.Modified.tv_nsec / 1000000)
        : QDateTime();
    FStampSize = stamp.Exists ? qint64(stamp.Size) : -1;
    FSaveTarget = platform::InspectSaveTarget(Native(FPath));
}

bool Document::ChangedSinceRead() const { return FOnDisk && !(StampNow() == FRead); }

bool Document::ChangedOnDisk() const { return FOnDisk && !(StampNow() == FSeen); }

void Document::NoteDiskState()
{
    FSeen = StampNow();
    FSaveTarget = platform::InspectSaveTarget(Native(FPath));
}

bool Document::LookAtSaveTarget()
{
    const platform::TSaveTarget now = FOnDisk ? platform::InspectSaveTarget(Native(FPath)) : platform::TSaveTarget();
    const bool changed = now.ReadOnly != FSaveTarget.ReadOnly || now.TakenOver != FSaveTarget.TakenOver;
    FSaveTarget = now;
    return changed;
}

} // namespace app
