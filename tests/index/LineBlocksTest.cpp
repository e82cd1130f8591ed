// The block structure an editor folds: which lines each construct folds, the partner of a
// block word, and the incremental reading after edits, which must end where a full read
// of the edited text would, reading only as far as the edit's effect goes.
#include "index/scan/LineBlocks.h"

#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace tagindex;

namespace {

// The lines of a text as the editor counts them (CR LF, LF or CR end a line).
class Text {
public:
    explicit Text(std::string text) : FText(std::move(text)) { Split(); }
    const std::string& Whole() const { return FText; }
    int Count() const { return static_cast<int>(FLines.size()); }
    std::string_view Line(int n) const { return FLines[static_cast<size_t>(n)]; }
    // The lambda holds this, not a copy of the lines: the Text must outlive the reader, and a call
    // made after an Edit gets the new lines.
    TLineReader Reader() const
    {
        return [this](int n) { return Line(n); };
    }
    // Replaces bytes [at, at + length) of the text; returns the lines [first, first +
    // removed) that were replaced by `added` lines, as an editor reports them.
    void Edit(size_t at, size_t length, const std::string& with, int& first, int& removed, int& added)
    {
        // Both line numbers come from offsets into the old text, so they must be taken before the
        // replace below changes it.
        first = LineOf(at);
        const int before = Count();
        const int lastOld = LineOf(at + length);
        FText.replace(at, length, with);
        Split();
        // The line at the start and the line at the end of the replaced bytes both count as
        // removed, so even a plain insertion removes one line.
        removed = lastOld - first + 1;
        // The change in the line count gives the rest. Typing "begin\n" at a line's start removes
        // 1 line and adds 2; deleting it again removes 2 and adds 1. Deleting "xx" from "a\rxx\nb"
        // joins CR and LF into one line end: 3 lines become 2, so 1 is removed and 0 are added.
        added = removed + Count() - before;
    }

private:
    // Counts the line ends before the offset. A CR directly before an LF is left to that LF, so an
    // offset between the two still belongs to the line they end. This must agree with Split, or
    // the lines Edit reports would not be those that changed.
    int LineOf(size_t offset) const
    {
        int line = 0;
        for (size_t i = 0; i < offset && i < FText.size(); ++i) {
            if (FText[i] == '\n' || (FText[i] == '\r' && !(i + 1 < FText.size() && FText[i + 1] == '\n')))
                ++line;
        }
        return line;
    }
    void Split()
    {
        FLines.clear();
        const std::string_view t(FText);
        size_t from = 0;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] != '\r' && t[i] != '\n')
                continue;
            FLines.push_back(t.substr(from, i - from));
            // Steps over the LF of a CR LF, so that the pair ends one line and does not leave an
            // empty one between its two bytes.
            if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n')
                ++i;
            from = i + 1;
        }
        // What follows the last line end is a line too, even when empty: "a\nb\n" has three lines,
        // and an empty text has one.
        FLines.push_back(t.substr(from));
    }
    std::string FText;
    // Views into FText, which dangle or show wrong bytes once it changes; each change must be
    // followed by Split before a line is read.
    std::vector<std::string_view> FLines;
};

// "first-last" per folded range, 1-based lines, in line order.
std::string Folds(const TBlockStructure& blocks)
{
    std::ostringstream out;
    for (const TFoldRange& r : blocks.FoldRanges())
        out << (out.tellp() > 0 ? " " : "") << r.First + 1 << '-' << r.Last + 1;
    return out.str();
}

std::string Folds(const std::string& source)
{
    TBlockStructure blocks;
    blocks.Reset(source);
    return Folds(blocks);
}

struct FoldCase {
    const char* Name;
    const char* Source;
    // The expected ranges, written as Folds() prints them.
    const char* Folds;
};

