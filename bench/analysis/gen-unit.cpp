// gen-unit OUT MEGABYTES: writes a deterministic, realistic Pascal source file of about
// that size: units one after another, each with records and classes in sections,
// global routines, an implementation of every method with comments, short lines and
// long ones, CR LF line ends. The same arguments always give the same bytes.
//
// The routine "ReconcileLedger" is called about three times per megabyte, and the
// similar "ReconcileLedgerAll" as often, so a whole-word search has work to do.
#include "bench/GenText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using bench_gen::TRandom;

const std::vector<std::string>& Nouns = bench_gen::LedgerNouns;
const std::vector<std::string>& Verbs = bench_gen::LedgerVerbs;
const std::vector<std::string> Types = {"Integer", "string", "Currency", "TDateTime", "Boolean", "Double",
                                        "TStrings", "Cardinal"};
const std::vector<std::string> Ancestors = {"TObject", "TComponent", "TPersistent", "TCustomControl",
                                            "TCustomForm"};

class TWriter {
public:
    TWriter(std::FILE* out) : FOut(out) {}
    void Line(const std::string& text = "")
    {
        FBuf += text;
        FBuf += "\r\n";
        if (FBuf.size() > (1 << 16))
            Flush();
    }
    void Flush()
    {
        FWritten += FBuf.size();
        std::fwrite(FBuf.data(), 1, FBuf.size(), FOut);
        FBuf.clear();
    }
    size_t Written() const { return FWritten + FBuf.size(); }

private:
    std::FILE* FOut;
    std::string FBuf;
    size_t FWritten = 0;
};

struct TMethod {
    std::string Keyword; // procedure, function, constructor, destructor
    std::string Name;
    std::string Params;
    std::string Result;
};

struct TClass {
    std::string Name;
    std::vector<TMethod> Methods;
};

class TUnitMaker {
public:
    TUnitMaker(TWriter& w, TRandom& r) : W(w), R(r) {}

    void Unit(int n)
    {
        const std::string id = std::to_string(n);
        W.Line("{ " + std::string(70, '-'));
        W.Line("  Unit " + R.Pick(Nouns) + id + ": " + Sentence(8 + R.Below(10)));
        W.Line("  " + Sentence(10 + R.Below(12)));
        W.Line("  " + std::string(70, '-') + " }");
        W.Line("unit " + R.Pick(Nouns) + "s" + id + ";");
        W.Line();
        W.Line("interface");
        W.Line();
        W.Line("uses");
        W.Line("  Windows, Messages, SysUtils, Classes, Graphics, Controls, Forms, Dialogs, DB, DBTables;");
        W.Line();
        W.Line("const");
        W.Line("  DefaultCaption" + id + " = '" + Sentence(6) + "';");
        W.Line("  MaxItems" + id + " = " + std::to_string(R.Below(1000)) + ";");
        W.Line();
        W.Line("type");
        std::vector<TClass> classes;
        const int count = 2 + R.Below(5);
        for (int c = 0; c < count; ++c) {
            if (R.Chance(3))
                Record(id, c);
            classes.push_back(Class(id, c));
        }
        std::vector<TMethod> globals;
        for (int g = 0, n = 1 + R.Below(4); g < n; ++g) {
            globals.push_back(Method(g == 0 ? "procedure" : "function"));
            W.Line(Head(globals.back(), ""));
        }
        W.Line();
        W.Line("implementation");
        W.Line();
        W.Line("{$R *.DFM}");
        W.Line();
        for (const auto& c : classes) {
            W.Line("{ " + c.Name + " }");
            W.Line();
            for (const auto& m : c.Methods)
                Body(m, c.Name + ".");
        }
        for (const auto& g : globals)
            Body(g, "");
        W.Line("end.");
    }

private:
    std::string Sentence(int words)
    {
        static const std::vector<std::string> vocabulary = {
            "the", "value", "of", "each", "entry", "is", "posted", "to", "ledger", "when", "period", "closes",
            "and", "totals", "are", "kept", "for", "report", "a", "new", "record", "balance", "carried", "forward"};
        return bench_gen::Sentence(R, vocabulary, words);
    }

    TMethod Method(const std::string& keyword)
    {
        TMethod m{keyword, bench_gen::RoutineName(R, Verbs, Nouns), "", ""};
        m.Params = bench_gen::ParamList(R, Nouns, Types);
        if (keyword == "function")
            m.Result = R.Pick(Types);
        return m;
    }

    std::string Head(const TMethod& m, const std::string& qualifier)
    {
        std::string s = m.Keyword + " " + qualifier + m.Name;
        if (!m.Params.empty())
            s += "(" + m.Params + ")";
        if (!m.Result.empty())
            s += ": " + m.Result;
        return s + ";";
    }

