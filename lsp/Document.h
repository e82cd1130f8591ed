// An open document: the editor's text (UTF-8) as of one version, where its lines start,
// and the conversion between the protocol's positions and byte offsets.
//
// Lines end at CR LF, CR or LF, as the protocol counts them. A position's character
// counts UTF-16 code units of its line, or bytes when the client chose UTF-8; a
// character past the line's end means its end, a line past the last the text's end.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lsp {

class TUnitModel;
class TDeclared;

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
    TDocument(const TDocument& other);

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

    // Replaces the text between two positions (start after end counts as empty at end).
    void Replace(TRange range, std::string_view text, TEncoding encoding);
    void SetText(std::string text);

    // The line end the text uses first; CR LF when it has none, as the add-in writes.
    std::string_view LineEnd() const;

    // The analysis of this version, made on first use (by any thread) and kept.
    std::shared_ptr<const TUnitModel> Model() const;
    // The project index's declarations of this version, made on first use (by any
    // thread) and kept; an edit that leaves the tokens as they were carries them over.
    std::shared_ptr<const TDeclared> Declared() const;

private:
    void IndexLines(size_t from, size_t to, std::vector<size_t>& starts) const;
    int LineOf(size_t offset) const;
    // The declarations as far as they are known, taken away from this version.
    std::shared_ptr<const TDeclared> TakeDeclared();

    std::string FUri;
    int FVersion;
    std::string FText;
    std::vector<size_t> FStarts; // offset of each line's first byte; [0] is 0
    mutable std::mutex FModelLock;
    mutable std::shared_ptr<const TUnitModel> FModel;
    mutable std::mutex FScanLock; // held while the declarations are made
    mutable std::mutex FDeclaredLock;
    mutable std::shared_ptr<const TDeclared> FDeclared;
};

} // namespace lsp
