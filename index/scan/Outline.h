// The outline of a unit, as an editor's code explorer and the language server's
// document symbols show it: from the scanner's declarations, each type with its members
// and each enumeration with its values under it (a nested type under its outer type);
// everything else, routine bodies too, at the top.
#pragma once

#include "index/scan/Declarations.h"

#include <functional>
#include <string>
#include <vector>

namespace tagindex {

struct TOutline {
    // Children[i]: the declarations under declaration i, in text order.
    std::vector<std::vector<int>> Children;
    std::vector<int> Roots;
};

// step, when given, is called every 1024 declarations (a long outline can be given up).
TOutline OutlineOf(const std::vector<TDeclaration>& declarations, const std::function<void()>& step = {});

// What the outline calls a declaration: a body stands apart from its class, so it
// carries the class in its name ("TShape.Paint").
std::string OutlineName(const TDeclaration& declaration);

// A class, record, object, interface or helper: a type with members.
bool IsTypeWithMembers(TDeclKind kind);

} // namespace tagindex
