// One client's session: the message loop, the lifecycle, the open documents and the
// handlers of every method. Messages are read and notifications applied on the thread
// that runs the loop, in order; each request takes what it needs (a document as of
// that moment) and is answered from a worker thread, so a long request never holds up
// the next message, and $/cancelRequest reaches work that is still running.
#pragma once

#include "lsp/Cancel.h"
#include "lsp/Document.h"
#include "lsp/Snapshot.h"
#include "lsp/Framing.h"
#include "lsp/Log.h"
#include "lsp/ModelService.h"
#include "lsp/SemanticTokens.h"
#include "lsp/Server.h"
#include "lsp/UnitModel.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace lsp {

class TTemplateSource;
class TWorkspaceIndex;

// What the client said it can do, as far as the server cares.
struct TClientCapabilities {
    bool HierarchicalSymbols = false;
    bool Snippets = false;
    bool InsertAsIs = false; // completion items may ask for their text as it stands
    bool ApplyEdit = false;
    bool DocumentChanges = false;
    bool WorkDoneProgress = false;
    bool WatchedFilesRegistration = false;
    bool LineFoldingOnly = false;
    size_t FoldingRangeLimit = 0; // 0: any number
    bool HoverMarkdown = false;
    bool LabelOffsets = false;    // a signature's parameters as offsets into its label
    bool Configuration = false;   // workspace/configuration
};

// The answer to one request, sent exactly once from whichever thread has it.
class TReply {
public:
    TReply(class TSession& session, QJsonValue id) : FSession(session), FId(std::move(id)) {}
    void Result(const QJsonValue& result);
    // The result as JSON text made elsewhere (see JsonText.h).
    void RawResult(const std::string& json);
    void Error(int code, const std::string& message);
    TCancel Cancel() const { return TCancel(&FCancelled); }
    void RequestCancel() { FCancelled = true; }
    const QJsonValue& Id() const { return FId; }

private:
    bool Claim();
    class TSession& FSession;
    QJsonValue FId;
    std::atomic<bool> FCancelled {false};
    std::atomic<bool> FAnswered {false};
};
using TReplyPtr = std::shared_ptr<TReply>;

class TSession {
public:
    TSession(int in, int out, const TServerOptions& options);
    ~TSession();
    int Run();

    // Sending. Any thread.
    void Send(const QJsonObject& message);
    void SendText(std::initializer_list<std::string_view> message);
    void Notify(const char* method, const QJsonValue& params);
    // A request to the client; onResponse gets its response object (with "result" or
    // "error") on the loop's thread.
    void Request(const char* method, const QJsonValue& params, std::function<void(const QJsonObject&)> onResponse);
    void Forget(const TReply& reply);

    TEncoding Encoding() const { return FEncoding; }
    const TClientCapabilities& Client() const { return FClient; }

private:
    using TRequestHandler = void (TSession::*)(const QJsonValue& params, const TReplyPtr& reply);
    using TNotificationHandler = void (TSession::*)(const QJsonValue& params);

    void Handle(const std::string& body);
    void HandleRequest(const std::string& method, const QJsonValue& params, const QJsonValue& id);
    void HandleNotification(const std::string& method, const QJsonValue& params);
    void HandleResponse(const QJsonObject& message);
    void SendError(const QJsonValue& id, int code, const std::string& message);
    // Runs work on a worker thread and answers the request with what it returns.
    void Post(const TReplyPtr& reply, std::function<QJsonValue(const TCancel&)> work);
    void PostRaw(const TReplyPtr& reply, std::function<std::string(const TCancel&)> work);

    // Lifecycle.
    void Initialize(const QJsonValue& params, const TReplyPtr& reply);
    void Shutdown(const QJsonValue& params, const TReplyPtr& reply);
    void Initialized(const QJsonValue& params);
    void CancelRequest(const QJsonValue& params);

    // Documents.
    void DidOpen(const QJsonValue& params);
    void DidChange(const QJsonValue& params);
    void DidSave(const QJsonValue& params);
    void DidClose(const QJsonValue& params);
    // The open document a request names (InvalidParams when it was never opened).
    std::shared_ptr<const TSnapshot> DocumentOf(const QJsonObject& params) const;
    TPosition PositionOf(const QJsonObject& params) const;

    // Navigation.
    void DocumentSymbol(const QJsonValue& params, const TReplyPtr& reply);

