// Text helpers for single-byte Windows-1252 text, with the system's exact rules.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Removes leading and trailing characters of codes 0 to 32.
std::string Trim(std::string_view s);
std::string_view TrimView(std::string_view s);
// Removes leading characters of codes 0 to 32.
std::string TrimLeft(std::string_view s);
std::string_view TrimLeftView(std::string_view s);
// Removes trailing characters of codes 0 to 32.
std::string TrimRight(std::string_view s);
// Changes only the letters A to Z to a to z.
std::string LowerCase(std::string_view s);
// Changes only the letters a to z to A to Z.
std::string UpperCase(std::string_view s);
inline char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
// Whether a and b are the same text without case: the letters A to Z as a to z, every
// other byte as it is. The one compare of names, keywords and keys without case.
inline bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerChar(a[i]) != LowerChar(b[i]))
            return false;
    return true;
}
// Whether text begins with prefix, compared as SameText compares.
inline bool StartsText(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}
// The Windows test for a letter of the Windows-1252 code page.
bool IsCharAlphaA(unsigned char c);

// The one Windows-1252 mapping every conversion uses (UTF-8 here, QString in
// platform/qt/AnsiText.h). The five bytes the code page leaves out (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) stand for U+0081, U+008D, U+008F, U+0090 and U+009D, as in WHATWG's
// windows-1252, so every byte 0x00-0xFF has a character and comes back unchanged.
char16_t AnsiCodePoint(unsigned char c);
// The byte of a code point, or -1 when Windows-1252 has none.
int AnsiFromCodePoint(char32_t cp);

// Decodes the UTF-8 sequence at s[i] (i < s.size()) into cp and moves i past it. False,
// leaving i, for one that is malformed: a stray or cut sequence, an overlong form, a
// surrogate or a code point past U+10FFFF.
bool DecodeUtf8(std::string_view s, size_t& i, char32_t& cp);

// Windows-1252 <-> UTF-8. Utf8ToAnsi maps characters missing from Windows-1252 (and
// each byte of malformed UTF-8) to '?'; CanEncodeAnsi tells whether every character of
// valid UTF-8 text exists there.
std::string AnsiToUtf8(std::string_view ansi);
bool CanEncodeAnsi(std::string_view utf8);
std::string Utf8ToAnsi(std::string_view utf8);

} // namespace platform
