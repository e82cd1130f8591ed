// A file the command line writes its output to (-f, -o): decided per target, so that
// nothing is replaced that is not the program's to replace.
//
// - A target that does not exist, or is a regular file, is replaced whole or not at
//   all through a TSafeFileWriter (links written through, mode kept).
// - An existing regular file is first shown to the caller's check, which sees its first
//   bytes; one that fails it is refused with the check's message and left as it was.
//   An empty file passes.
// - A target that exists and is no regular file (a character or block device, a FIFO, a
//   socket, the /dev/fd/N of a pipe) is opened and written into, never replaced.
// - A directory is refused ("Is a directory").
//
// Errors are platform::EInOutError with the system's text for the cause, or
// EOutputRefused for a target the check refused.
#pragma once

#include "platform/Exceptions.h"
#include "platform/SafeFile.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// An existing file the output must not replace: its message says why.
class EOutputRefused : public Exception {
public:
    using Exception::Exception;
};

struct TOverwriteCheck {
    // Whether a file that begins with head (at most HeadSize bytes, fewer for a short
    // file, never empty) may be replaced. Empty: any regular file may.
    std::function<bool(std::string_view head)> LooksRight;
    std::string Refusal; // EOutputRefused's message when it may not
    static constexpr size_t HeadSize = 4096;
};

class TOutputFile {
public:
    // Decides what path is, runs the check, and makes the temporary file or opens the
    // target (a FIFO's open waits for its reader, as any writer's does).
    explicit TOutputFile(const std::string& path, const TOverwriteCheck& check = {});
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    // Whether the output replaces a regular file (or makes a new one): only then was
    // there an old file of the same name that a reader could want.
    bool Replaces() const { return FSafe != nullptr; }

    // Appends bytes (buffered); raises at the first failure.
    void Write(std::string_view bytes);
    // A replaced file: as TSafeFileWriter::Commit. A target written into: the rest
    // written and the descriptor closed, each checked.
    void Commit();

private:
    void Drain();
    void WriteAll(std::string_view bytes);

    std::unique_ptr<TSafeFileWriter> FSafe;
    std::string FPath;
    std::string FBuf;
    int FFd = -1;
};

} // namespace platform
