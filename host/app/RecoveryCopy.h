// A recovery copy: the unsaved text of one document and what is needed to put it back.
//
// On disk a copy is a short text header, a blank line, then the buffer's bytes exactly
// (UTF-8, CR LF, as the editor holds them):
//
//   tembra-ide recovery copy 2
//   path: /home/ann/src/Unit%0A1.pas   (the file name's bytes, percent-encoded)
//   on-disk: yes                        (no: a new unit, never saved)
//   encoding: UTF-8                     (a name of EncodingName: UTF-8, Windows-1252, ...)
//   line-ends: LF                       (CRLF, LF, CR or Mixed)
//   kept: 2026-12-23T21:30:05.120Z
//   pid: 4711
//   disk-time: 1766525400000            (the file when last read or saved here; - for none)
//   disk-size: 812
//   length: 1043
//
// The length makes a cut copy detectable; the header is readable with any pager. A copy
// of the first kind ("recovery copy 1") holds the buffer as Windows-1252 bytes, as the
// editor held every unit then: its text is read as such.
#pragma once

#include "host/app/FileCodec.h"

#include <QDateTime>
#include <QString>

#include <string>
#include <string_view>

namespace app {

struct TRecoveryCopy {
    QString Path;        // the document's path
    bool OnDisk = false; // the document had a file at Path
    TFileFormat Format;
    QDateTime Kept;      // when the copy was written
    qint64 Pid = 0;      // the IDE that wrote it
    QDateTime DiskTime;  // the file as the document last knew it (invalid: none)
    qint64 DiskSize = -1;
    std::string Text;    // the buffer

    QString File;        // where the copy lies (not stored in it)
};

std::string EncodeRecoveryCopy(const TRecoveryCopy& copy);
// Throws platform::Exception "Not a recovery copy", "Cut recovery copy" (fewer or more
// bytes than its length) or "Bad recovery copy header: <line>".
TRecoveryCopy DecodeRecoveryCopy(std::string_view bytes);

} // namespace app
