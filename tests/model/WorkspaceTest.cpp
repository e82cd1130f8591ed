// The workspace as an editor uses it: units found from project files and fpc.cfg,
// an editor's text read again alone, files that come and go on disk, and what is
// wrong in a file.
#include "tests/model/Places.h"

#include "model/DocComments.h"
#include "model/SearchPaths.h"
#include "model/Workspace.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace model;
using namespace model_testing;

namespace {

// One root and no fpc.cfg, so that what a test finds comes from the files it wrote and not from
// the compiler set up on the machine.
TSettings Plain(const std::string& root)
{
    TSettings s;
    s.Roots = {root};
    s.FpcConfig = false;
    s.FpcSource = "";
    return s;
}

// Reduces each diagnostic to its code and start, as in "unit-not-found 3:6", so a whole list can
// be compared at once. Messages and end positions are not part of it.
std::vector<std::string> Codes(const std::vector<TDiagnostic>& ds)
{
    std::vector<std::string> out;
    for (const TDiagnostic& d : ds)
        out.push_back(d.Code + " " + std::to_string(d.Where.StartLine) + ":" + std::to_string(d.Where.StartColumn));
    return out;
}

TEST(Workspace, AnEditIsReadAtOnceAndOnlyTheEditedUnitAgain)
{
    testing_support::TempDir dir;
    const std::string a = dir.Write("a.pas", "unit A;\ninterface\nfunction Answer: Integer;\nimplementation\n"
                                             "function Answer: Integer; begin Result := 42; end;\nend.\n");
    const std::string b = dir.Write("b.pas", "unit B;\ninterface\nuses A;\nconst Doubled = 2;\nimplementation\n"
                                             "procedure Use; begin Answer; end;\nend.\n");
    TWorkspace w(Plain(dir.Path()));
    w.Load();
    // Kept to be compared with what UnitOf returns after the edit: a different object means that A
    // was read again.
    const auto unitA = w.UnitOf(a);
    ASSERT_EQ(w.Definition(b, 6, 22).size(), 1u);
    EXPECT_EQ(w.Definition(b, 6, 22)[0].Range.StartLine, 3);
    // Answer is renamed in A, as an editor types it: B's use no longer resolves, and
    // B was not read again for it.
    w.SetText(a, "unit A;\ninterface\nfunction Reply: Integer;\nimplementation\n"
                 "function Reply: Integer; begin Result := 42; end;\nend.\n");
    EXPECT_NE(w.UnitOf(a), unitA);
    const auto unitB = w.UnitOf(b);
    EXPECT_TRUE(w.Definition(b, 6, 22).empty());
    EXPECT_EQ(w.UnitOf(b), unitB);
    // The editor closes A without saving: the file's text counts again.
    w.DropText(a);
    // SetText never wrote to disk, where A still declares Answer. Dropping the text therefore
    // brings the definition back without any call for B.
    EXPECT_EQ(w.Definition(b, 6, 22).size(), 1u);
}

TEST(Workspace, AnIncludeFileIsAnsweredForByTheUnitThatIncludesIt)
{
    testing_support::TempDir dir;
    dir.Write("colors.inc", "  clInk = 1;\n");
    const std::string unit = dir.Write("u.pas", "unit U;\ninterface\nconst\n{$I colors.inc}\nimplementation\n"
                                                "procedure P; var X: Integer; begin X := clInk; end;\nend.\n");
    TWorkspace w(Plain(dir.Path()));
    w.Load();
    // Column 42 lies inside clInk, which starts at 41, so a name can be asked for from within it.
    // The answer is the include file where the constant stands, not the unit that includes it.
    const std::vector<TSpan> def = w.Definition(unit, 6, 42);
    ASSERT_EQ(def.size(), 1u);
    EXPECT_EQ(def[0].Path, dir.File("colors.inc"));
    // Asked from the include file itself, and after an edit of it.
    w.SetText(dir.File("colors.inc"), "  clPaper = 2;\n  clInk = 1;\n");
    // The last argument asks for the declaration as well. It comes first, in the include file, and
    // the use in the unit follows.
    const std::vector<TReference> refs = w.References(dir.File("colors.inc"), 2, 4, true);
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0].Where.Path, dir.File("colors.inc"));
    EXPECT_EQ(refs[0].Where.Range.StartLine, 2);
    EXPECT_EQ(refs[1].Where.Path, unit);
}

