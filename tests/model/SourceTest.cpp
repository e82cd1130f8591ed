// The defines a unit is read with and the reader that leaves out what conditionals
// drop and reads include files in where they stand.
#include "model/Defines.h"
#include "model/Source.h"
#include "tests/model/MemorySource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace model;

namespace {

TTarget Linux64() { return TTarget{"linux", "x86_64", "3.2.2"}; }

// The code the reader leaves in, each token's text and line, through the token stream.
std::vector<std::string> Tokens(const TSource& source)
{
    std::vector<std::string> out;
    TTokenStream stream(source);
    for (TSourceToken t = stream.Next(); t.Type != tagindex::TTokenType::End; t = stream.Next())
        out.push_back(std::string(t.Text) + "@" + std::to_string(t.File) + ":" + std::to_string(t.Line) + ":" +
                      std::to_string(t.Column));
    return out;
}

TEST(Defines, TheTargetsSymbolsAndVersionMacros)
{
    const TDefines d = TargetDefines(Linux64());
    for (const char* s : {"FPC", "VER3", "VER3_2", "VER3_2_2", "CPUX86_64", "CPUAMD64", "CPU64", "LINUX", "UNIX",
                          "ENDIAN_LITTLE", "FPC_HAS_TYPE_EXTENDED"})
        EXPECT_TRUE(d.Defined(s)) << s;
    for (const char* s : {"WINDOWS", "MSWINDOWS", "CPU32", "CPUI386", "ENDIAN_BIG", "FPC_OBJFPC", "VER2"})
        EXPECT_FALSE(d.Defined(s)) << s;
    // Value returns a pointer that is null for a name without a value, hence the ASSERT before it
    // is dereferenced. The lower-case name here and the upper-case one below must find the same
    // macro.
    ASSERT_NE(d.Value("fpc_fullversion"), nullptr);
    // The version is packed as major * 10000 + minor * 100 + patch, so 3.2.2 gives 30000 + 200 + 2
    // = 30202.
    EXPECT_EQ(*d.Value("FPC_FULLVERSION"), "30202");

    const TDefines w = TargetDefines(TTarget{"win64", "x86_64", "3.3.1"});
    EXPECT_TRUE(w.Defined("MSWINDOWS"));
    EXPECT_TRUE(w.Defined("VER3_3_1"));
    EXPECT_FALSE(w.Defined("UNIX"));
    EXPECT_FALSE(w.Defined("FPC_HAS_TYPE_EXTENDED")) << "Windows on x86_64 has no 80-bit type";
    EXPECT_EQ(*w.Value("FPC_FULLVERSION"), "30301");
}

TEST(Defines, ModesReplaceEachOthersSymbols)
{
    // SetMode reports whether it knows the mode, in any letter case. A known mode takes away the
    // symbol of the one before it; an unknown one returns false and leaves the set as it was.
    TDefines d = TargetDefines(Linux64());
    ASSERT_TRUE(d.SetMode("ObjFPC"));
    EXPECT_TRUE(d.Defined("FPC_OBJFPC"));
    ASSERT_TRUE(d.SetMode("delphi"));
    EXPECT_TRUE(d.Defined("FPC_DELPHI"));
    EXPECT_FALSE(d.Defined("FPC_OBJFPC"));
    EXPECT_FALSE(d.SetMode("cobol"));
    EXPECT_TRUE(d.Defined("FPC_DELPHI")) << "an unknown mode changes nothing";
}

TEST(Defines, ConditionsOfIfDirectives)
{
    TDefines d = TargetDefines(Linux64());
    d.Define("DEBUG");
    // LEVEL has a number as its value, so the cases can do arithmetic with it: 3 * 2 = 6, and 3
    // div 2 = 1 because div drops the remainder.
    d.Define("LEVEL", "3");
    // An unknown name counts as 0, and strings compare without regard to case. Conditions that
    // break off, divide by zero or ask for declared() are false, not errors. The xor case is false
    // because both of its sides hold.
    const struct {
        const char* Expression;
        bool Holds;
    } cases[] = {
        {"defined(DEBUG)", true},
        {"defined(debug) and not defined(RELEASE)", true},
        {"undefined(RELEASE)", true},
        {"defined(RELEASE) or defined(CPU32)", false},
        {"FPC_FULLVERSION >= 30000", true},
        {"FPC_FULLVERSION < 30200", false},
        {"(FPC_VERSION = 3) and (FPC_RELEASE >= 2)", true},
        {"LEVEL * 2 = 6", true},
        {"LEVEL div 2 = 1", true},
        {"UNKNOWN = 0", true},
        {"sizeof(pointer) = 8", true},
        {"SizeOf(Extended) > 8", true},
        {"declared(TObject)", false},
        {"defined(DEBUG) xor defined(LINUX)", false},
        {"'abc' = 'ABC'", true},
        {"defined(", false},
        {"LEVEL >", false},
        {"1 div 0 = 0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EvaluateCondition(c.Expression, d, Linux64()), c.Holds) << c.Expression;
}

TEST(Defines, TheInstalledCompilersTargetIsPlainWords)
{
    // Whatever fpc is installed (or none), the target names only letters, digits and dots.
    const TTarget t = InstalledTarget();
    // Each field must have text even when no compiler is found. The cast to unsigned char is
    // needed because isalnum is undefined for negative char values.
    for (const std::string* s : {&t.Os, &t.Cpu, &t.Version}) {
        ASSERT_FALSE(s->empty());
        for (const char c : *s)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.') << *s;
    }
}

TEST(Source, ConditionalsFollowTheDefinesAndKeepEveryPlace)
{
    model_testing::TMemoryFiles files;
    const std::string text = "unit U;\n"
                             "{$IFDEF LINUX} A {$ELSE} B {$ENDIF}\n"
                             "{$ifndef LINUX}\n"
                             "  C\n"
                             "{$elseif FPC_FULLVERSION >= 30000}\n"
                             "  D {$define SEEN}\n"
                             "{$else}\n"
                             "  E\n"
                             "{$endif}\n"
                             "{$IFDEF SEEN}F{$ENDIF} {$IF defined(WINDOWS)}G{$IFEND}\n";
    // ReadSource takes the defines by reference and changes them as it reads, so SEEN can be
    // checked afterwards. A set that has been read with is no longer the bare target's, which is
    // why each reading starts from a new one.
    TDefines defines = TargetDefines(Linux64());
    const TSource source = ReadSource("/w/u.pas", text, defines, Linux64(), files);
    EXPECT_EQ(Tokens(source), (std::vector<std::string>{"unit@0:1:1", "U@0:1:6", ";@0:1:7", "A@0:2:16", "D@0:6:3",
                                                        "F@0:10:14"}));
    EXPECT_TRUE(defines.Defined("SEEN")) << "a define in code that holds is made";
    ASSERT_EQ(source.Files.size(), 1u);
    // Dropped text is overwritten and not cut out, so a position in the reader's text is the same
    // position in the file.
    EXPECT_EQ(source.Files[0].Text.size(), text.size()) << "blanks stand where the text was";
    const std::vector<TRegion> inactive = source.Files[0].Inactive;
    ASSERT_EQ(inactive.size(), 4u);
    // The end column is exclusive: {$ELSE} ends at column 24, " B " fills 25 to 27, and 28 is
    // where {$ENDIF} begins.
    EXPECT_EQ(inactive[0], (TRegion{2, 25, 2, 28})) << "\" B \" of line 2";
    EXPECT_EQ(inactive[1], (TRegion{4, 1, 5, 1})) << "the lines of the code left out";
    EXPECT_EQ(inactive[2], (TRegion{8, 1, 9, 1}));
    EXPECT_EQ(inactive[3].StartLine, 10);
    EXPECT_TRUE(source.Problems.empty());
}

TEST(Source, AnInactiveBranchMakesNoDefinesAndReadsNoInclude)
{
    model_testing::TMemoryFiles files;
    files.Files["/w/a.inc"] = "A";
    TDefines defines = TargetDefines(Linux64());
    // The dropped branch tries to define WIN and to read a.inc, which does exist in the memory
    // files. The branch that holds removes LINUX. X then depends on WIN and must vanish as well,
    // leaving no token.
    const TSource source = ReadSource(
        "/w/u.pas", "{$IFDEF WINDOWS}{$DEFINE WIN}{$I a.inc}{$ELSE}{$UNDEF LINUX}{$ENDIF} {$ifdef WIN}X{$endif}",
        defines, Linux64(), files);
    EXPECT_FALSE(defines.Defined("WIN"));
    EXPECT_FALSE(defines.Defined("LINUX"));
    EXPECT_EQ(source.Files.size(), 1u);
    EXPECT_TRUE(Tokens(source).empty());
}

TEST(Source, IncludeFilesAreReadWhereTheyStandWithTheirOwnPlaces)
{
    model_testing::TMemoryFiles files;
    // head.inc includes "tail" without an extension, and tail.inc must be found for it. Its define
    // must also outlast the file, as the unit tests FROM_INCLUDE on its second line.
    files.Files["/w/head.inc"] = "{$define FROM_INCLUDE}\nB C\n{$I tail}\n";
    files.Files["/w/tail.inc"] = "D\n";
    TDefines defines = TargetDefines(Linux64());
    const TSource source =
        ReadSource("/w/u.pas", "A {$I head.inc} E\n{$IFDEF FROM_INCLUDE}F{$ENDIF}\n{$i missing.inc}\n{$I+}{$I %DATE%}",
                   defines, Linux64(), files);
    // Tokens come in reading order, with D of the inner file between C and E. E keeps its column
    // 17 in the unit, whatever was read in before it.
    EXPECT_EQ(Tokens(source), (std::vector<std::string>{"A@0:1:1", "B@1:2:1", "C@1:2:3", "D@2:1:1", "E@0:1:17",
                                                        "F@0:2:22"}));
    ASSERT_EQ(source.Files.size(), 3u);
    EXPECT_EQ(source.Files[1].Path, "/w/head.inc");
    EXPECT_EQ(source.Files[1].Parent, 0u);
    EXPECT_EQ(source.Files[2].Parent, 1u);
    EXPECT_EQ(source.Files[2].IncludedAt, 3);
    ASSERT_EQ(source.Problems.size(), 1u) << "{$I+} is a switch and {$I %DATE%} a text, neither a file";
    EXPECT_EQ(source.Problems[0].Message, "include file not found: missing.inc");
    EXPECT_EQ(source.Problems[0].Where.StartLine, 3);
}

TEST(Source, AFileThatIncludesItselfStopsAtTheDepthLimit)
{
    model_testing::TMemoryFiles files;
    files.Files["/w/loop.inc"] = "X {$I loop.inc}";
    TDefines defines = TargetDefines(Linux64());
    const TSource source = ReadSource("/w/u.pas", "{$I loop.inc}", defines, Linux64(), files);
    // The unit counts as a file too, so the limit is the unit and 15 nested readings of loop.inc.
    // The include in the last of them is refused and reported, which ends the recursion.
    EXPECT_EQ(source.Files.size(), 16u);
    ASSERT_FALSE(source.Problems.empty());
    EXPECT_EQ(source.Problems.back().Message, "include files nested too deep: loop.inc");
}

TEST(Source, ConditionalsLeftOpenOrClosedTwiceAreProblems)
{
    model_testing::TMemoryFiles files;
    TDefines defines = TargetDefines(Linux64());
    // The stray {$ENDIF} must not disturb what follows, so A is still read. NOPE is undefined, so
    // B is dropped although nothing closes the branch.
    const TSource source = ReadSource("/w/u.pas", "{$ENDIF}\nA\n{$IFDEF NOPE}\nB\n", defines, Linux64(), files);
    ASSERT_EQ(source.Problems.size(), 2u);
    EXPECT_EQ(source.Problems[0].Message, "{$endif} without {$IF}");
    EXPECT_EQ(source.Problems[1].Message, "conditional without {$ENDIF}");
    // The problem points at the line of the {$IFDEF} left open, not at the end of the file where
    // it is noticed.
    EXPECT_EQ(source.Problems[1].Where.StartLine, 3);
    ASSERT_EQ(source.Files[0].Inactive.size(), 1u) << "the open branch is dropped to the end";
    EXPECT_EQ(Tokens(source), std::vector<std::string>{"A@0:2:1"});
}

TEST(Source, DirectivesInCommentsAndStringsAreText)
{
    model_testing::TMemoryFiles files;
    TDefines defines = TargetDefines(Linux64());
    // NOPE is undefined, so if one of these were taken as a directive, the code after it would be
    // dropped. B at the very end shows that none was. The string comes through as one token with
    // its quotes.
    const TSource source = ReadSource(
        "/w/u.pas", "// {$IFDEF NOPE}\nA '{$IFDEF NOPE}' (* {$IFDEF NOPE} *) { (*$IFDEF NOPE*) } B", defines,
        Linux64(), files);
    EXPECT_EQ(Tokens(source), (std::vector<std::string>{"A@0:2:1", "'{$IFDEF NOPE}'@0:2:3", "B@0:2:59"}));
    EXPECT_TRUE(source.Files[0].Inactive.empty());
}

TEST(Source, NestedCommentsInTheCompilersOwnModesButNotInDelphis)
{
    model_testing::TMemoryFiles files;
    TDefines fpc = TargetDefines(Linux64());
    EXPECT_EQ(Tokens(ReadSource("/w/u.pas", "A { x { y } z } B", fpc, Linux64(), files)),
              (std::vector<std::string>{"A@0:1:1", "B@0:1:17"}));
    TDefines delphi = TargetDefines(Linux64());
    // Here the first closing brace ends the comment, so z and the second brace become code. The
    // mode is set by the directive in the text itself, so it must take effect before the comment
    // that follows it on the same line.
    EXPECT_EQ(Tokens(ReadSource("/w/u.pas", "{$mode delphi} A { x { y } z } B", delphi, Linux64(), files)),
              (std::vector<std::string>{"A@0:1:16", "z@0:1:28", "}@0:1:30", "B@0:1:32"}));
}

TEST(Source, ModeDirectivesSetTheModeAndItsSymbols)
{
    model_testing::TMemoryFiles files;
    TDefines defines = TargetDefines(Linux64());
    // The directive must do two things: set source.Mode, given in lower case however it was
    // written, and define FPC_OBJFPC in time for the {$IFDEF} on the next line.
    const TSource source =
        ReadSource("/w/u.pas", "{$MODE ObjFPC}{$H+}\n{$IFDEF FPC_OBJFPC}A{$ENDIF}", defines, Linux64(), files);
    EXPECT_EQ(source.Mode, "objfpc");
    EXPECT_EQ(Tokens(source), std::vector<std::string>{"A@0:2:20"});
}

TEST(Source, LineEndsOfEveryKindGiveTheSameLines)
{
    model_testing::TMemoryFiles files;
    // A carriage return with a line feed counts as one line end, and a lone carriage return as one
    // too. The character 0x1A ends the text, so D is not read. The literal is split before D
    // because D is a hex digit and would otherwise become part of the \x escape.
    for (const char* text : {"A\nB\nC", "A\r\nB\r\nC", "A\rB\rC\x1a" "D"}) {
        TDefines defines = TargetDefines(Linux64());
        EXPECT_EQ(Tokens(ReadSource("/w/u.pas", text, defines, Linux64(), files)),
                  (std::vector<std::string>{"A@0:1:1", "B@0:2:1", "C@0:3:1"}));
    }
}

} // namespace
