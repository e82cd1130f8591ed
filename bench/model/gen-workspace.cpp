// gen-workspace DIR UNITS: a deterministic workspace of UNITS Pascal units that use
// each other as a real project's do, for the language model's benchmarks:
// - core/Base.pas declares the types every unit uses (TEntity, TAmount, ...);
// - each unit uses the RTL's units, Base and up to four units made before it, derives
//   its classes from theirs, keeps fields of their types and calls their routines,
//   with long comments, long lines, with-statements, nested routines, include files;
// - app/Ledger.pas is a unit of about 12,000 lines that uses Base and nine others.
// The same arguments always give the same bytes.
#include "bench/GenText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench_gen::TRandom;

const std::vector<std::string>& Nouns = bench_gen::LedgerNouns;
const std::vector<std::string>& Verbs = bench_gen::LedgerVerbs;
// The words hold no quotes or braces, because sentences made of them are put inside Pascal string
// literals and { } comments, which such a character would end early.
const std::vector<std::string> Words = {"the", "value", "of", "each", "entry", "is", "posted", "to", "ledger",
                                        "when", "period", "closes", "and", "totals", "are", "kept", "for", "report",
                                        "a", "new", "record", "balance", "carried", "forward"};

// What a generated unit offers those that use it.
struct TUnitInfo {
    std::string Name;
    std::string Class;               // its main class, derived from TEntity or another unit's
    // Body adds a semicolon to one of these to make a call, so they must be procedures without
    // parameters. Unit leaves its extra methods out of the list.
    std::vector<std::string> Methods; // the class's methods, without parameters
    std::string Function;            // a routine at unit level: function Name(const AValue: TAmount): TAmount
};

// Collects one file's text in memory and draws from a generator it does not own, which must
// outlive it. Two writers on one generator, as Unit has for an include file, take their draws from
// a single sequence.
class TWriter {
public:
    explicit TWriter(TRandom& r) : R(r) {}
    void Line(const std::string& s = "") { Text += s + "\n"; }
    std::string Sentence(int n) { return bench_gen::Sentence(R, Words, n); }
    // Writes two lines more than asked for, the opening and closing rules with their braces:
    // Comment(3) gives five.
    void Comment(int lines)
    {
        Line("{ " + std::string(70, '-'));
        for (int i = 0; i < lines; ++i)
            Line("  " + Sentence(10 + R.Below(8)));
        Line("  " + std::string(70, '-') + " }");
    }
    TRandom& R;
    std::string Text;
};

std::string BaseUnit()
{
    // The units generated later build on these names: the constructor with a key, the virtual
    // Save, Changed, Describe, Caption and both FormatAmount overloads. Renaming one here means
    // changing the text that Body and Unit write.
    return R"({ Base: the types every unit of the workspace stands on. }
unit Base;

{$mode objfpc}{$H+}

interface

uses
  Classes, SysUtils;

type
  TAmount = type Currency;
  TEntityState = (esNew, esLoaded, esChanged, esDeleted);

  /// Anything the ledger keeps: it has a key, a state and knows how to save itself.
  TEntity = class(TObject)
  private
    FKey: Int64;
    FState: TEntityState;
    FCaption: string;
  protected
    procedure Changed; virtual;
  public
    constructor Create(AKey: Int64); virtual;
    procedure Save; virtual;
    function Describe: string; virtual;
    property Key: Int64 read FKey;
    property State: TEntityState read FState write FState;
    property Caption: string read FCaption write FCaption;
  end;

  TEntityClass = class of TEntity;
  TEntityArray = array of TEntity;

function FormatAmount(const AValue: TAmount): string; overload;
function FormatAmount(const AValue: TAmount; ADigits: Integer): string; overload;
procedure Log(const AText: string);

implementation

procedure TEntity.Changed;
begin
  if FState = esLoaded then
    FState := esChanged;
end;

constructor TEntity.Create(AKey: Int64);
begin
  inherited Create;
  FKey := AKey;
  FState := esNew;
end;

procedure TEntity.Save;
begin
  FState := esLoaded;
end;

function TEntity.Describe: string;
begin
  Result := Format('%s %d', [ClassName, FKey]);
end;

function FormatAmount(const AValue: TAmount): string;
begin
  Result := FormatAmount(AValue, 2);
end;

function FormatAmount(const AValue: TAmount; ADigits: Integer): string;
begin
  Result := FloatToStrF(AValue, ffFixed, 18, ADigits);
end;

procedure Log(const AText: string);
begin
  WriteLn(AText);
end;

end.
)";
}

