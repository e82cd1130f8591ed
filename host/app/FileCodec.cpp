/*
 * Turns a file's bytes into the editor's UTF-8 buffer and back. Decoding classifies the bytes by
 * one walk over those above ASCII (ShapeOf), then WithLineEnds records the line ends and converts
 * them; the TFileFormat that comes out is what EncodeFile needs to undo both steps. Classifying,
 * converting and looking for characters an encoding lacks all go through EachHigh, so they agree
 * on what is a character and what is a stray byte.
 */
#include "host/app/FileCodec.h"

#include "host/kit/AnsiView.h"
#include "platform/Ansi.h"
#include "platform/Exceptions.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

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
    // An LF right after a CR was already counted with its pair above, so only a lone one sets lf.
    for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', end - p))); ++p)
        if (p == begin || p[-1] != '\r')
            lf = true;
    // For "a\r\nb\n" both crLf and lf are set, kinds is 2 and the text is Mixed. Text without any
    // line end gives 0 and falls through to Lf.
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
        // memcpy reads the word at any alignment. The mask tests the top bit of all eight bytes at
        // once, so the machine's byte order does not matter.
        std::memcpy(&word, s.data() + i, 8);
        if (word & 0x8080808080808080ull)
            break;
    }
    // Finds the exact byte within the word that stopped the loop above, and covers a tail shorter
    // than eight bytes.
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80)
        ++i;
    return i;
}

// Calls onChar(offset, code point, bytes) for each character above ASCII and
// onStray(offset) for each byte that starts no UTF-8 sequence; either returns false to
// stop there.
template <class OnChar, class OnStray>
void EachHigh(std::string_view s, OnChar onChar, OnStray onStray)
{
    for (size_t i = NextNonAscii(s, 0); i < s.size(); i = NextNonAscii(s, i)) {
        const size_t at = i;
        char32_t cp;
        if (platform::DecodeUtf8(s, i, cp)) {
            if (!onChar(at, cp, i - at))
                return;
        } else {
            // Steps over this one byte only, so the byte after it is tried afresh as the start of
            // a sequence.
            ++i;
            if (!onStray(at))
                return;
        }
    }
}

// Pure ASCII keeps these defaults, so it counts as valid UTF-8.
struct TShape {
    bool Valid = true;       // no stray byte
    bool Sequences = false;  // at least one UTF-8 sequence above ASCII
};