TEST(Workspace, FilesThatComeAndGoOnDisk)
{
    testing_support::TempDir dir;
    const std::string user = dir.Write("user.pas", "unit User;\ninterface\nuses Lib;\nvar V: TThing;\nimplementation\nend.\n");
    TWorkspace w(Plain(dir.Path()));
    w.Load();
    EXPECT_TRUE(w.Definition(user, 4, 8).empty());
    // TThing does not resolve either, but the missing unit is the only problem reported, as that
    // unit might declare it.
    ASSERT_EQ(Codes(w.Diagnostics(user)), std::vector<std::string>{"unit-not-found 3:6"});
    const std::string lib = dir.Write("lib.pas", "unit Lib;\ninterface\ntype TThing = Integer;\nimplementation\nend.\n");
    // The workspace is told of a change only after the disk has changed, here and after the
    // removal below. The call gives just the path, not whether the file came or went.
    w.FileChanged(lib);
    // User itself was neither edited nor announced as changed. Its uses clause must be resolved
    // anew now that Lib can be found.
    ASSERT_EQ(w.Definition(user, 4, 8).size(), 1u);
    EXPECT_EQ(w.Definition(user, 4, 8)[0].Path, lib);
    EXPECT_TRUE(w.Diagnostics(user).empty());
    std::filesystem::remove(lib);
    w.FileChanged(lib);
    // With Lib gone the definition must vanish too, so an answer given earlier must not outlive
    // the file it points to.
    EXPECT_TRUE(w.Definition(user, 4, 8).empty());
}

TEST(Workspace, DiagnosticsOfTheParserTheSearchPathsAndTheNames)
{
    testing_support::TempDir dir;
    const std::string unit = dir.Write("broken.pas", "unit Broken;\n"
                                                     "interface\n"
                                                     "uses Nowhere;\n"
                                                     "type\n"
                                                     "  TOpen = class\n"
                                                     "    X: Integer;\n"
                                                     "implementation\n"
                                                     "{$I missing.inc}\n"
                                                     "procedure P;\n"
                                                     "begin\n"
                                                     "  Undeclared := 1;\n"
                                                     "{$IFDEF NEVER}\n"
                                                     "  AlsoUndeclared := 2;\n"
                                                     "{$ENDIF}\n"
                                                     "end;\n"
                                                     "end.\n");
    const std::string clean = dir.Write("clean.pas", "unit Clean;\ninterface\nimplementation\n"
                                                     "procedure P; var X: Integer; begin X := Y; WriteLn(X); end;\nend.\n");
    TWorkspace w(Plain(dir.Path()));
    w.Load();
    EXPECT_EQ(Codes(w.Diagnostics(unit)),
              (std::vector<std::string>{"unit-not-found 3:6", "missing-end 5:3", "include-not-found 8:1"}))
        << "names a missing unit might declare are no fault of the code";
    EXPECT_EQ(Codes(w.Diagnostics(clean)), std::vector<std::string>{"unresolved 4:41"});
    // Unresolved names are reported by default, as the check above shows, and this option turns
    // them off. Inactive code works the other way round: it is missing from the first list and has
    // to be asked for.
    TDiagnosticOptions quiet;
    quiet.Unresolved = false;
    EXPECT_TRUE(w.Diagnostics(clean, quiet).empty());
    TDiagnosticOptions inactive;
    inactive.Inactive = true;
    const std::vector<TDiagnostic> all = w.Diagnostics(unit, inactive);
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](const TDiagnostic& d) { return d.Code == "inactive" && d.Where.StartLine == 13; }));
    ASSERT_EQ(w.InactiveRegions(unit).size(), 1u);
    EXPECT_EQ(w.InactiveRegions(unit)[0].StartLine, 13);
    EXPECT_EQ(w.InactiveRegions(unit)[0].EndLine, 14);
}

TEST(SearchPaths, ALazarusProjectsFoldersAndDefines)
{
    const TSearchPaths p = ReadLazarusFile(Fixture("viewer.lpi"), TTarget{"linux", "x86_64", "3.2.2"}, "");
    // The order counts: first the folder from the search paths, then the folders in which the
    // project's own units lie.
    EXPECT_EQ(p.Units, (std::vector<std::string>{Fixture("src"), Fixtures()})) << "and the folders of its units";
    // An entry with a macro that has no value is left out whole, so no path with an unexpanded
    // $(...) in it gets into the list.
    EXPECT_EQ(p.Includes, std::vector<std::string>{Fixture("inc")}) << "$(ProjOutDir) is not known here";
    EXPECT_EQ(p.Defines, std::vector<std::string>{"VIEWER_BUILD"});
}

