// Reading files: opened as every reader of the system opens one, and read whole. The
// line reader (TextFile.h) and every reader of a whole file go through here.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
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

// How a file is read whole.
struct TWholeRead {
    // A text ends at its first Ctrl-Z (nothing after one is read); false: every byte
    // as stored (a tags file, a template file).
    bool StopAtCtrlZ = true;
    // For a format that has no natural size: a file of more bytes raises
    // FileTooLargeError, having read no more than Limit + 1 of them whatever size it
    // claims (a file of /proc, a file that grows while it is read). 0: no ceiling.
    size_t Limit = 0;
    // When given, asked after each read, with the bytes read so far and where the last
    // read's began among them, whether they are all that is wanted: the start of a large
    // file is then read in pieces, and the rest not at all.
    std::function<bool(std::string_view bytes, size_t pieceFrom)> Enough;
};

// Every byte as stored, at most limit of them (0: no ceiling).
TWholeRead EveryByte(size_t limit = 0);

// The file as it stands, read as how says, in bytes: what they held is replaced, their
// capacity kept for the next file. The files OpenForReading refuses are refused with its
// errors; a read error raises and leaves bytes empty, never a file cut short. stamp,
// when given, receives the file's stamp as it was opened.
void ReadWhole(const std::string& fileName, std::string& bytes, const TWholeRead& how, TFileStamp* stamp = nullptr);

// A unit's text: up to the Ctrl-Z that ends it, line ends as they are.
void ReadWholeText(const std::string& fileName, std::string& text, TFileStamp* stamp = nullptr);
// Every byte of the file.
void ReadWholeFile(const std::string& fileName, std::string& bytes, TFileStamp* stamp = nullptr);

// Appends what fd gives, up to its end, to bytes: a pipe or the standard input as well
// as a file, waiting as a pipe makes it wait. EInOutError with the cause when a read
// fails (bytes then hold what was read before), FileTooLargeError once bytes would grow
// by more than limit (0: no ceiling). fd stays open.
void ReadToEnd(int fd, std::string& bytes, size_t limit = 0);

} // namespace platform