TEST(Blocks, EachConstructFoldsItsLines)
{
    const FoldCase cases[] = {
        {"a routine from its head to its body's end, the body again inside it",
            "implementation\n"
            "procedure Run;\n"
            "var\n"
            "  I: Integer;\n"
            "begin\n"
            "  I := 0;\n"
            "end;\n"
            "\n",
            "2-7 5-7"},
        {"try, repeat and case inside a body",
            "procedure Run;\n"
            "begin\n"
            "  try\n"
            "    repeat\n"
            "      Step;\n"
            "    until Done;\n"
            "    case Kind of\n"
            "      1: Go;\n"
            "    end;\n"
            "  finally\n"
            "    Stop;\n"
            "  end;\n"
            "end;\n",
            "1-13 2-13 3-12 4-6 7-9"},
        {"type bodies fold; forward declarations, aliases and class references do not",
            "type\n"
            "  TFwd = class;\n"
            "  EFail = class(Exception);\n"
            "  TMeta = class of TShape;\n"
            "  TShape = class(TObject)\n"
            "  private\n"
            "    FX: Integer;\n"
            "    class procedure Make;\n"
            "  end;\n"
            "  IShape = interface(IUnknown)\n"
            "    ['{8E2A1B0C-0000-0000-0000-000000000001}']\n"
            "  end;\n"
            "  TOld = object\n"
            "    X: Integer;\n"
            "  end;\n"
            "  TPoint = packed record\n"
            "    X, Y: Integer;\n"
            "  end;\n",
            "5-9 10-12 13-15 16-18"},
        {"a record's variant part ends with the record",
            "type\n"
            "  TValue = record\n"
            "    case Kind: Byte of\n"
            "      0: (I: Integer);\n"
            "      1: (R: record\n"
            "            A, B: Word;\n"
            "          end);\n"
            "  end;\n"
            "  TNext = Integer;\n",
            "2-8 5-7"},
        {"routines of the interface part have no body; those of the implementation do",
            "unit U;\n"
            "interface\n"
            "procedure A;\n"
            "function B: Integer;\n"
            "implementation\n"
            "procedure A;\n"
            "begin\n"
            "end;\n"
            "function B: Integer;\n"
            "begin\n"
            "  Result := 0;\n"
            "end;\n"
            "end.\n",
            "6-8 7-8 9-12 10-12"},
        {"forward and external routines and procedural types have no body",
            "procedure Later; forward;\n"
            "function Lib(X: Integer): Integer; cdecl;\n"
            "  external 'libc';\n"
            "type\n"
            "  TProc = procedure(X: Integer);\n"
            "  TEvent = procedure(Sender: TObject) of object;\n"
            "  TFunc = reference to function: Integer;\n"
            "  TKeep<T: record> = class\n"
            "  end;\n"
            "var\n"
            "  P: procedure;\n"
            "procedure Later;\n"
            "begin\n"
            "end;\n",
            "2-3 8-9 12-14 13-14"},
        {"nested routines fold inside their outer routine",
            "procedure Outer;\n"
            "  procedure Inner;\n"
            "  begin\n"
            "  end;\n"
            "var X: Integer;\n"
            "begin\n"
            "  Inner;\n"
            "end;\n",
            "1-8 2-4 3-4 6-8"},
        {"an else between two blocks starts the second",
            "begin\n"
            "  if A then\n"
            "  begin\n"
            "    X;\n"
            "  end else begin\n"
            "    Y;\n"
            "  end;\n"
            "end.\n",
            "1-8 3-4 5-7"},
        {"regions and conditionals fold; an else folds apart, and its branch is not read for code",
            "{$region 'Helpers'}\n"
            "procedure Tick;\n"
            "begin\n"
            "  {$ifdef DEBUG}\n"
            "  Log;\n"
            "  {$else}\n"
            "  if X then begin\n"
            "  {$endif}\n"
            "end;\n"
            "{$endregion}\n",
            "1-10 2-9 3-9 4-5 6-8"},
        {"block words in comments and strings are no block words",
            "procedure Run;\n"
            "begin { begin\n"
            "  end } // begin\n"
            "  S := 'begin'; (* end\n"
            "  end *)\n"
            "  X := Y.&end;\n"
            "  Z := Rec.Case;\n"
            "end;\n",
            "1-8 2-8"},
        {"an assembler body's words are not Pascal's",
            "procedure Fast; assembler;\n"
            "asm\n"
            "  mov eax, 1\n"
            "  @@case:\n"
            "end;\n",
            "1-5 2-5"},
        {"anonymous methods fold as their blocks",
            "begin\n"
            "  Run(procedure\n"
            "    begin\n"
            "      Go;\n"
            "    end);\n"
            "end.\n",
            "1-6 3-5"},
        {"CR LF and lone CR line ends count as the editor counts them",
            "procedure A;\r\nbegin\r\nend;\rprocedure B;\rbegin\rend;\r",
            "1-3 2-3 4-6 5-6"},
    };
    // A wrong case does not stop the others; the trace puts its name beside the failure.
    for (const FoldCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Folds(c.Source), c.Folds);
    }
}

