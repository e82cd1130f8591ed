#include "platform/Exceptions.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

namespace {

EInOutError CodedError(int err)
{
    switch (err) {
    case ENOENT:
        return EInOutError(2, "File not found", err);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return EInOutError(3, "Path not found", err);
    case EMFILE:
    case ENFILE:
        return EInOutError(4, "Too many open files", err);
    case EACCES:
    case EPERM:
    case EISDIR: // opening a directory as a file is refused like a protected file
    case EROFS:
    case ETXTBSY:
        return EInOutError(5, "Access denied", err);
    case EIO:
        return EInOutError(100, "Disk read error", err);
    default:
        return EInOutError(err, std::strerror(err), err);
    }
}

} // namespace

EInOutError InOutErrorFromErrno(int err)
{
    EInOutError error = CodedError(err);
    error.Errno = err;
    return error;
}

EInOutError NotRegularFileError()
{
    // No cause the old platform knew fits; 1, its "invalid function", comes nearest.
    return EInOutError(1, "Not a regular file");
}

std::string SizeText(size_t bytes)
{
    constexpr size_t KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024;
    if (bytes >= GiB && bytes % GiB == 0)
        return std::to_string(bytes / GiB) + " GiB";
    if (bytes >= MiB && bytes % MiB == 0)
        return std::to_string(bytes / MiB) + " MiB";
    if (bytes >= KiB && bytes % KiB == 0)
        return std::to_string(bytes / KiB) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

EInOutError FileTooLargeError(size_t limit)
{
    // Of the old platform's causes, 8 "not enough memory" comes nearest: reading it
    // whole is what would take too much.
    return EInOutError(8, "File too large (over " + SizeText(limit) + ")");
}

void ListIndexError(int index)
{
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

} // namespace platform
