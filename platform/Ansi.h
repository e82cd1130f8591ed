// Text helpers for single-byte Windows-1252 text, with the system's exact rules.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Removes leading and trailing characters of codes 0 to 32.
std::string Trim(std::string_view s);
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
// The Windows test for a letter of the Windows-1252 code page.
bool IsCharAlphaA(unsigned char c);

// Windows-1252 <-> UTF-8. ToAnsi maps characters missing from Windows-1252 to '?';
// CanEncodeAnsi tells whether every character of valid UTF-8 text exists there.
std::string AnsiToUtf8(std::string_view ansi);
bool CanEncodeAnsi(std::string_view utf8);
std::string Utf8ToAnsi(std::string_view utf8);

} // namespace platform