// A conditional whose branches hold alternative heads overlaps the routine it opens, and
// only nesting blocks can fold; what matters is that the code after it reads right.
TEST(Blocks, AlternativeHeadsInAConditionalLeaveTheRestRight)
{
    TBlockStructure blocks;
    blocks.Reset("{$ifdef FPC}\n"
                 "procedure Tick; inline;\n"
                 "{$else}\n"
                 "procedure Tick;\n"
                 "{$endif}\n"
                 "begin\n"
                 "end;\n"
                 "procedure After;\n"
                 "begin\n"
                 "end;\n");
    // Lines are counted from 0 here, so 7 is the line of "procedure After;". Had both heads stayed
    // open as routines, it would stand deeper than 0.
    EXPECT_EQ(blocks.Level(7), 0) << "the second head was not read as a routine inside the first";
    const std::string folds = Folds(blocks);
    EXPECT_NE(folds.find("6-7"), std::string::npos) << folds;
    EXPECT_NE(folds.find("8-10 9-10"), std::string::npos) << folds;
}

TEST(Blocks, LevelsAreThoseAnEditorFoldsBy)
{
    Text text("procedure Run;\n"
              "begin\n"
              "  if A then begin\n"
              "    X;\n"
              "  end else begin\n"
              "    Y;\n"
              "  end;\n"
              "end;\n"
              "X;\n");
    TBlockStructure blocks;
    blocks.Reset(text.Whole());
    // Nine lines are written, and the line end after the last one leaves an empty tenth.
    ASSERT_EQ(blocks.LineCount(), 10);
    const int levels[] = {0, 1, 2, 3, 2, 3, 3, 2, 0, 0};
    const bool headers[] = {true, true, true, false, true, false, false, false, false, false};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(blocks.Level(i), levels[i]);
        EXPECT_EQ(blocks.Header(i), headers[i]);
    }
}

struct PairCase {
    const char* Name;
    int Line, Column;       // 1-based, where the cursor stands
    int OpenLine, OpenColumn; // 0: no pair
    int CloseLine, CloseColumn;
};

