#include "lsp/Declared.h"

#include "index/scan/Lexer.h"
#include "lsp/Snapshot.h"

#include <algorithm>
#include <cctype>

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

using tagindex::TDeclKind;

// Scanned after the bodies: it is found as a routine at unit level only when the
// scanner stands at unit level after them, as after the same bodies in the whole unit.
constexpr std::string_view Sentinel = "procedure Sentinel;";

bool IsRoutine(TDeclKind kind)
{
    return kind == TDeclKind::Procedure || kind == TDeclKind::Function || kind == TDeclKind::Constructor ||
           kind == TDeclKind::Destructor || kind == TDeclKind::Operator;
}

bool IsTypeKind(TDeclKind kind)
{
    switch (kind) {
    case TDeclKind::Class:
    case TDeclKind::Forward:
    case TDeclKind::Record:
    case TDeclKind::Object:
    case TDeclKind::Interface:
    case TDeclKind::Helper:
    case TDeclKind::Enum:
    case TDeclKind::Type:
    case TDeclKind::ProcType:
    case TDeclKind::SetType:
    case TDeclKind::ArrayType:
        return true;
    default:
        return false;
    }
}

std::string_view Lowered(std::string_view word, char* buf, size_t size)
{
    size_t n = 0;
    for (; n < word.size() && n < size; ++n)
        buf[n] = word[n] >= 'A' && word[n] <= 'Z' ? static_cast<char>(word[n] + 32) : word[n];
    return std::string_view(buf, n);
}

