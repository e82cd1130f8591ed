#include "lsp/Symbols.h"

#include "lsp/Declared.h"
#include "lsp/JsonText.h"
#include "lsp/Snapshot.h"

#include "index/scan/Outline.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace lsp {

using tagindex::TDeclaration;
using tagindex::TDeclKind;

namespace {

// SymbolKind values of the protocol.
enum : int {
    skModule = 2, skClass = 5, skMethod = 6, skProperty = 7, skField = 8, skConstructor = 9, skEnum = 10,
    skInterface = 11, skFunction = 12, skVariable = 13, skConstant = 14, skString = 15, skArray = 18,
    skObject = 19, skEnumMember = 22, skStruct = 23, skOperator = 25, skTypeParameter = 26,
};

size_t FirstNonBlank(std::string_view line)
{
    size_t n = 0;
    while (n < line.size() && static_cast<unsigned char>(line[n]) <= 32)
        ++n;
    return n;
}

// The outline's declarations and what lies under each.
struct TNodes {
    const std::vector<TDeclaration>& Declarations;
    const tagindex::TOutline& Outline;
    const TDeclaration& operator[](int n) const { return Declarations[static_cast<size_t>(n)]; }
    const std::vector<int>& Children(int n) const { return Outline.Children[static_cast<size_t>(n)]; }
};

class TBuilder {
public:
    TBuilder(const TDocument& document, TEncoding encoding) : FDocument(document), FEncoding(encoding) {}

    TRange Selection(const TDeclaration& d) const
    {
        const int line = Touch(d.Line - 1);
        const size_t begin = static_cast<size_t>(std::max(d.Column - 1, 0));
        return {FDocument.PositionAt(line, begin, FEncoding), FDocument.PositionAt(line, begin + d.Name.size(), FEncoding)};
    }

    TRange Whole(const TDeclaration& d) const
    {
        const int first = Touch(d.Line - 1);
        const int last = Touch(d.Kind == TDeclKind::Unit ? first : std::max(d.EndLine, d.Line) - 1);
        const std::string_view head = FDocument.Line(first);
        const size_t start = std::min(FirstNonBlank(head), static_cast<size_t>(std::max(d.Column - 1, 0)));
        return {FDocument.PositionAt(first, start, FEncoding),
                FDocument.PositionAt(last, FDocument.Line(last).size(), FEncoding)};
    }

    void Tree(const TNodes& nodes, int n, TJsonText& out) const
    {
        const TDeclaration& d = nodes[n];
        out.Raw("{").Key("name").String(tagindex::OutlineName(d));
        out.Raw(",").Key("kind").Number(SymbolKindOf(d));
        out.Raw(",").Key("range").Range(Whole(d));
        out.Raw(",").Key("selectionRange").Range(Selection(d));
        if (const char* section = tagindex::SectionName(d.Section); section && *section)
            out.Raw(",").Key("detail").String(section);
        const auto& children = nodes.Children(n);
        if (!children.empty()) {
            out.Raw(",").Key("children").Raw("[");
            for (size_t i = 0; i < children.size(); ++i) {
                if (i)
                    out.Raw(",");
                Tree(nodes, children[i], out);
            }
            out.Raw("]");
        }
        out.Raw("}");
    }

    // The lines read since the last call, as a range; empty (first > last) when none.
    std::pair<int, int> TakeTouched()
    {
        const std::pair<int, int> touched(FFirstTouched, FLastTouched);
        FFirstTouched = INT_MAX;
        FLastTouched = INT_MIN;
        return touched;
    }

private:
    int Touch(int line) const
    {
        FFirstTouched = std::min(FFirstTouched, line);
        FLastTouched = std::max(FLastTouched, line);
        return line;
    }

    const TDocument& FDocument;
    TEncoding FEncoding;
    mutable int FFirstTouched = INT_MAX;
    mutable int FLastTouched = INT_MIN;
};

// A subtree in preorder, each declaration's index followed by its children's count.
void AddShape(const TNodes& nodes, int n, std::vector<int>& shape)
{
    const auto& children = nodes.Children(n);
    shape.push_back(n);
    shape.push_back(static_cast<int>(children.size()));
    for (const int child : children)
        AddShape(nodes, child, shape);
}

} // namespace

