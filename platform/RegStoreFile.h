// The registry store's file on disk: reading it, replacing it under its lock, and
// setting a broken one aside.
//
// Reads take the lock shared, so that a store a writer rewrites in place (one with more
// than one hard link, see TSafeFileWriter) is never read half written; a replaced one
// a reader would see whole anyway, old or new. Every change is a read-modify-write under an exclusive lock (flock on
// "registry.reg.lock" beside the file), written through TSafeFileWriter: concurrent
// writers never lose each other's values, a crash leaves the old file or the new one,
// and a store that is a symbolic link is written through and stays a link. Temporary
// files are made only under the lock, so the lock's holder removes those that writers
// killed mid-write left behind.
//
// A store that is no regular file (a FIFO, a device, a link to one) or is larger than
// RegStoreFileLimit cannot be read, and so cannot be written either.
//
// A file with lines that cannot be read is judged under the lock: its bytes are kept
// as "registry.reg.bad-<time>" beside it (nothing is lost), and the store is written
// afresh with what could be read (nothing at all for a file that is no store).
#pragma once

#include "platform/Exceptions.h"
#include "platform/RegFormat.h"

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// The most of the store's file that is read. Its few settings take a few hundred
// bytes; a file beyond this is no store of ours, and is not read on.
inline constexpr size_t RegStoreFileLimit = size_t(16) << 20;

// Trouble with the store's file, for its user to be told of.
struct TStoreProblem {
    enum TKind {
        Unreadable, // the file exists but cannot be read: reads find nothing, writes are refused
        Unwritable, // the lock cannot be taken or the file cannot be replaced: writes are refused
        SetAside,   // the file had lines that cannot be read; it was set aside and read without them
    };
    TKind Kind;
    std::string Message; // the whole text, naming the file and the cause
};

using TStoreProblemEvent = std::function<void(const TStoreProblem& problem)>;

// Raised for an Unreadable or Unwritable store.
class EStoreError : public Exception {
public:
    EStoreError(TStoreProblem::TKind kind, std::string message) : Exception(std::move(message)), Kind(kind) {}
    TStoreProblem::TKind Kind;
};

class TRegStoreFile {
public:
    // path: the store's file. onProblem hears of the trouble an operation gets past: a
    // broken file set aside, or one that could not be (it is then read without its bad
    // lines, and no write is made).
    TRegStoreFile(std::string path, TStoreProblemEvent onProblem);

    // The store as it is now; empty when the file is missing. Raises EStoreError when
    // the file cannot be read.
    TRegKeys Read();
    // Raises EStoreError unless the store can be written now (its lock can be taken).
    void CheckWritable();
    // One read-modify-write under the lock: change returns whether it changed anything,
    // and only then is the file replaced. Raises EStoreError when the store cannot be
    // read or written; the file is then as it was.
    void Update(const std::function<bool(TRegKeys& keys)>& change);

    const std::string& Path() const { return FPath; }

private:
    TRegKeys ReadLocked();
    void SetAside(const std::string& bytes, const TRegText& text);
    void Replace(const TRegKeys& keys);
    void RemoveStaleTemporaries();

    std::string FPath;
    TStoreProblemEvent FOnProblem;
};

} // namespace platform