// The walk ends once both answers are settled: a character lets it go on only while no stray byte
// was seen, a stray byte only while no character was. DecodeFile needs both, since Sequences is
// what tells Mixed from Windows-1252 when Valid is false.
TShape ShapeOf(std::string_view s)
{
    TShape shape;
    EachHigh(
        s,
        [&](size_t, char32_t, size_t) {
            shape.Sequences = true;
            return shape.Valid;
        },
        [&](size_t) {
            shape.Valid = false;
            return !shape.Sequences;
        });
    return shape;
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

// The LineEnd passed in is overwritten with what the text shows. Mixed text is not converted,
// because EncodeFile could not tell afterwards which CR LF had been a lone CR or LF.
TDecodedFile WithLineEnds(std::string text, TFileFormat format)
{
    TDecodedFile result;
    result.Format = format;
    result.Format.LineEnd = DetectLineEnd(text);
    switch (result.Format.LineEnd) {
    // Lf also stands for text with no line end, which ToCrLf copies unchanged. Both calls meet its
    // condition, since a CR LF pair would have given CrLf or Mixed.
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

// substr clamps its length, so input shorter than the mark compares unequal and is returned whole.
// The result is a view into bytes and must not outlive them.
std::string_view WithoutBom(std::string_view bytes, bool& had)
{
    had = bytes.substr(0, Bom.size()) == Bom;
    return had ? bytes.substr(Bom.size()) : bytes;
}

} // namespace

// Copies the runs between stray bytes unchanged and converts each stray byte alone. For "caf"
// followed by a final byte E9, at is 3: "caf" is appended, then the two bytes C3 A9, and done
// becomes 4.
std::string StrayBytesAsWindows1252(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    size_t done = 0;
    EachHigh(
        s, [](size_t, char32_t, size_t) { return true; },
        [&](size_t at) {
            out.append(s.data() + done, at - done);
            out += platform::AnsiToUtf8(s.substr(at, 1));
            done = at + 1;
            return true;
        });
    out.append(s.data() + done, s.size() - done);
    return out;
}

namespace {

// Call it only on text FirstUnheld found nothing in: AnsiFromCodePoint is negative for a character
// without a byte, and the cast would write some other byte. Stray bytes are not converted; the
// next append copies them along with the ASCII around them.
std::string ToWindows1252(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    size_t done = 0;
    EachHigh(
        s,
        [&](size_t at, char32_t cp, size_t length) {
            out.append(s.data() + done, at - done);
            out += static_cast<char>(platform::AnsiFromCodePoint(cp));
            done = at + length;
            return true;
        },
        [](size_t) { return true; });
    out.append(s.data() + done, s.size() - done);
    return out;
}

} // namespace

TDecodedFile DecodeFile(std::string_view bytes)
{
    bool bom = false;
    const std::string_view body = WithoutBom(bytes, bom);
    const TShape shape = ShapeOf(body);
    if (shape.Valid)
        return WithLineEnds(std::string(body), TFileFormat{TEncoding::Utf8, bom});
    // The mark is itself UTF-8, so a marked file with stray bytes goes on to Mixed. Without a
    // mark, bytes and body are the same text.
    if (!shape.Sequences && !bom)
        return WithLineEnds(platform::AnsiToUtf8(bytes), TFileFormat{TEncoding::Windows1252, false});
    return WithLineEnds(std::string(body), TFileFormat{TEncoding::Mixed, bom});
}

TDecodedFile DecodeFileAs(std::string_view bytes, TEncoding encoding, bool bom)
{
    // A byte-order mark is not taken off here: its three bytes become characters like the others,
    // and a save writes them back. The bom argument plays no part.
    if (encoding == TEncoding::Windows1252)
        return WithLineEnds(platform::AnsiToUtf8(bytes), TFileFormat{TEncoding::Windows1252, false});
    bool had = false;
    const std::string_view body = WithoutBom(bytes, had);
    // The bytes decide between Utf8 and Mixed, so asking for Mixed on valid text still gives Utf8.
    const bool valid = ShapeOf(body).Valid;
    return WithLineEnds(std::string(body), TFileFormat{valid ? TEncoding::Utf8 : TEncoding::Mixed, bom});
}

bool Holds(TEncoding encoding, char32_t codePoint)
{
    return encoding != TEncoding::Windows1252 || platform::AnsiFromCodePoint(codePoint) >= 0;
}

std::optional<TUnheld> FirstUnheld(std::string_view text, TEncoding encoding)
{
    if (encoding != TEncoding::Windows1252)
        return std::nullopt;
    std::optional<TUnheld> found;
    EachHigh(
        text,
        [&](size_t at, char32_t cp, size_t) {
            if (Holds(encoding, cp))
                return true;
            found = TUnheld{at, cp};
            return false;
        },
        [](size_t) { return true; });
    if (!found)
        return found;
    const std::string_view before = text.substr(0, found->Offset);
    const size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    for (const char c : before)
        found->Line += c == '\n';
    // In characters as the editor counts them.
    found->Column += static_cast<int>(kit::CountChars(text, lineStart, found->Offset));
    return found;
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
    switch (format.Encoding) {
    case TEncoding::Windows1252: {
        // Looks at text, not lines, so the position in the message fits the buffer the user edits.
        // It has to come before ToWindows1252, which does not check.
        if (const std::optional<TUnheld> unheld = FirstUnheld(text, format.Encoding)) {
            char what[96];
            std::snprintf(what, sizeof what, "Windows-1252 has no character U+%04X (line %d, column %d)",
                static_cast<unsigned>(unheld->CodePoint), unheld->Line, unheld->Column);
            throw platform::Exception(what);
        }
        return ToWindows1252(lines);
    }
    case TEncoding::Utf8:
        return (format.Bom ? std::string(Bom) : std::string()) + StrayBytesAsWindows1252(lines);
    case TEncoding::Mixed:
        break;
    }
    return (format.Bom ? std::string(Bom) : std::string()) + lines;
}

// Mixed is read as UTF-8 too, since its buffer holds UTF-8 sequences beside the stray bytes.
kit::TTextEncoding TextEncoding(const TFileFormat& format)
{
    return format.Encoding == TEncoding::Windows1252 ? kit::TTextEncoding::Windows1252 : kit::TTextEncoding::Utf8;
}

const char* EncodingName(const TFileFormat& format)
{
    switch (format.Encoding) {
    case TEncoding::Windows1252:
        return "Windows-1252";
    case TEncoding::Mixed:
        return format.Bom ? "Mixed bytes BOM" : "Mixed bytes";
    case TEncoding::Utf8:
        break;
    }
    return format.Bom ? "UTF-8 BOM" : "UTF-8";
}

bool EncodingOfName(std::string_view name, TFileFormat& format)
{
    for (const TEncoding encoding : {TEncoding::Utf8, TEncoding::Windows1252, TEncoding::Mixed})
        for (const bool bom : {false, true}) {
            // Comparing with EncodingName's own result keeps the two functions in step when a name
            // changes. LineEnd has no influence on the name.
            const TFileFormat candidate{encoding, bom, format.LineEnd};
            if (name == EncodingName(candidate)) {
                format.Encoding = encoding;
                format.Bom = bom && encoding != TEncoding::Windows1252;
                return true;
            }
        }
    return false;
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