// A routine's body at unit level in the implementation whose head begins its line:
// "procedure TFoo.Bar", "class function Baz<T>" with nothing before it.
bool IsHeadLine(const TDeclaration& d, std::string_view line)
{
    if (!d.IsBody || d.Part != tagindex::TUnitPart::Implementation || (!d.Parent.empty() && IsRoutine(d.ParentKind)))
        return false;
    std::string_view before = line.substr(0, std::min(static_cast<size_t>(std::max(d.Column - 1, 0)), line.size()));
    size_t at = 0;
    bool keyword = false;
    for (int words = 0; words < 2 && !keyword; ++words) {
        while (at < before.size() && (before[at] == ' ' || before[at] == '\t'))
            ++at;
        size_t end = at;
        while (end < before.size() && std::isalpha(static_cast<unsigned char>(before[end])))
            ++end;
        char buf[16];
        const std::string_view word = Lowered(before.substr(at, end - at), buf, sizeof buf);
        keyword = word == "procedure" || word == "function" || word == "constructor" || word == "destructor" ||
                  word == "operator";
        if (!keyword && (words > 0 || word != "class"))
            return false;
        at = end;
    }
    // Then only the qualifier: names, dots, generic parameters, blanks.
    return keyword && at < before.size() && (before[at] == ' ' || before[at] == '\t') &&
           before.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.<>, \t", at) ==
               std::string_view::npos;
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

std::shared_ptr<const TDeclared> DeclaredOf(const TSnapshot& snapshot)
{
    return snapshot.Cache().Get<TDeclared>([&snapshot] {
        const TDocument& document = snapshot.Document();
        tagindex::TLines lines;
        lines.reserve(static_cast<size_t>(document.LineCount()));
        for (int i = 0; i < document.LineCount(); ++i)
            lines.push_back(document.Line(i));
        return std::make_shared<const TDeclared>(tagindex::DeclarationsOfLines(lines));
    });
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
    AppendLexerLines(before, FAnchor, std::min(oldLast, before.LineCount() - 1), FOldLines);

    // The bodies around the edit, for an edit that changes tokens. The scanner gives
    // the declarations in text order; should it not, they are scanned again.
    constexpr int Tries = 256;
    if (!std::is_sorted(list.begin(), list.end(), [](const TDeclaration& a, const TDeclaration& b) { return a.Line < b.Line; }))
        return;
    const auto after = std::partition_point(list.begin(), list.end(), [oldLast](const TDeclaration& d) { return d.Line - 1 <= oldLast; });
    it = std::partition_point(list.begin(), after, [first](const TDeclaration& d) { return d.Line - 1 < first; });
    for (int tries = 0; it != list.begin() && tries < Tries; ++tries) {
        const TDeclaration& d = *--it;
        if (d.Line - 1 >= 1 && d.Line - 1 < first && IsHeadLine(d, before.Line(d.Line - 1))) {
            FBodiesBegin = d.Line - 1;
            break;
        }
    }
    if (FBodiesBegin < 0)
        return;
    FBodiesEnd = before.LineCount();
    int tries = 0;
    for (auto next = after; next != list.end() && tries < Tries; ++next, ++tries)
        if (next->Line - 1 > oldLast && IsHeadLine(*next, before.Line(next->Line - 1))) {
            FBodiesEnd = next->Line - 1;
            break;
        }
    if (tries == Tries) {
        FBodiesBegin = -1;
        return;
    }
    AppendLexerLines(before, FBodiesBegin, FBodiesEnd - 1, FOldBodies);
}

int TEditCarry::Compare(const TDocument& after, int newLast, int tailEnd, std::vector<TMoved>& moved) const
{
    // After the edit the two texts are the same: the new one's lines serve both.
    std::string oldWindow = FOldLines, newWindow;
    AppendLexerLines(after, newLast + 1, tailEnd, oldWindow);
    AppendLexerLines(after, FAnchor, tailEnd, newWindow);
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
    if (auto next = ByTokens(after, newLast, known))
        return next;
    return ByRoutines(after, newLast, std::move(known));
}

std::shared_ptr<const TDeclared> TEditCarry::ByTokens(const TDocument& after, int newLast,
                                                      std::shared_ptr<const TDeclared>& known) const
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
    // Where each declaration goes, before the list is touched.
    struct TPlace {
        int Line, Column, EndLine;
    };
    std::vector<TPlace> places;
    places.reserve(known->List.size());
    for (const TDeclaration& d : known->List) {
        int line = d.Line - 1, column = d.Column, end = d.EndLine - 1;
        if (!mapToken(line, column) || (d.EndLine > 0 && !mapLine(end)))
            return nullptr;
        places.push_back({line + 1, column, d.EndLine > 0 ? end + 1 : d.EndLine});
    }
    std::vector<TDeclaration> list = TakeList(known);
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].Line = places[i].Line;
        list[i].Column = places[i].Column;
        list[i].EndLine = places[i].EndLine;
    }
    auto next = std::make_shared<TDeclared>(std::move(list));
    KeepOutline(*known, *next, FFirst, FOldLast, shift);
    return next;
}

