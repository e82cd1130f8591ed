// lsp_bench TEMBRA UNIT TREE LARGE: the language server's response times, measured by
// a client over pipes from sending a request until the last byte of its answer came
// (the client's own parsing left out).
//
// - documentSymbol on UNIT (gen-unit's 10 MB of realistic text) after a one-character
//   incremental change, target under 50 ms;
// - on LARGE (gen-unit's 1 MB, about the largest units of real libraries), each after a
//   one-character change: semanticTokens/full under 50 ms, semanticTokens/range of a
//   screen (60 lines) under 10 ms, foldingRange under 20 ms;
// - initialize to the end of the workspace index's progress on TREE (gen-tree's 20,000
//   units: comments, long lines, include files, LF and CR LF), all cores, target under 2 s;
// - workspace/symbol queries on that index, target under 5 ms each;
// - on MODEL (gen-workspace's 20,000 units that use each other): the language model
//   ready, all cores, target under 3 s; in its app/Ledger.pas (12,000 lines, ten units
//   used) definition, hover and members after a dot, target under 20 ms (p95), a
//   one-character edit and the hover answered on it, under 30 ms; references of the
//   type every unit uses, under 300 ms;
// - on REAL (a real unit of about 14,000 lines, alone in a folder): the rows pasls was
//   measured on: initialize, the first documentSymbol, the outline after an edit, a
//   definition in the same unit, and the server's resident memory once it is open.
#include "bench/Measure.h"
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

using namespace bench_measure;
using TClock = std::chrono::steady_clock;

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

uintmax_t TreeBytes(const fs::path& root, int& files)
{
    uintmax_t bytes = 0;
    files = 0;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) {
            bytes += e.file_size();
            ++files;
        }
    return bytes;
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

bool IsModelReady(const QJsonObject& m)
{
    return m.value("method") == QJsonValue("window/logMessage") &&
           m.value("params").toObject().value("message").toString().startsWith("language model ready");
}

void Open(TLspClient& client, const std::string& uri, const std::string& text)
{
    client.Notify("textDocument/didOpen",
                  QJsonObject {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)}, {"languageId", "pascal"},
                                                             {"version", 1}, {"text", QString::fromStdString(text)}}}});
}

int ModelRows(const std::string& tembra, const fs::path& root)
{
    int missed = 0;
    int files = 0;
    const uintmax_t bytes = TreeBytes(root, files);
    std::vector<double> ready;
    std::unique_ptr<TLspClient> client;
    for (int run = 0; run < 3; ++run) {
        TClock::time_point sent;
        client = Start(tembra, lsp_test::FileUri(root.string()), &sent);
        if (client->WaitFor(IsModelReady, 60000).isEmpty()) {
            std::fprintf(stderr, "lsp_bench: the model never said it was ready\n%s", client->Stderr().c_str());
            return 1;
        }
        ready.push_back(Ms(TClock::now() - sent));
    }
    std::printf("input: %d files, %.1f MB (gen-workspace); medians of 3 starts\n", files, static_cast<double>(bytes) / 1e6);
    missed += Row("initialize to the language model ready, all cores", Median(ready), "ms", 3000);

    const fs::path ledger = root / "app" / "Ledger.pas";
    const std::string text = ReadAll(ledger);
    const std::string uri = lsp_test::FileUri(ledger.string());
    Open(*client, uri, text);
    const auto places = PlacesOf(text, "Other.Caption", 100, 0);
    const auto at = [&](TPlace p, int shift) { return lsp_test::DocumentAt(uri, p.Line, p.Column + shift); };
    client->Request("textDocument/hover", at(places[0], 7)); // the unit read for the first time
    std::vector<double> definition, hover, members;
    size_t answered = 0;
    for (const auto& p : places) {
        auto started = TClock::now();
        answered += !client->Request("textDocument/definition", at(p, 7)).value("result").toArray().isEmpty();
        definition.push_back(Ms(client->LastArrival() - started));
        started = TClock::now();
        answered += client->Request("textDocument/hover", at(p, 7)).value("result").isObject();
        hover.push_back(Ms(client->LastArrival() - started));
        started = TClock::now();
        answered += !client->Request("textDocument/completion", at(p, 6)).value("result").toObject().value("items").toArray().isEmpty();
        members.push_back(Ms(client->LastArrival() - started));
    }
    std::printf("input: %s, %zu places, %zu of %zu answered\n", ledger.filename().c_str(), places.size(), answered,
                places.size() * 3);
    missed += Row("definition in a 12,000-line unit using 10 units (p95)", Percentile(definition, 0.95), "ms", 20);
    missed += Row("hover there (p95)", Percentile(hover, 0.95), "ms", 20);
    missed += Row("completion after a dot there (p95)", Percentile(members, 0.95), "ms", 20);

    // A character typed in a routine's body and taken away again, each followed by a
    // hover that the unit read again answers.
    const auto edits = PlacesOf(text, "  Total := 0;", 30, 0);
    std::vector<double> edit;
    int version = 1;
    for (const auto& e : edits) {
        for (const bool insert : {true, false}) {
            const QJsonObject range {{"start", lsp_test::Position(e.Line, 11)}, {"end", lsp_test::Position(e.Line, insert ? 11 : 12)}};
            const auto started = TClock::now();
            client->Notify("textDocument/didChange",
                           QJsonObject {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)}, {"version", ++version}}},
                                        {"contentChanges", QJsonArray {QJsonObject {{"range", range}, {"text", insert ? "1" : ""}}}}});
            client->Request("textDocument/hover", at(places[static_cast<size_t>(version) % places.size()], 7));
            edit.push_back(Ms(client->LastArrival() - started));
        }
    }
    missed += Row("a one-character edit read again, to a hover on it (p95)", Percentile(edit, 0.95), "ms", 30);

    const fs::path base = root / "core" / "Base.pas";
    const std::string baseText = ReadAll(base);
    const std::string baseUri = lsp_test::FileUri(base.string());
    Open(*client, baseUri, baseText);
    const auto entity = PlacesOf(baseText, "TEntity = class", 1, 0);
    QJsonObject refs = lsp_test::DocumentAt(baseUri, entity[0].Line, entity[0].Column);
    refs.insert("context", QJsonObject {{"includeDeclaration", true}});
    std::vector<double> references;
    size_t found = 0;
    for (int run = 0; run < 5; ++run) {
        const auto started = TClock::now();
        found = client->Request("textDocument/references", refs, 60000).value("result").toArray().size();
        references.push_back(Ms(client->LastArrival() - started));
    }
    std::printf("  references of TEntity: %zu places\n", found);
    missed += Row("references of a type every unit uses, 20,000 units", Median(references), "ms", 300);
    client->Request("shutdown");
    client->Notify("exit");
    return missed;
}

