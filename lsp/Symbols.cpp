#include "lsp/Symbols.h"

#include "lsp/JsonText.h"
#include "lsp/UnitModel.h"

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

bool IsType(TDeclKind kind)
{
    switch (kind) {
    case TDeclKind::Class:
    case TDeclKind::Record:
    case TDeclKind::Object:
    case TDeclKind::Interface:
    case TDeclKind::Helper:
        return true;
    default:
        return false;
    }
}

// Declarations that hold others: their members, or an enumeration's values.
bool IsContainer(TDeclKind kind) { return IsType(kind) || kind == TDeclKind::Enum; }

std::string ShownName(const TDeclaration& d)
{
    // A body stands apart from its class, so it carries the class in its name.
    return d.IsBody && !d.Parent.empty() ? d.Parent + "." + d.Name : d.Name;
}

size_t FirstNonBlank(std::string_view line)
{
    size_t n = 0;
    while (n < line.size() && static_cast<unsigned char>(line[n]) <= 32)
        ++n;
    return n;
}

struct TNode {
    const TDeclaration* Declaration;
    std::vector<int> Children;
};

class TBuilder {
public:
    TBuilder(const TDocument& document, TEncoding encoding) : FDocument(document), FEncoding(encoding) {}

    TRange Selection(const TDeclaration& d) const
    {
        const int line = d.Line - 1;
        const size_t begin = static_cast<size_t>(std::max(d.Column - 1, 0));
        return {FDocument.PositionAt(line, begin, FEncoding), FDocument.PositionAt(line, begin + d.Name.size(), FEncoding)};
    }

    TRange Whole(const TDeclaration& d) const
    {
        const int first = d.Line - 1;
        const int last = d.Kind == TDeclKind::Unit ? first : std::max(d.EndLine, d.Line) - 1;
        const std::string_view head = FDocument.Line(first);
        const size_t start = std::min(FirstNonBlank(head), static_cast<size_t>(std::max(d.Column - 1, 0)));
        return {FDocument.PositionAt(first, start, FEncoding),
                FDocument.PositionAt(last, FDocument.Line(last).size(), FEncoding)};
    }

    void Tree(const std::vector<TNode>& nodes, int n, TJsonText& out) const
    {
        const TDeclaration& d = *nodes[static_cast<size_t>(n)].Declaration;
        out.Raw("{").Key("name").String(ShownName(d));
        out.Raw(",").Key("kind").Number(SymbolKindOf(d));
        out.Raw(",").Key("range").Range(Whole(d));
        out.Raw(",").Key("selectionRange").Range(Selection(d));
        if (const char* section = tagindex::SectionName(d.Section); section && *section)
            out.Raw(",").Key("detail").String(section);
        const auto& children = nodes[static_cast<size_t>(n)].Children;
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

private:
    const TDocument& FDocument;
    TEncoding FEncoding;
};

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
        return !d.Parent.empty() && (IsType(d.ParentKind) || d.IsBody) ? skMethod : skFunction;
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

std::string DocumentSymbols(const TDocument& document, TEncoding encoding, bool hierarchical, const TCancel& cancel)
{
    const auto model = document.Model();
    const std::vector<TDeclaration>& declarations = model->Declarations();
    cancel.Check();
    const TBuilder builder(document, encoding);
    TJsonText out;
    out.Text().reserve(declarations.size() * 256);
    out.Raw("[");
    if (!hierarchical) {
        for (size_t i = 0; i < declarations.size(); ++i) {
            const TDeclaration& d = declarations[i];
            out.Raw(i ? ",{" : "{").Key("name").String(ShownName(d));
            out.Raw(",").Key("kind").Number(SymbolKindOf(d));
            out.Raw(",").Key("location").Raw("{").Key("uri").String(document.Uri());
            out.Raw(",").Key("range").Range(builder.Selection(d)).Raw("}");
            if (!d.Parent.empty())
                out.Raw(",").Key("containerName").String(d.Parent);
            out.Raw("}");
        }
        return out.Raw("]").Text();
    }
    // A declaration goes under the innermost open container it names as its parent;
    // containers close after their last line.
    struct TOpen {
        int Node;
        std::string Name; // dotted from the outermost type
        int EndLine;
    };
    std::vector<TNode> nodes;
    nodes.reserve(declarations.size());
    std::vector<int> roots;
    std::vector<TOpen> open;
    for (const TDeclaration& d : declarations) {
        if ((nodes.size() & 1023) == 0)
            cancel.Check();
        while (!open.empty() && open.back().EndLine < d.Line)
            open.pop_back();
        const int n = static_cast<int>(nodes.size());
        nodes.push_back({&d, {}});
        int parent = -1;
        if (!d.Parent.empty() && !d.IsBody)
            for (auto it = open.rbegin(); it != open.rend(); ++it)
                if (it->Name == d.Parent) {
                    parent = it->Node;
                    break;
                }
        (parent < 0 ? roots : nodes[static_cast<size_t>(parent)].Children).push_back(n);
        if (IsContainer(d.Kind) && d.EndLine >= d.Line)
            open.push_back({n, d.Parent.empty() ? d.Name : d.Parent + "." + d.Name, d.EndLine});
    }
    for (size_t i = 0; i < roots.size(); ++i) {
        if (i)
            out.Raw(",");
        builder.Tree(nodes, roots[i], out);
    }
    return out.Raw("]").Text();
}

} // namespace lsp