    void Record(const std::string& id, int c)
    {
        W.Line("  T" + R.Pick(Nouns) + "Rec" + id + "_" + std::to_string(c) + " = packed record");
        for (int f = 0, n = 2 + R.Below(4); f < n; ++f)
            W.Line("    " + R.Pick(Nouns) + std::to_string(f) + ": " + R.Pick(Types) + ";");
        W.Line("  end;");
        W.Line();
    }

    TClass Class(const std::string& id, int c)
    {
        TClass cls{"T" + R.Pick(Nouns) + id + "_" + std::to_string(c), {}};
        W.Line("  " + cls.Name + " = class(" + R.Pick(Ancestors) + ")");
        const char* sections[] = {"private", "protected", "public", "published"};
        for (const char* section : sections) {
            if (section != sections[0] && R.Chance(4))
                continue;
            W.Line("  " + std::string(section));
            for (int f = 0, n = R.Below(4); f < n; ++f)
                W.Line("    F" + R.Pick(Nouns) + std::to_string(f) + ": " + R.Pick(Types) + ";");
            for (int k = 0, n = 1 + R.Below(5); k < n; ++k) {
                TMethod m = Method(R.Chance(2) ? "procedure" : "function");
                if (section == sections[2] && k == 0) {
                    cls.Methods.push_back({"constructor", "Create", "AOwner: TComponent", ""});
                    W.Line("    constructor Create(AOwner: TComponent); override;");
                    cls.Methods.push_back({"destructor", "Destroy", "", ""});
                    W.Line("    destructor Destroy; override;");
                }
                W.Line("    " + Head(m, "") + (R.Chance(4) ? " virtual;" : ""));
                cls.Methods.push_back(m);
            }
            if (section == sections[3] || R.Chance(3))
                for (int p = 0, n = 1 + R.Below(3); p < n; ++p)
                    W.Line("    property " + R.Pick(Nouns) + std::to_string(p) + ": " + R.Pick(Types) + " read F" +
                           R.Pick(Nouns) + " write Set" + R.Pick(Nouns) + ";");
        }
        W.Line("  end;");
        W.Line();
        return cls;
    }

    std::string Statement(int depth)
    {
        const std::string ind(static_cast<size_t>(2 * depth), ' ');
        switch (R.Below(16)) {
        case 0: return ind + "// " + Sentence(4 + R.Below(8));
        case 1: return ind + "{ " + Sentence(3 + R.Below(6)) + " }";
        case 2:
            return ind + "Query.SQL.Add('SELECT " + Sentence(6) + " FROM " + R.Pick(Nouns) + " WHERE " +
                   Sentence(20 + R.Below(40)) + " ORDER BY " + R.Pick(Nouns) + "');";
        case 3: return ind + "Inc(FCount);";
        case 4: return "";
        case 5: return ind + "Result := " + R.Pick(Verbs) + R.Pick(Nouns) + "(Self, " + std::to_string(R.Below(99)) + ");";
        case 6: return ind + "if Assigned(F" + R.Pick(Nouns) + ") then F" + R.Pick(Nouns) + "." + R.Pick(Verbs) + ";";
        case 7: return ind + "Total := Total + Items[I].Amount * Rate;";
        default:
            return ind + "F" + R.Pick(Nouns) + " := " + R.Pick(Verbs) + R.Pick(Nouns) + "(A" + R.Pick(Nouns) + ", " +
                   std::to_string(R.Below(1000)) + ");";
        }
    }

    void Body(const TMethod& m, const std::string& qualifier)
    {
        W.Line(Head(m, qualifier));
        if (R.Chance(2)) {
            W.Line("var");
            W.Line("  I: Integer;");
            W.Line("  Total: Currency;");
        }
        W.Line("begin");
        for (int s = 0, n = 3 + R.Below(14); s < n; ++s) {
            if (R.Chance(5)) {
                W.Line("  for I := 0 to Count - 1 do");
                W.Line("  begin");
                for (int t = 0, k = 1 + R.Below(4); t < k; ++t)
                    W.Line(Statement(2));
                W.Line("  end;");
            } else if (R.Chance(1200)) {
                W.Line("  ReconcileLedger(Self, I);");
            } else if (R.Chance(1200)) {
                W.Line("  ReconcileLedgerAll(Self);");
            } else {
                W.Line(Statement(1));
            }
        }
        W.Line("end;");
        W.Line();
    }

    TWriter& W;
    TRandom& R;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || std::atof(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: gen-unit OUT MEGABYTES\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    const size_t target = static_cast<size_t>(std::atof(argv[2]) * 1024 * 1024);
    TWriter w(out);
    TRandom r(0x9E3779B97F4A7C15ull);
    TUnitMaker maker(w, r);
    for (int n = 1; w.Written() < target; ++n)
        maker.Unit(n);
    w.Flush();
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
