#include "platform/Exceptions.h"

#include <cerrno>
#include <cstring>

namespace platform {

EInOutError InOutErrorFromErrno(int err)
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

EInOutError NotRegularFileError()
{
    // No cause the old platform knew fits; 1, its "invalid function", comes nearest.
    return EInOutError(1, "Not a regular file");
}

void ListIndexError(int index)
{
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

} // namespace platform
