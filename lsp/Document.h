// An open document's text: the editor's text (UTF-8) as of one version, where its lines
// start, and the conversion between the protocol's positions and byte offsets. What the
// analyses make of the text is kept beside it (Snapshot.h), not here.
//
// Lines end at CR LF, CR or LF, as the protocol counts them. A position's character
// counts UTF-16 code units of its line, or bytes when the client chose UTF-8; a
// character past the line's end means its end, a line past the last the text's end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lsp {

enum class TEncoding { Utf16, Utf8 };

struct TPosition {
    int Line = 0;
    int Character = 0;
    bool operator==(const TPosition&) const = default;
};

struct TRange {
    TPosition Start;
    TPosition End;
    bool operator==(const TRange&) const = default;
};

// Code units of a piece of UTF-8 text in the encoding. A byte that starts no valid
// sequence counts as one unit, as its replacement character would.
size_t UnitsOf(std::string_view utf8, TEncoding encoding);
// Bytes from the start of line that make up units code units, stopping at the line's
// end; a count that ends inside a character stops before it.
size_t BytesFor(std::string_view line, size_t units, TEncoding encoding);

// Whether text is valid UTF-8 throughout.
bool IsValidUtf8(std::string_view text);

class TDocument {
public:
    TDocument(std::string uri, int version, std::string text);

    const std::string& Uri() const { return FUri; }
    int Version() const { return FVersion; }
    void SetVersion(int version) { FVersion = version; }
    const std::string& Text() const { return FText; }

    int LineCount() const { return static_cast<int>(FStarts.size()); }
    // The line's text without its line end; empty for a line past the last.
    std::string_view Line(int line) const;
    size_t LineStart(int line) const;

    size_t Offset(TPosition position, TEncoding encoding) const;
    TPosition PositionOf(size_t offset, TEncoding encoding) const;
    // The position of a byte column (0-based) on a line.
    TPosition PositionAt(int line, size_t byteColumn, TEncoding encoding) const;
    // The line (0-based) that holds the byte at offset; the last line past the end.
    int LineOf(size_t offset) const;
    // The bytes [first, second) between two positions; a range given end first is
    // taken from its end to its start.
    std::pair<size_t, size_t> Bytes(TRange range, TEncoding encoding) const;

    // Replaces the text between two positions (a range given end first as Bytes takes it).
    void Replace(TRange range, std::string_view text, TEncoding encoding);
    // Replaces bytes [begin, end), begin <= end <= the text's size.
    void Replace(size_t begin, size_t end, std::string_view text);
    void SetText(std::string text);

    // The line end the text uses first; CR LF when it has none, as the add-in writes.
    std::string_view LineEnd() const;

private:
    void IndexLines(size_t from, size_t to, std::vector<size_t>& starts) const;

    std::string FUri;
    int FVersion;
    std::string FText;
    std::vector<size_t> FStarts; // offset of each line's first byte; [0] is 0
};

// Lines first..last (0-based) of a document, each ended by one LF, as the index's lexer
// reads a unit.
void AppendLexerLines(const TDocument& document, int first, int last, std::string& out);
// All of its lines so.
std::string LexerText(const TDocument& document);

} // namespace lsp