TEST(Blocks, ABlockWordFindsItsPartner)
{
    Text text("procedure Run;\n"                   // 1
              "type\n"                             // 2
              "  TFwd = class;\n"                  // 3
              "var I: Integer;\n"                  // 4
              "begin\n"                            // 5
              "  repeat Inc(I) until I > 2;\n"     // 6
              "  try\n"                            // 7
              "    case I of\n"                    // 8
              "      1: begin Go; end;\n"          // 9
              "    end;\n"                         // 10
              "  finally { end }\n"                // 11
              "  end;\n"                           // 12
              "end;\n"                             // 13
              "begin\n");                          // 14: never closed
    TBlockStructure blocks;
    blocks.Reset(text.Whole());
    const PairCase cases[] = {
        {"begin to the body's end", 5, 1, 5, 1, 13, 1},
        {"the body's end back to its begin", 13, 2, 5, 1, 13, 1},
        {"the routine's head to its last end", 1, 3, 1, 1, 13, 1},
        {"repeat and until on one line", 6, 3, 6, 3, 6, 17},
        {"until back to repeat", 6, 20, 6, 3, 6, 17},
        {"try to its end over a finally", 7, 3, 7, 3, 12, 3},
        {"case to its end", 10, 6, 8, 5, 10, 5},
        {"begin and end within one line", 9, 20, 9, 10, 9, 20},
        {"a forward class opens nothing", 3, 10, 0, 0, 0, 0},
        {"a block word in a comment is none", 11, 15, 0, 0, 0, 0},
        {"a block still open at the end has no partner", 14, 2, 0, 0, 0, 0},
        {"a plain word is none", 8, 11, 0, 0, 0, 0},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Lines go in and come out counted from 0, columns from 1. That is why only the lines are
        // shifted by one, here and in the comparisons below.
        const auto pair = blocks.PairAt(c.Line - 1, c.Column, text.Reader());
        if (c.OpenLine == 0) {
            EXPECT_FALSE(pair.has_value());
            continue;
        }
        // The checks below dereference the pair, so a missing one has to end the test here.
        ASSERT_TRUE(pair.has_value());
        EXPECT_EQ(pair->OpenLine + 1, c.OpenLine);
        EXPECT_EQ(pair->OpenColumn, c.OpenColumn);
        EXPECT_EQ(pair->CloseLine + 1, c.CloseLine);
        EXPECT_EQ(pair->CloseColumn, c.CloseColumn);
    }
}

// After every edit the incremental structure is the one a full read of the new text
// gives: every line's level and header, and the words a line reads.
void ExpectSameAsFullRead(const TBlockStructure& incremental, const Text& text)
{
    TBlockStructure full;
    full.Reset(text.Whole());
    // The loop takes its bound from the full read and uses it to index the incremental structure
    // as well, so the counts must agree first.
    ASSERT_EQ(incremental.LineCount(), full.LineCount());
    for (int i = 0; i < full.LineCount(); ++i) {
        // Stops at the first line that differs, since one wrong depth tends to carry on into the
        // lines after it. An ASSERT leaves only this function; a caller that must stop too has to
        // check for that itself.
        ASSERT_EQ(incremental.Level(i), full.Level(i)) << "line " << i + 1;
        ASSERT_EQ(incremental.Header(i), full.Header(i)) << "line " << i + 1;
    }
    EXPECT_EQ(Folds(incremental), Folds(full));
}

