// initialize, initialized, shutdown: what the server offers and what it learns of the client.
#include "lsp/Commands.h"
#include "lsp/Log.h"
#include "lsp/Protocol.h"
#include "lsp/SemanticTokens.h"
#include "lsp/Session.h"
#include "lsp/Uri.h"
#include "lsp/WorkspaceIndex.h"
#include "tembra/Version.h"

#include <QJsonArray>

#include <algorithm>

namespace lsp {

namespace {

QJsonObject SemanticTokensProvider()
{
    QJsonArray types, modifiers;
    for (const std::string& name : TokenTypeNames())
        types.append(Q(name));
    for (const std::string& name : TokenModifierNames())
        modifiers.append(Q(name));
    return QJsonObject {{"legend", QJsonObject {{"tokenTypes", types}, {"tokenModifiers", modifiers}}},
                        {"full", true},
                        {"range", true}};
}

bool Flag(const QJsonObject& object, std::initializer_list<const char*> path)
{
    QJsonValue v = object;
    for (const char* name : path)
        v = v.toObject().value(QLatin1String(name));
    return v.toBool(false);
}

} // namespace

void TSession::Initialize(const QJsonValue& params, const TReplyPtr& reply)
{
    if (FInitialized)
        throw ERpcError(ErrorCodes::InvalidRequest, "initialize may be sent only once");
    // From here on the client may be told (window/logMessage is allowed while it waits
    // for this answer).
    SetLogSink([this](TLogLevel level, const std::string& text) {
        return FWriter.Write(Compact(QJsonObject {
            {"jsonrpc", "2.0"},
            {"method", "window/logMessage"},
            {"params", QJsonObject {{"type", static_cast<int>(level)}, {"message", Q(text)}}}}));
    });
    const QJsonObject p = ParamsObject(params);
    const QJsonObject caps = p.value("capabilities").toObject();
    FClient.HierarchicalSymbols = Flag(caps, {"textDocument", "documentSymbol", "hierarchicalDocumentSymbolSupport"});
    FClient.Snippets = Flag(caps, {"textDocument", "completion", "completionItem", "snippetSupport"});
    FClient.InsertAsIs = false;
    for (const QJsonValue mode : caps.value("textDocument").toObject().value("completion").toObject()
                                     .value("completionItem").toObject().value("insertTextModeSupport").toObject()
                                     .value("valueSet").toArray())
        FClient.InsertAsIs = FClient.InsertAsIs || mode.toInt() == 1;
    FClient.ApplyEdit = Flag(caps, {"workspace", "applyEdit"});
    FClient.DocumentChanges = Flag(caps, {"workspace", "workspaceEdit", "documentChanges"});
    FClient.WorkDoneProgress = Flag(caps, {"window", "workDoneProgress"});
    FClient.WatchedFilesRegistration = Flag(caps, {"workspace", "didChangeWatchedFiles", "dynamicRegistration"});
    FClient.LineFoldingOnly = Flag(caps, {"textDocument", "foldingRange", "lineFoldingOnly"});
    FClient.HoverMarkdown = false;
    for (const QJsonValue f : caps.value("textDocument").toObject().value("hover").toObject().value("contentFormat").toArray())
        FClient.HoverMarkdown = FClient.HoverMarkdown || f.toString() == "markdown";
    FClient.LabelOffsets = Flag(caps, {"textDocument", "signatureHelp", "signatureInformation", "parameterInformation",
                                       "labelOffsetSupport"});
    FClient.Configuration = Flag(caps, {"workspace", "configuration"});
    const QJsonValue rangeLimit = caps.value("textDocument").toObject().value("foldingRange").toObject().value("rangeLimit");
    FClient.FoldingRangeLimit = rangeLimit.isDouble() && rangeLimit.toDouble() >= 1 ? static_cast<size_t>(rangeLimit.toDouble()) : 0;

    // UTF-8 when the client offers it: no conversion at all.
    FEncoding = TEncoding::Utf16;
    for (const QJsonValue e : caps.value("general").toObject().value("positionEncodings").toArray())
        if (e.toString() == "utf-8")
            FEncoding = TEncoding::Utf8;

    // The language model's options; the client's configuration, asked for once
    // initialized, may change them.
    FModelOptions = ModelOptionsOf(p.value("initializationOptions").toObject(), TModelOptions());
    FTokenLayers.push_back([this](const TSnapshot& snapshot, const TCancel& cancel) { return InactiveTokens(snapshot, cancel); });

    FMaxIndexedUnits = FOptions.MaxIndexedUnits;
    const QJsonValue maxUnits = p.value("initializationOptions").toObject().value("maxIndexedUnits");
    if (maxUnits.isDouble() && maxUnits.toDouble() >= 0)
        FMaxIndexedUnits = static_cast<size_t>(std::min(maxUnits.toDouble(), 1e15));

    FRoots.clear();
    const QJsonValue folders = p.value("workspaceFolders");
    if (folders.isArray()) {
        for (const QJsonValue f : folders.toArray()) {
            const std::string path = PathOfUri(S(f.toObject().value("uri").toString()));
            if (!path.empty())
                FRoots.push_back(path);
        }
    } else if (p.value("rootUri").isString()) {
        const std::string path = PathOfUri(S(p.value("rootUri").toString()));
        if (!path.empty())
            FRoots.push_back(path);
    } else if (p.value("rootPath").isString()) {
        FRoots.push_back(S(p.value("rootPath").toString()));
    }

    QJsonArray commands;
    for (const char* c : {InsertFileHeaderCommand, InsertSeparatorCommand})
        commands.append(c);
    const QJsonObject capabilities {
        {"positionEncoding", FEncoding == TEncoding::Utf8 ? "utf-8" : "utf-16"},
        {"textDocumentSync", QJsonObject {{"openClose", true}, {"change", 2}, {"save", QJsonObject {{"includeText", false}}}}},
        {"documentSymbolProvider", true},
        {"definitionProvider", true},
        {"declarationProvider", true},
        {"implementationProvider", true},
        {"referencesProvider", true},
        {"documentHighlightProvider", true},
        {"hoverProvider", true},
        {"signatureHelpProvider", QJsonObject {{"triggerCharacters", QJsonArray {"(", ","}}, {"retriggerCharacters", QJsonArray {","}}}},
        {"renameProvider", QJsonObject {{"prepareProvider", true}}},
        {"foldingRangeProvider", true},
        {"selectionRangeProvider", true},
        {"semanticTokensProvider", SemanticTokensProvider()},
        {"workspaceSymbolProvider", true},
        {"completionProvider", QJsonObject {{"resolveProvider", false}, {"triggerCharacters", QJsonArray {"."}}}},
        {"codeActionProvider", QJsonObject {{"codeActionKinds", QJsonArray {"source", "refactor"}}}},
        {"executeCommandProvider", QJsonObject {{"commands", commands}}},
        {"workspace", QJsonObject {{"workspaceFolders", QJsonObject {{"supported", true}, {"changeNotifications", true}}}}},
    };
    FInitialized = true;
    reply->Result(QJsonObject {{"capabilities", capabilities},
                               {"serverInfo", QJsonObject {{"name", "tembra"}, {"version", tembra::Version}}}});
}

void TSession::Initialized(const QJsonValue&)
{
    if (FClient.WatchedFilesRegistration) {
        const QJsonObject watcher {{"globPattern", "**/*.{pas,pp,inc,dpr,lpr,PAS,PP,INC,DPR,LPR}"}};
        const QJsonObject registration {{"id", "tembra-watch"},
                                        {"method", "workspace/didChangeWatchedFiles"},
                                        {"registerOptions", QJsonObject {{"watchers", QJsonArray {watcher}}}}};
        Request("client/registerCapability", QJsonObject {{"registrations", QJsonArray {registration}}},
                [](const QJsonObject& response) {
                    if (response.contains("error"))
                        Log(TLogLevel::Info, "the client refused to watch the workspace's units");
                });
    }
    StartIndex();
    // The model answers at once; the client's configuration, when it has one, makes it
    // anew only where it differs from the initialization options.
    StartModel(FModelOptions);
    if (FClient.Configuration)
        PullConfiguration();
}

void TSession::StartModel(TModelOptions options)
{
    options.Model.Roots = FIndexedRoots;
    options.Model.MaxUnits = FMaxIndexedUnits;
    options.Model.Threads = FOptions.Threads > 0 ? static_cast<unsigned>(FOptions.Threads) : 0;
    options.Model.AskCompiler = true;
    FModelOptions = options;
    auto model = std::make_shared<TModelService>(
        options, [this](std::function<void()> work) { FPool.start(std::move(work)); },
        [](size_t units, long long ms) {
            Log(TLogLevel::Info, "language model ready: " + std::to_string(units) + " units in " + std::to_string(ms) + " ms");
        });
    {
        std::lock_guard lock(FModelLock);
        FModel = model;
    }
    model->Start();
    for (const auto& [uri, snapshot] : FDocuments)
        ScheduleDiagnostics(uri);
}

void TSession::PullConfiguration()
{
    Request("workspace/configuration", QJsonObject {{"items", QJsonArray {QJsonObject {{"section", "tembra"}}}}},
            [this](const QJsonObject& response) {
                TModelOptions options = FModelOptions;
                const QJsonArray result = response.value("result").toArray();
                if (!result.isEmpty() && result.at(0).isObject())
                    options = ModelOptionsOf(result.at(0).toObject(), options);
                if (!(options == FModelOptions))
                    StartModel(options);
            });
}

void TSession::DidChangeConfiguration(const QJsonValue& params)
{
    const QJsonValue settings = ParamsObject(params).value("settings");
    const QJsonValue section = settings.toObject().value("tembra");
    if (section.isObject()) {
        const TModelOptions options = ModelOptionsOf(section.toObject(), FModelOptions);
        if (!(options == FModelOptions))
            StartModel(options);
    } else if (FClient.Configuration) {
        PullConfiguration();
    }
}

void TSession::Shutdown(const QJsonValue&, const TReplyPtr& reply)
{
    FShutdown = true;
    reply->Result(QJsonValue::Null);
}

} // namespace lsp
