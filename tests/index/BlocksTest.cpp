// The blocks an editor folds: each kind where it opens and where its closer ends, and
// the words that look like openers but are none (forward classes, class methods,
// "of object", a record's variant part, the unit's interface section).
#include "index/scan/Blocks.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace tagindex;

namespace {

// Gives each kind the short word that starts its entry in the expected lists below, so renaming
// one here means changing those strings too.
const char* KindName(TBlockKind kind)
{
    switch (kind) {
    case TBlockKind::Statements: return "statements";
    case TBlockKind::Try: return "try";
    case TBlockKind::Case: return "case";
    case TBlockKind::Repeat: return "repeat";
    case TBlockKind::Type: return "type";
    case TBlockKind::Uses: return "uses";
    case TBlockKind::Region: return "region";
    case TBlockKind::Conditional: return "conditional";
    case TBlockKind::Comment: return "comment";
    }
    // Reached only for a value that has no case above. A kind added to the enumeration without a
    // case here shows up as "?" in a failed comparison.
    return "?";
}

// "kind line:column-endLine:endColumn" for each block, in order.
std::vector<std::string> Listed(const std::string& text)
{
    std::vector<std::string> out;
    for (const TBlock& b : BlocksOfText(text)) {
        std::ostringstream s;
        s << KindName(b.Kind) << ' ' << b.Line << ':' << b.Column << '-' << b.EndLine << ':' << b.EndColumn;
        out.push_back(s.str());
    }
    return out;
}

TEST(Blocks, EachKindFromItsOpenerToTheEndOfItsCloser)
{
    // The literals join into one string, and the numbers at the right are the line numbers the
    // expected entries use. A line put in or taken out shifts every entry after it.
    const std::string unit = "unit Blocks;\n"                                // 1
                             "interface\n"                                   // 2
                             "uses\n"                                        // 3
                             "  Classes, SysUtils;\n"                        // 4
                             "type\n"                                        // 5
                             "  TFwd = class;\n"                             // 6
                             "  EOops = class(Exception);\n"                 // 7
                             "  TRef = class of TShape;\n"                   // 8
                             "  IFwd = interface;\n"                         // 9
                             "  TShape = class(TObject)\n"                   // 10
                             "    class function Make: TShape;\n"            // 11
                             "    OnPaint: procedure of object;\n"           // 12
                             "  end;\n"                                      // 13
                             "  TVariant = packed record\n"                  // 14
                             "    case Kind: Integer of\n"                   // 15
                             "      0: (A: Integer);\n"                      // 16
                             "      1: (B: record X: Byte; end);\n"          // 17
                             "  end;\n"                                      // 18
                             "implementation\n"                              // 19
                             "{$REGION 'bodies'}\n"                          // 20
                             "// one\n"                                      // 21
                             "// two\n"                                      // 22
                             "procedure Run;\n"                              // 23
                             "begin\n"                                       // 24
                             "  try\n"                                       // 25
                             "    repeat Dec(I) until I = 0;\n"              // 26
                             "    case I of 1: ; end;\n"                     // 27
                             "  finally\n"                                   // 28
                             "  end; { a\n"                                  // 29
                             "  comment }\n"                                 // 30
                             "end;\n"                                        // 31
                             "{$ENDREGION}\n"                                // 32
                             "end.\n";                                       // 33
    const std::vector<std::string> expected = {
        "uses 3:1-4:21",       "type 10:12-13:6",     "type 14:21-18:6",
        "type 17:14-17:33",    "region 20:1-32:13",   "comment 21:1-22:7",
        "statements 24:1-31:4", "try 25:3-29:6",       "repeat 26:5-26:24",
        "case 27:5-27:23",     "comment 29:8-30:12",
    };
    EXPECT_EQ(Listed(unit), expected);
}

TEST(Blocks, TheBranchesOfAConditionalAndCodeAsTheCompilerReadsIt)
{
    const std::string text = "procedure P;\n"      // 1
                             "begin\n"             // 2
                             "{$IFDEF NEW}\n"      // 3
                             "  if A then begin\n" // 4
                             "{$ELSE}\n"           // 5
                             "  if B then begin\n" // 6
                             "{$ENDIF}\n"          // 7
                             "    Go;\n"           // 8
                             "  end;\n"            // 9
                             "end;\n";             // 10
    // The second branch is never read as code, so its begin opens nothing.
    EXPECT_EQ(Listed(text), (std::vector<std::string> {"statements 2:1-10:4", "conditional 3:1-5:1",
                                                       "statements 4:13-9:6", "conditional 5:1-7:9"}));
}

TEST(Blocks, WhatIsStillOpenAtTheEndIsLeftOutAndStrayClosersCloseNothing)
{
    EXPECT_EQ(Listed("end;\nuntil X;\nbegin\n  try\n    begin end;\n"),
              (std::vector<std::string> {"statements 5:5-5:14"}));
    EXPECT_EQ(Listed("{ never closed\nbegin\nend;\n"), std::vector<std::string> {}) << "all of it one open comment";
    // The star before the line end is not followed by a parenthesis, so it does not close the
    // comment.
    EXPECT_EQ(Listed("(* never\nclosed *\n"), std::vector<std::string> {});
    // Both comments here are closed but stay on one line, and neither is listed, unlike the
    // one-line repeat and case in the first test.
    EXPECT_EQ(Listed("x := 'begin'; // begin\n{ begin }\n&begin := 1;\n"), std::vector<std::string> {})
        << "words in strings and comments, and an escaped name, open nothing";
}

} // namespace
