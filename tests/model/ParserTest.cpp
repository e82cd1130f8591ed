// The model's parser on small units: what it declares where, the scopes, a head and
// its body found for each other, the steps of a chain, and what it finds wrong.
#include "model/Analysis.h"
#include "model/Source.h"
#include "tests/model/MemorySource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace model;

namespace {

// Reads text as the file /w/u.pas, so an include file a test adds to files must have a path under
// /w to be found beside it. The result holds the unit with its symbols, scopes and diagnostics,
// and the steps of its statements.
std::shared_ptr<TAnalysis> Parse(const std::string& text, model_testing::TMemoryFiles files = {})
{
    // A fixed target keeps the defines from depending on the machine the test runs on.
    const TTarget target{"linux", "x86_64", "3.2.2"};
    TDefines defines = TargetDefines(target);
    return Analyse(ReadSource("/w/u.pas", text, defines, target, files), true);
}

// "kind name line:column" of each symbol, in order.
std::vector<std::string> Symbols(const TUnit& u, bool withImplicit = false)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < u.Symbols.size(); ++i) {
        const TSymbol& s = u.Symbols[i];
        // Self and Result are symbols too but stand in no written declaration, so they would
        // clutter a list of what the text declares.
        if ((s.Flags & sfImplicit) && !withImplicit)
            continue;
        out.push_back(std::string(KindName(s.Kind)) + " " + std::string(u.Name(i)) + " " + std::to_string(s.Line) + ":" +
                      std::to_string(s.Column));
    }
    return out;
}

// Gives the index of the first symbol with that exact name on that line. The line counts within
// the symbol's own file, an include file counting from 1 again, and the column is not looked at,
// so a name must stand once on a line to be told apart.
uint32_t Find(const TUnit& u, std::string_view name, int line)
{
    for (uint32_t i = 0; i < u.Symbols.size(); ++i)
        if (u.Name(i) == name && u.Symbols[i].Line == line)
            return i;
    ADD_FAILURE() << name << " at line " << line << " not declared";
    return None;
}

// The tests name places in this text by line, counted from 1 at "unit U;", so a line added or
// taken out shifts the numbers in them.
const char* Unit = R"(unit U;
interface
type
  TBase = class
  protected
    procedure Run(A: Integer); virtual;
    procedure Run(const S: string); overload;
  end;
  TChild = class(TBase)
  public
    type TInner = record X: Integer; end;
    procedure Run(A: Integer); override;
  end;
function Twice(N: Integer): Integer;
implementation
procedure TBase.Run(A: Integer); begin end;
procedure TBase.Run(const S: string); begin end;
procedure TChild.Run(A: Integer);
var
  Local: TInner;
  procedure Nested; begin Local.X := A; end;
begin
  inherited Run(A);
  Nested;
end;
function Twice(N: Integer): Integer;
begin
  Result := N * 2;
end;
end.
)";

TEST(Parser, DeclaresEveryNameWhereItIsWritten)
{
    const auto a = Parse(Unit);
    // A head and its body are symbols of their own, each with its own parameters. A qualified name
    // stands at its last part: "procedure TBase." takes 16 characters, so that Run is at 16:17.
    EXPECT_EQ(Symbols(*a->Unit), (std::vector<std::string>{
        "unit U 1:6", "class TBase 4:3", "procedure Run 6:15", "parameter A 6:19", "procedure Run 7:15",
        "parameter S 7:25", "class TChild 9:3", "record TInner 11:10", "field X 11:26", "procedure Run 12:15",
        "parameter A 12:19", "function Twice 14:10", "parameter N 14:16", "procedure Run 16:17", "parameter A 16:21",
        "procedure Run 17:17", "parameter S 17:27", "procedure Run 18:18", "parameter A 18:22", "variable Local 20:3",
        "procedure Nested 21:13", "function Twice 26:10", "parameter N 26:16"}));
    EXPECT_TRUE(a->Unit->Diagnostics.empty());
}

TEST(Parser, HeadsAndBodiesFindEachOtherByTheirParameters)
{
    const auto a = Parse(Unit);
    const TUnit& u = *a->Unit;
    const struct {
        int Head, Body;
    } pairs[] = {{6, 16}, {7, 17}, {12, 18}};
    for (const auto& p : pairs) {
        const uint32_t head = Find(u, "Run", p.Head), body = Find(u, "Run", p.Body);
        EXPECT_EQ(u.Symbols[head].Counterpart, body) << p.Head;
        EXPECT_EQ(u.Symbols[body].Counterpart, head) << p.Body;
        EXPECT_TRUE(u.Symbols[body].Flags & sfBody);
    }
    const uint32_t twice = Find(u, "Twice", 14);
    EXPECT_EQ(u.Symbols[twice].Counterpart, Find(u, "Twice", 26)) << "an interface head and its body";
    EXPECT_EQ(u.Symbols[Find(u, "Run", 18)].Owner, Find(u, "TChild", 9)) << "a method body's class";
}