// The rows pasls was measured on, on a real unit of about 14,000 lines alone in a
// folder: medians of 11 starts (of 21 definitions in each start).
int PaslsRows(const std::string& tembra, const fs::path& unit)
{
    int missed = 0;
    const std::string text = ReadAll(unit);
    int lines = 0;
    for (const char c : text)
        lines += c == '\n';
    std::vector<double> initialize, symbols, outline, definition, resident;
    // A method of the unit's class called in another of its methods: InvalidateCell of
    // grids.pas, else the first "inherited Create" (a call in any unit of the LCL).
    auto calls = PlacesOf(text, "      InvalidateCell(FCol, FRow);", 1, 0);
    int shift = 6;
    if (calls.empty()) {
        calls = PlacesOf(text, "inherited Create", 1, 0);
        shift = 10;
    }
    for (int run = 0; run < 11; ++run) {
        const auto sent = TClock::now();
        auto client = std::make_unique<TLspClient>(std::vector<std::string> {tembra, "lsp"});
        QJsonObject params {{"processId", QJsonValue::Null}, {"capabilities", Capabilities()},
                            {"rootUri", QString::fromStdString(lsp_test::FileUri(unit.parent_path().string()))}};
        client->Request("initialize", params);
        initialize.push_back(Ms(client->LastArrival() - sent));
        client->Notify("initialized");
        const std::string uri = lsp_test::FileUri(unit.string());
        auto started = TClock::now();
        Open(*client, uri, text);
        const QJsonObject doc {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)}}}};
        client->Request("textDocument/documentSymbol", doc);
        symbols.push_back(Ms(client->LastArrival() - started));
        const QJsonObject range {{"start", lsp_test::Position(lines / 2, 0)}, {"end", lsp_test::Position(lines / 2, 0)}};
        started = TClock::now();
        client->Notify("textDocument/didChange",
                       QJsonObject {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)}, {"version", 2}}},
                                    {"contentChanges", QJsonArray {QJsonObject {{"range", range}, {"text", " "}}}}});
        client->Request("textDocument/documentSymbol", doc);
        outline.push_back(Ms(client->LastArrival() - started));
        // Once the model has read what the unit uses and the edit's diagnostics are out,
        // as it stays while the user works.
        client->WaitFor(IsModelReady, 60000);
        client->WaitFor([&](const QJsonObject& m) {
            return m.value("method") == QJsonValue("textDocument/publishDiagnostics") &&
                   m.value("params").toObject().value("version").toInt() == 2;
        }, 60000);
        if (!calls.empty()) {
            const QJsonObject at = lsp_test::DocumentAt(uri, calls[0].Line, calls[0].Column + shift);
            client->Request("textDocument/definition", at); // the unit read after the edit
            for (int ask = 0; ask < 21; ++ask) {
                started = TClock::now();
                client->Request("textDocument/definition", at);
                definition.push_back(Ms(client->LastArrival() - started));
            }
        }
        client->Request("textDocument/hover", lsp_test::DocumentAt(uri, 0, 0));
        resident.push_back(static_cast<double>(ResidentKiB(std::to_string(client->Pid()))) / 1024);
        client->Request("shutdown");
        client->Notify("exit");
    }
    std::printf("input: %s, %d lines, alone in a folder; medians of %zu starts (pasls' numbers as targets)\n",
                unit.filename().c_str(), lines, initialize.size());
    missed += Row("initialize", Median(initialize), "ms", 89);
    missed += Row("first documentSymbol", Median(symbols), "ms", 78);
    missed += Row("outline after a one-character edit", Median(outline), "ms", 36);
    if (!definition.empty())
        missed += Row("same-unit definition", Median(definition), "ms", 0.3);
    missed += Row("resident memory once the unit is open", Median(resident), "MiB", 19.6);
    return missed;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5 && argc != 7) {
        std::fprintf(stderr, "usage: lsp_bench TEMBRA UNIT TREE LARGE [MODEL REAL]\n");
        return 2;
    }
    const std::string tembra = argv[1];
    const fs::path big = argv[2], tree = argv[3], large = argv[4];
    int missed = 0;
    if (argc == 7) {
        missed += ModelRows(tembra, argv[5]);
        missed += PaslsRows(tembra, argv[6]);
    }

    // The outline of a 10 MB unit after one keystroke.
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

    // What an editor asks of a large unit as it is edited: its highlighting, a screen of
    // it, its folds, each after a keystroke.
    {
        auto client = Start(tembra, "");
        const std::string uri = lsp_test::FileUri(large.string());
        const std::string text = ReadAll(large);
        client->Notify("textDocument/didOpen",
                       QJsonObject {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)}, {"languageId", "pascal"},
                                                                  {"version", 1}, {"text", QString::fromStdString(text)}}}});
        const QJsonObject doc {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)}}}};
        int lines = 0, middle = 0;
        for (size_t at = 0; at < text.size(); ++lines) {
            const size_t next = text.find('\n', at);
            if (middle == 0 && lines > 10000 && text.compare(at, 4, "  //") == 0)
                middle = lines;
            at = next == std::string::npos ? text.size() : next + 1;
        }
        int version = 1;
        const auto keystroke = [&] {
            const bool insert = version % 2 == 1;
            const QJsonObject range {{"start", lsp_test::Position(middle, 4)}, {"end", lsp_test::Position(middle, insert ? 4 : 5)}};
            client->Notify("textDocument/didChange",
                           QJsonObject {{"textDocument", QJsonObject {{"uri", QString::fromStdString(uri)}, {"version", ++version}}},
                                        {"contentChanges", QJsonArray {QJsonObject {{"range", range}, {"text", insert ? "x" : ""}}}}});
        };
        QJsonObject screen = doc;
        screen.insert("range", QJsonObject {{"start", lsp_test::Position(middle - 30, 0)}, {"end", lsp_test::Position(middle + 30, 0)}});
        struct {
            const char* Method;
            QJsonObject Params;
            std::vector<double> Times;
            size_t Size = 0;
        } asks[] = {{"textDocument/semanticTokens/full", doc, {}}, {"textDocument/semanticTokens/range", screen, {}},
                    {"textDocument/foldingRange", doc, {}}};
        for (int run = 0; run < 21; ++run)
            for (auto& a : asks) {
                keystroke();
                const auto started = TClock::now();
                const QJsonObject r = client->Request(a.Method, a.Params);
                a.Times.push_back(Ms(client->LastArrival() - started));
                const QJsonValue result = r.value("result");
                a.Size = result.isArray() ? result.toArray().size() : result.toObject().value("data").toArray().size() / 5;
            }
        std::printf("input: %s, %.1f MB, %d lines; %zu tokens, %zu on a screen, %zu folds; medians of %zu runs\n",
                    large.filename().c_str(), static_cast<double>(text.size()) / 1e6, lines, asks[0].Size, asks[1].Size,
                    asks[2].Size, asks[0].Times.size());
        missed += Row("semanticTokens/full after a one-character change", Median(asks[0].Times), "ms", 50);
        missed += Row("semanticTokens/range of a screen after a change", Median(asks[1].Times), "ms", 10);
        missed += Row("foldingRange after a one-character change", Median(asks[2].Times), "ms", 20);
        client->Request("shutdown");
        client->Notify("exit");
    }

    // The workspace index of 20,000 units, and queries on it.
    int files = 0;
    const uintmax_t bytes = TreeBytes(tree, files);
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

    const char* queries[] = {"tcustomer", "ledger", "postinv", "LoadStock3", "zzq", "Orders19999", "e", "k1234b"};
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
