// The add-in's Windows-1252 view of a unit a host keeps as UTF-8.
//
// The add-in works on single-byte Windows-1252 text, one byte a character. A host that
// keeps a unit as UTF-8 shows it each character as one byte: its Windows-1252 byte, or
// '?' for a character that code page lacks. Offsets, lengths and columns the add-in
// gets therefore count the characters the user sees, and what the add-in writes
// (Windows-1252 text) goes into the unit as those same characters, in UTF-8.
//
// A character is what the editor steps over as one: a UTF-8 sequence it takes as valid,
// or else a single byte. Its rule is the editor's (Scintilla's): overlong forms,
// surrogates, code points past U+10FFFF and the noncharacters (U+FDD0..U+FDEF, and
// U+xFFFE, U+xFFFF of every plane) are no sequence, so each of their bytes is a
// character of its own. Such a byte, in a unit that is not all UTF-8, reads as its own
// Windows-1252 character. A sequence never holds a CR or an LF, so lines are the same
// in the view and in the bytes.
#pragma once

#include "host/kit/TextBuffer.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// The number of bytes of the character at p (p < end), and its byte in the view.
size_t NextChar(const char* p, const char* end, char& view);

// No byte above 127: the view is the text itself.
bool IsAscii(std::string_view text);

// The view of UTF-8 text: each character one byte.
std::string ToAnsiView(std::string_view utf8);
// The number of characters of utf8[from, to).
size_t CountChars(std::string_view utf8, size_t from, size_t to);
// The offset chars characters after from, or the end of utf8 when it has fewer; stepped,
// when given, receives how many characters were stepped over.
size_t SkipChars(std::string_view utf8, size_t from, size_t chars, size_t* stepped = nullptr);

// Text the add-in writes (Windows-1252), as UTF-8.
std::string FromAnsiView(std::string_view ansi);

// Edits of the view of utf8 (ascending, non-overlapping; offsets and lengths in
// characters, texts in Windows-1252) as edits of its bytes. Offsets past the end
// stand at the end.
std::vector<TextEdit> ToUtf8Edits(std::string_view utf8, const std::vector<TextEdit>& viewEdits);

} // namespace kit
