// The platform's exception classes. Every error of the system is one of these, and
// its message is the system's own text ("File not found", "List index out of bounds (3)").
#pragma once

#include <exception>
#include <string>

namespace platform {

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }

private:
    std::string FMessage;
};

// An input/output error; ErrorCode is the original platform's code for the cause
// (2 "File not found", 3 "Path not found", 5 "Access denied", ...), Cause this system's
// errno behind it (0 for none), for a caller that words the error its own way.
class EInOutError : public Exception {
public:
    EInOutError(int errorCode, std::string message, int cause = 0)
        : Exception(std::move(message)), ErrorCode(errorCode), Cause(cause)
    {
    }
    int ErrorCode;
    int Cause;
};

// Raised by lists for an index outside 0..Count-1: "List index out of bounds (%d)".
class EListError : public Exception {
public:
    using Exception::Exception;
};

// Raised by the registry store: "Invalid data type for '%s'", "Failed to set data for '%s'".
class ERegistryException : public Exception {
public:
    using Exception::Exception;
};

// A text that does not convert to a number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An error of the template table's engine; the message is the engine's own text.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// The input/output error for a C errno value, with the platform's message for the cause.
EInOutError InOutErrorFromErrno(int err);

// "Not a regular file": a path to be read as a file that names a FIFO, a device or a
// socket, whose reading could wait or never end.
EInOutError NotRegularFileError();

// "List index out of bounds (%d)" for index.
[[noreturn]] void ListIndexError(int index);

} // namespace platform
