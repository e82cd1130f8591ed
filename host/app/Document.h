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
    // <reason>"; the buffer is then left as it was.
    void Load();
    // Reads the file again, as one undo step, so the user can go back to what was there.
    void Reload();
    // Writes the buffer to path in the document's encoding and line ends, through a
    // temporary file, so a failed save leaves the old file whole. Throws
    // platform::Exception "Cannot save <path>: <reason>"; the buffer and its modified
    // state are then unchanged. On success the document is path's.
    void SaveTo(const QString& path);

    // The path as the file system spells it (the host interface passes it on as bytes).
    std::string FileName() const override;
    // Saves to its own path; false when that fails.
    bool Save() override;

    const QString& Path() const { return FPath; }
    QString Title() const; // the file name
    bool OnDisk() const { return FOnDisk; }
    const TFileFormat& Format() const { return FFormat; }

    // The file was changed, made or removed by someone else since it was last read or
    // written here.
    bool ChangedOnDisk() const;
    // Takes the file as it is on disk now as known, so it is not reported again.
    void NoteDiskState();

private:
    std::string ReadFile() const;

    QString FPath;
    TFileFormat FFormat;
    bool FOnDisk = false;
    bool FStampExists = false;
    QDateTime FStampTime;
    qint64 FStampSize = -1;
};

} // namespace app
