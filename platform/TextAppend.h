// Values written into text: decimal numbers, and JSON strings with the reading back of
// what was written. The one writer of each for the tags files, the command line's
// lists and the language server.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace platform {

// The value of a hexadecimal digit (either case), or -1 for a byte that is none.
inline int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The most bytes PutNumber writes: a sign and 19 digits.
constexpr size_t MaxNumberSize = 20;

// n in decimal at p; where it ends.
inline char* PutNumber(char* p, long long n)
{
    // Line numbers and sizes mostly fit 32 bits, whose divisions are cheaper.
    if (n >= 0 && n <= std::numeric_limits<uint32_t>::max())
        return std::to_chars(p, p + MaxNumberSize, static_cast<uint32_t>(n)).ptr;
    return std::to_chars(p, p + MaxNumberSize, n).ptr;
}

inline void AppendNumber(std::string& s, long long n)
{
    char digits[MaxNumberSize];
    s.append(digits, PutNumber(digits, n));
}

// value as a JSON string, quotes included. A quote and a backslash are escaped, a
// control byte is \u00XX; UTF-8 sequences are kept as they are, and any other byte
// (text that is no UTF-8: a Windows-1252 file name, say) is \u00XX for that byte, so
// the result is always valid JSON and JsonStringAt gives value back.
void AppendJsonString(std::string& s, std::string_view value);

// The JSON string whose opening quote stands just before text[at], unescaped; a
// \u00XX gives the byte XX, as AppendJsonString wrote it. It ends at its closing quote
// or at the end of text.
std::string JsonStringAt(std::string_view text, size_t at);

} // namespace platform
