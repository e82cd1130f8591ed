// The outline of a unit: types hold their members (a nested type under its outer one),
// enumerations their values, and bodies stand at the top named with their class.
#include "index/scan/Outline.h"

#include <gtest/gtest.h>

#include <string>

using namespace tagindex;

namespace {

// One line per node, indented by its depth: "  TShape.Paint".
void Print(const std::vector<TDeclaration>& ds, const TOutline& outline, int n, int depth, std::string& out)
{
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + OutlineName(ds[static_cast<size_t>(n)]) + "\n";
    for (const int child : outline.Children[static_cast<size_t>(n)])
        Print(ds, outline, child, depth + 1, out);
}

TEST(Outline, TypesHoldTheirMembersAndBodiesStandApart)
{
    const auto ds = DeclarationsOfText(
        "unit Shapes;\n"
        "interface\n"
        "type\n"
        "  TKind = (kLine, kBox);\n"
        "  TShape = class\n"
        "  type\n"
        "    TPart = record\n"
        "      X: Integer;\n"
        "    end;\n"
        "  private\n"
        "    FKind: TKind;\n"
        "  public\n"
        "    procedure Paint;\n"
        "  end;\n"
        "procedure Draw;\n"
        "implementation\n"
        "procedure TShape.Paint;\n"
        "begin\n"
        "end;\n"
        "procedure Draw;\n"
        "begin\n"
        "end;\n"
        "end.\n");
    const TOutline outline = OutlineOf(ds);
    std::string shown;
    for (const int root : outline.Roots)
        Print(ds, outline, root, 0, shown);
    EXPECT_EQ(shown,
        "Shapes\n"
        "TKind\n"
        "  kLine\n"
        "  kBox\n"
        "TShape\n"
        "  TPart\n"
        "    X\n"
        "  FKind\n"
        "  Paint\n"
        "Draw\n"
        "TShape.Paint\n"
        "Draw\n");
    int steps = 0;
    OutlineOf(ds, [&steps] { ++steps; });
    EXPECT_EQ(steps, 1) << "asked once for the first 1024 declarations";
}

} // namespace
