#include "index/scan/Declarations.h"
#include "index/scan/Lexer.h"
#include "index/scan/UnitText.h"

#include "tests/support/ScanLevels.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <cctype>
#include <set>
#include <sstream>

using namespace tagindex;

namespace {

const std::string Ledger = testing_support::SourcePath("tests/index/fixtures/Ledger.pas");

// "Name k line:col parent section body" for comparison in one line.
std::string Show(const TDeclaration& d)
{
    std::ostringstream s;
    s << d.Name << ' ' << KindInfo(d.Kind).Letter << ' ' << d.Line << ':' << d.Column;
    if (!d.Parent.empty())
        s << ' ' << KindInfo(d.ParentKind).Name << ':' << d.Parent;
    if (d.Section != TSection::None)
        s << " [" << SectionName(d.Section) << ']';
    if (d.IsBody)
        s << " body";
    if (d.IsClassMember)
        s << " class";
    return s.str();
}

std::vector<std::string> ShowAll(const std::vector<TDeclaration>& ds)
{
    std::vector<std::string> r;
    for (const auto& d : ds)
        r.push_back(Show(d));
    return r;
}

// The lexer's and the unit text's own tests, run under each form of the byte searches.
class DeclarationsForm : public testing_support::TAtEachScanLevel<> {};
INSTANTIATE_TEST_SUITE_P(Forms, DeclarationsForm, testing_support::EachScanLevel(), testing_support::ScanLevelName);

const TDeclaration* Find(const std::vector<TDeclaration>& ds, const std::string& name, int line)
{
    for (const auto& d : ds)
        if (d.Name == name && d.Line == line)
            return &d;
    return nullptr;
}

// One row per construct the scanner must read right, from a unit that has them all.
TEST(Declarations, EveryKindOfTheFixtureUnit)
{
    const auto ds = DeclarationsOfFile(Ledger);
    const std::vector<std::string> all = ShowAll(ds);
    const char* expected[] = {
        "Ledger u 8:6",
        "MaxAccounts k 20:3",
        "LedgerVersion k 22:3",
        "Separators k 23:3",                      // a typed constant with a set type
        "SAccountClosed R 27:3",
        "TLedger x 31:3",                         // forward
        "IPostable x 32:3",
        "TAccountKind g 34:3",
        "akEquity e 34:41 enum:TAccountKind",     // a value with "= 5"
        "akExpense e 34:65 enum:TAccountKind",
        "TAccountKinds S 35:3",
        "TAmounts A 36:3",
        "TMonthTotals A 37:3",
        "TAccountId t 38:3",
        "PAccount t 40:3",
        "TPostEvent P 41:3",                      // a method pointer
        "TCompareFunc P 42:3",
        "TPeriod s 44:3",
        "Closed m 47:5 record:TPeriod",
        "FValue m 52:5 record:TMoney [private]",
        "Add O 55:20 record:TMoney [public] class",  // class operator
        "Zero f 57:20 record:TMoney [public] class",
        "AsCurrency r 58:14 record:TMoney [public]",
        "Tag m 63:10 record:TVariantEntry",       // a variant part's tag
        "Credit m 65:18 record:TVariantEntry",    // inside a variant's parentheses
        "Text m 66:11 record:TVariantEntry",
        "IPostable i 69:3",
        "Ready r 73:14 interface:IPostable",
        "EPostError c 76:3",                      // a class without members
        "TAccount c 79:3",                        // a class without a parent
        "Month m 87:7 record:TAccount.FHistory",  // an anonymous record's field
        "SetName p 90:15 class:TAccount [private]",
        "Post p 97:15 class:TAccount [public]",   // {%H-} in its parameters
        "Post p 96:15 class:TAccount [public]",   // the overload
        "KindName f 98:20 class:TAccount [public] class",
        "Register p 99:21 class:TAccount [public] class",
        "TAccountClass t 106:3",
        "TLedger c 108:3",
        "GetAccount f 112:14 class:TLedger [strict private]",
        "DoPost p 115:15 class:TLedger [strict protected]",
        "TEnumerator c 118:7 class:TLedger [public]",   // a nested type
        "MoveNext f 123:18 class:TLedger.TEnumerator [public]",
        "MaxPeriods k 126:7 class:TLedger [public]",
        "Tolerance m 128:7 class:TLedger [public]",
        "Sum f 134:22 class:TLedger [public]",     // a generic method
        "Accounts r 135:14 class:TLedger [public]", // indexed, default
        "AccountByName r 136:14 class:TLedger [public]",
        "Period r 138:14 class:TLedger [published]",
        "TLedgerHelper h 141:3",
        "TotalOf f 142:14 helper:TLedgerHelper",
        "TIntegerHelper h 145:3",
        "TOldStyleTotal o 149:3",
        "Add p 152:15 object:TOldStyleTotal",
        "TBucket c 155:11",                        // generic TBucket<T>
        "Put p 159:15 class:TBucket [public]",
        "DefaultLedger v 164:3",
        "FailCount v 165:14",
        "CurrentAccount v 168:3",                  // threadvar
        "FindAccount f 172:10",
        "+ O 174:10",
        ":= O 175:10",
        "TPrivateCache c 180:3",                   // declared in the implementation
        "NoAccount k 185:3",
        "Cache v 188:3",
        "Add O 197:23 record:TMoney [public] body class",
        "Create n 214:22 class:TAccount [public] body",
        "Notify p 242:13 procedure:TAccount.Post body", // nested in a body
        "Post p 270:20 class:TAccount [public] body",
        "MoveNext f 288:30 class:TLedger.TEnumerator [public] body",
        "Create n 294:21 class:TLedger [public] body",
        "Sum f 340:26 class:TLedger [public] body",
        "TotalOf f 349:24 helper:TLedgerHelper body",
        "Add p 359:26 object:TOldStyleTotal body",
        "Put p 365:19 class:TBucket [public] body",
        "FormatAmount f 391:10 body",
        "+ O 396:10 body",
        "LocalHelper p 407:11 body",               // an assembler body
    };
    for (const char* e : expected)
        EXPECT_NE(std::find(all.begin(), all.end(), e), all.end()) << e;
    // Nothing from comments, strings or statements.
    for (const char* ghost : {"NotATag", "AlsoNot", "TNotAClass", "Fake", "Hidden", "Old", "I", "V", "Names", "E"})
        for (const auto& d : ds)
            EXPECT_NE(d.Name, ghost) << Show(d);
    // Each declaration once, in text order.
    for (size_t i = 1; i < ds.size(); ++i)
        EXPECT_TRUE(ds[i - 1].Line < ds[i].Line || (ds[i - 1].Line == ds[i].Line && ds[i - 1].Column < ds[i].Column))
            << Show(ds[i - 1]) << " then " << Show(ds[i]);
}

TEST(Declarations, EndLinesSignaturesAndTypes)
{
    const auto ds = DeclarationsOfFile(Ledger);
    struct Case {
        const char* name;
        int line, end;
        const char* signature;
        const char* type;
    } cases[] = {
        {"TAccount", 79, 104, "", ""},
        {"TLedger", 108, 139, "", ""},
        {"TAccountKind", 34, 34, "", ""},
        {"Post", 238, 268, "(const AAmount: Currency; AQuiet: Boolean)", ""},
        {"Accounts", 135, 135, "[Index: Integer]", "TAccount"},
        {"Sum", 134, 134, "<T>(const AValues: array of T)", "T"},
        {"TBucket", 155, 161, "<T>", ""},
        {"FHistory", 86, 89, "", "array[0..11] of record"},
        {"FormatAmount", 173, 173, "(AValue: Currency; const AFormat: string = '%.2f')", "string"},
        {"TAccountName", 39, 39, "", "string[40]"},
    };
    for (const auto& c : cases) {
        const TDeclaration* d = Find(ds, c.name, c.line);
        ASSERT_NE(d, nullptr) << c.name << " " << c.line;
        EXPECT_EQ(d->EndLine, c.end) << c.name;
        EXPECT_EQ(d->Signature, c.signature) << c.name;
        EXPECT_EQ(d->TypeRef, c.type) << c.name;
    }
    const TDeclaration* ledger = Find(ds, "TLedger", 108);
    ASSERT_NE(ledger, nullptr);
    EXPECT_EQ(ledger->Inherits, "TComponent, IPostable");
    EXPECT_EQ(Find(ds, "TLedgerHelper", 141)->Inherits, "TLedger");
    EXPECT_EQ(Find(ds, "Cache", 188)->Part, TUnitPart::Implementation);
    EXPECT_EQ(Find(ds, "DefaultLedger", 164)->Part, TUnitPart::Interface);
}

// A unit whose variables have initial values over several lines, whose driver entry
// points stand in the branch after one that only includes a file, and whose colours
// come from an include file: every declaration once, nothing from the bodies.
TEST(Declarations, PlotterUnit)
{
    const std::vector<std::string> expected = {
        "Plotter u 5:6",
        "TPlotColor s 21:3",
        "Red m 22:5 record:TPlotColor",
        "Green m 22:10 record:TPlotColor",
        "Blue m 22:17 record:TPlotColor",
        "TPlotOption g 25:3",
        "poFast e 25:18 enum:TPlotOption",
        "poDraft e 25:26 enum:TPlotOption",
        "poMirror e 25:35 enum:TPlotOption",
        "poRotate e 25:45 enum:TPlotOption",
        "TPlotOptions S 26:3",
        "TPlotStatus g 29:3",
        "psFailed e 29:18 enum:TPlotStatus",  // ":= -(1)"
        "psReady e 29:36 enum:TPlotStatus",
        "psBusy e 29:45 enum:TPlotStatus",
        "psPaperOut e 29:53 enum:TPlotStatus",
        "psPenUp e 29:70 enum:TPlotStatus",
        "TPlotHandle t 31:3",
        "LoadPlotDriver f 33:10",
        "or O 34:10",
        "and O 35:10",
        "xor O 36:10",
        "DefaultPlotOptions v 42:3",           // its value over three lines
        "DefaultPenWidth v 47:3",
        "PlotTimeout v 48:3",
        "LastStatus v 49:3",
        "plotOpen v 55:3",                     // the branch after the include
        "plotMoveTo v 56:3",
        "plotClose v 58:3",
        "DriverLib v 64:3",
        "TByteOp P 67:3",
        "Mix f 70:10 body",
        "OrOf f 77:10 body",
        "AndOf f 78:10 body",
        "XorOf f 79:10 body",
        "or O 81:10 body",
        "and O 82:10 body",
        "xor O 83:10 body",
        "LoadPlotDriver f 85:10 body",         // its initialised local is no tag
    };
    EXPECT_EQ(ShowAll(DeclarationsOfFile(testing_support::SourcePath("tests/index/fixtures/Plotter.pas"))), expected);
}

// The language server hands over an editor's buffer: its text or its lines give the
// same declarations as the file, whatever its line ends.
TEST(Declarations, TextLinesAndFileAgree)
{
    const std::string text = testing_support::ReadFile(Ledger);
    std::string crlf;
    for (const char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::vector<std::string> owned;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        owned.push_back(line);
    const TLines lines(owned.begin(), owned.end());
    const auto fromFile = ShowAll(DeclarationsOfFile(Ledger));
    EXPECT_GT(fromFile.size(), 140u);
    EXPECT_EQ(ShowAll(DeclarationsOfText(text)), fromFile);
    EXPECT_EQ(ShowAll(DeclarationsOfText(crlf)), fromFile);
    EXPECT_EQ(ShowAll(DeclarationsOfLines(lines)), fromFile);
    std::vector<std::string> sunk;
    ScanText(crlf, [&](const TDeclaration& d) { sunk.push_back(Show(d)); });
    EXPECT_EQ(sunk, fromFile);
}

// Units scanned one after another into one list, which keeps its declarations' memory:
// each gives every field as a scan of its own does, nothing left from the unit before
// (a larger one with signatures, types, bodies and ancestors, then smaller ones).
TEST(Declarations, AReusedListHoldsOnlyTheLastUnit)
{
    const auto full = [](const TDeclaration& d) {
        return Show(d) + " end:" + std::to_string(d.EndLine) + " part:" + std::to_string(static_cast<int>(d.Part)) +
               " parentkind:" + KindInfo(d.ParentKind).Name + " sig:" + d.Signature + " type:" + d.TypeRef +
               " inherits:" + d.Inherits;
    };
    TDeclarationList list;
    for (const char* name : {"Ledger.pas", "Plotter.pas", "Drawing.pas", "Ledger.pas", "Plotter.pas"}) {
        const std::string file = testing_support::SourcePath(std::string("tests/index/fixtures/") + name);
        ScanUnitText(LoadUnitFile(file), list);
        std::vector<std::string> reused, fresh;
        for (const auto& d : list)
            reused.push_back(full(d));
        for (const auto& d : DeclarationsOfFile(file))
            fresh.push_back(full(d));
        EXPECT_GT(fresh.size(), 30u) << name;
        EXPECT_EQ(reused, fresh) << name;
    }
}

TEST(Declarations, SmallUnits)
{
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    } cases[] = {
        // Only a conditional's first branch is read, so the class is read once.
        {"type\n{$IFDEF FPC}\n  TA = class(TObject)\n{$ELSE}\n  TA = class(TComponent)\n{$ENDIF}\n"
         "  private\n    FX: Integer;\n  end;\n",
         {"TA c 3:3", "FX m 8:5 class:TA [private]"}},
        // "&" escapes a keyword; "(*" and "//" comments; a string with a quote in it.
        {"const\n  &Begin = 'it''s; procedure X;'; (* procedure Y; *) // procedure Z;\n  After = 1;\n",
         {"Begin k 2:4", "After k 3:3"}},
        // A body in a unit without a unit head (an include file) and a forward routine.
        {"procedure Early; forward;\nprocedure TFoo.Bar;\nbegin\n  if X then begin end;\nend;\nprocedure Early;\nbegin\nend;\n",
         {"Early p 1:11", "Bar p 2:16 class:TFoo body", "Early p 6:11 body"}},
        // Delphi generics, a reference type, a dispinterface, a sealed class.
        {"unit U; interface type\n  TList<T: class> = class sealed(TObject) procedure Add(const A: T); end;\n"
         "  TProc = reference to procedure(X: Integer);\n  IDisp = dispinterface ['{00000000-0000-0000-0000-000000000000}'] end;\n",
         {"U u 1:6", "TList c 2:3", "Add p 2:53 class:TList", "TProc P 3:3", "IDisp i 4:3"}},
        // A branch that only includes a file gives way to the code of the next; once a
        // branch held code, the others are skipped.
        {"{$IFDEF STATIC}\n{$i static.inc}\n{$ELSE}\nvar\n  plotOpen: function(d: PChar): Pointer; plotcall;\n"
         "  plotClose: procedure(h: Pointer); plotcall;\n{$ENDIF}\n"
         "{$IF A}{$IFDEF B}{$ENDIF}{$ELSEIF C}\nconst X = 1;\n{$ELSE}\nconst Y = 2;\n{$ENDIF}\n",
         {"plotOpen v 5:3", "plotClose v 6:3", "X k 9:7"}},
        // An initial value over several lines, with a comment line in it, then more variables.
        {"var\n  Options: TOptions\n    = [oFast,\n    // mirrored\n    oMirror];\n  Width: Integer = 2;\n  Last: Integer;\n",
         {"Options v 2:3", "Width v 6:3", "Last v 7:3"}},
        // Enumeration values given with ":=", one of them in brackets.
        {"type\n  TS = (sFail := -(1), sReady, sBusy := 8, sUp);\n",
         {"TS g 2:3", "sFail e 2:9 enum:TS", "sReady e 2:24 enum:TS", "sBusy e 2:32 enum:TS", "sUp e 2:44 enum:TS"}},
        // Malformed code: an unclosed class still ends at the next part of the unit.
        {"unit V; interface type TBroken = class\n procedure A;\nimplementation\nprocedure Later;\nbegin\nend;\nend.\n",
         {"V u 1:6", "TBroken c 1:24", "A p 2:12 class:TBroken", "Later p 4:11 body"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShowAll(DeclarationsOfText(c.text)), c.expected) << c.text;
}

// A body takes the section of the member it implements, found without case and by the
// whole dotted name, the first of two members of one name winning; with enough members
// that the lookup has to pass over others to find some.
TEST(Declarations, BodiesTakeTheirMembersSections)
{
    const char* sections[] = {"private", "protected", "public", "published", "strict private"};
    const TSection expected[] = {TSection::Private, TSection::Protected, TSection::Public, TSection::Published,
                                 TSection::StrictPrivate};
    std::string text = "unit U; interface type\n  TShape = class\n";
    const int members = 40;
    for (int i = 0; i < members; ++i)
        text += std::string("  ") + sections[i % 5] + "\n    procedure Draw" + std::to_string(i) + ";\n";
    text += "  public\n    procedure Paint; overload;\n  private\n    procedure paint(X: Integer); overload;\n"
            "  public type\n    TInner = class\n    protected\n      procedure Go;\n    end;\n  end;\n"
            "implementation\n";
    for (int i = members - 1; i >= 0; --i)
        text += "procedure tshape.DRAW" + std::to_string(i) + ";\nbegin\nend;\n";
    text += "procedure TShape.PAINT;\nbegin\nend;\nprocedure TShape.TInner.go;\nbegin\nend;\n"
            "procedure TShape.Missing;\nbegin\nend;\nprocedure TShape.TInner.Draw1;\nbegin\nend;\nend.\n";
    std::vector<std::string> bodies;
    for (const auto& d : DeclarationsOfText(text))
        if (d.IsBody)
            bodies.push_back(d.Name + " " + d.Parent + " " + SectionName(d.Section));
    std::vector<std::string> want;
    for (int i = members - 1; i >= 0; --i)
        want.push_back("DRAW" + std::to_string(i) + " tshape " + SectionName(expected[i % 5]));
    want.push_back("PAINT TShape public");
    want.push_back("go TShape.TInner protected");
    want.push_back("Missing TShape ");
    want.push_back("Draw1 TShape.TInner ");
    EXPECT_EQ(bodies, want);
}

// A unit cut after any line (an editor's buffer while it is typed) is read to its end
// without a hang, and each declaration of the cut stands where the whole unit has one.
TEST(Declarations, EveryLineCutOfAUnit)
{
    const std::string text = testing_support::ReadFile(Ledger);
    std::set<std::string> whole;
    for (const auto& d : DeclarationsOfText(text))
        whole.insert(d.Name + " " + std::to_string(d.Line));
    for (size_t n = text.find('\n'); n != std::string::npos; n = text.find('\n', n + 1))
        for (const auto& d : DeclarationsOfText(text.substr(0, n + 1)))
            EXPECT_TRUE(whole.count(d.Name + " " + std::to_string(d.Line))) << "cut at " << n << ": " << Show(d);
}

// Passing over the tokens between the words that open or close a block, as a routine's
// body is skipped, finds the words Next() finds and leaves the lexer where Next() would:
// the token after each word is the same, conditionals and comments included.
TEST_P(DeclarationsForm, BlockWordsAreTheTokensNextGives)
{
    const std::string texts[] = {
        testing_support::ReadFile(Ledger),
        "begin s := 'begin'#13#10'end'; x := 'It''s end'; t := 'open end\n; case 1end of $BEEF: ; &end: try\nend\n",
        "{ end } (* case *) // try\nbegin a[1..2] := b(.3.); p^.q := @r; x := 1.5e+3 / 2; end\n",
        "{$IFDEF X} begin {$ELSE} end {$ENDIF} {$IF A}{$I inc.pas}{$ELSE} case {$ENDIF} try %101 &case end",
        "{$IFDEF X} ; {$ELSE} begin {$ENDIF} end {$IFDEF Y} x {$ELSE} case {$ENDIF} end {$IF Z} 7 {$ELSE} try {$ENDIF}",
        "asm mov eax, 1 end; (*$IFNDEF Y*) begin (*$ELSE*) begin (*$ENDIF*) end; while x<>y do end",
        // Case, near misses, and the words glued to what is no word of theirs.
        "BEGIN Case TRY aSm eNd ends en tryx case1 began _end end_ x.end a:=end a..end (.end.) b[end] END\n",
        "1end 1.5e+3end 1e+end #13end #$ABend 'x'end &end $BEEF end %101end (*x*)end {y}end //end\nend\n",
        "\xc3\xa9" "end end\xc3\xa9 \tend\r\x01" "end\x7f end\x80 x (*multi\nline*) end\n{a\nb\n} try\n",
        std::string("x\0end end", 9),
        "AVeryLongIdentifierName_ThatGoesOnAndOn end Another_Identifier_Of_More_Than_Sixteen1 case\n",
        "begin x := 'unclosed end\nend; y := '''' + 'a''end''b' + #39'end'; end",
        "{$IFDEF A} x {$ELSE} end {$ENDIF} {$IFDEF B} {$ELSE} case {$ENDIF} end",
        "end ",
        "x end",
        "",
        "a",
    };
    for (const std::string& text : texts) {
        std::vector<TToken> all;
        TLexer whole(text);
        for (TToken t = whole.Next(); t.Type != TTokenType::End; t = whole.Next())
            all.push_back(t);
        const auto show = [](const TToken& t) {
            return std::to_string(static_cast<int>(t.Type)) + " " + std::string(t.Text) + " " + std::to_string(t.Line) +
                   ":" + std::to_string(t.Column);
        };
        const auto at = [&](size_t i) { return i < all.size() ? show(all[i]) : show(TToken()); };
        TLexer words(text);
        for (size_t i = 0;;) {
            while (i < all.size() && !(IsWord(all[i], "begin") || IsWord(all[i], "case") || IsWord(all[i], "try") ||
                                       IsWord(all[i], "asm") || IsWord(all[i], "end")))
                ++i;
            EXPECT_EQ(show(words.NextBlockWord()), at(i)) << text;
            EXPECT_EQ(show(words.Next()), at(i + 1)) << text;
            if (i + 1 >= all.size())
                break;
            i += 2;
        }
    }
}


// What a loop of Next() that drops every other token gives: each block word with the
// token after it, as texts, and where the lexer stands at the end.
std::vector<std::string> BlockWordsByNext(const std::string& text)
{
    std::vector<TToken> all;
    TLexer whole(text);
    for (TToken t = whole.Next(); t.Type != TTokenType::End; t = whole.Next())
        all.push_back(t);
    const auto show = [&](size_t i) {
        const TToken t = i < all.size() ? all[i] : TToken();
        return std::to_string(static_cast<int>(t.Type)) + " " + std::string(t.Text) + " " + std::to_string(t.Line) +
               ":" + std::to_string(t.Column);
    };
    std::vector<std::string> shown;
    for (size_t i = 0;;) {
        while (i < all.size() && !(IsWord(all[i], "begin") || IsWord(all[i], "case") || IsWord(all[i], "try") ||
                                   IsWord(all[i], "asm") || IsWord(all[i], "end")))
            ++i;
        shown.push_back(show(i) + " / " + show(i + 1));
        if (i + 1 >= all.size())
            return shown;
        i += 2;
    }
}

std::vector<std::string> BlockWordsByNextBlockWord(const std::string& text)
{
    const auto show = [](const TToken& t) {
        return std::to_string(static_cast<int>(t.Type)) + " " + std::string(t.Text) + " " + std::to_string(t.Line) +
               ":" + std::to_string(t.Column);
    };
    std::vector<std::string> shown;
    TLexer words(text);
    for (;;) {
        const TToken word = words.NextBlockWord();
        const TToken after = words.Next();
        shown.push_back(show(word) + " / " + show(after));
        if (word.Type == TTokenType::End || after.Type == TTokenType::End)
            return shown;
    }
}

// The two readings on texts made at random of every kind of token and of what lies
// between tokens: words near the block words, numbers, strings, symbols of two bytes,
// comments, and conditionals whose branches hold code or not.
TEST_P(DeclarationsForm, BlockWordsAgreeWithNextOnRandomTokens)
{
    const std::vector<std::string> pieces = {
        "begin", "End", "CASE", "try", "asm", "ends", "_end", "end_", "&end", "&begin", "x", "Result", "\xe9nd",
        "1", "1.5e+3", "$FF", "%101", "#13", "#$0A", "1end", "'a''b'", "'end'", "'open", "''", ":=", "..", "(.", ".)",
        "(", ")", "[", "]", ";", ".", "^", "@", "/", "*", "{ end }", "(* case *)", "// try", "{$IFDEF X}", "{$ELSE}",
        "{$ENDIF}", "{$IF A}", "{$IFEND}", "(*$ELSE*)", "{$I inc.pas}", "{$ELSEIF B}", "{", "(*", "}"};
    const std::vector<std::string> between = {" ", "", "\n", "  ", "\t", "\n    ", "\r\n"};
    std::mt19937 random(static_cast<unsigned>(GetParam()) * 101 + 5);
    const auto some = [&](size_t most) {
        std::string text;
        for (size_t n = random() % (most + 1); n > 0; --n)
            text += pieces[random() % pieces.size()] + between[random() % between.size()];
        return text;
    };
    for (int round = 0; round < 1000; ++round) {
        std::string text;
        for (size_t n = random() % 20; n > 0; --n) {
            // Now and then a conditional whose first branch holds a token or two, or
            // none: only then is the second one read.
            if (random() % 3 == 0)
                text += "{$IFDEF X}" + some(2) + "{$ELSE}" + some(3) + "{$ENDIF}" + between[random() % between.size()];
            else
                text += some(3);
        }
        if (round % 2 == 0)
            text += '\n';
        ASSERT_EQ(BlockWordsByNextBlockWord(text), BlockWordsByNext(text)) << text;
    }
}

// An identifier ends at the first byte that is no letter, digit, "_" or byte from 128
// on, whatever its length and wherever that byte falls; the words are read in steps.
TEST_P(DeclarationsForm, AnIdentifierEndsAtTheFirstByteOfNoIdentifier)
{
    const std::string idChars = "azAZmM09_\x80\xff" "e_1";
    for (int c = 1; c < 128; ++c) {
        const char stop = static_cast<char>(c);
        if (std::isalnum(c) || stop == '_' || stop == '{' || stop == '&' || stop == '$' || stop == '%')
            continue; // the last three stick to what follows, "{" opens a comment
        for (size_t size = 1; size <= 40; ++size) {
            std::string word = "w";
            while (word.size() < size)
                word += idChars[word.size() % idChars.size()];
            for (const std::string& after : {std::string(" end\n"), std::string()}) {
                const std::string text = word + stop + after;
                TLexer lex(text);
                const TToken t = lex.Next();
                EXPECT_EQ(t.Type, TTokenType::Ident) << text;
                EXPECT_EQ(std::string(t.Text), word) << "stop " << c << ", " << size << " bytes";
            }
        }
    }
}
} // namespace

// A routine's parameter list and a field's type are written as a programmer writes
// them, whatever the tokens' sizes (each copied in pieces that depend on its size, a
// long one in a piece of its own) and however the source spaced them; a list longer
// than 512 bytes ends with the token that took it past them.
TEST(Declarations, SignaturesAndTypesAsWrittenForEveryTokenSize)
{
    const auto word = [](size_t size) {
        std::string w;
        for (size_t i = 0; i < size; ++i)
            w += static_cast<char>('a' + i % 26);
        return w;
    };
    const auto signatureOf = [](const std::string& text) {
        const auto ds = DeclarationsOfText(text);
        return ds.empty() ? std::string("(none)") : ds.front().Signature + " | " + ds.front().TypeRef;
    };
    for (size_t size = 1; size <= 60; ++size) {
        const std::string w = word(size);
        // Written as the scanner writes it, so read back unchanged.
        const std::string params = "(var " + w + ": " + w + "; const &" + w + ": T = '" + w + "'; X: array[0.." + w +
                                   "] of " + w + " := " + w + ")";
        EXPECT_EQ(signatureOf("procedure P" + params + ": " + w + ";\n"), params + " | " + w) << size;
        // The same from tokens spread over lines, with comments between them.
        const std::string spread = "(var\n" + w + "{c}:" + w + " ;const &" + w + "\n:T='" + w + "';X:array [0..(*x*)" +
                                   w + "]of//y\n" + w + ":=" + w + ")";
        EXPECT_EQ(signatureOf("function P" + spread + ":\n" + w + ";\n"), params + " | " + w) << size;
        EXPECT_EQ(signatureOf("var V: array[0.." + w + "] of " + w + ";\n"), " | array[0.." + w + "] of " + w) << size;
    }
    // A string longer than the builder's own memory, after a short text or a long one.
    for (const size_t size : {62, 63, 100, 480, 560, 600, 5000})
        for (const std::string& before : {std::string("A: Integer"), "A: array[0..9] of " + word(size > 300 ? 20 : 430)}) {
            const std::string params = "(" + before + "; const S: string = '" + word(size) + "'; B: Word)";
            const size_t stringEnd = params.size() - std::string("; B: Word)").size(); // all of it, or the text past 512 there
            const std::string expected = stringEnd > 512 ? params.substr(0, stringEnd) : params;
            EXPECT_EQ(signatureOf("procedure P" + params + ";\n"), expected + " | ") << size;
        }
    // Parameters past 512 bytes: the text goes up to and with the first token that ends
    // beyond them, some names long enough to pass them alone.
    std::string params = "(";
    for (int i = 0; params.size() <= 700; ++i)
        params += (i > 0 ? "; " : "") + ("Param" + std::to_string(i) + (i % 7 == 3 ? word(60) : "")) + ": Integer";
    params += ")";
    const auto alnum = [&](size_t i) { return std::isalnum(static_cast<unsigned char>(params[i])) != 0; };
    size_t end = 513; // a token ends before it
    while (params[end - 1] == ' ' || (alnum(end - 1) && alnum(end)))
        ++end;
    const std::string expected = params.substr(0, end);
    EXPECT_EQ(signatureOf("procedure Long" + params + ";\n"), expected + " | ");
}

// A unit's text keeps one LF for each CR LF, lone CR or LF, for any mix of them and
// any line sizes: the text moves back by one byte for each CR LF dropped, in steps
// once it has moved by a block's size, and a block may hold several line ends or none.
TEST_P(DeclarationsForm, LineEndsOfAnyKindBecomeOneLf)
{
    // The rule a byte at a time.
    const auto oneLf = [](const std::string& text) {
        std::string r;
        for (size_t i = 0; i < text.size() && text[i] != '\x1a'; ++i) {
            r += text[i] == '\r' ? '\n' : text[i];
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        }
        if (!r.empty() && r.back() != '\n')
            r += '\n';
        return r;
    };
    const char* const ends[] = {"\r\n", "\r", "\n", "\r\r\n"};
    for (size_t variant = 0; variant < 6; ++variant) {
        std::string text;
        for (size_t i = 0; i < 120; ++i) {
            // Sizes 0 to 40 and some long ones, in an order of their own per variant.
            const size_t size = (i * (variant + 3) + variant) % 41 + (i % 23 == 5 ? 100 : 0);
            for (size_t k = 0; k < size; ++k)
                text += static_cast<char>('A' + (i + k) % 26);
            text += variant < 4 ? ends[variant] : ends[(i * variant) % 4];
        }
        for (const std::string& tail : {std::string(), std::string("tail"), std::string("\r")}) {
            const std::string input = text + tail;
            const TUnitText unit = UnitTextOf(input);
            EXPECT_EQ(unit.Text, oneLf(input)) << variant;
            EXPECT_EQ(unit.LineCount(), static_cast<int>(std::count(unit.Text.begin(), unit.Text.end(), '\n')));
        }
    }
    EXPECT_EQ(UnitTextOf("a\r\nb\r\n\x1a" "c\r\n").Text, "a\nb\n");
}

// A reserved word, in any case, ends a variable section and is no variable; a word it
// only resembles (a byte more or less, one byte other, a "_" or a letter from 128 on)
// is one.
TEST(Declarations, ReservedWordsWithoutCaseAndTheirNearMisses)
{
    const struct {
        const char* word;
        bool reserved;
    } cases[] = {
        {"ARRAY", true},  {"Downto", true}, {"wITh", true},    {"resourceSTRING", true}, {"Ends", false},
        {"Typ", false},   {"Var_", false},  {"_var", false},   {"Strings", false},       {"Strin", false},
        {"Withe", false}, {"Arrax", false}, {"\xc3\xa1nd", false}, {"Then1", false},     {"Asm_", false},
        {"Sets", false},  {"Of", true},     {"O", false},      {"nOT", true},            {"Xor_", false},
    };
    for (const auto& c : cases) {
        const std::string text = std::string("var\n  First: Integer;\n  ") + c.word + ": Integer;\n";
        std::vector<std::string> want = {"First v 2:3"};
        if (!c.reserved)
            want.push_back(std::string(c.word) + " v 3:3");
        EXPECT_EQ(ShowAll(DeclarationsOfText(text)), want) << c.word;
    }
}

// A scan that leaves a text out leaves it empty and gives every other field, and the
// other texts, as a scan of all of them does.
TEST(Declarations, TextsLeftOutStayEmptyAndNothingElseChanges)
{
    const auto show = [](const TDeclaration& d, const TScanTexts& texts) {
        return Show(d) + " end:" + std::to_string(d.EndLine) + " part:" + std::to_string(static_cast<int>(d.Part)) +
               " parentkind:" + KindInfo(d.ParentKind).Name + (texts.Signature ? " sig:" + d.Signature : "") +
               (texts.TypeRef ? " type:" + d.TypeRef : "") + (texts.Inherits ? " inherits:" + d.Inherits : "");
    };
    size_t written[8] = {};
    for (const char* name : {"Ledger.pas", "Plotter.pas", "Drawing.pas"}) {
        const TUnitText unit = LoadUnitFile(testing_support::SourcePath(std::string("tests/index/fixtures/") + name));
        TDeclarationList all;
        ScanUnitText(unit, all);
        for (int mask = 0; mask < 8; ++mask) {
            const TScanTexts texts{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0};
            TDeclarationList some;
            ScanUnitText(unit, some, texts);
            ASSERT_EQ(some.size(), all.size()) << name << " " << mask;
            for (size_t i = 0; i < all.size(); ++i) {
                EXPECT_EQ(show(some[i], texts), show(all[i], texts)) << name << " " << mask;
                EXPECT_TRUE((texts.Signature || some[i].Signature.empty()) && (texts.TypeRef || some[i].TypeRef.empty()) &&
                            (texts.Inherits || some[i].Inherits.empty()))
                    << name << " " << mask << ": " << Show(some[i]);
                written[mask] += !some[i].Signature.empty() + !some[i].TypeRef.empty() + !some[i].Inherits.empty();
            }
        }
    }
    // Each text asked for is written somewhere in these units.
    for (int mask = 0; mask < 8; ++mask)
        EXPECT_EQ(written[mask] > 0, mask != 0) << mask;
}
