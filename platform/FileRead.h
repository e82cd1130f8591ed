// Reading files: opened as every reader of the system opens one, and read whole. The
// line reader (TextFile.h) and every reader of a whole file go through here.
#pragma once

#include <string>
#include <sys/stat.h>

namespace platform {

// A file's size and modification time (nanoseconds since the epoch).
struct TFileStamp {
    long long Size = 0;
    long long ModifiedNs = 0;
};

// The descriptor of fileName opened for reading (the caller closes it) and in st its
// status. Only a regular file is opened: EInOutError with the cause ("File not found",
// "Access denied", ...) when it cannot be, "Access denied" for a directory, "Not a
// regular file" for anything else (a FIFO, a device, a socket). Opening never waits
// for a FIFO's writer.
int OpenForReading(const std::string& fileName, struct stat& st);

// Appends what fd gives, up to its end, to bytes: a pipe or the standard input as well
// as a file. EInOutError with the cause when a read fails; bytes then hold what was
// read before.
void ReadToEnd(int fd, std::string& bytes);

// The whole file as it stands, in bytes: what they held is replaced, their capacity
// kept for the next file. The files OpenForReading refuses are refused with its
// errors; a read error raises and leaves bytes empty, never a file cut short. stamp,
// when given, receives the file's stamp as it was opened.
void ReadWholeFile(const std::string& fileName, std::string& bytes, TFileStamp* stamp = nullptr);

// The same up to the Ctrl-Z that ends a text (nothing after one is read), line ends
// as they are.
void ReadWholeText(const std::string& fileName, std::string& text, TFileStamp* stamp = nullptr);

} // namespace platform