TEST(SearchPaths, APackagesFilesRequiredPackagesAndMacros)
{
    testing_support::TempDir dir;
    // These folders must exist before the package is read. The search paths also name "missing",
    // which is never created and must not turn up in the result.
    std::filesystem::create_directories(dir.File("src/linux"));
    std::filesystem::create_directories(dir.File("include"));
    const std::string lpk = dir.Write("pkg.lpk", R"(<?xml version="1.0" encoding="UTF-8"?>
<CONFIG>
  <Package Version="5">
    <Name Value="DemoPkg"/>
    <CompilerOptions>
      <SearchPaths>
        <IncludeFiles Value="include;$(Unknown)/x"/>
        <OtherUnitFiles Value="src/$(TargetOS);missing"/>
      </SearchPaths>
    </CompilerOptions>
    <Files Count="1">
      <Item1>
        <Filename Value="src/demo.pas"/>
      </Item1>
    </Files>
    <RequiredPkgs Count="1">
      <Item1>
        <PackageName Value="LazUtils"/>
      </Item1>
    </RequiredPkgs>
  </Package>
</CONFIG>
)");
    const TSearchPaths p = ReadLazarusFile(lpk, TTarget{"linux", "x86_64", "3.2.2"}, "");
    // $(TargetOS) becomes linux, which gives src/linux from the search paths. The folder src comes
    // from the listed file src/demo.pas; that file is never written, so its name alone is enough.
    EXPECT_EQ(p.Units, (std::vector<std::string>{dir.File("src/linux"), dir.File("src")}));
    EXPECT_EQ(p.Includes, std::vector<std::string>{dir.File("include")});
    // A required package is returned by name only. Its own folders do not appear in the units
    // above.
    EXPECT_EQ(p.Packages, std::vector<std::string>{"LazUtils"});
    EXPECT_EQ(LazarusPackageName(lpk), "DemoPkg");
    const std::string broken = dir.Write("broken.lpi", "<CONFIG><unclosed></CONFIG>");
    // A file that is not well-formed XML gives empty search paths, so one bad project file does
    // not stop the reading with an error.
    EXPECT_TRUE(ReadLazarusFile(broken, TTarget{}, "").Units.empty());
}

TEST(SearchPaths, FpcConfigWithItsConditionsMacrosAndWildcards)
{
    testing_support::TempDir dir;
    std::filesystem::create_directories(dir.File("units/x86_64-linux/rtl"));
    std::filesystem::create_directories(dir.File("units/x86_64-linux/fcl-base"));
    std::filesystem::create_directories(dir.File("win"));
    // The folder win is named twice: as a unit path in the #ELSE branch, which must be skipped,
    // and as an include path here. Finding it only among the includes shows that the branch was
    // dropped and that extra.cfg was read.
    dir.Write("extra.cfg", "-Fi" + dir.File("win") + "\n");
    const std::string cfg = dir.Write("fpc.cfg", "# a comment\n"
                                                 "#IFDEF CPUX86_64\n"
                                                 "-Fu" + dir.File("units/$fpctarget/*") + "\n"
                                                 "#ELSE\n"
                                                 "-Fu" + dir.File("win") + "\n"
                                                 "#ENDIF\n"
                                                 "#IFNDEF LINUX\n"
                                                 "-dNOT_LINUX\n"
                                                 "#ENDIF\n"
                                                 "-dFROM_CFG\n"
                                                 "#INCLUDE extra.cfg\n");
    const TSearchPaths p = ReadFpcConfig(cfg, TTarget{"linux", "x86_64", "3.2.2"});
    // $fpctarget becomes x86_64-linux and the star stands for each folder below it. The matches
    // come sorted by name: fcl-base precedes rtl although it was created later.
    EXPECT_EQ(p.Units, (std::vector<std::string>{dir.File("units/x86_64-linux/fcl-base"), dir.File("units/x86_64-linux/rtl")}));
    EXPECT_EQ(p.Includes, std::vector<std::string>{dir.File("win")});
    // NOT_LINUX stands under #IFNDEF LINUX and must be missing, so the target's own symbols count
    // in the conditions of the configuration file.
    EXPECT_EQ(p.Defines, std::vector<std::string>{"FROM_CFG"});
}

TEST(Workspace, AProjectsSearchPathsAndDefinesAreFollowed)
{
    testing_support::TempDir dir;
    std::filesystem::create_directories(dir.File("app"));
    std::filesystem::create_directories(dir.File("lib"));
    dir.Write("lib/shared.pas", "unit Shared;\ninterface\nconst Version = 1;\nimplementation\nend.\n");
    // The path ../lib is relative to the folder of the project file. The define is given as a
    // custom compiler option, not in a list of its own.
    dir.Write("app/app.lpi", "<CONFIG><CompilerOptions><SearchPaths><OtherUnitFiles Value=\"../lib\"/></SearchPaths>"
                             "<Other><CustomOptions Value=\"-dWITH_SHARED\"/></Other></CompilerOptions></CONFIG>");
    const std::string app = dir.Write("app/app.lpr", "program App;\nuses Shared;\nbegin\n{$IFDEF WITH_SHARED}\n"
                                                     "  WriteLn(Version);\n{$ENDIF}\nend.\n");
    // Only the folder app is a root, and lib lies beside it. Shared can therefore be found only by
    // way of the project's search path.
    TSettings s = Plain(dir.File("app"));
    TWorkspace w(s);
    w.Load();
    const std::vector<TSpan> def = w.Definition(app, 5, 11);
    ASSERT_EQ(def.size(), 1u) << "the project's define holds and its folder is searched";
    EXPECT_EQ(def[0].Path, dir.File("lib/shared.pas"));
}