// A method's body that uses what the unit and the units it uses offer.
void Body(TWriter& w, const std::string& head, const std::vector<const TUnitInfo*>& used, const TUnitInfo& self)
{
    // Draws are made while the text is written, so adding, removing or moving one changes what the
    // same generator gives from there on, in this unit and those after it.
    TRandom& r = w.R;
    w.Line(head);
    w.Line("var");
    w.Line("  I, Count: Integer;");
    w.Line("  Total: TAmount;");
    // One used unit serves the whole body. Where there is none, no draw is made, since there is
    // nothing to index, and cases 3 and 5 below write nothing.
    const TUnitInfo* other = used.empty() ? nullptr : used[static_cast<size_t>(r.Below(static_cast<int>(used.size())))];
    if (other)
        w.Line("  Other: " + other->Class + ";");
    // The nested function stands between the var section and begin because it reads Count, a
    // variable of the routine around it.
    if (r.Chance(3)) {
        w.Line();
        w.Line("  // " + w.Sentence(8));
        w.Line("  function Scaled(const AValue: TAmount): TAmount;");
        w.Line("  begin");
        w.Line("    Result := AValue * Count;");
        w.Line("  end;");
        w.Line();
    }
    w.Line("begin");
    // Count may be 0; the generated loop to Count - 1 then runs no times.
    w.Line("  Count := " + std::to_string(r.Below(50)) + ";");
    w.Line("  Total := 0;");
    // The number of rounds is drawn once, in the initializer; in the condition it would be drawn
    // again each round.
    for (int s = 0, n = 3 + r.Below(8); s < n; ++s) {
        switch (r.Below(8)) {
        case 0: w.Line("  // " + w.Sentence(6 + r.Below(10))); break;
        case 1:
            // This makes the long lines: two sentences asked for 8 and at least 20 words, inside
            // one literal on one line.
            w.Line("  Log('SELECT " + w.Sentence(8) + " FROM " + r.Pick(Nouns) + " WHERE " + w.Sentence(20 + r.Below(40)) +
                   "');");
            break;
        case 2:
            w.Line("  for I := 0 to Count - 1 do");
            w.Line("    Total := Total + I;");
            break;
        case 3:
            if (other) {
                // The number is the key that TEntity.Create takes; Unit declares no constructor,
                // so the derived classes inherit that one.
                w.Line("  Other := " + other->Class + ".Create(" + std::to_string(r.Below(999)) + ");");
                w.Line("  try");
                w.Line("    Other." + r.Pick(other->Methods) + ";");
                w.Line("    Other.Caption := FormatAmount(Total);");
                w.Line("  finally");
                w.Line("    Other.Free;");
                w.Line("  end;");
            }
            break;
        case 4:
            // Caption and Describe are inherited from TEntity and are named here inside the with
            // scope. The second argument picks the FormatAmount overload that takes digits.
            w.Line("  with Self do");
            w.Line("    Caption := Describe + ' ' + FormatAmount(Total, 4);");
            break;
        case 5:
            if (other)
                w.Line("  Total := " + other->Function + "(Total);");
            break;
        case 6: w.Line("  " + r.Pick(self.Methods) + ";"); break;
        default: w.Line("  Changed;"); break;
        }
    }
    w.Line("end;");
    w.Line();
}

