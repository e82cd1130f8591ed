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

std::string Document::ReadFile() const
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
    TDecodedFile decoded = DecodeFile(ReadFile());
    LoadText(decoded.Text);
    SetFormat(decoded.Format);
    FOnDisk = true;
    NoteDiskState();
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
    TakeFile(DecodeFileAs(ReadFile(), encoding, bom), false);
    FEncodingChosen = true;
}

void Document::Reload()
{
    const std::string bytes = ReadFile();
    TakeFile(FEncodingChosen ? DecodeFileAs(bytes, FFormat.Encoding, FFormat.Bom) : DecodeFile(bytes), true);
}

void Document::TakeFile(const TDecodedFile& decoded, bool undoable)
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
    NoteDiskState();
    SetPos(1, top);
    SetPos(0, cursor);
}

void Document::SaveTo(const QString& path)
{
    // Not QSaveFile: it reports success when a small write, buffered until the commit,
    // fails there (a full disk left a 0-byte unit), and it ignores the sync's result.
    try {
        platform::WriteFileSafely(Native(path), EncodeFile(Text(), FFormat));
    } catch (const platform::Exception& e) {
        Fail("Cannot save", path, QString::fromStdString(e.Message()));
    }
    FPath = path;
    FOnDisk = true;
    FGoneFromDisk = false;
    MarkSaved();
    NoteDiskState();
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

bool Document::ChangedOnDisk() const
{
    if (!FOnDisk)
        return false;
    const QFileInfo info(FPath);
    if (info.exists() != FStampExists)
        return true;
    return info.exists() && (info.lastModified() != FStampTime || info.size() != FStampSize);
}

void Document::NoteDiskState()
{
    const QFileInfo info(FPath);
    FStampExists = info.exists();
    FStampTime = FStampExists ? info.lastModified() : QDateTime();
    FStampSize = FStampExists ? info.size() : -1;
}

} // namespace app