int SymbolKindOf(const TDeclaration& d)
{
    switch (d.Kind) {
    case TDeclKind::Unit: return skModule;
    case TDeclKind::Class:
    case TDeclKind::Forward:
    case TDeclKind::Helper: return skClass;
    case TDeclKind::Record: return skStruct;
    case TDeclKind::Object: return skObject;
    case TDeclKind::Interface: return skInterface;
    case TDeclKind::Enum: return skEnum;
    case TDeclKind::EnumValue: return skEnumMember;
    case TDeclKind::ArrayType: return skArray;
    case TDeclKind::Type:
    case TDeclKind::ProcType:
    case TDeclKind::SetType: return skTypeParameter;
    case TDeclKind::Procedure:
    case TDeclKind::Function:
        return !d.Parent.empty() && (tagindex::IsTypeWithMembers(d.ParentKind) || d.IsBody) ? skMethod : skFunction;
    case TDeclKind::Constructor: return skConstructor;
    case TDeclKind::Destructor: return skMethod;
    case TDeclKind::Operator: return skOperator;
    case TDeclKind::Property: return skProperty;
    case TDeclKind::Field: return skField;
    case TDeclKind::Constant: return skConstant;
    case TDeclKind::ResourceString: return skString;
    case TDeclKind::Variable: return skVariable;
    }
    return skVariable;
}

std::string DocumentSymbols(const TSnapshot& snapshot, TEncoding encoding, bool hierarchical, const TCancel& cancel)
{
    const TDocument& document = snapshot.Document();
    const auto declared = DeclaredOf(snapshot);
    const std::vector<TDeclaration>& declarations = declared->List;
    cancel.Check();
    TBuilder builder(document, encoding);
    TJsonText out;
    out.Text().reserve(declarations.size() * 256);
    out.Raw("[");
    if (!hierarchical) {
        for (size_t i = 0; i < declarations.size(); ++i) {
            const TDeclaration& d = declarations[i];
            out.Raw(i ? ",{" : "{").Key("name").String(tagindex::OutlineName(d));
            out.Raw(",").Key("kind").Number(SymbolKindOf(d));
            out.Raw(",").Key("location").Raw("{").Key("uri").String(document.Uri());
            out.Raw(",").Key("range").Range(builder.Selection(d)).Raw("}");
            if (!d.Parent.empty())
                out.Raw(",").Key("containerName").String(d.Parent);
            out.Raw("}");
        }
        return std::move(out.Raw("]").Text());
    }
    const tagindex::TOutline outline = tagindex::OutlineOf(declarations, [&cancel] { cancel.Check(); });
    const TNodes nodes{declarations, outline};
    const std::vector<int>& roots = outline.Roots;
    // Each top-level symbol's text is kept for the next version; one made of the same
    // subtree of unchanged lines is taken from the last version.
    const auto previous = declared->Outline();
    const bool reuse = previous && previous->Encoding == encoding;
    auto pieces = std::make_shared<TOutlinePieces>();
    pieces->Encoding = encoding;
    pieces->Pieces.reserve(roots.size());
    auto old = reuse ? previous->Pieces.begin() : std::vector<TOutlinePiece>::const_iterator();
    for (size_t i = 0; i < roots.size(); ++i) {
        if ((i & 255) == 0)
            cancel.Check();
        TOutlinePiece piece;
        piece.Root = roots[i];
        piece.ShapeBegin = pieces->Shape.size();
        AddShape(nodes, roots[i], pieces->Shape);
        piece.ShapeEnd = pieces->Shape.size();
        if (reuse) {
            old = std::lower_bound(old, previous->Pieces.end(), piece.Root,
                                   [](const TOutlinePiece& p, int root) { return p.Root < root; });
            if (old != previous->Pieces.end() && old->Root == piece.Root
                && std::equal(pieces->Shape.begin() + static_cast<std::ptrdiff_t>(piece.ShapeBegin),
                              pieces->Shape.end(),
                              previous->Shape.begin() + static_cast<std::ptrdiff_t>(old->ShapeBegin),
                              previous->Shape.begin() + static_cast<std::ptrdiff_t>(old->ShapeEnd))) {
                piece.FirstLine = old->FirstLine;
                piece.LastLine = old->LastLine;
                piece.Json = old->Json;
            }
        }
        if (!piece.Json) {
            TJsonText json;
            builder.Tree(nodes, roots[i], json);
            std::tie(piece.FirstLine, piece.LastLine) = builder.TakeTouched();
            piece.Json = std::make_shared<const std::string>(std::move(json.Text()));
        }
        if (i)
            out.Raw(",");
        out.Raw(*piece.Json);
        pieces->Pieces.push_back(std::move(piece));
    }
    declared->SetOutline(std::move(pieces));
    return std::move(out.Raw("]").Text());
}

} // namespace lsp
