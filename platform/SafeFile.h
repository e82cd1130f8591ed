// Writing a file whole or not at all, keeping what the file is: the one way Tembra
// writes a file.
//
// A save replaces the file where a new file can be all that the old one was: the bytes
// go to a temporary file created exclusively (O_EXCL, so a link planted at its name is
// never followed) in the target's own directory, which takes the old file's owner and
// group, mode, ACL and extended attributes; every write, the sync and the close are
// checked, and only then is it renamed over the target. On any failure the target is
// untouched and the temporary file removed.
//
// Where a new file would lose what the file is (it has more than one hard link, or its
// owner, group, ACL or an extended attribute cannot be set on a new file by this
// process), the file is written in place instead, so that its inode and all it carries
// stay: first its old content is copied to a file beside it (".NAME.orig-XXXXXX") and
// synced; then the file is rewritten and synced, and the copy removed. On a failure the
// old content is put back from the copy; should that fail too, the copy stays and the
// error names it.
//
// A target that is a symbolic link is written through: the file it points to is
// written and the link stays a link. A target that exists and is not a regular file
// (a directory, a device, a FIFO, a socket) is refused, never replaced. A new file gets
// 0666 less the umask. A file this process may not write is refused ("Permission
// denied") unless the caller says that its user agreed (Overrule).
//
// Errors are platform::EInOutError with the system's text for the cause ("No space
// left on device", "Disk quota exceeded", "Input/output error", "Permission denied").
#pragma once

#include "platform/Exceptions.h"

#include <functional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace platform {

// How a writer puts the bytes in place.
enum class TSafeFileMethod {
    Replace, // a new file renamed over the target (or made, where there was none)
    InPlace, // the target itself rewritten, its old content kept beside it meanwhile
};

struct TSafeFileOptions {
    // The user agreed to save over a file this process may not write (its mode is
    // read-only, or it is another user's in a directory this user may write). It is
    // then replaced by a new file: its mode and what else can be carried over are kept,
    // but an owner or group that cannot be given stays this process's (TSaveTarget
    // tells beforehand). Without it such a target raises "Permission denied".
    bool Overrule = false;
    // A new file only: a name that is taken (by any file, a dangling link too) raises
    // "File exists" at once, and Commit puts the file in place only while the name is
    // free, so that a file made there meanwhile is never replaced.
    bool NoReplace = false;
};

class TSafeFileWriter {
public:
    // Looks at the target (after following its links) and makes the file the bytes go
    // to beside it: raises for a target that is not a regular file, one it may not
    // write (see TSafeFileOptions), and when no file can be made beside it.
    explicit TSafeFileWriter(const std::string& path);
    TSafeFileWriter(const std::string& path, TSafeFileOptions options);
    // Removes the temporary file unless Commit succeeded; a target written in place
    // gets its old content back.
    ~TSafeFileWriter();
    TSafeFileWriter(const TSafeFileWriter&) = delete;
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    // Appends bytes (buffered); raises at the first failure.
    void Write(std::string_view bytes);
    // Flushes, syncs and closes, then renames over the target and syncs the directory
    // (or, in place, cuts the target to what was written and removes the old content's
    // copy). After a failure the writer is finished and the target as it was.
    void Commit();

    // The file that Commit writes: path with its links followed.
    const std::string& Target() const { return FTarget; }
    // The temporary file's name: the new file, or in place the old content's copy
    // (for tests and messages). A library that writes files only by name (the SQLite
    // engine) may fill a new file there; Commit then syncs and renames it.
    const std::string& TempName() const { return FTemp; }
    TSafeFileMethod Method() const { return FMethod; }

private:
    void Open(TSafeFileOptions options);
    void MakeTemp(const char* kind);
    void StartInPlace(int target, off_t size);
    void Drain();
    void Written(size_t bytes);
    bool PutBack();
    [[noreturn]] void Fail(int err);

    std::string FTarget;
    std::string FTemp;
    std::string FBuf;
    TSafeFileMethod FMethod = TSafeFileMethod::Replace;
    bool FNoReplace = false;
    int FFd = -1;               // where the bytes go: the temporary file, or the target
    int FOld = -1;              // in place: the copy of the old content
    off_t FOldSize = 0;         // in place: the old content's length
    bool FTouched = false;      // in place: the target has been written to
    bool FDone = false;
    long long FWritten = 0;     // bytes written so far
    long long FWritingBack = 0; // of them, those the disk was asked to take already
};

// Writes path whole through a TSafeFileWriter.
void WriteFileSafely(const std::string& path, std::string_view bytes);
void WriteFileSafely(const std::string& path, std::string_view bytes, TSafeFileOptions options);

// What saving over path meets, so that a user can be asked before anything is written.
struct TSaveTarget {
    bool Exists = false;
    // Its mode gives no one write permission, or this process may not write it.
    bool ReadOnly = false;
    // Only an overruled save could write it, and the new file would then be this
    // process's user's and group's instead of its owner's (Owner, Group).
    bool TakenOver = false;
    uid_t Owner = 0;
    gid_t Group = 0;
};
TSaveTarget InspectSaveTarget(const std::string& path);

// path with its symbolic links followed, the last one allowed to dangle (its target is
// where a new file goes). Raises "Too many levels of symbolic links" for a loop.
std::string FollowLinks(const std::string& path);

// A test seam: each step of every writer in this process asks the fault hook first;
// a non-zero errno fails the step with that cause. Carry failing makes the attributes
// count as impossible to carry over (the file is then written in place); Backup is the
// copy of the old content, PutBack its return after a failure. Empty: no faults (the
// default).
enum class TSafeFileStep { Create, Write, Sync, Close, Rename, Carry, Backup, PutBack };
using TSafeFileFault = std::function<int(TSafeFileStep step)>;
TSafeFileFault SetSafeFileFault(TSafeFileFault fault);

} // namespace platform
