/*
 * Converts between UTF-8 bytes and a view with one byte for each character. NextChar decides what
 * one character is, and the conversion, counting and skipping functions step with it, so their
 * offsets agree. NextHigh lets them pass ASCII runs without decoding. ToUtf8Edits goes the other
 * way, finding byte offsets with SkipChars and turning the new text into UTF-8. No state is kept
 * between calls.
 */
#include "host/kit/AnsiView.h"

#include "platform/Ansi.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kit {

namespace {

inline bool Trail(unsigned char b) { return (b & 0xC0) == 0x80; }

// The length of a valid sequence at p, or 0: the editor's classification.
size_t SequenceLength(const unsigned char* p, size_t available)
{
    const unsigned char b0 = p[0];
    size_t length;
    // C0 and C1 are left out because they could only start overlong forms of ASCII, and F5 and
    // above would lie past U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF)
        length = 2;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
        length = 3;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
        length = 4;
    else
        return 0;
    // The length is tested first, which keeps this and the later reads inside the text when a
    // sequence is cut off at the end.
    if (length > available || !Trail(p[1]))
        return 0;
    if (length == 2)
        return 2;
    if (!Trail(p[2]))
        return 0;
    if (length == 3) {
        if (b0 == 0xE0 && p[1] < 0xA0)
            return 0; // overlong
        if (b0 == 0xED && p[1] >= 0xA0)
            return 0; // surrogate
        if (b0 == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF))
            return 0; // U+FFFE, U+FFFF
        if (b0 == 0xEF && p[1] == 0xB7 && p[2] >= 0x90 && p[2] <= 0xAF)
            return 0; // U+FDD0..U+FDEF
        return 3;
    }
    if (!Trail(p[3]))
        return 0;
    // Ones in the low half of p[1] and in p[2] set code point bits 15 to 6, so F0 9F BF BE is
    // U+1FFFE.
    if ((p[1] & 0x0F) == 0x0F && p[2] == 0xBF && (p[3] == 0xBE || p[3] == 0xBF))
        return 0; // U+xFFFE, U+xFFFF
    if (b0 == 0xF4 && p[1] > 0x8F)
        return 0; // past U+10FFFF
    if (b0 == 0xF0 && p[1] < 0x90)
        return 0; // overlong
    return 4;
}

char ViewByte(const unsigned char* p, size_t length)
{
    // The shift leaves the payload bits of the lead byte: mask 1F, 0F or 07 for length 2, 3 or 4.
    // E2 82 AC gives 2, then 82, then 20AC (hex), the euro sign.
    char32_t cp = p[0] & (0xFF >> (length + 1));
    for (size_t k = 1; k < length; ++k)
        cp = (cp << 6) | (p[k] & 0x3F);
    const int byte = platform::AnsiFromCodePoint(cp);
    return static_cast<char>(byte < 0 ? '?' : byte);
}

// The first byte at or after p that is not ASCII, or end. Eight bytes a step: units
// are mostly ASCII.
const char* NextHigh(const char* p, const char* end)
{
    for (; end - p >= 8; p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ull)
            break;
    }
    // Fewer than eight steps remain: either the word above holds the high byte, or less than a
    // word is left.
    while (p < end && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    return p;
}

} // namespace

// Reads p[0] at once, so p must be before end. The result is at least 1, which keeps the callers'
// loops moving; a cut-off E2 82 comes out as two characters, each its own byte.
size_t NextChar(const char* p, const char* end, char& view)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    if (u[0] < 0x80) {
        view = *p;
        return 1;
    }
    const size_t length = SequenceLength(u, static_cast<size_t>(end - p));
    if (length == 0) {
        view = *p;
        return 1;
    }
    view = ViewByte(u, length);
    return length;
}

bool IsAscii(std::string_view text) { return NextHigh(text.data(), text.data() + text.size()) == text.data() + text.size(); }

std::string ToAnsiView(std::string_view utf8)
{
    std::string out;
    // Enough for the whole view, since a character takes at least one byte and gives exactly one.
    out.reserve(utf8.size());
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    while (p < end) {
        const char* high = NextHigh(p, end);
        out.append(p, static_cast<size_t>(high - p));
        p = high;
        while (p < end && static_cast<unsigned char>(*p) >= 0x80) {
            char view;
            p += NextChar(p, end, view);
            out += view;
        }
    }
    return out;
}

// Both offsets must stand between characters. If to cuts E2 82 AC after its second byte, the two
// bytes left count as two characters.
size_t CountChars(std::string_view utf8, size_t from, size_t to)
{
    const char* p = utf8.data() + from;
    const char* const end = utf8.data() + to;
    size_t chars = 0;
    while (p < end) {
        const char* high = NextHigh(p, end);
        chars += static_cast<size_t>(high - p);
        p = high;
        if (p < end) {
            char view;
            p += NextChar(p, end, view);
            ++chars;
        }
    }
    return chars;
}

// In 61 C3 A9 62, skipping 2 from 0 passes the ASCII byte, then the two-byte character, and
// returns 3.
size_t SkipChars(std::string_view utf8, size_t from, size_t chars, size_t* stepped)
{
    const char* p = utf8.data() + from;
    const char* const end = utf8.data() + utf8.size();
    size_t taken = 0;
    while (taken < chars && p < end) {
        // A run of ASCII is as many characters as bytes.
        const char* high = NextHigh(p, std::min(end, p + (chars - taken)));
        taken += static_cast<size_t>(high - p);
        p = high;
        if (taken < chars && p < end) {
            char view;
            p += NextChar(p, end, view);
            ++taken;
        }
    }
    if (stepped)
        *stepped = taken;
    return static_cast<size_t>(p - utf8.data());
}

std::string FromAnsiView(std::string_view ansi) { return platform::AnsiToUtf8(ansi); }

// One forward walk serves all the edits, so they must be ascending. Offsets refer to the text
// before any edit. For C3 A9 61 62, the view edit at offset 1, length 1, becomes byte offset 2,
// length 1.
std::vector<TextEdit> ToUtf8Edits(std::string_view utf8, const std::vector<TextEdit>& viewEdits)
{
    std::vector<TextEdit> out;
    out.reserve(viewEdits.size());
    size_t byte = 0; // where the character at offset `chars` of the view starts
    size_t chars = 0;
    for (const TextEdit& e : viewEdits) {
        const size_t offset = static_cast<size_t>(std::max(e.Offset, 0));
        if (offset > chars) {
            size_t stepped = 0;
            byte = SkipChars(utf8, byte, offset - chars, &stepped);
            // Adds the characters really passed, not those asked for, so chars still matches byte
            // when an offset lies past the end.
            chars += stepped;
        }
        size_t stepped = 0;
        const size_t endByte = SkipChars(utf8, byte, static_cast<size_t>(std::max(e.Length, 0)), &stepped);
        out.push_back(TextEdit{static_cast<int>(byte), static_cast<int>(endByte - byte), FromAnsiView(e.Text)});
        // The next edit is measured from the end of this one's removed text, so an edit that
        // touches it needs no further skip.
        byte = endByte;
        chars += stepped;
    }
    return out;
}

} // namespace kit