// Several files may share one name, and the finder prefers the path that scores higher. Only the
// order of two scores is compared, so the scale can change without touching this test.
TEST(UnitFinder, TheTargetsFileOfManyWithOneName)
{
    const TTarget linux{"linux", "x86_64", "3.2.2"};
    // On Linux a unix folder counts as fitting, and of two linux folders the one for the right
    // processor wins. Where neither path names a system, the one under examples scores lower.
    const struct {
        const char* Better;
        const char* Worse;
    } pairs[] = {
        {"/rtl/linux/system.pp", "/rtl/win64/system.pp"},
        {"/rtl/unix/sysutils.pp", "/rtl/win/sysutils.pp"},
        {"/rtl/linux/x86_64/syscall.inc", "/rtl/linux/arm/syscall.inc"},
        {"/rtl/unix/baseunix.pp", "/rtl/os2/baseunix.pp"},
        {"/packages/fcl-base/src/inifiles.pp", "/packages/fcl-base/examples/inifiles.pp"},
    };
    for (const auto& p : pairs)
        EXPECT_GT(TUnitFinder::TargetFit(p.Better, linux), TUnitFinder::TargetFit(p.Worse, linux)) << p.Better;
    const TTarget windows{"win64", "x86_64", "3.2.2"};
    // The unix and win folders trade places for a Windows target, and win fits although the target
    // is called win64.
    EXPECT_GT(TUnitFinder::TargetFit("/rtl/win/sysutils.pp", windows), TUnitFinder::TargetFit("/rtl/unix/sysutils.pp", windows));
}

TEST(DocComments, EveryStyleAboveOrAfter)
{
    // Line is the declaration's line, counted from 1, and Doc the expected text without comment
    // signs or the indent and stars of further lines. A compiler directive is no documentation,
    // and neither is a comment with a blank line between it and the declaration.
    const struct {
        const char* Text;
        int Line;
        const char* Doc;
    } cases[] = {
        {"/// One line.\nX: Integer;", 2, "One line."},
        {"// First\n// second.\nX: Integer;", 3, "First\nsecond."},
        {"{** A brace\n   comment. }\nX: Integer;", 3, "A brace\ncomment."},
        {"(** Star one.\n  * Its second line. *)\nX: Integer;", 3, "Star one.\nIts second line."},
        {"{ Plain braces above. }\nX: Integer;", 2, "Plain braces above."},
        {"X: Integer; // after it", 1, "after it"},
        {"X: Integer; ///< after, doxygen's way", 1, "after, doxygen's way"},
        {"X: Integer; { after in braces }", 1, "after in braces"},
        {"{$IFDEF X}\nX: Integer;", 2, ""},
        {"// far above\n\nX: Integer;", 3, ""},
        {"X: Integer;", 1, ""},
    };
    for (const auto& c : cases) {
        const std::string text = c.Text;
        // The declaration is the last line of each text. In a text of one line rfind gives npos,
        // and adding 1 wraps it round to 0, the start of the text.
        const size_t start = text.rfind('\n') + 1;
        // The length runs up to and including the semicolon, leaving out a comment after it. For
        // "X: Integer;" the semicolon is at offset 10, so the length is 11 and the region ends at
        // column 12, exclusive.
        const int length = static_cast<int>(text.find(';', start) - start) + 1;
        EXPECT_EQ(DocComment(text, TRegion{c.Line, 1, c.Line, length + 1}), c.Doc) << c.Text;
    }
}

TEST(DocComments, TheDeclarationAsWritten)
{
    const std::string text = "type\n  TFoo = class(TBar)\n  end;\n\n    procedure Draw(A: Integer;\n      B: string); virtual;\n";
    EXPECT_EQ(DeclarationText(text, TRegion{2, 3, 2, 21}), "TFoo = class(TBar)");
    // The declaration starts at column 5, so four blanks of indent are taken off its second line
    // too: six become two, and the parameter keeps its place relative to the first line.
    EXPECT_EQ(DeclarationText(text, TRegion{5, 5, 6, 27}), "procedure Draw(A: Integer;\n  B: string); virtual;");
}

} // namespace
