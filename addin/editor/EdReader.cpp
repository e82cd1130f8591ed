#include "addin/editor/EdReader.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace addin {

namespace {

using sdk::TEditPos;
using sdk::TRef;

void GetViewPos(sdk::TIEditorInterface* editor, int index, TEditPos& pos)
{
    TRef<sdk::TIEditView> view(editor->GetView(0));
    if (!view) {
        pos = TEditPos {};
        return;
    }
    view->GetPos(index, pos);
}

void SetViewPos(sdk::TIEditorInterface* editor, int index, TEditPos pos)
{
    TRef<sdk::TIEditView> view(editor->GetView(0));
    if (view)
        view->SetPos(index, pos);
}

// The text of the line at lineStart, up to (not including) its line feed; reads until
// the line feed or the end of the buffer, so a line of any length is seen whole.
std::string ReadLineText(sdk::TIEditReader* reader, int32_t lineStart)
{
    std::string text;
    int chunk = 1024;
    int32_t offset = lineStart;
    for (;;) {
        const size_t old = text.size();
        text.resize(old + static_cast<size_t>(chunk));
        const int n = reader->GetText(offset, text.data() + old, chunk);
        const size_t got = n > 0 ? static_cast<size_t>(n) : 0;
        text.resize(old + got);
        if (got == 0)
            return text;
        const char* lf = static_cast<const char*>(std::memchr(text.data() + old, '\n', got));
        if (lf) {
            text.resize(static_cast<size_t>(lf - text.data()));
            return text;
        }
        offset += static_cast<int32_t>(got);
        chunk = std::min(chunk * 2, 1 << 20);
    }
}

bool IsIdentifierDelimiter(char c) { return IdentifierDelimiters.find(c) != std::string_view::npos; }

} // namespace

void GetCursorPos(sdk::TIEditorInterface* editor, TEditPos& pos) { GetViewPos(editor, 0, pos); }
void GetTopPos(sdk::TIEditorInterface* editor, TEditPos& pos) { GetViewPos(editor, 1, pos); }
void SetCursorPos(sdk::TIEditorInterface* editor, TEditPos pos) { SetViewPos(editor, 0, pos); }
void SetTopPos(sdk::TIEditorInterface* editor, TEditPos pos) { SetViewPos(editor, 1, pos); }

bool FindLineStart(sdk::TIEditReader* reader, TEditPos pos, int32_t& offset)
{
    offset = 0;
    if (pos.Line == 1)
        return true;
    if (pos.Line < 1)
        return false; // no count of line feeds reaches it: the scan would run off the end
    // Blocks in place of single characters: the same line feeds are counted, a short
    // read goes on from where it stopped, and an empty read ends the scan. A read that
    // raises is retried in smaller blocks, so the scan ends exactly where reading one
    // character at a time would have raised.
    constexpr int BlockSize = 1 << 20;
    auto block = std::make_unique_for_overwrite<char[]>(BlockSize);
    int64_t wanted = static_cast<int64_t>(pos.Line) - 1;
    int32_t at = 0;
    int size = BlockSize;
    for (;;) {
        int n = 0;
        try {
            n = reader->GetText(at, block.get(), size);
        } catch (...) {
            if (size == 1)
                return false;
            size /= 2;
            continue;
        }
        if (n <= 0)
            return false;
        const char* p = block.get();
        const char* end = p + std::min(n, size);
        while (p < end) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
            if (!lf)
                break;
            if (--wanted == 0) {
                offset = at + static_cast<int32_t>(lf - block.get()) + 1;
                return true;
            }
            p = lf + 1;
        }
        at += static_cast<int32_t>(end - block.get());
    }
}

void GetWordBeforeCursor(sdk::TIEditReader* reader, int16_t& col, int32_t lineStart, std::string& word)
{
    // The col characters up to and including the cursor's own column.
    std::string text;
    if (col > 0) {
        text.resize(static_cast<size_t>(col));
        const int n = reader->GetText(lineStart, text.data(), col);
        text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    const auto lf = text.find('\n');
    if (lf != std::string::npos)
        text.resize(lf);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.pop_back();
    if (text.empty()) {
        word.clear();
        col = 1;
        return;
    }
    const auto space = text.rfind(' ');
    const size_t start = space == std::string::npos ? 0 : space + 1;
    col = static_cast<int16_t>(start + 1);
    word = text.substr(start);
}

void GetIdentifierInLine(std::string_view text, int& col, std::string& identifier)
{
    const int n = static_cast<int>(text.size());
    if (n == 0) {
        identifier.clear();
        col = 1;
        return;
    }
    // The character at column i itself is not looked at: on a delimiter the
    // identifier to its left is taken.
    const int i = std::min<int>(col, n);
    int start = 1;
    for (int c = i - 1; c >= 1; --c) {
        if (IsIdentifierDelimiter(text[static_cast<size_t>(c - 1)])) {
            start = c + 1;
            break;
        }
    }
    col = start;
    size_t stop = static_cast<size_t>(start - 1);
    while (stop < text.size() && !IsIdentifierDelimiter(text[stop]) && text[stop] != '\r')
        ++stop;
    identifier = text.substr(static_cast<size_t>(start - 1), stop - static_cast<size_t>(start - 1));
}

void GetIdentifierAt(sdk::TIEditReader* reader, int16_t& col, int32_t lineStart, std::string& identifier)
{
    int column = col;
    GetIdentifierInLine(ReadLineText(reader, lineStart), column, identifier);
    col = static_cast<int16_t>(column);
}

void GetIdentifierAtCursor(sdk::TIEditReader* reader, TEditPos& pos, std::string& identifier)
{
    int32_t lineStart = 0;
    if (!FindLineStart(reader, pos, lineStart)) {
        identifier.clear();
        return;
    }
    GetIdentifierAt(reader, pos.Col, lineStart, identifier);
}

} // namespace addin
