#include "host/app/FileCodec.h"

#include "platform/Ansi.h"

namespace app {

namespace {

constexpr std::string_view Bom = "\xEF\xBB\xBF";

TLineEnd DetectLineEnd(std::string_view s)
{
    bool crLf = false, lf = false, cr = false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            if (i + 1 < s.size() && s[i + 1] == '\n') {
                crLf = true;
                ++i;
            } else {
                cr = true;
            }
        } else if (s[i] == '\n') {
            lf = true;
        }
    }
    const int kinds = int(crLf) + int(lf) + int(cr);
    if (kinds > 1)
        return TLineEnd::Mixed;
    if (crLf)
        return TLineEnd::CrLf;
    if (cr)
        return TLineEnd::Cr;
    return TLineEnd::Lf;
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
    if (platform::CanEncodeAnsi(body)) {
        result.Format.Utf8 = true;
        result.Format.Bom = bom;
        text = platform::Utf8ToAnsi(body);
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
