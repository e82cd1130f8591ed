// lsp_bench TEMBRA GEN_UNIT DATA_DIR: the language server's response times, measured by
// a client over pipes from sending a request until the last byte of its answer came
// (the client's own parsing left out).
//
// - documentSymbol on a 10 MB unit (gen-unit's realistic text) after a one-character
//   incremental change, target under 50 ms;
// - initialize to the end of the workspace index's progress on a tree of 20,000
//   generated units (comments, long lines, include files, LF and CR LF), all cores,
//   target under 2 s;
// - workspace/symbol queries on that index, target under 5 ms each.
#include "tests/lsp/LspClient.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using lsp_test::TLspClient;

namespace {

using TClock = std::chrono::steady_clock;

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A small fixed generator, so every run makes the same tree.
struct TRandom {
    uint64_t State = 0x2545F4914F6CDD1Dull;
    uint32_t Next()
    {
        State ^= State << 13;
        State ^= State >> 7;
        State ^= State << 17;
        return static_cast<uint32_t>(State >> 16);
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    template <class T> const T& Pick(const std::vector<T>& v) { return v[static_cast<size_t>(Below(static_cast<int>(v.size())))]; }
};

const std::vector<std::string> Nouns = {"Customer", "Invoice", "Ledger", "Account", "Order", "Stock", "Report",
                                        "Journal", "Payment", "Supplier", "Budget", "Voucher", "Period", "Batch"};
const std::vector<std::string> Verbs = {"Load", "Save", "Post", "Refresh", "Validate", "Find", "Print", "Export"};
const std::vector<std::string> Types = {"Integer", "string", "Currency", "TDateTime", "Boolean", "Double"};
const std::vector<std::string> Words = {"the", "value", "of", "each", "entry", "is", "posted", "to", "ledger",
                                        "when", "period", "closes", "and", "totals", "are", "kept", "for"};

std::string Sentence(TRandom& r, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i ? " " : "") + r.Pick(Words);
    return s;
}

// One unit of about 12 KB, and sometimes an include file with more of its bodies.
void WriteUnit(const fs::path& dir, int n, TRandom& r)
{
    const std::string eol = n % 2 ? "\r\n" : "\n";
    const std::string id = std::to_string(n);
    std::string text, inc;
    const auto line = [&](std::string& to, const std::string& s) { to += s + eol; };
    line(text, "{" + std::string(74, '*'));
    for (int i = 0; i < 6; ++i)
        line(text, "* " + Sentence(r, 10));
    line(text, std::string(74, '*') + "}");
    line(text, "unit Unit" + id + ";");
    line(text, "");
    line(text, "interface");
    line(text, "");
    line(text, "uses Windows, Messages, SysUtils, Classes, Graphics, Controls, Forms, Dialogs, DB, DBTables, ExtCtrls;");
    line(text, "");
    line(text, "type");
    line(text, "  T" + r.Pick(Nouns) + "Kind" + id + " = (ka" + id + ", kb" + id + ", kc" + id + ");");
    std::vector<std::pair<std::string, std::string>> methods;
    for (int c = 0; c < 2; ++c) {
        const std::string cls = "T" + r.Pick(Nouns) + id + "_" + std::to_string(c);
        line(text, "  " + cls + " = class(TComponent)");
        line(text, "  private");
        for (int f = 0; f < 3; ++f)
            line(text, "    F" + r.Pick(Nouns) + std::to_string(f) + ": " + r.Pick(Types) + "; // " + Sentence(r, 6));
        line(text, "  public");
        for (int m = 0; m < 6; ++m) {
            const std::string name = r.Pick(Verbs) + r.Pick(Nouns) + std::to_string(m);
            methods.emplace_back(cls, name);
            line(text, "    procedure " + name + "(const A" + r.Pick(Nouns) + ": " + r.Pick(Types) + ");");
        }
        line(text, "    property " + r.Pick(Nouns) + "Count: Integer read FCount write SetCount;");
        line(text, "  end;");
        line(text, "");
    }
    line(text, "const");
    line(text, "  Default" + id + " = '" + Sentence(r, 8) + "';");
    line(text, "");
    line(text, "implementation");
    line(text, "");
    const bool withInclude = n % 8 == 0;
    if (withInclude)
        line(text, "{$I Unit" + id + ".inc}");
    for (size_t m = 0; m < methods.size(); ++m) {
        std::string& to = withInclude && m % 2 ? inc : text;
        line(to, "{ " + Sentence(r, 12) + " }");
        line(to, "procedure " + methods[m].first + "." + methods[m].second + "(const AValue: Integer);");
        line(to, "var");
        line(to, "  I: Integer;");
        line(to, "begin");
        for (int s = 0; s < 8; ++s) {
            if (s % 3 == 0)
                line(to, "  Query.SQL.Add('SELECT " + Sentence(r, 8) + " FROM " + r.Pick(Nouns) + " WHERE " + Sentence(r, 30) + "');");
            else
                line(to, "  F" + r.Pick(Nouns) + " := " + r.Pick(Verbs) + r.Pick(Nouns) + "(AValue, " + std::to_string(r.Below(999)) + ");");
        }
        line(to, "end;");
        line(to, "");
    }
    line(text, "end.");
    std::ofstream(dir / ("Unit" + id + ".pas"), std::ios::binary) << text;
    if (withInclude)
        std::ofstream(dir / ("Unit" + id + ".inc"), std::ios::binary) << inc;
}

fs::path Tree(const fs::path& data, int units)
{
    const fs::path root = data / ("tree-" + std::to_string(units));
    if (fs::exists(root / "done"))
        return root;
    fs::remove_all(root);
    TRandom r;
    for (int n = 0; n < units; ++n) {
        const fs::path dir = root / ("part" + std::to_string(n / 500));
        fs::create_directories(dir);
        WriteUnit(dir, n, r);
    }
    std::ofstream(root / "done") << "made\n";
    return root;
}

uintmax_t TreeBytes(const fs::path& root, int& files)
{
    uintmax_t bytes = 0;
    files = 0;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().filename() != "done") {
            bytes += e.file_size();
            ++files;
        }
    return bytes;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

QJsonObject Capabilities()
{
    return QJsonObject {
        {"textDocument", QJsonObject {{"documentSymbol", QJsonObject {{"hierarchicalDocumentSymbolSupport", true}}}}},
        {"window", QJsonObject {{"workDoneProgress", true}}},
    };
}

std::unique_ptr<TLspClient> Start(const std::string& tembra, const std::string& rootUri, TClock::time_point* sent = nullptr)
{
    auto client = std::make_unique<TLspClient>(std::vector<std::string> {tembra, "lsp"});
    QJsonObject params {{"processId", QJsonValue::Null}, {"capabilities", Capabilities()}};
    params.insert("rootUri", rootUri.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromStdString(rootUri)));
    if (sent)
        *sent = TClock::now();
    client->Request("initialize", params);
    client->Notify("initialized");
    return client;
}

