#include "lsp/Document.h"

#include <algorithm>
#include <cstring>

namespace lsp {

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the UTF-8 sequence at p (at most avail bytes), 1 for a byte that starts none.
size_t SequenceLength(const unsigned char* p, size_t avail)
{
    const unsigned char c = p[0];
    size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 1;
    if (n > avail)
        return 1;
    for (size_t i = 1; i < n; ++i)
        if (!IsContinuation(p[i]))
            return 1;
    return n;
}

} // namespace

size_t UnitsOf(std::string_view utf8, TEncoding encoding)
{
    if (encoding == TEncoding::Utf8)
        return utf8.size();
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t size = utf8.size();
    size_t units = 0;
    for (size_t i = 0; i < size;) {
        if (p[i] < 0x80) { // the common case, a byte at a time
            ++i;
            ++units;
            continue;
        }
        const size_t n = SequenceLength(p + i, size - i);
        units += n == 4 ? 2 : 1; // outside the BMP: a surrogate pair
        i += n;
    }
    return units;
}

bool IsValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const size_t n = SequenceLength(p + i, text.size() - i);
        if (n == 1)
            return false;
        i += n;
    }
    return true;
}

size_t BytesFor(std::string_view line, size_t units, TEncoding encoding)
{
    const auto* p = reinterpret_cast<const unsigned char*>(line.data());
    const size_t size = line.size();
    if (encoding == TEncoding::Utf8) {
        size_t at = std::min(units, size);
        while (at > 0 && at < size && IsContinuation(p[at])) // never inside a character
            --at;
        return at;
    }
    size_t i = 0;
    while (i < size && units > 0) {
        const size_t n = p[i] < 0x80 ? 1 : SequenceLength(p + i, size - i);
        const size_t w = n == 4 ? 2 : 1;
        if (w > units)
            break; // between the two halves of a pair: stay before the character
        units -= w;
        i += n;
    }
    return i;
}

TDocument::TDocument(std::string uri, int version, std::string text)
    : FUri(std::move(uri)), FVersion(version), FText(std::move(text))
{
    IndexLines(0, FText.size(), FStarts);
}

void TDocument::IndexLines(size_t from, size_t to, std::vector<size_t>& starts) const
{
    const char* t = FText.data();
    const size_t size = FText.size();
    to = std::min(to, size);
    if (from == 0)
        starts.push_back(0);
    // A line starts after an LF, and after a CR that no LF follows. The next LF and the
    // next CR are each looked for once, so the whole range costs one pass.
    const size_t begin = from > 0 ? from - 1 : 0;
    if (begin >= to)
        return;
    const auto find = [&](char c, size_t at) -> size_t {
        const void* p = at < to ? std::memchr(t + at, c, to - at) : nullptr;
        return p ? static_cast<size_t>(static_cast<const char*>(p) - t) : to;
    };
    size_t lf = find('\n', begin), cr = find('\r', begin);
    while (lf < to || cr < to) {
        if (lf < cr) {
            starts.push_back(lf + 1);
            lf = find('\n', lf + 1);
        } else {
            if (cr + 1 == size || t[cr + 1] != '\n')
                starts.push_back(cr + 1);
            cr = find('\r', cr + 1);
        }
    }
}

std::string_view TDocument::Line(int line) const
{
    if (line < 0 || line >= LineCount())
        return {};
    const size_t start = FStarts[static_cast<size_t>(line)];
    size_t end = line + 1 < LineCount() ? FStarts[static_cast<size_t>(line) + 1] : FText.size();
    if (end > start && FText[end - 1] == '\n')
        --end;
    if (end > start && FText[end - 1] == '\r')
        --end;
    return std::string_view(FText).substr(start, end - start);
}

size_t TDocument::LineStart(int line) const
{
    if (line < 0)
        return 0;
    return line < LineCount() ? FStarts[static_cast<size_t>(line)] : FText.size();
}

size_t TDocument::Offset(TPosition position, TEncoding encoding) const
{
    if (position.Line >= LineCount())
        return FText.size();
    return LineStart(position.Line)
        + BytesFor(Line(position.Line), static_cast<size_t>(std::max(position.Character, 0)), encoding);
}

TPosition TDocument::PositionAt(int line, size_t byteColumn, TEncoding encoding) const
{
    const std::string_view text = Line(line);
    return {line, static_cast<int>(UnitsOf(text.substr(0, std::min(byteColumn, text.size())), encoding))};
}

int TDocument::LineOf(size_t offset) const
{
    return static_cast<int>(std::upper_bound(FStarts.begin(), FStarts.end(), offset) - FStarts.begin()) - 1;
}

TPosition TDocument::PositionOf(size_t offset, TEncoding encoding) const
{
    offset = std::min(offset, FText.size());
    const int line = LineOf(offset);
    return PositionAt(line, offset - FStarts[static_cast<size_t>(line)], encoding);
}

std::pair<size_t, size_t> TDocument::Bytes(TRange range, TEncoding encoding) const
{
    const size_t s = Offset(range.Start, encoding);
    const size_t e = Offset(range.End, encoding);
    return e < s ? std::pair(e, s) : std::pair(s, e);
}

void TDocument::Replace(TRange range, std::string_view text, TEncoding encoding)
{
    const auto [s, e] = Bytes(range, encoding);
    Replace(s, e, text);
}

void TDocument::Replace(size_t s, size_t e, std::string_view text)
{
    FText.replace(s, e - s, text);
    const size_t n = text.size();
    const auto delta = static_cast<std::ptrdiff_t>(n) - static_cast<std::ptrdiff_t>(e - s);
    // Where a line starts depends on the byte before it (and, after a CR, on the byte
    // at it), so only starts from s to s + n can change; those after move by delta.
    std::vector<size_t> starts;
    starts.reserve(FStarts.size() + 16);
    const auto firstKept = std::lower_bound(FStarts.begin(), FStarts.end(), s);
    starts.assign(FStarts.begin(), firstKept);
    if (s == 0)
        starts.clear();
    IndexLines(s, s + n + 1, starts);
    while (!starts.empty() && starts.back() > s + n)
        starts.pop_back(); // the byte at s + n + 1 belongs to the kept part
    for (auto it = std::upper_bound(FStarts.begin(), FStarts.end(), e); it != FStarts.end(); ++it)
        starts.push_back(static_cast<size_t>(static_cast<std::ptrdiff_t>(*it) + delta));
    FStarts = std::move(starts);
}

void TDocument::SetText(std::string text)
{
    FText = std::move(text);
    FStarts.clear();
    IndexLines(0, FText.size(), FStarts);
}

void AppendLexerLines(const TDocument& document, int first, int last, std::string& out)
{
    for (int i = first; i <= last; ++i) {
        out += document.Line(i);
        out += '\n';
    }
}

std::string LexerText(const TDocument& document)
{
    std::string text;
    text.reserve(document.Text().size() + static_cast<size_t>(document.LineCount()));
    AppendLexerLines(document, 0, document.LineCount() - 1, text);
    return text;
}

std::string_view TDocument::LineEnd() const
{
    const size_t at = FText.find_first_of("\r\n");
    if (at == std::string::npos)
        return "\r\n";
    if (FText[at] == '\n')
        return "\n";
    return at + 1 < FText.size() && FText[at + 1] == '\n' ? std::string_view("\r\n") : std::string_view("\r");
}

} // namespace lsp
