#include "lsp/Declared.h"

#include "index/Lexer.h"

#include <algorithm>

namespace lsp {

using tagindex::TDeclaration;
using tagindex::TLexer;
using tagindex::TToken;
using tagindex::TTokenType;

namespace {

// How far past the edit the window reaches at first: the first token after the edit is
// almost always close; one further away (behind a long comment) takes a wider window.
constexpr int FirstTail = 64;

// Whether the lexer stands between tokens at the start of a line on which a token
// starts at byte column (0-based) column: nothing before the token ends a comment. A
// comment, or a conditional branch passed over, open at the line's start would have
// to end before the token, with a "}" or a "*)".
bool OpensClean(std::string_view line, size_t column)
{
    const std::string_view before = line.substr(0, std::min(column, line.size()));
    return before.find_first_of("})") == std::string_view::npos;
}

void AppendLines(const TDocument& document, int from, int to, std::string& out)
{
    for (int i = from; i <= to; ++i) {
        out += document.Line(i);
        out += '\n'; // the lines as the scanner reads them
    }
}

} // namespace

// A token of the old text and where the same token stands in the new one (0-based
// lines, 1-based columns as the scanner gives them).
struct TEditCarry::TMoved {
    int OldLine, OldColumn, NewLine, NewColumn;
};

std::shared_ptr<const TOutlinePieces> TDeclared::Outline() const
{
    std::lock_guard lock(FLock);
    return FOutline;
}

void TDeclared::SetOutline(std::shared_ptr<const TOutlinePieces> outline) const
{
    std::lock_guard lock(FLock);
    FOutline = std::move(outline);
}

TEditCarry::TEditCarry(const TDocument& before, const TDeclared& known, int first, int oldLast)
    : FFirst(first), FOldLast(oldLast)
{
    // A line before the edit where a declaration's name shows the lexer between tokens:
    // one of the nearest (the list is in text order), else the text's start.
    const auto& list = known.List;
    auto it = std::partition_point(list.begin(), list.end(), [first](const TDeclaration& d) { return d.Line - 1 < first; });
    for (int tries = 0; it != list.begin() && tries < 64; ++tries) {
        const TDeclaration& d = *--it;
        const int line = d.Line - 1;
        if (line >= 0 && line < first && OpensClean(before.Line(line), static_cast<size_t>(std::max(d.Column - 1, 0)))) {
            FAnchor = line;
            break;
        }
    }
    AppendLines(before, FAnchor, std::min(oldLast, before.LineCount() - 1), FOldLines);
}

int TEditCarry::Compare(const TDocument& after, int newLast, int tailEnd, std::vector<TMoved>& moved) const
{
    // After the edit the two texts are the same: the new one's lines serve both.
    std::string oldWindow = FOldLines, newWindow;
    AppendLines(after, newLast + 1, tailEnd, oldWindow);
    AppendLines(after, FAnchor, tailEnd, newWindow);
    const bool toEnd = tailEnd >= after.LineCount() - 1;
    // The same tokens up to a pair that stands at the same place of the unchanged text
    // after the edit, from where the lexer reads the same text in both.
    moved.clear();
    TLexer oldLexer(oldWindow), newLexer(newWindow);
    for (;;) {
        const TToken o = oldLexer.Next(), n = newLexer.Next();
        if (o.Type == TTokenType::End || n.Type == TTokenType::End)
            return o.Type != n.Type ? 0 : toEnd ? 1 : -1;
        if (o.Type != n.Type || o.Escaped != n.Escaped || o.Text != n.Text)
            return 0;
        const int ol = FAnchor + o.Line - 1, nl = FAnchor + n.Line - 1;
        if (ol > FOldLast && nl > newLast && ol - FOldLast == nl - newLast && o.Column == n.Column)
            return 1;
        moved.push_back({ol, o.Column, nl, n.Column});
        if (o.Escaped) // the name of "&end" stands after its "&"
            moved.push_back({ol, o.Column + 1, nl, n.Column + 1});
    }
}

std::shared_ptr<const TDeclared> TEditCarry::Finish(const TDocument& after, int newLast,
                                                    std::shared_ptr<const TDeclared> known)
{
    std::vector<TMoved> moved;
    const int last = after.LineCount() - 1;
    for (int tail = FirstTail;; tail *= 4) {
        const int tailEnd = static_cast<int>(std::min<long long>(static_cast<long long>(newLast) + tail, last));
        const int same = Compare(after, newLast, tailEnd, moved);
        if (same == 0)
            return nullptr;
        if (same == 1)
            break;
    }

    const int shift = newLast - FOldLast;
    const auto byPlace = [](const TMoved& m, std::pair<int, int> place) {
        return std::pair(m.OldLine, m.OldColumn) < place;
    };
    // A line that holds a token of the declaration: only on the changed lines can it
    // move, and it must move as one (an edit that splits a line between two tokens
    // leaves no single line for a declaration that ends there).
    const auto mapLine = [&](int& line) {
        if (line < FFirst || line > FOldLast) {
            line += line > FOldLast ? shift : 0;
            return true;
        }
        auto it = std::lower_bound(moved.begin(), moved.end(), std::pair(line, 0), byPlace);
        if (it == moved.end() || it->OldLine != line)
            return false;
        const int to = it->NewLine;
        for (; it != moved.end() && it->OldLine == line; ++it)
            if (it->NewLine != to)
                return false;
        line = to;
        return true;
    };
    const auto mapToken = [&](int& line, int& column) {
        if (line < FFirst || line > FOldLast) {
            line += line > FOldLast ? shift : 0;
            return true;
        }
        const auto it = std::lower_bound(moved.begin(), moved.end(), std::pair(line, column), byPlace);
        if (it == moved.end() || it->OldLine != line || it->OldColumn != column)
            return false;
        line = it->NewLine;
        column = it->NewColumn;
        return true;
    };

    std::vector<TDeclaration> list;
    if (known.use_count() == 1) // no request reads it: moved, not copied
        list = std::move(const_cast<TDeclared&>(*known).List);
    else
        list = known->List;
    for (TDeclaration& d : list) {
        int line = d.Line - 1, end = d.EndLine - 1;
        if (!mapToken(line, d.Column) || (d.EndLine > 0 && !mapLine(end)))
            return nullptr;
        d.Line = line + 1;
        if (d.EndLine > 0)
            d.EndLine = end + 1;
    }
    auto next = std::make_shared<TDeclared>(std::move(list));

    // The outline's pieces made only of lines the edit left where they were.
    if (const auto outline = known->Outline()) {
        auto kept = std::make_shared<TOutlinePieces>();
        kept->Encoding = outline->Encoding;
        kept->Shape = outline->Shape;
        for (const TOutlinePiece& piece : outline->Pieces)
            if (piece.LastLine < FFirst || (shift == 0 && piece.FirstLine > FOldLast))
                kept->Pieces.push_back(piece);
        next->SetOutline(std::move(kept));
    }
    return next;
}

} // namespace lsp
