#include "index/UnitText.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tagindex {

namespace {

void AddLine(TUnitText& unit, std::string_view line)
{
    unit.LineStarts.push_back(static_cast<uint32_t>(unit.Text.size()));
    unit.Text.append(line);
    unit.Text += '\n';
}

// Turns the text in place into lines ended by LF: a CR LF or a lone CR becomes one LF,
// a Ctrl-Z ends the text, and a last line without a line end gets one.
void Normalize(TUnitText& unit)
{
    std::string& t = unit.Text;
    const size_t size = std::min(t.find('\x1a'), t.size());
    unit.LineStarts.clear();
    size_t w = 0;
    bool lineStart = true;
    for (size_t r = 0; r < size; ++r) {
        if (lineStart) {
            unit.LineStarts.push_back(static_cast<uint32_t>(w));
            lineStart = false;
        }
        const char c = t[r];
        if (c == '\r') {
            t[w++] = '\n';
            if (r + 1 < size && t[r + 1] == '\n')
                ++r;
            lineStart = true;
        } else {
            t[w++] = c;
            lineStart = c == '\n';
        }
    }
    t.resize(w);
    if (!t.empty() && t.back() != '\n')
        t += '\n';
}

} // namespace

std::string_view TUnitText::Line(int n) const
{
    if (n < 1 || n > LineCount())
        return {};
    const size_t start = LineStarts[static_cast<size_t>(n - 1)];
    const size_t end = n < LineCount() ? LineStarts[static_cast<size_t>(n)] - 1 : Text.size() - 1;
    return std::string_view(Text).substr(start, end - start);
}

TUnitText UnitTextOf(std::string_view text)
{
    TUnitText unit;
    unit.Text.assign(text);
    Normalize(unit);
    return unit;
}

TUnitText UnitTextOf(const TLines& lines)
{
    TUnitText unit;
    size_t size = 0;
    for (const auto line : lines)
        size += line.size() + 1;
    unit.Text.reserve(size);
    unit.LineStarts.reserve(lines.size());
    for (const auto line : lines)
        AddLine(unit, line);
    return unit;
}

TUnitText LoadUnitFile(const std::string& fileName)
{
    // Opened without blocking, so a FIFO is refused instead of waited on.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        throw platform::InOutErrorFromErrno(errno);
    struct TCloser {
        int Fd;
        ~TCloser() { ::close(Fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0)
        throw platform::InOutErrorFromErrno(errno);
    if (S_ISDIR(st.st_mode))
        throw platform::InOutErrorFromErrno(EISDIR);
    if (!S_ISREG(st.st_mode))
        throw platform::EInOutError(5, "Not a regular file");
    TUnitText unit;
    std::string& text = unit.Text;
    text.resize(static_cast<size_t>(st.st_size) + 1);
    size_t used = 0;
    for (;;) {
        if (used == text.size())
            text.resize(text.size() * 2); // the file grew since fstat
        const ssize_t n = ::read(fd, text.data() + used, text.size() - used);
        if (n > 0) {
            used += static_cast<size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            throw platform::InOutErrorFromErrno(errno); // never a unit cut short
        }
    }
    text.resize(used);
    Normalize(unit);
    return unit;
}

} // namespace tagindex