    // Names resolved by the language model (SessionNames.cpp).
    using TNamesQuery = std::function<QJsonValue(TModelService& model, const std::string& path, int line, int column,
                                                 const QJsonObject& params, const TCancel& cancel)>;
    // Answers a request at a document's position from the model, on a worker thread.
    void PostNames(const QJsonValue& params, const TReplyPtr& reply, TNamesQuery query);
    // Answers with the locations one of the model's place-to-places questions gives.
    using TSpansQuery = std::vector<model::TSpan> (model::TWorkspace::*)(const std::string& path, int line, int column);
    void PostLocations(const QJsonValue& params, const TReplyPtr& reply, TSpansQuery query);
    // The snapshot made the model's text; its path and the position as the model counts it.
    std::pair<std::string, std::pair<int, int>> ModelPlace(const std::shared_ptr<TModelService>& model,
                                                           const std::shared_ptr<const TSnapshot>& snapshot,
                                                           TPosition position) const;
    void Definition(const QJsonValue& params, const TReplyPtr& reply);
    void Declaration(const QJsonValue& params, const TReplyPtr& reply);
    void Implementation(const QJsonValue& params, const TReplyPtr& reply);
    void References(const QJsonValue& params, const TReplyPtr& reply);
    void DocumentHighlight(const QJsonValue& params, const TReplyPtr& reply);
    void Hover(const QJsonValue& params, const TReplyPtr& reply);
    void SignatureHelp(const QJsonValue& params, const TReplyPtr& reply);
    void PrepareRename(const QJsonValue& params, const TReplyPtr& reply);
    void Rename(const QJsonValue& params, const TReplyPtr& reply);
    // The names in scope, or after a "." the members, as completion items; afterDot
    // tells which, incomplete that the list was cut.
    QJsonArray ModelCompletionItems(const std::shared_ptr<TModelService>& model,
                                    const std::shared_ptr<const TSnapshot>& snapshot, TPosition position, bool& afterDot,
                                    bool& incomplete) const;
    // The document's diagnostics made again and published, on a thread of their own.
    void ScheduleDiagnostics(const std::string& uri);
    void DiagnosticsLoop();
    void Diagnose(const std::string& uri, const std::shared_ptr<const TSnapshot>& snapshot);
    void PublishDiagnostics(const std::shared_ptr<TModelService>& model, const std::string& uri, int version,
                            const std::vector<model::TDiagnostic>& found);
    // fpc -s on a saved unit, when the settings ask for it.
    void CheckWithCompiler(const std::string& uri);
    std::vector<TSemanticToken> InactiveTokens(const TSnapshot& snapshot, const TCancel& cancel);
    int OpenVersion(const std::string& uri);
    std::shared_ptr<TModelService> Model() const;
    // The model made anew for the session's folders and options, and read.
    void StartModel(TModelOptions options);
    void DidChangeConfiguration(const QJsonValue& params);
    void PullConfiguration();

    // Workspace.
    void WorkspaceSymbol(const QJsonValue& params, const TReplyPtr& reply);
    void DidChangeWatchedFiles(const QJsonValue& params);
    void DidChangeWorkspaceFolders(const QJsonValue& params);
    void StartIndex();
    // Whether the index may walk a workspace folder; says why not to the user.
    bool MayIndex(const std::string& root);
    // An open unit below no folder the index walks is indexed from its text while open.
    void IndexWhileOpen(const std::string& uri, const std::string& text);
    void ShowMessage(TLogLevel type, const std::string& message);

    // The text's structure: folds, selections, the highlighter's tokens.
    void FoldingRange(const QJsonValue& params, const TReplyPtr& reply);
    void SelectionRange(const QJsonValue& params, const TReplyPtr& reply);
    void SemanticTokensFull(const QJsonValue& params, const TReplyPtr& reply);
    void SemanticTokensRange(const QJsonValue& params, const TReplyPtr& reply);

    // Editing.
    void Completion(const QJsonValue& params, const TReplyPtr& reply);
    void CodeAction(const QJsonValue& params, const TReplyPtr& reply);
    void ExecuteCommand(const QJsonValue& params, const TReplyPtr& reply);

    TMessageReader FReader;
    TMessageWriter FWriter;
    TServerOptions FOptions;
    QThreadPool FPool;

    bool FInitialized = false;
    bool FShutdown = false;
    bool FExit = false;
    TEncoding FEncoding = TEncoding::Utf16;
    TClientCapabilities FClient;
    std::vector<std::string> FRoots; // the workspace folders' paths
    std::vector<std::string> FIndexedRoots; // those the index walks
    size_t FMaxIndexedUnits = 0;
    std::set<std::string> FIndexedWhileOpen; // open units below no indexed folder, by URI

    std::map<std::string, std::shared_ptr<TSnapshot>> FDocuments; // by URI; the loop's thread only

    std::mutex FRepliesLock;
    std::map<std::string, std::weak_ptr<TReply>> FReplies; // requests not yet answered, by id

    std::mutex FOutgoingLock;
    int FNextId = 1;
    std::map<int, std::function<void(const QJsonObject&)>> FOutgoing;

    std::unique_ptr<TTemplateSource> FTemplates;
    std::unique_ptr<TWorkspaceIndex> FIndex;

    mutable std::mutex FModelLock;
    std::shared_ptr<TModelService> FModel; // the language model, once initialized
    TModelOptions FModelOptions;           // from initializationOptions and the configuration
    struct TCompilerFinding {
        model::TRegion Where;
        model::TSeverity Severity;
        std::string Message;
    };
    // Diagnostics wait for a pause in typing, and are made on their own thread.
    static constexpr std::chrono::milliseconds DiagnosticsPause {200};
    struct TPendingDiagnostics {
        std::shared_ptr<const TSnapshot> Snapshot;
        std::chrono::steady_clock::time_point Due;
    };
    std::mutex FDiagnosticsLock; // guards what follows
    std::condition_variable FDiagnosticsWake;
    std::map<std::string, TPendingDiagnostics> FPendingDiagnostics; // by URI
    bool FDiagnosticsStop = false;
    std::thread FDiagnosticsThread;
    std::mutex FVersionsLock; // guards the two maps below
    std::map<std::string, int> FOpenVersions; // by URI: the version whose diagnostics are wanted
    std::map<std::string, std::vector<TCompilerFinding>> FCompilerFindings; // the last fpc -s, by URI
    // What other analyses lay over the highlighter's tokens (inactive branches): each
    // adds its layer here before the first request.
    std::vector<TTokenLayer> FTokenLayers;

    static const std::map<std::string, TRequestHandler>& RequestHandlers();
    static const std::map<std::string, TNotificationHandler>& NotificationHandlers();
};

// Protocol shapes.
QJsonObject PositionJson(TPosition position);
QJsonObject RangeJson(TRange range);
QJsonObject LocationJson(const std::string& uri, TRange range);

} // namespace lsp
