// A real client: Neovim, headless, attaches `tembra lsp` with a small Lua script and
// shows the outline, two definition jumps and a template expanded without snippets.
#include "addin/templates/TemplateTable.h"
#include "addin/templates/TemplateText.h"
#include "tests/lsp/LspClient.h"
#include "tests/model/Places.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace addin;

namespace {

bool HaveNeovim() { return std::system("command -v nvim >/dev/null 2>&1") == 0; }

// Runs the script of tests/lsp/fixtures in headless Neovim on unit, the server rooted at
// root with the templates in dir, and gives back the lines the script wrote (none
// when Neovim failed, its log in log).
std::vector<std::string> RunNeovim(const testing_support::TempDir& dir, const std::string& root, const std::string& unit,
                                   const std::string& script, std::string& log)
{
    testing_support::TempDir home; // apart from the project: a home folder is never indexed
    const std::string out = dir.File("out.txt");
    const std::string command = "cd " + root + " && " + lsp_test::EditorEnvironment(home.Path()) + "TEMBRA="
        + testing_support::BinDir() + "/tembra TEMBRA_TEMPLATES=" + dir.Path() + " TEMBRA_ROOT=" + root
        + " TEMBRA_UNIT=" + unit + " TEMBRA_OUT=" + out + " timeout 60 nvim --headless -u NONE -i NONE -n -c 'luafile "
        + testing_support::SourcePath("tests/lsp/fixtures/" + script) + "' " + unit + " >" + dir.File("nvim.log")
        + " 2>&1";
    const int status = std::system(command.c_str());
    log = testing_support::ReadFile(dir.File("nvim.log"));
    return status == 0 ? testing_support::ReadLines(out) : std::vector<std::string>();
}

TEST(Neovim, OutlineDefinitionJumpsAndATemplateThroughTheBuiltInClient)
{
    if (!HaveNeovim())
        GTEST_SKIP() << "Neovim is not installed (tools/install-deps installs it)";
    testing_support::TempDir dir;
    CreateTemplateTable(dir.Path() + "/", StarterTemplates());
    const std::string unit = dir.File("Outline.pas");
    testing_support::WriteFile(unit, testing_support::ReadFile(testing_support::SourcePath("tests/lsp/fixtures/Outline.pas")));
    std::string log;
    const std::vector<std::string> lines = RunNeovim(dir, dir.Path(), unit, "attach.lua", log);
    const std::vector<std::string> expected = {
        "0 Outline 2 1",
        "0 TColour 10 6",
        "1 clRed 22 6",
        "1 clGreen 22 6",
        "0 TPoint 23 8",
        "1 X 8 9",
        "1 Y 8 9",
        "0 TCanvas 5 12",
        "1 FBreite 8 14",
        "1 Draw 6 16",
        "1 Breite 7 17",
        "0 Origin 14 21",
        "0 Area 12 23",
        "0 Area 12 27",
        "0 TCanvas.Draw 6 32",
        // FBreite: line 14 after "{ Größe } ", byte column 16 (14 in UTF-16 units).
        "jump 14 16",
        // Area: the head in the interface.
        "jump 23 9",
        // The item matches the key typed, and nothing else is taken for its text.
        "item tryf nil 1",
        // Under the key's column, the lines around it kept, no NUL.
        "line [  FBreite := Area(P);]",
        "line [    try]",
        "line [      ]",
        "line [    finally]",
        "line [    end;]",
        "line [end;]",
    };
    EXPECT_EQ(lines, expected) << log;
}

// The language model through the same client: a jump into another unit, the hover of a
// class with its doc comment and unit, and a class's members after a dot, its ancestor's
// and its helper's among them.
TEST(Neovim, DefinitionAcrossUnitsHoverAndMembersOnTheModel)
{
    if (!HaveNeovim())
        GTEST_SKIP() << "Neovim is not installed (tools/install-deps installs it)";
    testing_support::TempDir dir;
    CreateTemplateTable(dir.Path() + "/", StarterTemplates());
    std::filesystem::copy(testing_support::SourcePath("tests/model/fixtures/ws"), dir.File("ws"),
                          std::filesystem::copy_options::recursive);
    const std::string unit = dir.File("ws/src/Drawing.pas");
    std::string log;
    const std::vector<std::string> lines = RunNeovim(dir, dir.File("ws"), unit, "model.lua", log);
    const model_testing::TPlace group = model_testing::PlaceOf(dir.File("ws/src/Shapes.pas"), "  |TGroup = class(TShape)");
    const std::vector<std::string> expected = {
        // TGroup's declaration in Shapes.pas, the cursor on its name.
        "jump Shapes.pas " + std::to_string(group.Line) + " " + std::to_string(group.Column - 1),
        "line   TGroup = class(TShape)",
        "hover ```pascal",
        "hover TCanvas = class(TInterfacedObject, ICanvas)",
        "hover ```",
        "hover A canvas that keeps the commands drawn on it.",
        "hover *class, unit Canvas*",
        "member Radius true",
        "member Area true",
        "member Origin true",
        "member Describe true",
        "member FRadius false",
        "member beg false",
    };
    EXPECT_EQ(lines, expected) << log;
}

} // namespace
