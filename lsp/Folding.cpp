#include "lsp/Folding.h"

#include "lsp/Declared.h"
#include "lsp/JsonText.h"
#include "lsp/UnitModel.h"

#include <algorithm>
#include <cctype>

namespace lsp {

using tagindex::TBlock;
using tagindex::TBlockKind;
using tagindex::TDeclaration;

namespace {

struct TFold {
    int Line, Character, EndLine, EndCharacter; // 0-based; characters in the session's encoding
    const char* Kind;                           // "comment", "imports", "region" or nullptr
};

size_t FirstNonBlank(std::string_view line)
{
    size_t n = 0;
    while (n < line.size() && static_cast<unsigned char>(line[n]) <= 32)
        ++n;
    return n;
}

// Whether the word or directive that closes a block stands first on its line: "end" or
// "until" with only blanks before it, a {$ENDREGION}, {$ELSE} or {$ENDIF} that starts it.
// A comment, or a uses clause's ";", has no such line.
bool CloserBeginsItsLine(const TBlock& b, std::string_view endLine)
{
    const size_t first = FirstNonBlank(endLine);
    switch (b.Kind) {
    case TBlockKind::Comment:
    case TBlockKind::Uses: return false;
    case TBlockKind::Region:
    case TBlockKind::Conditional: return first < endLine.size() && (endLine[first] == '{' || endLine[first] == '(');
    default: {
        const size_t end = std::min(static_cast<size_t>(b.EndColumn - 1), endLine.size());
        return first < end && std::all_of(endLine.begin() + static_cast<std::ptrdiff_t>(first),
                                           endLine.begin() + static_cast<std::ptrdiff_t>(end),
                                           [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
    }
    }
}

const char* FoldKind(TBlockKind kind)
{
    switch (kind) {
    case TBlockKind::Comment: return "comment";
    case TBlockKind::Uses: return "imports";
    case TBlockKind::Region: return "region";
    default: return nullptr;
    }
}

// A routine's body, or an enumeration written over several lines: what the blocks of the
// tokens alone do not show.
bool FoldsAsDeclaration(const TDeclaration& d)
{
    return d.EndLine > d.Line && (d.IsBody || d.Kind == tagindex::TDeclKind::Enum);
}

// A range of bytes: 0-based lines, 0-based byte columns, the end past the last byte.
struct TSpanRange {
    int Line;
    size_t Column;
    int EndLine;
    size_t EndColumn;
    bool Holds(int line, size_t column) const
    {
        return (line > Line || (line == Line && column >= Column)) && (line < EndLine || (line == EndLine && column <= EndColumn));
    }
    bool Holds(const TSpanRange& o) const { return Holds(o.Line, o.Column) && Holds(o.EndLine, o.EndColumn); }
    bool operator==(const TSpanRange&) const = default;
};

TSpanRange RangeOf(const TBlock& b)
{
    return {b.Line - 1, static_cast<size_t>(b.Column - 1), b.EndLine - 1, static_cast<size_t>(b.EndColumn - 1)};
}

// A declaration from its line's first word to the end of its last line.
TSpanRange RangeOf(const TDocument& document, const TDeclaration& d)
{
    const int first = d.Line - 1, last = std::max(d.EndLine, d.Line) - 1;
    const size_t start = FirstNonBlank(document.Line(first));
    return {first, std::min(start, static_cast<size_t>(std::max(d.Column - 1, 0))), last, document.Line(last).size()};
}

} // namespace

std::shared_ptr<const TBlocks> BlocksOf(const TSnapshot& snapshot)
{
    return snapshot.Cache().Get<TBlocks>([&snapshot] {
        return std::make_shared<const TBlocks>(TBlocks {tagindex::BlocksOfText(LexerText(snapshot.Document()))});
    });
}

std::string FoldingRanges(const TSnapshot& snapshot, TEncoding encoding, const TFoldingOptions& options,
                          const TCancel& cancel)
{
    const TDocument& document = snapshot.Document();
    const auto blocks = BlocksOf(snapshot);
    cancel.Check();
    const auto declared = DeclaredOf(snapshot);
    cancel.Check();
    std::vector<TFold> folds;
    const auto add = [&](int line, size_t column, int endLine, size_t endColumn, bool closerOwnsItsLine, const char* kind) {
        // A closer that starts its line stays in sight, the fold ending on the line before.
        if (closerOwnsItsLine && endLine > line)
            --endLine, endColumn = document.Line(endLine).size();
        if (endLine <= line)
            return;
        folds.push_back({line, document.PositionAt(line, column, encoding).Character, endLine,
                         document.PositionAt(endLine, endColumn, encoding).Character, kind});
    };
    for (const TBlock& b : blocks->List) {
        const TSpanRange r = RangeOf(b);
        add(r.Line, r.Column, r.EndLine, r.EndColumn, CloserBeginsItsLine(b, document.Line(r.EndLine)), FoldKind(b.Kind));
    }
    for (const TDeclaration& d : declared->List)
        if (FoldsAsDeclaration(d)) {
            const TSpanRange r = RangeOf(document, d);
            add(r.Line, r.Column, r.EndLine, r.EndColumn, d.IsBody, nullptr);
        }
    // One fold a line, the widest: clients fold by the first line.
    std::stable_sort(folds.begin(), folds.end(), [](const TFold& a, const TFold& b) {
        return a.Line != b.Line ? a.Line < b.Line : a.EndLine > b.EndLine;
    });
    folds.erase(std::unique(folds.begin(), folds.end(), [](const TFold& a, const TFold& b) { return a.Line == b.Line; }),
                folds.end());
    if (options.RangeLimit > 0 && folds.size() > options.RangeLimit)
        folds.resize(options.RangeLimit);
    TJsonText out;
    out.Raw("[");
    for (size_t i = 0; i < folds.size(); ++i) {
        const TFold& f = folds[i];
        out.Raw(i ? ",{" : "{").Key("startLine").Number(f.Line);
        if (!options.LineFoldingOnly)
            out.Raw(",").Key("startCharacter").Number(f.Character);
        out.Raw(",").Key("endLine").Number(f.EndLine);
        if (!options.LineFoldingOnly)
            out.Raw(",").Key("endCharacter").Number(f.EndCharacter);
        if (f.Kind)
            out.Raw(",").Key("kind").String(f.Kind);
        out.Raw("}");
    }
    return std::move(out.Raw("]").Text());
}

std::string SelectionRanges(const TSnapshot& snapshot, TEncoding encoding, const std::vector<TPosition>& positions,
                            const TCancel& cancel)
{
    const TDocument& document = snapshot.Document();
    const auto blocks = BlocksOf(snapshot);
    const auto declared = DeclaredOf(snapshot);
    cancel.Check();
    const int lastLine = document.LineCount() - 1;
    const TSpanRange whole {0, 0, lastLine, document.Line(lastLine).size()};
    TJsonText out;
    out.Raw("[");
    for (size_t p = 0; p < positions.size(); ++p) {
        const TPosition position = positions[p];
        const int line = std::clamp(position.Line, 0, lastLine);
        const std::string_view text = document.Line(line);
        const size_t column = document.Offset({line, position.Character}, encoding) - document.LineStart(line);
        std::vector<TSpanRange> around;
        size_t start = 0;
        const std::string identifier = IdentifierAt(text, column, &start);
        if (!identifier.empty() && start <= column && column <= start + identifier.size())
            around.push_back({line, start, line, start + identifier.size()});
        const size_t first = FirstNonBlank(text);
        size_t last = text.size();
        while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32)
            --last;
        if (first < last && first <= column && column <= last)
            around.push_back({line, first, line, last});
        for (const TBlock& b : blocks->List)
            if (RangeOf(b).Holds(line, column))
                around.push_back(RangeOf(b));
        for (const TDeclaration& d : declared->List)
            if (d.EndLine >= d.Line && RangeOf(document, d).Holds(line, column))
                around.push_back(RangeOf(document, d));
        around.push_back(whole);
        // Innermost first; each range kept only when it holds the one kept before it.
        std::stable_sort(around.begin(), around.end(), [](const TSpanRange& a, const TSpanRange& b) {
            return b.Holds(a) && !(a == b);
        });
        std::vector<TSpanRange> chain;
        for (const TSpanRange& r : around)
            if (chain.empty() || (r.Holds(chain.back()) && !(r == chain.back())))
                chain.push_back(r);
        // Written from the outermost in, so that each range holds the one around it as
        // its parent.
        std::string nested;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            TJsonText range;
            range.Raw("{").Key("range").Range({document.PositionAt(it->Line, it->Column, encoding),
                                                document.PositionAt(it->EndLine, it->EndColumn, encoding)});
            if (!nested.empty())
                range.Raw(",").Key("parent").Raw(nested);
            nested = std::move(range.Raw("}").Text());
        }
        out.Raw(p ? "," : "").Raw(nested);
    }
    return std::move(out.Raw("]").Text());
}

} // namespace lsp
