#include "host/app/FileCodec.h"

#include "platform/Ansi.h"

#include <cstdint>
#include <cstring>
#include <optional>

namespace app {

namespace {

constexpr std::string_view Bom = "\xEF\xBB\xBF";

// Every CR is looked at once and every LF once, memchr's way: the common one-style
// files take two fast passes.
TLineEnd DetectLineEnd(std::string_view s)
{
    const char* begin = s.data();
    const char* end = begin + s.size();
    bool crLf = false, lf = false, cr = false;
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\r', end - p))); ++p)
        (p + 1 < end && p[1] == '\n' ? crLf : cr) = true;
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p)
        if (p == begin || p[-1] != '\r')
            lf = true;
    const int kinds = int(crLf) + int(lf) + int(cr);
    if (kinds > 1)
        return TLineEnd::Mixed;
    if (crLf)
        return TLineEnd::CrLf;
    if (cr)
        return TLineEnd::Cr;
    return TLineEnd::Lf;
}

// Offset of the first byte from `from` on that is not ASCII, or s.size(). Eight bytes a
// step: unit files are mostly ASCII, and a 10 MB one should open at once.
size_t NextNonAscii(std::string_view s, size_t from)
{
    size_t i = from;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080ull)
            break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80)
        ++i;
    return i;
}

// The UTF-8 text in Windows-1252, or nothing when it is not valid UTF-8 or holds a
// character Windows-1252 lacks. A UTF-8 sequence is made of non-ASCII bytes only, so
// each run of them converts on its own.
std::optional<std::string> Utf8ToBuffer(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const size_t run = NextNonAscii(s, i);
        out.append(s.data() + i, run - i);
        size_t end = run;
        while (end < s.size() && static_cast<unsigned char>(s[end]) >= 0x80)
            ++end;
        if (end > run) {
            const std::string_view chars = s.substr(run, end - run);
            if (!platform::CanEncodeAnsi(chars))
                return std::nullopt;
            out += platform::Utf8ToAnsi(chars);
        }
        i = end;
    }
    return out;
}

// Every lone `from` byte becomes CR LF. Only called when no CR LF pair is present.
std::string ToCrLf(std::string_view s, char from)
{
    std::string out;
    out.reserve(s.size() + s.size() / 16);
    size_t start = 0;
    for (size_t i = s.find(from); i != std::string_view::npos; i = s.find(from, start)) {
        out.append(s.data() + start, i - start);
        out += "\r\n";
        start = i + 1;
    }
    out.append(s.data() + start, s.size() - start);
    return out;
}

// Every CR LF pair becomes `to`; lone CRs and LFs stay.
std::string FromCrLf(std::string_view s, char to)
{
    std::string out;
    out.reserve(s.size());
    size_t start = 0;
    for (size_t i = s.find("\r\n"); i != std::string_view::npos; i = s.find("\r\n", start)) {
        out.append(s.data() + start, i - start);
        out += to;
        start = i + 2;
    }
    out.append(s.data() + start, s.size() - start);
    return out;
}

} // namespace

TDecodedFile DecodeFile(std::string_view bytes)
{
    TDecodedFile result;
    std::string_view body = bytes;
    const bool bom = body.substr(0, Bom.size()) == Bom;
    if (bom)
        body.remove_prefix(Bom.size());
    std::string text;
    if (std::optional<std::string> converted = Utf8ToBuffer(body)) {
        result.Format.Utf8 = true;
        result.Format.Bom = bom;
        text = std::move(*converted);
    } else {
        result.Format.Utf8 = false;
        text.assign(bytes);
    }
    result.Format.LineEnd = DetectLineEnd(text);
    switch (result.Format.LineEnd) {
    case TLineEnd::Lf:
        result.Text = ToCrLf(text, '\n');
        break;
    case TLineEnd::Cr:
        result.Text = ToCrLf(text, '\r');
        break;
    case TLineEnd::CrLf:
    case TLineEnd::Mixed:
        result.Text = std::move(text);
        break;
    }
    return result;
}

std::string EncodeFile(std::string_view text, const TFileFormat& format)
{
    std::string lines;
    switch (format.LineEnd) {
    case TLineEnd::Lf:
        lines = FromCrLf(text, '\n');
        break;
    case TLineEnd::Cr:
        lines = FromCrLf(text, '\r');
        break;
    case TLineEnd::CrLf:
    case TLineEnd::Mixed:
        lines.assign(text);
        break;
    }
    if (!format.Utf8)
        return lines;
    std::string out = format.Bom ? std::string(Bom) : std::string();
    out += platform::AnsiToUtf8(lines);
    return out;
}

const char* EncodingName(const TFileFormat& format)
{
    if (!format.Utf8)
        return "Windows-1252";
    return format.Bom ? "UTF-8 BOM" : "UTF-8";
}

const char* LineEndName(TLineEnd lineEnd)
{
    switch (lineEnd) {
    case TLineEnd::CrLf:
        return "CRLF";
    case TLineEnd::Lf:
        return "LF";
    case TLineEnd::Cr:
        return "CR";
    case TLineEnd::Mixed:
        break;
    }
    return "Mixed";
}

} // namespace app
