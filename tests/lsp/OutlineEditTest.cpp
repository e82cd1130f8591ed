// The outline after an incremental edit, where the declarations and the outline's text of
// the version before are carried over when the edit leaves the tokens as they were: it
// must equal the outline of the same text opened afresh, whatever the edit.
#include "lsp/Declared.h"
#include "lsp/Document.h"
#include "lsp/Snapshot.h"
#include "lsp/Symbols.h"

#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

using namespace lsp;

namespace {

const std::string Emoji = "\xF0\x9F\x98\x80"; // U+1F600: 4 bytes, 2 UTF-16 units

// CR LF line ends, as the add-in writes them; a comment block, a class with sections,
// a non-ASCII line with a declaration after a comment, an escaped name, a branch the
// scanner passes over, bodies.
const std::string Unit = "unit Edits;\r\n"                                        // 0
                         "\r\n"                                                   // 1
                         "interface\r\n"                                          // 2
                         "\r\n"                                                   // 3
                         "{ The shapes of a drawing:\r\n"                         // 4
                         "  each one paints itself. }\r\n"                        // 5
                         "type\r\n"                                               // 6
                         "  TKind = (kdLine, kdBox);\r\n"                         // 7
                         "  TShape = class(TObject)\r\n"                          // 8
                         "  private\r\n"                                          // 9
                         "    { Größe " + Emoji + " } FBreite: Integer; FHöhe: Integer;\r\n" // 10
                         "    (* the owner *) FOwner: TObject;\r\n"               // 11
                         "  public\r\n"                                           // 12
                         "    procedure Paint; virtual;\r\n"                      // 13
                         "    procedure &End;\r\n"                                // 14
                         "    property Breite: Integer read FBreite;\r\n"         // 15
                         "  end;\r\n"                                             // 16
                         "\r\n"                                                   // 17
                         "{$IFDEF OLD}\r\n"                                       // 18
                         "  TOld = class end;\r\n"                                // 19
                         "{$ELSE}\r\n"                                            // 20
                         "  TNew = class end;\r\n"                                // 21
                         "{$ENDIF}\r\n"                                           // 22
                         "\r\n"                                                   // 23
                         "function Area(const S: TShape): Integer; // the area\r\n" // 24
                         "\r\n"                                                   // 25
                         "implementation\r\n"                                     // 26
                         "\r\n"                                                   // 27
                         "procedure TShape.Paint;\r\n"                            // 28
                         "begin\r\n"                                              // 29
                         "  // draws the shape\r\n"                               // 30
                         "  FBreite := 1;\r\n"                                    // 31
                         "end;\r\n"                                               // 32
                         "\r\n"                                                   // 33
                         "procedure TShape.&End;\r\n"                             // 34
                         "begin\r\n"                                              // 35
                         "end;\r\n"                                               // 36
                         "\r\n"                                                   // 37
                         "function Area(const S: TShape): Integer;\r\n"           // 38
                         "begin\r\n"                                              // 39
                         "  Result := 0; { none yet }\r\n"                        // 40
                         "end;\r\n"                                               // 41
                         "\r\n"                                                   // 42
                         "end.\r\n";                                              // 43

// Every field of every declaration, one line each.
std::string Listed(const TSnapshot& snapshot)
{
    std::ostringstream out;
    for (const tagindex::TDeclaration& d : DeclaredOf(snapshot)->List)
        out << d.Name << ' ' << static_cast<int>(d.Kind) << ' ' << d.Line << ':' << d.Column << '-' << d.EndLine << ' '
            << d.Parent << ' ' << static_cast<int>(d.ParentKind) << ' ' << static_cast<int>(d.Section) << ' '
            << static_cast<int>(d.Part) << d.IsBody << d.IsClassMember << ' ' << d.Signature << ' ' << d.TypeRef << ' '
            << d.Inherits << '\n';
    return out.str();
}

std::string Outline(const TSnapshot& snapshot, TEncoding encoding = TEncoding::Utf16, bool tree = true)
{
    return DocumentSymbols(snapshot, encoding, tree, TCancel());
}

// The document after the edit against the same text opened afresh, in every form.
void ExpectAsFresh(const TSnapshot& edited, const std::string& what)
{
    const TSnapshot fresh("file:///Edits.pas", 1, edited.Document().Text());
    ASSERT_EQ(Listed(edited), Listed(fresh)) << what;
    for (const TEncoding encoding : {TEncoding::Utf16, TEncoding::Utf8})
        for (const bool tree : {true, false})
            ASSERT_EQ(Outline(edited, encoding, tree), Outline(fresh, encoding, tree))
                << what << (encoding == TEncoding::Utf8 ? " (UTF-8" : " (UTF-16") << (tree ? ", tree)" : ", list)");
}

struct TEdit {
    const char* What;
    TRange Range;
    std::string Text;
    bool Carried; // whether the declarations before carry over: the same tokens, no line end split
};

const TEdit Edits[] = {
    {"a letter typed in a comment", {{30, 10}, {30, 10}}, "x", true},
    {"a letter taken out of a comment", {{30, 5}, {30, 6}}, "", true},
    {"a line typed in the comment block", {{4, 26}, {4, 26}}, "\r\n  and more", true},
    {"a comment opener made from a comment's text", {{30, 2}, {30, 3}}, "{", false},
    {"a letter inside a comment opener", {{11, 5}, {11, 5}}, "x", false},
    {"a comment opener closed early", {{4, 1}, {4, 1}}, "}", false},
    {"a comment closer taken away", {{5, 26}, {5, 27}}, "", false},
    {"two member lines joined", {{13, 29}, {14, 0}}, "", true},
    {"a statement's line split between tokens", {{31, 9}, {31, 10}}, "\r\n    ", true},
    // Not carried: Paint ends with the line's last token, now on a line of its own.
    {"a member line split between tokens", {{13, 20}, {13, 21}}, "\r\n    ", false},
    {"a class end deleted", {{16, 2}, {16, 6}}, "", false},
    {"a class end's line deleted", {{16, 0}, {17, 0}}, "", false},
    {"a letter typed in a non-ASCII line's comment", {{10, 7}, {10, 7}}, "x", true},
    {"an emoji typed in a non-ASCII line's comment", {{10, 6}, {10, 6}}, Emoji, true},
    {"an accented letter typed in a name", {{10, 37}, {10, 37}}, "é", false},
    {"a name made longer", {{13, 18}, {13, 18}}, "All", false},
    {"blanks typed between tokens", {{31, 9}, {31, 9}}, "   ", true},
    {"a comment typed before a name", {{38, 9}, {38, 9}}, "{ total }", true},
    {"an escaped name's line moved down", {{34, 0}, {34, 0}}, "\r\n\r\n", true},
    {"the read branch's text changed", {{19, 4}, {19, 6}}, "lder", false},
    {"the skipped branch's text changed", {{21, 4}, {21, 6}}, "wer", true},
    {"the skipped branch opened", {{20, 2}, {20, 6}}, "ENDIF", false},
    {"a directive made of a comment", {{40, 16}, {40, 16}}, "$ELSE ", false},
    {"a line end typed into a line end", {{41, 4}, {42, 0}}, "\n", true},
    {"the last line end taken away", {{43, 4}, {44, 0}}, "", true},
    {"the text's start", {{0, 0}, {0, 0}}, "// head\r\n", true},
    {"a range given end first", {{30, 10}, {30, 5}}, "", true},
    // Changed tokens in a routine body: the bodies around the edit scanned on their own.
    {"a letter typed in a statement's name", {{31, 4}, {31, 4}}, "x", true},
    {"a statement deleted", {{31, 0}, {32, 0}}, "", true},
    {"statements typed on new lines", {{30, 20}, {30, 20}}, "\r\n  Paint;\r\n  Paint;", true},
    {"an end typed before the body's end", {{31, 0}, {31, 0}}, "end;\r\n", true},
    {"a begin typed in a statement", {{31, 2}, {31, 2}}, "begin ", false},
    {"a body's end deleted", {{32, 0}, {32, 4}}, "", false},
    {"a string opened in a statement", {{31, 13}, {31, 13}}, "'", true},
    {"a routine's name changed in its body's head", {{38, 13}, {38, 13}}, "s", false},
    {"a local variable typed into a body", {{29, 0}, {29, 0}}, "var\r\n  I: Integer;\r\n", true},
    {"a nested routine typed into a body", {{29, 0}, {29, 0}}, "procedure Inner; begin end;\r\n", false},
    {"a type typed between bodies", {{33, 0}, {33, 0}}, "type TLocal = record end;\r\n", false},
    {"every line replaced", {{0, 0}, {44, 0}}, "unit B;\r\nend.\r\n", false},
};

TEST(OutlineEdit, AnEditGivesTheOutlineOfTheTextOpenedAfresh)
{
    for (const TEdit& edit : Edits) {
        TSnapshot document("file:///Edits.pas", 1, Unit);
        Outline(document); // the version before knows its declarations and its outline
        Outline(document, TEncoding::Utf8, false);
        document.Replace(edit.Range, edit.Text, TEncoding::Utf16);
        ExpectAsFresh(document, edit.What);
    }
}

// The same edits one after another on one document: what each version carries over is
// what the version before carried over, edited again.
TEST(OutlineEdit, EditsInARowGiveTheOutlineOfTheTextOpenedAfresh)
{
    TSnapshot document("file:///Edits.pas", 1, Unit);
    for (const TEdit& edit : Edits) {
        Outline(document);
        document.Replace(edit.Range, edit.Text, TEncoding::Utf16);
        ExpectAsFresh(document, std::string("in a row: ") + edit.What);
    }
}

// The carried declarations are used exactly when the tokens stayed the same: an edit in
// a comment or between tokens never scans the unit again, one of a token always does.
TEST(OutlineEdit, OnlyAnEditThatKeepsTheTokensCarriesTheDeclarations)
{
    for (const TEdit& edit : Edits) {
        const TSnapshot snapshot("file:///Edits.pas", 1, Unit);
        const TDocument& before = snapshot.Document();
        const auto known = DeclaredOf(snapshot);
        TDocument after = before;
        after.Replace(edit.Range, edit.Text, TEncoding::Utf16);
        size_t s = before.Offset(edit.Range.Start, TEncoding::Utf16), e = before.Offset(edit.Range.End, TEncoding::Utf16);
        if (e < s)
            std::swap(s, e);
        const TPosition first = before.PositionOf(s, TEncoding::Utf16), last = before.PositionOf(e, TEncoding::Utf16);
        const TPosition newLast = after.PositionOf(s + edit.Text.size(), TEncoding::Utf16);
        TEditCarry carry(before, *known, first.Line, last.Line);
        const auto carried = carry.Finish(after, newLast.Line, known);
        EXPECT_EQ(carried != nullptr, edit.Carried) << edit.What;
    }
}

// Random edits of every kind, also pieces of comments, directives, statements and line
// ends, on a real unit: after each, the outline of the text opened afresh. Half of them
// go into the implementation, where most keystrokes change a routine's statements.
TEST(OutlineEdit, RandomEditsGiveTheOutlineOfTheTextOpenedAfresh)
{
    for (const std::string& text : {Unit, testing_support::ReadFile(testing_support::SourcePath("data/samples/Shapes.pas"))}) {
        std::mt19937 random(11);
        const std::vector<std::string> pieces = {
            "", "x", " ", "\r\n", "\n", "\r", "{", "}", "(*", "*)", "//", "'", "&", "é", Emoji, "end;", "{$ELSE}",
            "{$ENDIF}", "begin", "\r\n  { a }", ";", "Inc(I);", " := 1", "case", "try", "asm", "(", ")", "var"};
        TSnapshot document("file:///Edits.pas", 1, text);
        const int implementation = TDocument("u", 1, text.substr(0, text.find("\nimplementation"))).LineCount();
        for (int step = 0; step < 3000; ++step) {
            const TEncoding encoding = step % 5 == 0 ? TEncoding::Utf8 : TEncoding::Utf16;
            Outline(document, encoding, step % 7 != 0);
            const int lineCount = document.Document().LineCount();
            const int from = step % 2 ? std::min(implementation, lineCount - 1) : 0;
            const int line = from + static_cast<int>(random() % static_cast<unsigned>(lineCount - from));
            const int lines = static_cast<int>(random() % 4 == 0 ? random() % 3 : 0);
            const TPosition start {line, static_cast<int>(random() % 40)};
            const TPosition end {line + lines, lines ? static_cast<int>(random() % 40) : start.Character + static_cast<int>(random() % 3)};
            const std::string& piece = pieces[random() % pieces.size()];
            document.Replace({start, end}, piece, encoding);
            ExpectAsFresh(document, "step " + std::to_string(step));
            if (document.Document().Text().size() < text.size() / 2 || step % 300 == 299)
                document.SetText(text); // kept about as long as the unit, and near to real code
        }
    }
}

} // namespace