TEST(Parser, ScopesNestAsTheCodeDoes)
{
    const auto a = Parse(Unit);
    const TUnit& u = *a->Unit;
    const uint32_t local = Find(u, "Local", 20), nested = Find(u, "Nested", 21), body = Find(u, "Run", 18);
    EXPECT_EQ(u.Symbols[local].Scope, u.Symbols[body].Members);
    // From Nested the scopes lead outwards to the body of Run, then the implementation, then the
    // interface, so Local and A are in reach of Nested.
    EXPECT_EQ(u.Scopes[u.Symbols[nested].Members].Parent, u.Symbols[body].Members) << "a nested routine's scope";
    EXPECT_EQ(u.Scopes[u.Symbols[body].Members].Parent, u.ImplementationScope);
    EXPECT_EQ(u.Scopes[u.ImplementationScope].Parent, u.InterfaceScope);
    EXPECT_TRUE(u.Symbols[local].Flags & sfLocal);
    EXPECT_FALSE(u.Symbols[Find(u, "TBase", 4)].Flags & sfLocal);
    EXPECT_TRUE(u.Symbols[Find(u, "TBase", 4)].Flags & sfInterface);
    EXPECT_EQ(u.Symbols[Find(u, "Run", 6)].Visibility, TVisibility::Protected);
    // A function's body holds Result; a method's Self, of its class.
    std::vector<std::string> implicit;
    for (const TSymbol& s : u.Symbols)
        if (s.Flags & sfImplicit)
            implicit.push_back(std::string(u.Text(s.Name)) + ":" + std::string(u.Text(s.Type)));
    EXPECT_EQ(implicit, (std::vector<std::string>{"Self:TBase", "Self:TBase", "Self:TChild", "Result:Integer"}));
}

TEST(Parser, AChainIsStepsEachAppliedToTheOneBefore)
{
    const auto a = Parse("program P; begin A.B(C, 1)[2]^.D := 'x' + E; end.");
    std::vector<std::string> steps;
    // Each step becomes a word for its kind, then "<n" with the index of the step it applies to,
    // then "written" for the target of an assignment.
    for (const TStep& s : a->Steps) {
        std::string d;
        switch (s.Kind) {
        case TStepKind::Name: d = std::string(a->NameOf(s)); break;
        case TStepKind::Call: d = "call" + std::to_string(s.ArgCount); break;
        case TStepKind::Index: d = "index" + std::to_string(s.ArgCount); break;
        case TStepKind::Deref: d = "^"; break;
        case TStepKind::Integer: d = "int"; break;
        case TStepKind::String: d = "string"; break;
        case TStepKind::Char: d = "char"; break;
        case TStepKind::Operator: d = "op" + std::string(a->NameOf(s)); break;
        default: d = "other"; break;
        }
        if (s.Prev != None)
            d += "<" + std::to_string(s.Prev);
        if (s.Flags & stWritten)
            d += " written";
        steps.push_back(d);
    }
    // Arguments come before the call that takes them: C and 1 are steps 3 and 4, call2 is step 5
    // and applies to B, step 2. Of the chain only its last step, D, is written. 'x' holds one
    // character, so it is a char, not a string, and the operator follows both operands.
    EXPECT_EQ(steps, (std::vector<std::string>{"P", "A", "B<1", "C", "int", "call2<2", "int", "index1<5", "^<7", "D<8 written",
                                               "char", "E", "op+"}));
}

