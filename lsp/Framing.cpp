#include "lsp/Framing.h"

#include "platform/Ansi.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace lsp {

namespace {

constexpr size_t MaxHeader = 64 * 1024;
constexpr size_t ReadSize = 256 * 1024;
constexpr int PipeSize = 1024 * 1024;

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}


// The end of the header block starting at from (just past its empty line), or npos.
size_t HeaderEnd(const std::string& buf, size_t from)
{
    for (size_t i = buf.find('\n', from); i != std::string::npos; i = buf.find('\n', i + 1)) {
        // An empty line: LF right after the previous line's LF, or after its CR LF.
        if (i + 1 < buf.size() && buf[i + 1] == '\n')
            return i + 2;
        if (i + 2 < buf.size() && buf[i + 1] == '\r' && buf[i + 2] == '\n')
            return i + 3;
    }
    return std::string::npos;
}

} // namespace

bool TMessageReader::Fill()
{
    if (FEnd)
        return false;
    if (FPos > 0 && FPos * 2 >= FBuf.size()) {
        FBuf.erase(0, FPos);
        FPos = 0;
    }
    if (FTimeout >= 0) {
        pollfd p {FFd, POLLIN, 0};
        int ready;
        while ((ready = ::poll(&p, 1, FTimeout)) < 0 && errno == EINTR) {
        }
        if (ready <= 0) {
            FEnd = true;
            return false;
        }
    }
    const size_t old = FBuf.size();
    FBuf.resize(old + ReadSize);
    for (;;) {
        const ssize_t n = ::read(FFd, FBuf.data() + old, ReadSize);
        if (n < 0 && errno == EINTR)
            continue;
        FBuf.resize(old + static_cast<size_t>(n > 0 ? n : 0));
        if (n <= 0)
            FEnd = true;
        return n > 0;
    }
}

TMessageReader::TResult TMessageReader::Next(std::string& body, std::string& error)
{
    for (;;) {
        // Line ends between messages are no header.
        while (FPos < FBuf.size() && (FBuf[FPos] == '\r' || FBuf[FPos] == '\n'))
            ++FPos;
        if (FPos == FBuf.size()) {
            if (!Fill())
                return TResult::End;
            continue;
        }
        size_t end = HeaderEnd(FBuf, FPos);
        while (end == std::string::npos) {
            if (FBuf.size() - FPos > MaxHeader) {
                // No empty line in sight: drop what came, keeping a possible start of one.
                FPos = FBuf.size() - 2;
                error = "Header block longer than 65536 bytes";
                return TResult::Broken;
            }
            const size_t searched = FBuf.size() > FPos + 2 ? FBuf.size() - 2 - FPos : 0;
            if (!Fill())
                return TResult::End;
            end = HeaderEnd(FBuf, FPos + searched);
        }
        const std::string_view header(FBuf.data() + FPos, end - FPos);
        FPos = end;

        bool haveLength = false;
        size_t length = 0;
        std::string problem;
        size_t at = 0;
        while (at < header.size() && problem.empty()) {
            size_t lf = header.find('\n', at);
            if (lf == std::string_view::npos)
                lf = header.size();
            const std::string_view line = Trimmed(header.substr(at, lf - at));
            at = lf + 1;
            if (line.empty())
                break;
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos) {
                problem = "Header line without a colon: " + std::string(line.substr(0, 80));
                break;
            }
            const std::string_view name = Trimmed(line.substr(0, colon));
            const std::string_view value = Trimmed(line.substr(colon + 1));
            if (!platform::SameText(name, "Content-Length"))
                continue; // Content-Type and anything else: the body is UTF-8 JSON either way
            const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
            if (value.empty() || ec != std::errc() || ptr != value.data() + value.size())
                problem = "Invalid Content-Length: " + std::string(value.substr(0, 80));
            else if (length > MaxBody)
                problem = "Content-Length too large: " + std::string(value);
            else
                haveLength = true;
        }
        if (problem.empty() && !haveLength)
            problem = "Missing Content-Length header";
        if (!problem.empty()) {
            error = std::move(problem);
            return TResult::Broken;
        }
        while (FBuf.size() - FPos < length) {
            if (FPos > 0) {
                FBuf.erase(0, FPos);
                FPos = 0;
            }
            FBuf.reserve(length);
            if (!Fill())
                return TResult::End;
        }
        body.assign(FBuf, FPos, length);
        FPos += length;
        return TResult::Message;
    }
}

TMessageWriter::TMessageWriter(int fd) : FFd(fd)
{
    // At most what the system allows an unprivileged process; a file or a terminal
    // refuses, and keeps what it has.
    ::fcntl(fd, F_SETPIPE_SZ, PipeSize);
}

bool TMessageWriter::Write(std::initializer_list<std::string_view> body)
{
    size_t size = 0;
    for (const std::string_view part : body)
        size += part.size();
    const std::string header = "Content-Length: " + std::to_string(size) + "\r\n\r\n";
    std::vector<iovec> parts;
    parts.push_back({const_cast<char*>(header.data()), header.size()});
    for (const std::string_view part : body)
        if (!part.empty())
            parts.push_back({const_cast<char*>(part.data()), part.size()});
    std::lock_guard lock(FLock);
    if (FBroken)
        return false;
    for (size_t next = 0; next < parts.size();) {
        const ssize_t n = ::writev(FFd, parts.data() + next, static_cast<int>(std::min<size_t>(parts.size() - next, IOV_MAX)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            FBroken = true;
            return false;
        }
        // Past the pieces written whole, into the one written in part.
        for (size_t done = static_cast<size_t>(n); done > 0;) {
            iovec& part = parts[next];
            const size_t taken = std::min(done, part.iov_len);
            part.iov_base = static_cast<char*>(part.iov_base) + taken;
            part.iov_len -= taken;
            done -= taken;
            if (part.iov_len == 0)
                ++next;
        }
    }
    return true;
}

} // namespace lsp