bool IsIndexEnd(const QJsonObject& m)
{
    return m.value("method") == QJsonValue("$/progress")
        && m.value("params").toObject().value("value").toObject().value("kind") == QJsonValue("end");
}

int Row(const char* what, double value, const char* unit, double target)
{
    const bool ok = value < target;
    std::printf("%-52s %9.2f %s  < %-6g %s\n", what, value, unit, target, ok ? "ok" : "MISSED");
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: lsp_bench TEMBRA GEN_UNIT DATA_DIR\n");
        return 2;
    }
    const std::string tembra = argv[1], genUnit = argv[2];
    const fs::path data = argv[3];
    fs::create_directories(data);
    int missed = 0;

    // The outline of a 10 MB unit after one keystroke.
    const fs::path big = data / "unit-10mb.pas";
    if (!fs::exists(big) || fs::last_write_time(genUnit) > fs::last_write_time(big))
        if (std::system((genUnit + " " + big.string() + " 10").c_str()) != 0)
            return 1;
    {
        auto client = Start(tembra, "");
        const std::string uri = lsp_test::FileUri(big.string());
        const std::string text = ReadAll(big);
        client->Notify("textDocument/didOpen",
                       QJsonObject {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)}, {"languageId", "pascal"},
                                                                  {"version", 1}, {"text", QString::fromStdString(text)}}}});
        const QJsonObject doc {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)}}}};
        size_t symbols = client->Request("textDocument/documentSymbol", doc).value("result").toArray().size();
        // A comment line in the middle of the unit: type a character, then take it away.
        int middle = 0;
        for (size_t at = 0, line = 0; at < text.size(); ++line) {
            const size_t next = text.find('\n', at);
            if (line > 100000 && text.compare(at, 4, "  //") == 0) {
                middle = static_cast<int>(line);
                break;
            }
            at = next == std::string::npos ? text.size() : next + 1;
        }
        std::vector<double> times;
        for (int run = 0; run < 21; ++run) {
            const bool insert = run % 2 == 0;
            const QJsonObject range {{"start", lsp_test::Position(middle, 4)}, {"end", lsp_test::Position(middle, insert ? 4 : 5)}};
            const auto started = TClock::now();
            client->Notify("textDocument/didChange",
                           QJsonObject {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)}, {"version", run + 2}}},
                                        {"contentChanges", QJsonArray {QJsonObject {{"range", range}, {"text", insert ? "x" : ""}}}}});
            const QJsonObject r = client->Request("textDocument/documentSymbol", doc);
            times.push_back(Ms(client->LastArrival() - started)); // the client's parsing is not the server's time
            symbols = r.value("result").toArray().size();
        }
        std::printf("input: %s, %.1f MB, %zu top-level symbols; medians of %zu runs\n", big.filename().c_str(),
                    static_cast<double>(text.size()) / 1e6, symbols, times.size());
        missed += Row("documentSymbol after a one-character change", Median(times), "ms", 50);
    }

    // The workspace index of 20,000 units, and queries on it.
    const fs::path tree = Tree(data, 20000);
    int files = 0;
    const uintmax_t bytes = TreeBytes(tree, files);
    std::system(("cat $(find " + tree.string() + " -type f) >/dev/null").c_str()); // in the page cache, as after a first start
    std::vector<double> ready;
    std::unique_ptr<TLspClient> client;
    for (int run = 0; run < 5; ++run) {
        TClock::time_point sent;
        client = Start(tembra, lsp_test::FileUri(tree.string()), &sent);
        const QJsonObject end = client->WaitFor(IsIndexEnd, 60000);
        if (end.isEmpty()) {
            std::fprintf(stderr, "lsp_bench: the index never reported its end\n%s", client->Stderr().c_str());
            return 1;
        }
        ready.push_back(Ms(TClock::now() - sent));
        if (run == 0)
            std::printf("input: %d files, %.1f MB (%s)\n", files, static_cast<double>(bytes) / 1e6,
                        end.value("params").toObject().value("value").toObject().value("message").toString().toUtf8().constData());
    }
    missed += Row("initialize to workspace index ready, all cores", Median(ready), "ms", 2000);

    const char* queries[] = {"tcustomer", "ledger", "postinv", "LoadStock3", "zzq", "Unit19999", "e", "kb1234"};
    double worst = 0;
    std::string worstQuery;
    for (const char* q : queries) {
        std::vector<double> times;
        size_t found = 0;
        for (int run = 0; run < 15; ++run) {
            const auto started = TClock::now();
            const QJsonObject r = client->Request("workspace/symbol", QJsonObject {{"query", q}});
            times.push_back(Ms(client->LastArrival() - started));
            found = r.value("result").toArray().size();
        }
        const double m = Median(times);
        std::printf("  workspace/symbol \"%s\": %zu results, %.2f ms\n", q, found, m);
        if (m > worst) {
            worst = m;
            worstQuery = q;
        }
    }
    missed += Row(("workspace/symbol query, slowest (\"" + worstQuery + "\")").c_str(), worst, "ms", 5);
    client->Request("shutdown");
    client->Notify("exit");
    return missed && std::getenv("BENCH_STRICT") && std::string(std::getenv("BENCH_STRICT")) == "1" ? 1 : 0;
}