TEST(Blocks, AnEditReadsOnlyAsFarAsItsEffectGoes)
{
    const std::string unit = testing_support::ReadFile(testing_support::SourcePath("data/samples/Shapes.pas"));
    Text text(unit);
    TBlockStructure blocks;
    blocks.Reset(text.Whole());
    // Keeps the order the structure needs: the text changes first, then Replaced is told which
    // lines were exchanged, and only then does Update read the new lines. The result is the range
    // of lines read, its second number being one past the last.
    const auto edit = [&](size_t at, size_t length, const std::string& with) {
        int first, removed, added;
        text.Edit(at, length, with, first, removed, added);
        blocks.Replaced(first, removed, added);
        return blocks.Update(text.Reader());
    };

    // A letter typed in a body changes nothing beyond its line.
    const size_t body = text.Whole().find("begin\n") + 6;
    auto read = edit(body, 0, "x");
    // Leaves room for the edited line and one more.
    EXPECT_LE(read.second - read.first, 2);
    ExpectSameAsFullRead(blocks, text);
    read = edit(body, 1, "");
    EXPECT_LE(read.second - read.first, 2);

    // A new line with a begin: what follows is one block deeper, up to the unit's final
    // "end.", which closes it.
    read = edit(body, 0, "begin\n");
    // A lower bound rather than the exact end: the final "end." closes the extra block, so the
    // reading may stop just short of the last lines. The count is that of the text after the edit.
    EXPECT_GE(read.second, text.Count() - 2);
    ExpectSameAsFullRead(blocks, text);
    // These 6 bytes include the line end, so two old lines become one, and everything below must
    // come back up by one block.
    read = edit(body, 6, "");
    EXPECT_GE(read.second, text.Count() - 2);
    ExpectSameAsFullRead(blocks, text);

    // A comment opened that nothing closes: the rest of the unit is comment.
    read = edit(body, 0, "(*");
    // Here the end is exact: each line after the opener now starts inside a comment, so no line
    // below can stop the reading early.
    EXPECT_EQ(read.second, text.Count());
    ExpectSameAsFullRead(blocks, text);
    read = edit(body, 2, "");
    EXPECT_EQ(read.second, text.Count());
    // Compared inside EXPECT_TRUE, so a failure does not print two whole units.
    EXPECT_TRUE(text.Whole() == unit);
    ExpectSameAsFullRead(blocks, text);
    EXPECT_EQ(Folds(blocks), Folds(unit));
}

TEST(Blocks, ManyRandomEditsEndWhereAFullReadEnds)
{
    // Pieces a programmer types, deletes and pastes: block words, line ends, comment
    // and string openers, directives.
    const std::string pieces[] = {"begin", "end;", "\n", "\r\n", "{", "}", "(*", "*)", "'", "//", "case X of",
        "try", "repeat", "until X;", "TFoo = class", ";", "{$ifdef A}", "{$else}", "{$endif}", "{$region}",
        "procedure P;", "record", "x", "  "};
    // A fixed seed makes a failing step come again on the next run. The distributions are not laid
    // down by the standard, so another standard library may draw other edits.
    std::mt19937 random(23);
    const std::string files[] = {"data/samples/Shapes.pas", "tests/index/fixtures/Ledger.pas",
        "tests/index/fixtures/Drawing.pas"};
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        Text text(testing_support::ReadFile(testing_support::SourcePath(file)));
        TBlockStructure blocks;
        blocks.Reset(text.Whole());
        for (int step = 0; step < 300; ++step) {
            const size_t size = text.Whole().size();
            // The upper bound is included, so an edit may also append at the very end. An offset
            // may as well fall inside a word or between CR and LF.
            const size_t at = std::uniform_int_distribution<size_t>(0, size)(random);
            // About three steps in four replace nothing and only insert; the others take up to 40
            // bytes, cut off at the text's end. With 100 bytes, an offset of 90 and a draw of 25,
            // the length is 10.
            const size_t length = std::min(size - at, std::uniform_int_distribution<size_t>(0, 3)(random) == 0
                ? std::uniform_int_distribution<size_t>(0, 40)(random) : size_t(0));
            const std::string& with = pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(random)];
            int first, removed, added;
            // When bytes are taken out, odd steps only delete and even steps put a piece in their
            // place. With a length of 0 the piece is inserted in either case.
            text.Edit(at, length, length > 0 && step % 2 ? std::string() : with, first, removed, added);
            // Told after each edit, even when no Update follows: the line numbers of an edit count
            // in the text as the edits before it left it.
            blocks.Replaced(first, removed, added);
            // Several edits may come before the structure is read again.
            if (step % 3 == 2) {
                // Runs at steps 2, 5 and so on up to 299, the last one, so no edit is left unread
                // when the file is done.
                blocks.Update(text.Reader());
                // The helper's ASSERTs return only from the helper. Without this wrapper the loop
                // would go on editing after the first difference and bury it under later ones.
                ASSERT_NO_FATAL_FAILURE(ExpectSameAsFullRead(blocks, text)) << "after step " << step;
            }
        }
    }
}

} // namespace
