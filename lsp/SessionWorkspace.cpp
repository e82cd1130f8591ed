// The workspace index: its first scan with its progress, its updates, and workspace/symbol.
#include "lsp/JsonText.h"
#include "lsp/Log.h"
#include "lsp/Protocol.h"
#include "lsp/Session.h"
#include "lsp/Uri.h"
#include "lsp/WorkspaceIndex.h"

#include <QJsonArray>

namespace lsp {

namespace {

constexpr const char* ProgressToken = "tembra-index";
constexpr size_t SymbolLimit = 256;

} // namespace

void TSession::StartIndex()
{
    const bool progress = FClient.WorkDoneProgress;
    const auto report = [this, progress](size_t done, size_t total) {
        if (progress && total > 0)
            Notify("$/progress",
                   QJsonObject {{"token", ProgressToken},
                                {"value", QJsonObject {{"kind", "report"},
                                                       {"message", QString("%1/%2 units").arg(done).arg(total)},
                                                       {"percentage", static_cast<int>(done * 100 / total)}}}});
    };
    const auto ready = [this, progress](size_t files, size_t symbols, long long ms) {
        Log("workspace index ready: " + std::to_string(files) + " units, " + std::to_string(symbols)
            + " declarations in " + std::to_string(ms) + " ms");
        if (progress)
            Notify("$/progress",
                   QJsonObject {{"token", ProgressToken},
                                {"value", QJsonObject {{"kind", "end"},
                                                       {"message", QString("%1 units, %2 declarations").arg(files).arg(symbols)}}}});
    };
    FIndex = std::make_unique<TWorkspaceIndex>(
        FEncoding, FOptions.Threads, [this](std::function<void()> work) { FPool.start(std::move(work)); }, report,
        ready);
    if (!progress) {
        FIndex->Start(FRoots);
        return;
    }
    // The scan starts once the client knows the token its progress comes under.
    Request("window/workDoneProgress/create", QJsonObject {{"token", ProgressToken}},
            [this](const QJsonObject&) {
                Notify("$/progress", QJsonObject {{"token", ProgressToken},
                                                  {"value", QJsonObject {{"kind", "begin"},
                                                                         {"title", "Indexing Pascal units"},
                                                                         {"cancellable", false},
                                                                         {"percentage", 0}}}});
                FIndex->Start(FRoots);
            });
}

void TSession::WorkspaceSymbol(const QJsonValue& params, const TReplyPtr& reply)
{
    const std::string query = StringField(ParamsObject(params), "query", "query");
    const TWorkspaceIndex* index = FIndex.get();
    PostRaw(reply, [index, query](const TCancel& cancel) {
        TJsonText out;
        out.Raw("[");
        if (index) {
            bool first = true;
            for (const TSymbolMatch& m : index->Query(query, SymbolLimit, cancel)) {
                const TWorkspaceSymbol& s = *m.Symbol;
                out.Raw(first ? "{" : ",{").Key("name").String(s.Name);
                out.Raw(",").Key("kind").Number(s.Kind);
                out.Raw(",").Key("location").Raw("{").Key("uri").String(m.File->Uri);
                out.Raw(",").Key("range").Range({{s.Line, s.Begin}, {s.Line, s.End}}).Raw("}");
                if (!s.Container.empty())
                    out.Raw(",").Key("containerName").String(s.Container);
                out.Raw("}");
                first = false;
            }
        }
        return out.Raw("]").Text();
    });
}

void TSession::DidChangeWatchedFiles(const QJsonValue& params)
{
    if (!FIndex)
        return;
    for (const QJsonValue c : ParamsObject(params).value("changes").toArray()) {
        const QJsonObject change = c.toObject();
        const std::string path = PathOfUri(S(change.value("uri").toString()));
        if (path.empty() || !IsUnitFile(path))
            continue;
        if (change.value("type").toInt() == 3)
            FIndex->Remove(path);
        else
            FIndex->Rescan(path);
    }
}

void TSession::DidChangeWorkspaceFolders(const QJsonValue& params)
{
    const QJsonObject event = ObjectField(ParamsObject(params), "event", "event");
    for (const QJsonValue f : event.value("removed").toArray()) {
        const std::string path = PathOfUri(S(f.toObject().value("uri").toString()));
        FRoots.erase(std::remove(FRoots.begin(), FRoots.end(), path), FRoots.end());
        if (FIndex && !path.empty())
            FIndex->RemoveRoot(path);
    }
    for (const QJsonValue f : event.value("added").toArray()) {
        const std::string path = PathOfUri(S(f.toObject().value("uri").toString()));
        if (path.empty())
            continue;
        FRoots.push_back(path);
        if (FIndex)
            FIndex->AddRoot(path);
    }
}

} // namespace lsp
