/*
 * Turns the scanner's flat list of declarations into a tree of indices, in one pass. A stack of
 * the containers still open gives each declaration its parent, and what finds none becomes a root.
 * The tree holds positions only, so it has meaning just beside the same, unchanged list.
 */
#include "index/scan/Outline.h"

namespace tagindex {

bool IsTypeWithMembers(TDeclKind kind)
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

std::string OutlineName(const TDeclaration& d)
{
    return d.IsBody && !d.Parent.empty() ? d.Parent + "." + d.Name : d.Name;
}

TOutline OutlineOf(const std::vector<TDeclaration>& declarations, const std::function<void()>& step)
{
    // A declaration goes under the innermost open container it names as its parent;
    // containers close after their last line.
    struct TOpen {
        int Node;
        std::string Name; // dotted from the outermost type
        int EndLine;
    };
    TOutline outline;
    outline.Children.resize(declarations.size());
    std::vector<TOpen> open;
    for (size_t i = 0; i < declarations.size(); ++i) {
        if (step && (i & 1023) == 0)
            step();
        const TDeclaration& d = declarations[i];
        while (!open.empty() && open.back().EndLine < d.Line)
            open.pop_back();
        const int n = static_cast<int>(i);
        int parent = -1;
        if (!d.Parent.empty() && !d.IsBody)
            for (auto it = open.rbegin(); it != open.rend(); ++it)
                if (it->Name == d.Parent) {
                    parent = it->Node;
                    break;
                }
        (parent < 0 ? outline.Roots : outline.Children[static_cast<size_t>(parent)]).push_back(n);
        // The pushed name has to equal the text members carry as Parent: type Inner within Outer
        // goes on as "Outer.Inner".
        if ((IsTypeWithMembers(d.Kind) || d.Kind == TDeclKind::Enum) && d.EndLine >= d.Line)
            open.push_back({n, d.Parent.empty() ? d.Name : d.Parent + "." + d.Name, d.EndLine});
    }
    return outline;
}

} // namespace tagindex
