// gen-tree DIR UNITS MEGABYTES: a deterministic tree of Pascal sources that looks like a
// real library: folders of units with long comment blocks, long lines, include files
// pulled in with {$I}, programs, LF and CR LF line ends. About MEGABYTES in all.
#include "bench/GenText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using bench_gen::TRandom;

const std::vector<std::string> Nouns = {"Customer", "Invoice", "Ledger", "Account", "Order", "Stock", "Report",
                                        "Journal", "Payment", "Supplier", "Budget", "Voucher", "Period", "Batch",
                                        "Canvas", "Layer", "Shape", "Stream", "Buffer", "Token", "Parser", "Node"};
const std::vector<std::string> Verbs = {"Load", "Save", "Post", "Refresh", "Validate", "Find", "Print", "Export",
                                        "Import", "Close", "Open", "Compute", "Apply", "Clear", "Parse", "Draw"};
const std::vector<std::string> Types = {"Integer", "string", "Currency", "TDateTime", "Boolean", "Double",
                                        "TStrings", "Cardinal", "Int64", "TObject"};
const std::vector<std::string> Words = {"the", "value", "of", "each", "entry", "is", "posted", "to", "ledger",
                                        "when", "period", "closes", "and", "totals", "are", "kept", "for", "report",
                                        "a", "new", "record", "balance", "carried", "forward", "procedure", "class",
                                        "begin", "end", "function", "type"};

class TUnit {
public:
    TUnit(TRandom& r, bool crlf) : R(r), Eol(crlf ? "\r\n" : "\n") {}
    void Line(const std::string& s = "") { Text += s + Eol; }
    std::string Sentence(int n) { return bench_gen::Sentence(R, Words, n); }
    std::string Name(const std::string& prefix = "") { return prefix + bench_gen::RoutineName(R, Verbs, Nouns); }
    void Comment(int lines)
    {
        Line("{ " + std::string(74, '='));
        for (int i = 0; i < lines; ++i)
            Line("  " + Sentence(8 + R.Below(10)) + (R.Chance(6) ? " -- procedure Fake; TFake = class(TObject)" : ""));
        Line("  " + std::string(74, '=') + " }");
    }
    std::string Params()
    {
        const std::string p = bench_gen::ParamList(R, Nouns, Types);
        return p.empty() ? "" : "(" + p + ")";
    }
    void Body(const std::string& head)
    {
        Line(head);
        if (R.Chance(2)) {
            Line("var");
            Line("  I, Count: Integer;");
        }
        Line("begin");
        for (int s = 0, n = 3 + R.Below(10); s < n; ++s) {
            switch (R.Below(9)) {
            case 0: Line("  // " + Sentence(6 + R.Below(8))); break;
            case 1:
                Line("  Query.SQL.Add('SELECT " + Sentence(8) + " FROM " + R.Pick(Nouns) + " WHERE " +
                     Sentence(30 + R.Below(60)) + "');");
                break;
            case 2:
                Line("  for I := 0 to Count - 1 do");
                Line("  begin");
                Line("    F" + R.Pick(Nouns) + " := " + Name() + "(I, " + std::to_string(R.Below(99)) + ");");
                Line("  end;");
                break;
            case 3:
                Line("  case Count of");
                Line("    0: Exit;");
                Line("    1: Inc(Count);");
                Line("  end;");
                break;
            case 4: Line("  try " + Name() + "; finally Free; end;"); break;
            default: Line("  F" + R.Pick(Nouns) + " := " + Name() + "(Self, '" + Sentence(3) + "');");
            }
        }
        Line("end;");
        Line();
    }
    TRandom& R;
    std::string Eol;
    std::string Text;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || std::atoi(argv[2]) <= 0 || std::atof(argv[3]) <= 0) {
        std::fprintf(stderr, "usage: gen-tree DIR UNITS MEGABYTES\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const int units = std::atoi(argv[2]);
    const size_t perUnit = static_cast<size_t>(std::atof(argv[3]) * 1024 * 1024 / units);
    TRandom r(0x2545F4914F6CDD1Dull);
    for (int n = 0; n < units; ++n) {
        const std::filesystem::path dir = root / ("pkg" + std::to_string(n % 40)) / ("part" + std::to_string(n % 7));
        std::filesystem::create_directories(dir);
        TUnit u(r, n % 3 == 0);
        const std::string id = std::to_string(n);
        const bool program = n % 97 == 0, include = n % 11 == 0;
        u.Comment(4 + r.Below(20));
        u.Line(std::string(program ? "program" : "unit") + " " + r.Pick(Nouns) + "s" + id + ";");
        u.Line("{$mode objfpc}{$H+}");
        if (!program)
            u.Line("interface");
        u.Line("uses Classes, SysUtils, Contnrs, Math, StrUtils, DateUtils, Variants, TypInfo;");
        u.Line("const");
        u.Line("  Max" + id + " = " + std::to_string(r.Below(1000)) + ";");
        u.Line("  Caption" + id + " = '" + u.Sentence(10) + "';");
        u.Line("type");
        u.Line("  TKind" + id + " = (k" + id + "a, k" + id + "b, k" + id + "c);");
        std::vector<std::pair<std::string, std::vector<std::string>>> classes;
        for (int c = 0, k = 1 + r.Below(3); c < k; ++c) {
            const std::string name = "T" + r.Pick(Nouns) + id + "_" + std::to_string(c);
            classes.push_back({name, {}});
            u.Line("  " + name + " = class(" + (c ? classes[0].first : "TObject") + ")");
            u.Line("  private");
            for (int f = 0, m = 1 + r.Below(5); f < m; ++f)
                u.Line("    F" + r.Pick(Nouns) + std::to_string(f) + ": " + r.Pick(Types) + ";");
            u.Line("  public");
            for (int m = 0, k2 = 1 + r.Below(5); m < k2; ++m) {
                const bool fn = r.Chance(2);
                const std::string method = u.Name();
                const std::string params = u.Params();
                classes.back().second.push_back((fn ? "function " : "procedure ") + name + "." + method + params +
                                                (fn ? ": " + r.Pick(Types) : "") + ";");
                u.Line(std::string("    ") + (fn ? "function " : "procedure ") + method + params +
                       (fn ? ": " + r.Pick(Types) : "") + ";" + (r.Chance(3) ? " virtual;" : ""));
            }
            u.Line("    property Items[Index: Integer]: " + r.Pick(Types) + " read GetItem; default;");
            u.Line("  end;");
        }
        if (!program)
            u.Line("implementation");
        if (include) {
            const std::string inc = "inc" + id + ".inc";
            u.Line("{$I " + inc + "}");
            TUnit i(r, n % 2 == 0);
            i.Comment(4);
            for (int k = 0; k < 3; ++k)
                i.Body("procedure Included" + id + "_" + std::to_string(k) + ";");
            bench_gen::WriteFile(dir / inc, i.Text);
        }
        for (auto& [name, methods] : classes)
            for (const auto& head : methods) {
                if (r.Chance(4))
                    u.Comment(2 + r.Below(6));
                u.Body(head);
            }
        while (u.Text.size() < perUnit)
            u.Body("procedure " + u.Name("Local") + u.Params() + ";");
        if (program)
            u.Line("begin");
        u.Line("end.");
        if (!bench_gen::WriteFile(dir / ((program ? "prog" : "unit") + id + (program ? ".lpr" : n % 5 == 0 ? ".pp" : ".pas")), u.Text)) {
            std::perror(argv[1]);
            return 1;
        }
    }
    return 0;
}
