// A real client: Emacs in batch mode with eglot starts `tembra lsp`, opens a unit and
// runs the steps of tests/lsp/fixtures/eglot.el: the outline, a template completed
// without snippets.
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

bool HaveEglot()
{
    return std::system("emacs -Q --batch --eval \"(progn (setq package-directory-list '(\\\"/usr/share/emacs/site-lisp/elpa\\\"))"
                       " (package-initialize) (require 'eglot))\" >/dev/null 2>&1") == 0;
}

// Runs tests/lsp/fixtures/eglot.el in Emacs on unit, the server rooted at project, and
// gives back the lines it wrote (none when Emacs failed, its log in log).
std::vector<std::string> RunEglot(const std::string& project, const std::string& unit, const std::string& steps,
                                  std::string& log)
{
    testing_support::TempDir dir;
    CreateTemplateTable(dir.Path() + "/", StarterTemplates());
    testing_support::TempDir home; // apart from the project: a home folder is never indexed
    const std::string out = dir.File("out.txt");
    const std::string command = "cd " + project + " && " + lsp_test::EditorEnvironment(home.Path()) + "TEMBRA="
        + testing_support::BinDir() + "/tembra TEMBRA_TEMPLATES=" + dir.Path() + " TEMBRA_ROOT=" + project
        + " TEMBRA_UNIT=" + unit + " TEMBRA_OUT=" + out + (steps.empty() ? "" : " TEMBRA_STEPS='" + steps + "'")
        + " timeout 120 emacs -Q --batch -l " + testing_support::SourcePath("tests/lsp/fixtures/eglot.el") + " >"
        + dir.File("emacs.log") + " 2>&1";
    const int status = std::system(command.c_str());
    log = testing_support::ReadFile(dir.File("emacs.log"));
    return status == 0 ? testing_support::ReadLines(out) : std::vector<std::string>();
}

TEST(Eglot, OutlineAndATemplateThroughEmacs)
{
    if (!HaveEglot())
        GTEST_SKIP() << "Emacs with eglot is not installed (tools/install-deps installs emacs-nox and elpa-eglot)";
    testing_support::TempDir project;
    const std::string unit = project.File("Outline.pas");
    testing_support::WriteFile(unit, testing_support::ReadFile(testing_support::SourcePath("tests/lsp/fixtures/Outline.pas")));
    std::string log;
    const std::vector<std::string> lines = RunEglot(project.Path(), unit, "", log);
    const std::vector<std::string> expected = {
        // imenu groups the symbols by kind, members under their type.
        "outline Module/Outline 1",
        "outline Enum/TColour 6",
        "outline EnumMember/TColour/clRed 6",
        "outline EnumMember/TColour/clGreen 6",
        "outline Struct/TPoint 8",
        "outline Class/TCanvas 12",
        "outline Field/TPoint/X 9",
        "outline Field/TPoint/Y 9",
        "outline Field/TCanvas/FBreite 14",
        "outline Property/TCanvas/Breite 17",
        "outline Constant/Origin 21",
        "outline Function/Area 23",
        "outline Function/Area 27",
        "outline Method/TCanvas/Draw 16",
        "outline Method/TCanvas.Draw 32",
        // Under the key's column, the lines around it kept.
        "template [  FBreite := Area(P);]",
        "template [    try]",
        "template [      ]",
        "template [    finally]",
        "template [    end;]",
        "template [end;]",
        "template []",
    };
    EXPECT_EQ(lines, expected) << log;
}

// The language model through eglot: xref's definition in another unit, the hover of a
// class, and the members completion-at-point offers after a dot.
TEST(Eglot, DefinitionAcrossUnitsHoverAndMembersOnTheModel)
{
    if (!HaveEglot())
        GTEST_SKIP() << "Emacs with eglot is not installed (tools/install-deps installs emacs-nox and elpa-eglot)";
    testing_support::TempDir project;
    std::filesystem::copy(testing_support::SourcePath("tests/model/fixtures/ws"), project.Path(),
                          std::filesystem::copy_options::recursive);
    const std::string unit = project.File("src/Drawing.pas");
    std::string log;
    const std::vector<std::string> lines = RunEglot(project.Path(), unit, "definition hover members", log);
    const model_testing::TPlace group = model_testing::PlaceOf(project.File("src/Shapes.pas"), "  |TGroup = class(TShape)");
    const std::vector<std::string> expected = {
        "definition Shapes.pas " + std::to_string(group.Line),
        // Plain text: this Emacs has no markdown-mode, and eglot asks for what it can show.
        "hover TCanvas = class(TInterfacedObject, ICanvas)",
        "hover A canvas that keeps the commands drawn on it.",
        "hover class, unit Canvas",
        "members Radius offered",
        "members Area offered",
        "members Origin offered",
        "members Describe offered",
        "members FRadius not offered",
    };
    EXPECT_EQ(lines, expected) << log;
}

} // namespace