TEST(Parser, WhatTheCompilerWouldRefuse)
{
    const struct {
        const char* Text;
        std::vector<std::string> Found; // "code line:column"
    } cases[] = {
        {"unit U; interface type TFoo = class procedure A; TBar = record end; implementation end.",
         {"missing-end 1:24"}},
        {"unit U; interface type TFoo = record X: Integer; implementation end.", {"missing-end 1:24"}},
        {"unit U; interface implementation procedure A; begin if True then begin end; procedure B; begin end; end.",
         {"missing-end 1:47"}},
        {"unit U; interface implementation procedure A; begin end; end; end.", {"unbalanced-end 1:58"}},
        {"unit U; interface implementation procedure A; begin try A; end; end.", {"missing-except 1:53"}},
        {"unit U; interface implementation procedure A; begin try A; procedure B; begin end; end.", {"missing-end 1:53", "missing-end 1:47"}},
        {"unit U; interface implementation procedure A; begin case 1 of 1: A; procedure B; begin end; end.",
         {"missing-end 1:53", "missing-end 1:47"}},
        {"unit U; interface implementation procedure A; begin repeat A; end; end.", {"missing-until 1:53"}},
        {"unit U; interface implementation procedure A; var X: Integer; procedure B; begin end; end.",
         {"missing-begin 1:44"}},
        {"unit U; interface uses A, B; type T = class(TObject) end; implementation procedure T.X; begin end; end.", {}},
    };
    // The place is that of what was left open: column 24 is the name TFoo, 47 the routine's begin,
    // 53 a try, case or repeat inside it. A missing begin is reported at the routine's name,
    // column 44. With two left open the inner one comes first.
    for (const auto& c : cases) {
        const auto a = Parse(c.Text);
        std::vector<std::string> found;
        for (const TDiagnostic& d : a->Unit->Diagnostics)
            found.push_back(d.Code + " " + std::to_string(d.Where.StartLine) + ":" + std::to_string(d.Where.StartColumn));
        // The whole list is compared, so a second report caused by the first mistake fails the
        // case too. The last text expects an empty list.
        EXPECT_EQ(found, c.Found) << c.Text;
    }
}

TEST(Parser, ATypeLeftOpenEndsAtTheNextTypeAndTheRestIsRead)
{
    const auto a = Parse("unit U;\ninterface\ntype\n  TFoo = class\n    X: Integer;\n  TBar = class\n    Y: Integer;\n  end;\nimplementation\nend.\n");
    const TUnit& u = *a->Unit;
    ASSERT_EQ(u.Diagnostics.size(), 1u);
    EXPECT_EQ(u.Diagnostics[0].Message, "class 'TFoo' has no 'end'");
    // The one "end" written for the two classes goes to TBar; TFoo is closed where TBar begins.
    const uint32_t bar = Find(u, "TBar", 6);
    EXPECT_EQ(u.Symbols[bar].Scope, u.InterfaceScope) << "TBar is no field of TFoo";
    EXPECT_EQ(u.Symbols[Find(u, "Y", 7)].Owner, bar);
}

TEST(Parser, IncludeFilesDeclareInTheirOwnPlacesInsideTheUnitsScopes)
{
    model_testing::TMemoryFiles files;
    files.Files["/w/members.inc"] = "    procedure Added;\n";
    files.Files["/w/bodies.inc"] = "procedure TFoo.Added;\nbegin\nend;\n";
    const auto a = Parse("unit U;\ninterface\ntype\n  TFoo = class\n{$I members.inc}\n  end;\nimplementation\n{$I bodies.inc}\nend.\n",
                         files);
    const TUnit& u = *a->Unit;
    const uint32_t head = Find(u, "Added", 1), type = Find(u, "TFoo", 4);
    EXPECT_EQ(u.Files[u.Symbols[head].File].Path, "/w/members.inc");
    EXPECT_EQ(u.Symbols[head].Owner, type);
    EXPECT_EQ(u.Files[u.Symbols[u.Symbols[head].Counterpart].File].Path, "/w/bodies.inc");
}

TEST(Parser, ParametersAsTheHeadWritesThem)
{
    const auto a = Parse("unit U; interface procedure P(const A, B: Integer; var C; out D: array of string; E: Double = 1.5; "
                         "constref F: TFoo); implementation end.");
    const TUnit& u = *a->Unit;
    std::vector<std::string> params;
    // Mode is shown as its number: 0 for none written, 1 const, 2 var, 3 out, 4 constref. A and B
    // share one group and come out as two parameters, each with its mode and type; C has no type,
    // which gives an empty text.
    for (const TParameter& p : ParametersOf(u, Find(u, "P", 1)))
        params.push_back(std::to_string(static_cast<int>(p.Mode)) + p.Name + ":" + p.Type + "=" + p.Default);
    EXPECT_EQ(params, (std::vector<std::string>{"1A:Integer=", "1B:Integer=", "2C:=", "3D:array of string=", "0E:Double=1.5",
                                                "4F:TFoo="}));
}

} // namespace
