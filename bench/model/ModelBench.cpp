// model_bench MODE DIR: the language model's times and memory, on gen-workspace's
// units (DIR) or a library (DIR) with FPC's sources, each mode in a process of its own
// so that one mode's memory is not another's.
//
//   ready DIR     the model of every unit below DIR ready, all cores: medians of 3 loads
//   queries DIR   on app/Ledger.pas (12,000 lines, ten units used) once the model is
//                 ready: a one-character edit read again; definition, hover and members
//                 after a "." at 100 places each (p95); references of Base's TEntity,
//                 which every unit uses (median of 5)
//   memory DIR    resident memory once DIR (a library) and every unit of FPC's sources
//                 for the target are read
//
// Prints one "name value unit" line a measurement for the run script's table.
#include "bench/Measure.h"
#include "model/Workspace.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace model;

namespace {

using namespace bench_measure;
using TClock = std::chrono::steady_clock;

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

TSettings SettingsFor(const std::string& root)
{
    TSettings s;
    s.Roots = {root};
    s.FpcConfig = false;
    return s;
}

void Print(const char* name, double value, const char* unit) { std::printf("%s %.2f %s\n", name, value, unit); }

int Ready(const std::string& dir)
{
    std::vector<double> times;
    size_t units = 0;
    for (int round = 0; round < 3; ++round) {
        TWorkspace w(SettingsFor(dir));
        const auto start = TClock::now();
        w.Load();
        times.push_back(Ms(TClock::now() - start));
        units = w.Units().size();
    }
    std::printf("units %zu\n", units);
    Print("ready", Percentile(times, 0.5), "ms");
    return 0;
}

int Queries(const std::string& dir)
{
    TWorkspace w(SettingsFor(dir));
    w.Load();
    const std::string ledger = dir + "/app/Ledger.pas";
    const std::string text = ReadAll(ledger);
    // One character typed in a routine's body, then taken out again, as an editor sends them.
    const std::vector<TPlace> edits = PlacesOf(text, "  Total := 0;", 30, 1);
    std::vector<double> edit;
    for (const TPlace& p : edits) {
        size_t offset = 0;
        for (int l = 1; l < p.Line; ++l)
            offset = text.find('\n', offset) + 1;
        std::string changed = text;
        changed.insert(offset + 11, "1"); // "Total := 10;"
        const auto start = TClock::now();
        w.SetText(ledger, changed);
        edit.push_back(Ms(TClock::now() - start));
    }
    w.SetText(ledger, text);
    Print("edit_p50", Percentile(edit, 0.5), "ms");
    Print("edit_p95", Percentile(edit, 0.95), "ms");

    const std::vector<TPlace> members = PlacesOf(text, "Other.Caption", 100, 1);
    std::vector<double> definition, hover, completion;
    size_t found = 0;
    for (const TPlace& p : members) {
        auto start = TClock::now();
        found += !w.Definition(ledger, p.Line, p.Column + 7).empty();
        definition.push_back(Ms(TClock::now() - start));
        start = TClock::now();
        found += w.Hover(ledger, p.Line, p.Column + 7).has_value();
        hover.push_back(Ms(TClock::now() - start));
        start = TClock::now();
        found += !w.Completion(ledger, p.Line, p.Column + 6).Items.empty();
        completion.push_back(Ms(TClock::now() - start));
    }
    std::printf("places %zu, answered %zu of %zu\n", members.size(), found, members.size() * 3);
    Print("definition_p95", Percentile(definition, 0.95), "ms");
    Print("hover_p95", Percentile(hover, 0.95), "ms");
    Print("members_p95", Percentile(completion, 0.95), "ms");

    const std::string base = dir + "/core/Base.pas";
    const std::vector<TPlace> entity = PlacesOf(ReadAll(base), "TEntity = class", 1, 1);
    std::vector<double> refs;
    size_t count = 0;
    for (int round = 0; round < 5; ++round) {
        const auto start = TClock::now();
        count = w.References(base, entity[0].Line, entity[0].Column, true).size();
        refs.push_back(Ms(TClock::now() - start));
    }
    std::printf("found %zu places\n", count);
    Print("references", Percentile(refs, 0.5), "ms");
    return 0;
}

int Memory(const std::string& dir)
{
    const long before = ResidentKiB();
    TSettings s = SettingsFor(dir);
    s.ReadLibrary = true;
    TWorkspace w(s);
    w.Load();
    std::printf("units %zu\n", w.Units().size());
    Print("resident", static_cast<double>(ResidentKiB()) / 1024, "MiB");
    Print("resident_model", static_cast<double>(ResidentKiB() - before) / 1024, "MiB");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: model_bench ready|queries|memory DIR\n");
        return 2;
    }
    const std::string mode = argv[1];
    KeepHeapsSmall(); // as the programs that keep a workspace do
    if (mode == "ready")
        return Ready(argv[2]);
    if (mode == "queries")
        return Queries(argv[2]);
    if (mode == "memory")
        return Memory(argv[2]);
    std::fprintf(stderr, "model_bench: no mode %s\n", argv[1]);
    return 2;
}
