#include "platform/TextAppend.h"

namespace platform {

namespace {

// The size of the well-formed UTF-8 sequence at s[i] (2 to 4), or 0 when there is none.
size_t Utf8SequenceAt(std::string_view s, size_t i)
{
    // Past the end b gives 0, which fails the tail and range tests, so a sequence cut short by the
    // end of s yields 0.
    const auto b = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    const auto tail = [&](size_t k) { return (b(k) & 0xC0) == 0x80; };
    const unsigned c = b(0);
    if (c >= 0xC2 && c <= 0xDF)
        return tail(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        // No overlong forms (E0 80..9F), no surrogates (ED A0..BF).
        const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return b(1) >= lo && b(1) <= hi && tail(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        // U+10000 to U+10FFFF.
        const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return b(1) >= lo && b(1) <= hi && tail(2) && tail(3) ? 4 : 0;
    }
    return 0;
}

} // namespace

void AppendJsonString(std::string& s, std::string_view value)
{
    static constexpr char Hex[] = "0123456789abcdef";
    s += '"';
    // Runs that need no escape go in whole.
    size_t from = 0;
    for (size_t i = 0; i < value.size();) {
        const auto u = static_cast<unsigned char>(value[i]);
        if (u >= 0x20 && u < 0x80 && u != '"' && u != '\\') {
            ++i;
            continue;
        }
        if (u >= 0x80) {
            if (const size_t n = Utf8SequenceAt(value, i)) {
                i += n;
                continue;
            }
        }
        s.append(value.substr(from, i - from));
        if (u == '"' || u == '\\') {
            s += '\\';
            s += static_cast<char>(u);
        } else {
            const char escape[] = {'\\', 'u', '0', '0', Hex[u >> 4], Hex[u & 15]};
            s.append(escape, sizeof escape);
        }
        // Only this byte is consumed, so the one after a broken lead byte is tested afresh.
        from = ++i;
    }
    s.append(value.substr(from));
    s += '"';
}

std::string JsonStringAt(std::string_view text, size_t at)
{
    std::string s;
    for (size_t i = at; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            s += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
        case 'n': s += '\n'; break;
        case 't': s += '\t'; break;
        case 'r': s += '\r'; break;
        case 'b': s += '\b'; break;
        case 'f': s += '\f'; break;
        case 'u': {
            int value = 0;
            // i is on the 'u', so the last of the four digits is at i + 4.
            bool ok = i + 4 < text.size();
            for (size_t k = 1; ok && k <= 4; ++k) {
                const int d = HexDigit(text[i + k]);
                ok = d >= 0;
                value = value * 16 + d;
            }
            if (ok && value < 0x100) {
                s += static_cast<char>(value);
                i += 4;
            } else {
                s += "\\u"; // no byte this writer writes: kept as it stands
            }
            break;
        }
        default: s += c; // \" \\ \/
        }
    }
    return s;
}

} // namespace platform
