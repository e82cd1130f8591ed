// One open unit: its editor buffer, the file behind it and how that file is encoded.
#pragma once

#include "host/app/FileCodec.h"
#include "host/app/ScintillaBuffer.h"
#include "platform/SafeFile.h"

#include <QDateTime>
#include <QString>

#include <functional>

#include <sys/stat.h>
#include <sys/types.h>

namespace app {

class Document : public ScintillaBuffer {
public:
    // A document for path in editor, empty and not yet on disk.
    Document(PascalEditor* editor, const QString& path);

    // Reads the file into the buffer. Throws platform::Exception "Cannot open <path>:
    // <reason>"; the buffer is then left as it was. A FIFO, a device or a socket is
    // refused at once ("Not a regular file"), never waited on or read.
    void Load();
    // Reads the file again, as one undo step, so the user can go back to what was there.
    // An encoding the user chose for the unit (ReloadAs, SetEncoding) stays.
    void Reload();
    // Reads the file again in the encoding the user chose (File > Reopen with Encoding):
    // what the buffer held goes, as when the file is opened. bom: see DecodeFileAs.
    // Throws as Load does, the buffer then left as it was.
    void ReloadAs(TEncoding encoding, bool bom);
    // The encoding and mark of format (its line ends stay) are the unit's from now on.
    // chosen: the user chose them (File > Save with Encoding), so a reload keeps them.
    void SetEncoding(const TFileFormat& format, bool chosen);
    bool EncodingChosen() const { return FEncodingChosen; }
    // Writes the buffer to path in the document's encoding and line ends through the
    // safe writer, so a failed save leaves the old file whole, and a saved file keeps
    // what it is (links, owner, mode, ACL, attributes). Asks nothing: a file changed on
    // disk is written over, and one the user may not write only with options.Overrule.
    // Throws platform::Exception "Cannot save <path>: <reason>" with the system's
    // reason ("No space left on device") or the character the encoding lacks
    // (EncodeFile); the buffer and its modified state are then unchanged. On success
    // the document is path's.
    void SaveTo(const QString& path, platform::TSafeFileOptions options = {});
    // Puts text (in format) in place of the buffer as one undo step, unsaved: work
    // brought back from a recovery copy. onDisk: path names the document's file.
    void Restore(const std::string& text, const TFileFormat& format, bool onDisk);

    // The path as the file system spells it (the host interface passes it on as bytes).
    std::string FileName() const override;
    kit::TTextEncoding FileEncoding() const override { return TextEncoding(FFormat); }
    // Saves to its own path through the save handler (the window's, which asks what a
    // save over a changed or read-only file needs), or straight when there is none;
    // false when that fails or is cancelled.
    bool Save() override;
    void SetSaveHandler(std::function<bool()> save) { FSaveHandler = std::move(save); }
    // Also true once the file went from disk: the buffer is then all that is left.
    bool Modified() const override;

    const QString& Path() const { return FPath; }
    QString Title() const; // the file name
    bool OnDisk() const { return FOnDisk; }
    const TFileFormat& Format() const { return FFormat; }

    // The file was changed, made, replaced or removed by someone else since it was last
    // read or written here (its size, modification time, inode or device differ): what
    // a save must ask about.
    bool ChangedSinceRead() const;
    // The same, since the user last heard of the file (NoteDiskState): what is news.
    bool ChangedOnDisk() const;
    // Takes the file as it is on disk now as heard of, so it is not reported again. A
    // save still asks about it.
    void NoteDiskState();
    // What a save over the file meets (read-only, another user's), as last looked at;
    // LookAtSaveTarget looks again and tells whether that changed.
    const platform::TSaveTarget& SaveTarget() const { return FSaveTarget; }
    bool ReadOnly() const { return FSaveTarget.ReadOnly; }
    bool LookAtSaveTarget();
    // The file was removed behind the editor's back: the document counts as modified
    // until it is saved or reloaded.
    void MarkGoneFromDisk();
    // When the file was last read or written here (invalid and -1 when it was not there).
    const QDateTime& DiskTime() const { return FStampTime; }
    qint64 DiskSize() const { return FStampSize; }

    // The document's number among those this IDE opened (its recovery copy's).
    int Serial() const { return FSerial; }
    void SetSerial(int serial) { FSerial = serial; }

private:
    // The file on disk as far as a change by someone else goes.
    struct TDiskStamp {
        bool Exists = false;
        dev_t Device = 0;
        ino_t Inode = 0;
        off_t Size = -1;
        struct timespec Modified {};
        bool operator==(const TDiskStamp& other) const;
    };
    static TDiskStamp StampOf(const struct stat* st);
    TDiskStamp StampNow() const;
    void Stamp(const TDiskStamp& stamp);
    std::string ReadFile(TDiskStamp& stamp) const;
    // The file's text in place of the buffer's (undoable: as one undo step), the
    // cursor and top line kept; stamp is the file's as it was read.
    void TakeFile(const TDecodedFile& decoded, const TDiskStamp& stamp, bool undoable);
    // Also what the editor lets the user type and paste (PascalEditor::SetOnlyWindows1252).
    void SetFormat(const TFileFormat& format);

    QString FPath;
    TFileFormat FFormat;
    bool FEncodingChosen = false;
    bool FOnDisk = false;
    bool FGoneFromDisk = false;
    int FSerial = 0;
    TDiskStamp FRead; // the file as last read or written here
    TDiskStamp FSeen; // the file as the user last heard of it
    QDateTime FStampTime;
    qint64 FStampSize = -1;
    platform::TSaveTarget FSaveTarget;
    std::function<bool()> FSaveHandler;
};

} // namespace app
