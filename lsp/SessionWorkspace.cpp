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
    if (FIndex)
        return; // initialized came before
    const bool progress = FClient.WorkDoneProgress;
    const auto report = [this, progress](size_t done, size_t total) {
        if (progress && total > 0)
            Notify("$/progress",
                   QJsonObject {{"token", ProgressToken},
                                {"value", QJsonObject {{"kind", "report"},
                                                       {"message", QString("%1/%2 units").arg(done).arg(total)},
                                                       {"percentage", static_cast<int>(done * 100 / total)}}}});
    };
    // Called on the index's own thread, which may still run while the index goes.
    const auto ready = [this, progress](size_t files, size_t symbols, long long ms, bool limited) {
        const std::string bounded = limited ? " (the bound on units reached)" : "";
        Log(TLogLevel::Info, "workspace index ready: " + std::to_string(files) + " units, " + std::to_string(symbols)
            + " declarations in " + std::to_string(ms) + " ms" + bounded);
        if (progress)
            Notify("$/progress",
                   QJsonObject {{"token", ProgressToken},
                                {"value", QJsonObject {{"kind", "end"},
                                                       {"message", QString("%1 units, %2 declarations%3")
                                                                       .arg(files)
                                                                       .arg(symbols)
                                                                       .arg(Q(bounded))}}}});
    };
    const auto limited = [this](size_t maxUnits) {
        ShowMessage(TLogLevel::Warning, "The workspace holds more than " + std::to_string(maxUnits)
                                            + " units: only that many are indexed (initializationOptions.maxIndexedUnits"
                                              " sets the bound)");
    };
    FIndexedRoots.clear();
    for (const std::string& root : FRoots)
        if (MayIndex(root))
            FIndexedRoots.push_back(root);
    FIndex = std::make_unique<TWorkspaceIndex>(
        FEncoding, FOptions.Threads, [this](std::function<void()> work) { FPool.start(std::move(work)); }, report,
        ready, FMaxIndexedUnits, limited);
    if (!progress) {
        FIndex->Start(FIndexedRoots);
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
                FIndex->Start(FIndexedRoots);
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
            const TSymbolQuery found = index->Query(query, SymbolLimit, cancel);
            // The answer has no field for it: the log says so.
            if (found.Incomplete)
                Log(TLogLevel::Info, "workspace/symbol \"" + query + "\": the " + std::to_string(SymbolLimit)
                                         + " best of more matches; type more of the name to see others");
            for (const TSymbolMatch& m : found.Matches) {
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
    const std::shared_ptr<TModelService> model = Model();
    if (!FIndex)
        return;
    for (const QJsonValue c : ParamsObject(params).value("changes").toArray()) {
        const QJsonObject change = c.toObject();
        const std::string path = PathOfUri(S(change.value("uri").toString()));
        if (path.empty() || !IsUnitFile(path))
            continue;
        if (model)
            FPool.start([model, path] { model->FileChanged(path); });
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
        const auto indexed = std::find(FIndexedRoots.begin(), FIndexedRoots.end(), path);
        if (indexed == FIndexedRoots.end())
            continue;
        FIndexedRoots.erase(indexed);
        if (FIndex)
            FIndex->RemoveRoot(path);
    }
    for (const QJsonValue f : event.value("added").toArray()) {
        const std::string path = PathOfUri(S(f.toObject().value("uri").toString()));
        if (path.empty())
            continue;
        FRoots.push_back(path);
        if (!MayIndex(path))
            continue;
        FIndexedRoots.push_back(path);
        if (FIndex)
            FIndex->AddRoot(path);
    }
    // The model is read again for the folders as they are now.
    if (Model())
        StartModel(FModelOptions);
}

bool TSession::MayIndex(const std::string& root)
{
    const std::string why = TooWideRoot(root);
    if (why.empty())
        return true;
    ShowMessage(TLogLevel::Warning, "The workspace folder " + root + " is " + why
                                        + ": only the open units are indexed. Open a project's folder to index it.");
    return false;
}

void TSession::IndexWhileOpen(const std::string& uri, const std::string& text)
{
    const std::string path = PathOfUri(uri);
    if (!FIndex || path.empty() || !IsUnitFile(path))
        return;
    for (const std::string& root : FIndexedRoots)
        if (IsBelow(path, root))
            return;
    FIndexedWhileOpen.insert(uri);
    FIndex->Update(path, text);
}

void TSession::ShowMessage(TLogLevel type, const std::string& message)
{
    Log(type, message);
    Notify("window/showMessage", QJsonObject {{"type", static_cast<int>(type)}, {"message", Q(message)}});
}

} // namespace lsp
