// Positions and text of an editor buffer, read through the host's reader and view.
// Free-standing helpers over host objects the caller obtained; they keep no state.
// Every view they obtain is released before they return, also on an exception.
//
// Offsets are 0-based bytes; columns and lines 1-based. The text helpers read the
// whole of the line they work on.
#pragma once

#include "sdk/ToolIntf.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace addin {

// Characters that end an identifier: space ( ) , . : ; [ ]
constexpr std::string_view IdentifierDelimiters = " (),.:;[]";

// View 0's cursor (index 0) or top line (index 1). With no view 0 the getters give
// Col 1, Line 1 and the setters do nothing.
void GetCursorPos(sdk::TIEditorInterface* editor, sdk::TEditPos& pos);
void GetTopPos(sdk::TIEditorInterface* editor, sdk::TEditPos& pos);
void SetCursorPos(sdk::TIEditorInterface* editor, sdk::TEditPos pos);
void SetTopPos(sdk::TIEditorInterface* editor, sdk::TEditPos pos);

// Offset of the first character of pos.Line. Line 1 is offset 0 without reading. False
// when the buffer ends first; a read that raises is treated as the end of the buffer.
bool FindLineStart(sdk::TIEditReader* reader, sdk::TEditPos pos, int32_t& offset);

// The word that ends at the cursor: the col characters from lineStart (cut at a line
// feed, trailing codes <= 32 trimmed), from just after its last space. col becomes the
// word's first column; an empty word gives col 1.
void GetWordBeforeCursor(sdk::TIEditReader* reader, int16_t& col, int32_t lineStart, std::string& word);

// The identifier around column col of the line at lineStart; col becomes its first
// column. An empty line gives an empty identifier and col 1.
void GetIdentifierAt(sdk::TIEditReader* reader, int16_t& col, int32_t lineStart, std::string& identifier);

// The same rule on a line the caller holds (its text up to its line feed): the
// identifier around column col; col becomes its first column.
void GetIdentifierInLine(std::string_view text, int& col, std::string& identifier);

// GetIdentifierAt on pos.Line; when that line is not found, an empty identifier and
// pos unchanged.
void GetIdentifierAtCursor(sdk::TIEditReader* reader, sdk::TEditPos& pos, std::string& identifier);

} // namespace addin
