// Messages framed as the protocol frames them on a byte stream: a header block of
// "Name: value" lines ended by an empty line, "Content-Length" giving the size of the
// body that follows. Lines of the header end with CR LF (a lone LF is accepted too).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

namespace lsp {

class TMessageReader {
public:
    // timeoutMs: how long a read may wait for bytes before the stream counts as ended
    // (-1: no limit).
    explicit TMessageReader(int fd, int timeoutMs = -1) : FFd(fd), FTimeout(timeoutMs) {}

    enum class TResult {
        Message, // body holds one message
        Broken,  // the header block was unusable; error says why, reading goes on after it
        End,     // the stream ended (a message cut short ends it too)
    };
    TResult Next(std::string& body, std::string& error);

    // The largest body accepted; a larger Content-Length counts as broken framing.
    static constexpr size_t MaxBody = size_t(1) << 30;

private:
    bool Fill(); // false at the end of the stream or on a read error

    int FFd;
    int FTimeout;
    std::string FBuf;
    size_t FPos = 0;
    bool FEnd = false;
};

// Writes whole framed messages; several threads may write at once.
class TMessageWriter {
public:
    // A pipe gets a buffer large enough for a large answer in a few rounds.
    explicit TMessageWriter(int fd);
    // False once the stream is gone (the client closed it).
    bool Write(std::string_view body) { return Write({body}); }
    // A body given in pieces, written as one (a large answer is never copied to join them).
    bool Write(std::initializer_list<std::string_view> body);

private:
    int FFd;
    std::mutex FLock;
    bool FBroken = false;
};

} // namespace lsp