// Writes unit n into text and returns what later units may use of it. The vector before is indexed
// by unit number. A negative n stands for Ledger, whose used units the caller passes in; bodies is
// the number of extra methods.
TUnitInfo Unit(TRandom& r, int n, const std::vector<TUnitInfo>& before, const fs::path& dir, int bodies, std::string& text,
               std::vector<int> uses = {})
{
    TUnitInfo info;
    info.Name = n < 0 ? "Ledger" : r.Pick(Nouns) + "s" + std::to_string(n);
    // A unit uses only units with lower numbers, so the uses clauses form no cycle. For n = 14 the
    // candidates are 13, 7, 7 again (14 - 14 / 2) and -17, which is dropped; each that remains is
    // taken or left by a draw.
    if (uses.empty() && n > 0)
        for (const int back : {1, 7, n / 2, 31})
            if (back > 0 && n - back >= 0 && r.Chance(2))
                uses.push_back(n - back);
    // Numbers out of range and repeats are dropped here, since a unit named twice would give a
    // repeated uses entry and two fields of one name. The pointers go into before, which must not
    // grow during this call.
    std::vector<const TUnitInfo*> used;
    for (const int u : uses)
        if (u >= 0 && static_cast<size_t>(u) < before.size() &&
            std::find(used.begin(), used.end(), &before[static_cast<size_t>(u)]) == used.end())
            used.push_back(&before[static_cast<size_t>(u)]);
    info.Class = "T" + info.Name + "Entity";
    info.Function = "Adjust" + info.Name;
    // Every body is a method: its class declares them all, the extra ones too.
    std::vector<std::string> all;
    // The number at the end keeps the names distinct within the class even when the same verb and
    // noun are drawn twice. With bodies = 3 and a draw of 1 there are six, _0 to _5, and the first
    // three go into info.Methods.
    for (int m = 0, k = 2 + r.Below(4) + bodies; m < k; ++m)
        all.push_back(bench_gen::RoutineName(r, Verbs, Nouns) + "_" + std::to_string(m));
    info.Methods.assign(all.begin(), all.begin() + (all.size() - static_cast<size_t>(bodies)));
    TWriter w(r);
    w.Comment(6 + r.Below(12));
    w.Line("unit " + info.Name + ";");
    w.Line();
    w.Line("{$mode objfpc}{$H+}");
    w.Line();
    w.Line("interface");
    w.Line();
    std::string usesLine = "uses\n  Classes, SysUtils, Base";
    for (const TUnitInfo* u : used)
        usesLine += ", " + u->Name;
    w.Line(usesLine + ";");
    w.Line();
    w.Line("type");
    // Either way the class descends from TEntity, directly or through the used unit's class, which
    // the override of Save and the calls to Changed and Describe depend on.
    const std::string ancestor = used.empty() || r.Chance(3) ? "TEntity" : used.front()->Class;
    w.Line("  /// " + w.Sentence(12));
    w.Line("  " + info.Class + " = class(" + ancestor + ")");
    w.Line("  private");
    w.Line("    FAmount: TAmount;");
    for (const TUnitInfo* u : used)
        w.Line("    F" + u->Name + ": " + u->Class + ";");
    w.Line("  public");
    for (const std::string& m : all)
        w.Line("    procedure " + m + ";");
    w.Line("    procedure Save; override;");
    w.Line("    property Amount: TAmount read FAmount write FAmount;");
    w.Line("  end;");
    w.Line();
    w.Line("function " + info.Function + "(const AValue: TAmount): TAmount;");
    w.Line();
    w.Line("implementation");
    w.Line();
    // Units 0, 13, 26 and so on get an include file beside them. For Ledger, -1 % 13 is -1, so it
    // has none. The constant's name carries the unit's number.
    if (n % 13 == 0) {
        const std::string inc = "shared" + std::to_string(n) + ".inc";
        w.Line("{$I " + inc + "}");
        TWriter i(r);
        i.Comment(3);
        i.Line("const");
        i.Line("  Shared" + std::to_string(n) + " = '" + i.Sentence(6) + "';");
        // Binary mode keeps line ends as a single newline on Windows too, so the bytes do not
        // depend on the platform.
        std::FILE* f = std::fopen((dir / inc).c_str(), "wb");
        if (f) {
            std::fwrite(i.Text.data(), 1, i.Text.size(), f);
            std::fclose(f);
        }
    }
    // This goes over the full list rather than info.Methods, because the class declares the extra
    // methods too and each needs its body.
    for (const std::string& m : all) {
        if (r.Chance(3))
            w.Comment(2 + r.Below(5));
        Body(w, "procedure " + info.Class + "." + m + ";", used, info);
    }
    w.Line("procedure " + info.Class + ".Save;");
    w.Line("begin");
    w.Line("  inherited Save;");
    w.Line("  Log(Describe);");
    w.Line("end;");
    w.Line();
    w.Line("function " + info.Function + "(const AValue: TAmount): TAmount;");
    w.Line("begin");
    w.Line("  Result := AValue + " + std::to_string(r.Below(100)) + ";");
    w.Line("end;");
    w.Line();
    w.Line("end.");
    text = w.Text;
    return info;
}

} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, so such an argument also ends in the usage
    // message.
    if (argc != 3 || std::atoi(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: gen-workspace DIR UNITS\n");
        return 2;
    }
    const fs::path root = argv[1];
    const int units = std::atoi(argv[2]);
    TRandom r(0x9E3779B97F4A7C15ull);
    fs::create_directories(root / "core");
    fs::create_directories(root / "app");
    if (!bench_gen::WriteFile(root / "core" / "Base.pas", BaseUnit()))
        return 1;
    std::vector<TUnitInfo> made;
    // Unit numbers are positions in this vector: unit n is pushed when n units are already there.
    made.reserve(static_cast<size_t>(units));
    for (int n = 0; n < units; ++n) {
        // Unit 45 goes to pkg5/part3. As 40 and 7 have no common factor, the folders repeat only
        // after 280 units.
        const fs::path dir = root / ("pkg" + std::to_string(n % 40)) / ("part" + std::to_string(n % 7));
        fs::create_directories(dir);
        std::string text;
        made.push_back(Unit(r, n, made, dir, 1 + r.Below(4), text));
        // The file is named after the unit, as Pascal compilers look a used unit up by its name.
        if (!bench_gen::WriteFile(dir / (made.back().Name + ".pas"), text)) {
            std::perror(argv[1]);
            return 1;
        }
    }
    // The large unit: nine of the others and about 12,000 lines.
    std::vector<int> nine;
    // Steps back evenly from the end: 100 units give a step of 11 and the numbers 89, 78 down to
    // 1. Where the step would pass below 0, k - 1 is taken; with 10 units that repeats 6 and 8,
    // and Unit drops the repeats.
    for (int k = 1; k <= 9 && k <= units; ++k)
        nine.push_back(units - k * (units / 10 + 1) >= 0 ? units - k * (units / 10 + 1) : k - 1);
    std::string text;
    int bodies = 100;
    for (int tries = 0; tries < 20; ++tries) {
        // Each try starts from the same seed, so the tries differ through bodies alone, and the
        // units written before do not influence these draws.
        TRandom big(0x1234567ull);
        Unit(big, -1, made, root / "app", bodies, text, nine);
        int lines = 0;
        for (const char c : text)
            lines += c == '\n';
        if (lines >= 12000 && lines < 12600)
            break;
        // Corrects the count as if a method took 20 lines: 10000 lines add 101 methods, 13000 take
        // away 51. The extra 1 keeps the count moving when the division gives 0. After 20 tries
        // the last text is kept.
        bodies += (12000 - lines) / 20 + (lines < 12000 ? 1 : -1);
    }
    return bench_gen::WriteFile(root / "app" / "Ledger.pas", text) ? 0 : 1;
}
