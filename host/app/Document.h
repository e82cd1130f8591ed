// One open unit: its editor buffer, the file behind it and how that file is encoded.
#pragma once

#include "host/app/FileCodec.h"
#include "host/app/ScintillaBuffer.h"

#include <QDateTime>
#include <QString>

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
    // Writes the buffer to path in the document's encoding and line ends, through a
    // temporary file beside it, so a failed save leaves the old file whole (a link is
    // written through, the file's mode kept). Throws platform::Exception "Cannot save
    // <path>: <reason>" with the system's reason ("No space left on device") or the
    // character the encoding lacks (EncodeFile); the buffer and its modified state are
    // then unchanged. On success the document is path's.
    void SaveTo(const QString& path);
    // Puts text (in format) in place of the buffer as one undo step, unsaved: work
    // brought back from a recovery copy. onDisk: path names the document's file.
    void Restore(const std::string& text, const TFileFormat& format, bool onDisk);

    // The path as the file system spells it (the host interface passes it on as bytes).
    std::string FileName() const override;
    kit::TTextEncoding FileEncoding() const override { return TextEncoding(FFormat); }
    // Saves to its own path; false when that fails.
    bool Save() override;
    // Also true once the file went from disk: the buffer is then all that is left.
    bool Modified() const override;

    const QString& Path() const { return FPath; }
    QString Title() const; // the file name
    bool OnDisk() const { return FOnDisk; }
    const TFileFormat& Format() const { return FFormat; }

    // The file was changed, made or removed by someone else since it was last read or
    // written here.
    bool ChangedOnDisk() const;
    // Takes the file as it is on disk now as known, so it is not reported again.
    void NoteDiskState();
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
    std::string ReadFile() const;
    // The file's text in place of the buffer's (undoable: as one undo step), the
    // cursor and top line kept.
    void TakeFile(const TDecodedFile& decoded, bool undoable);
    // Also what the editor lets the user type and paste (PascalEditor::SetOnlyWindows1252).
    void SetFormat(const TFileFormat& format);

    QString FPath;
    TFileFormat FFormat;
    bool FEncodingChosen = false;
    bool FOnDisk = false;
    bool FGoneFromDisk = false;
    int FSerial = 0;
    bool FStampExists = false;
    QDateTime FStampTime;
    qint64 FStampSize = -1;
};

} // namespace app