std::shared_ptr<const TDeclared> TEditCarry::ByRoutines(const TDocument& after, int newLast,
                                                        std::shared_ptr<const TDeclared> known) const
{
    if (FBodiesBegin < 0)
        return nullptr;
    const int shift = newLast - FOldLast;
    const int begin = FBodiesBegin, oldEnd = FBodiesEnd, newEnd = FBodiesEnd + shift;
    // The bodies as a unit of their own: on their own lines, after an "implementation"
    // in place of the line before them, followed by the sentinel.
    const auto scan = [begin](const auto& lineAt, int end) {
        tagindex::TLines lines(static_cast<size_t>(begin));
        lines.back() = "implementation";
        for (int i = begin; i < end; ++i)
            lines.push_back(lineAt(i));
        lines.push_back(Sentinel);
        std::vector<TDeclaration> found = tagindex::DeclarationsOfLines(lines);
        const bool ended = !found.empty() && found.back().Line == end + 1 && found.back().IsBody &&
                           found.back().Parent.empty() && found.back().Kind == TDeclKind::Procedure;
        if (ended)
            found.pop_back();
        for (const TDeclaration& d : found)
            if (IsTypeKind(d.Kind) || d.Line - 1 < begin || d.Line - 1 >= end)
                return std::pair(false, found); // a type changes what bodies after it belong to
        return std::pair(ended, found);
    };
    std::vector<std::string_view> oldLines;
    for (size_t at = 0; at < FOldBodies.size();) {
        const size_t end = FOldBodies.find('\n', at);
        oldLines.push_back(std::string_view(FOldBodies).substr(at, end - at));
        at = end + 1;
    }
    const auto [oldEnded, oldFound] = scan([&](int i) { return oldLines[static_cast<size_t>(i - begin)]; }, oldEnd);
    const auto [newEnded, newFound] = scan([&](int i) { return after.Line(i); }, newEnd);
    if (!oldEnded || !newEnded || oldFound.size() != newFound.size())
        return nullptr;

    // The bodies scanned on their own must give what the whole unit gave, except what
    // comes from the rest of the unit: the kind of a method's class, a method's section.
    // Those go with the same routine of the same class to the new text.
    const auto& list = known->List;
    const auto first = std::partition_point(list.begin(), list.end(), [begin](const TDeclaration& d) { return d.Line - 1 < begin; });
    const auto last = std::partition_point(first, list.end(), [oldEnd](const TDeclaration& d) { return d.Line - 1 < oldEnd; });
    if (static_cast<size_t>(last - first) != oldFound.size())
        return nullptr;
    std::vector<TDeclaration> bodies = newFound;
    for (size_t i = 0; i < oldFound.size(); ++i) {
        const TDeclaration &whole = first[static_cast<std::ptrdiff_t>(i)], &alone = oldFound[i];
        TDeclaration& now = bodies[i];
        const bool same = whole.Name == alone.Name && whole.Kind == alone.Kind && whole.Line == alone.Line &&
                          whole.Column == alone.Column && whole.EndLine == alone.EndLine && whole.Parent == alone.Parent &&
                          whole.Part == alone.Part && whole.IsBody == alone.IsBody &&
                          whole.IsClassMember == alone.IsClassMember && whole.Signature == alone.Signature &&
                          whole.TypeRef == alone.TypeRef && whole.Inherits == alone.Inherits;
        if (!same || now.Name != alone.Name || now.Kind != alone.Kind || now.Parent != alone.Parent ||
            now.IsBody != alone.IsBody)
            return nullptr;
        now.ParentKind = whole.ParentKind;
        now.Section = whole.Section;
    }

    const size_t before = static_cast<size_t>(first - list.begin()), kept = static_cast<size_t>(list.end() - last);
    std::vector<TDeclaration> old = TakeList(known);
    std::vector<TDeclaration> next;
    next.reserve(old.size());
    std::move(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(before), std::back_inserter(next));
    std::move(bodies.begin(), bodies.end(), std::back_inserter(next));
    for (auto it = old.end() - static_cast<std::ptrdiff_t>(kept); it != old.end(); ++it) {
        TDeclaration& d = next.emplace_back(std::move(*it));
        d.Line += shift;
        if (d.EndLine > 0)
            d.EndLine += shift;
    }
    auto made = std::make_shared<TDeclared>(std::move(next));
    KeepOutline(*known, *made, begin, oldEnd - 1, shift);
    return made;
}

std::vector<TDeclaration> TEditCarry::TakeList(const std::shared_ptr<const TDeclared>& known)
{
    if (known.use_count() == 1) // no request reads it: moved, not copied
        return std::move(const_cast<TDeclared&>(*known).List);
    return known->List;
}

void TEditCarry::KeepOutline(const TDeclared& known, const TDeclared& next, int first, int oldLast, int shift)
{
    // The outline's pieces made only of lines the edit left where they were.
    if (const auto outline = known.Outline()) {
        auto kept = std::make_shared<TOutlinePieces>();
        kept->Encoding = outline->Encoding;
        kept->Shape = outline->Shape;
        for (const TOutlinePiece& piece : outline->Pieces)
            if (piece.LastLine < first || (shift == 0 && piece.FirstLine > oldLast))
                kept->Pieces.push_back(piece);
        next.SetOutline(std::move(kept));
    }
}

} // namespace lsp
