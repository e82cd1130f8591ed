// Writing a file whole or not at all: the one way Tembra replaces a file.
//
// The bytes go to a temporary file created exclusively (O_EXCL, so a link planted at
// its name is never followed) in the target's own directory. Every write, the sync and
// the close are checked; only then is the temporary file renamed over the target. On
// any failure the target is untouched and the temporary file is removed.
//
// A target that is a symbolic link is written through: the file it points to is
// replaced and the link stays a link. An existing target keeps its mode (and, where
// the process may, its owner); a new one gets 0666 less the umask.
//
// Errors are platform::EInOutError with the system's text for the cause ("No space
// left on device", "Disk quota exceeded", "Input/output error", "Permission denied").
#pragma once

#include "platform/Exceptions.h"

#include <functional>
#include <string>
#include <string_view>

namespace platform {

class TSafeFileWriter {
public:
    // Creates the temporary file beside path (after following its links).
    explicit TSafeFileWriter(const std::string& path);
    // Removes the temporary file unless Commit succeeded.
    ~TSafeFileWriter();
    TSafeFileWriter(const TSafeFileWriter&) = delete;
    TSafeFileWriter& operator=(const TSafeFileWriter&) = delete;

    // Appends bytes (buffered); raises at the first failure.
    void Write(std::string_view bytes);
    // Flushes, syncs, closes and renames over the target, then syncs the directory.
    // After a failure the writer is finished and the target as it was.
    void Commit();

    // The file that Commit replaces: path with its links followed.
    const std::string& Target() const { return FTarget; }
    // The temporary file's name (for tests and messages).
    const std::string& TempName() const { return FTemp; }

private:
    void Drain();
    void Written(size_t bytes);
    [[noreturn]] void Fail(int err);

    std::string FTarget;
    std::string FTemp;
    std::string FBuf;
    int FFd = -1;
    bool FDone = false;
    long long FWritten = 0;     // bytes written so far
    long long FWritingBack = 0; // of them, those the disk was asked to take already
};

// Replaces path with bytes through a TSafeFileWriter.
void WriteFileSafely(const std::string& path, std::string_view bytes);

// path with its symbolic links followed, the last one allowed to dangle (its target is
// where a new file goes). Raises "Too many levels of symbolic links" for a loop.
std::string FollowLinks(const std::string& path);

// A test seam: each step of every writer in this process asks the fault hook first;
// a non-zero errno fails the step with that cause. Empty: no faults (the default).
enum class TSafeFileStep { Create, Write, Sync, Close, Rename };
using TSafeFileFault = std::function<int(TSafeFileStep step)>;
TSafeFileFault SetSafeFileFault(TSafeFileFault fault);

} // namespace platform
