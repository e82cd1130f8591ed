#include "lsp/Session.h"

#include "lsp/Log.h"
#include "lsp/Protocol.h"
#include "lsp/Templates.h"
#include "lsp/WorkspaceIndex.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <csignal>
#include <cstdlib>

namespace lsp {

namespace {

// The key of a request id in the table of running requests: its JSON text, so the
// number 1 and the string "1" stay apart.
std::string IdKey(const QJsonValue& id) { return Compact(id); }

bool IsValidId(const QJsonValue& id)
{
    if (id.isString())
        return true;
    if (!id.isDouble())
        return false;
    const double d = id.toDouble();
    return d == static_cast<double>(static_cast<long long>(d));
}

} // namespace

QJsonObject PositionJson(TPosition position)
{
    return QJsonObject {{"line", position.Line}, {"character", position.Character}};
}

QJsonObject RangeJson(TRange range)
{
    return QJsonObject {{"start", PositionJson(range.Start)}, {"end", PositionJson(range.End)}};
}

QJsonObject LocationJson(const std::string& uri, TRange range)
{
    return QJsonObject {{"uri", Q(uri)}, {"range", RangeJson(range)}};
}

bool TReply::Claim()
{
    if (FAnswered.exchange(true))
        return false;
    FSession.Forget(*this);
    return true;
}

void TReply::Result(const QJsonValue& result) { RawResult(Compact(result)); }

void TReply::RawResult(const std::string& json)
{
    if (!Claim())
        return;
    if (FCancelled) {
        FSession.Send(QJsonObject {{"jsonrpc", "2.0"}, {"id", FId},
                                   {"error", QJsonObject {{"code", ErrorCodes::RequestCancelled},
                                                          {"message", "Request cancelled"}}}});
        return;
    }
    FSession.SendText({"{\"jsonrpc\":\"2.0\",\"id\":" + Compact(FId) + ",\"result\":", json, "}"});
}

void TReply::Error(int code, const std::string& message)
{
    if (!Claim())
        return;
    FSession.Send(QJsonObject {{"jsonrpc", "2.0"}, {"id", FId},
                               {"error", QJsonObject {{"code", code}, {"message", Q(message)}}}});
}

TSession::TSession(int in, int out, const TServerOptions& options)
    : FReader(in), FWriter(out), FOptions(options), FTemplates(std::make_unique<TTemplateSource>(options.TemplateDir))
{
    if (options.Threads > 0)
        FPool.setMaxThreadCount(options.Threads);
    SetLogLevel(options.LogLevel);
}

TSession::~TSession()
{
    {
        std::lock_guard lock(FRepliesLock);
        for (auto& [key, weak] : FReplies)
            if (auto reply = weak.lock())
                reply->RequestCancel();
    }
    {
        std::lock_guard lock(FDiagnosticsLock);
        FDiagnosticsStop = true;
    }
    FDiagnosticsWake.notify_all();
    if (FDiagnosticsThread.joinable())
        FDiagnosticsThread.join();
    FPool.waitForDone();
    FIndex.reset(); // stops its scan
    SetLogSink({});
}

void TSession::Send(const QJsonObject& message)
{
    if (!FWriter.Write(QJsonDocument(message).toJson(QJsonDocument::Compact).toStdString()))
        return; // the client is gone; the loop ends at the end of its input
}

void TSession::SendText(std::initializer_list<std::string_view> message) { FWriter.Write(message); }

void TSession::Notify(const char* method, const QJsonValue& params)
{
    Send(QJsonObject {{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

void TSession::Request(const char* method, const QJsonValue& params, std::function<void(const QJsonObject&)> onResponse)
{
    int id = 0;
    {
        std::lock_guard lock(FOutgoingLock);
        id = FNextId++;
        FOutgoing[id] = std::move(onResponse);
    }
    Send(QJsonObject {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
}

void TSession::Forget(const TReply& reply)
{
    std::lock_guard lock(FRepliesLock);
    FReplies.erase(IdKey(reply.Id()));
}

void TSession::SendError(const QJsonValue& id, int code, const std::string& message)
{
    Send(QJsonObject {{"jsonrpc", "2.0"}, {"id", id}, {"error", QJsonObject {{"code", code}, {"message", Q(message)}}}});
}

int TSession::Run()
{
    std::string body, error;
    while (!FExit) {
        const auto result = FReader.Next(body, error);
        if (result == TMessageReader::TResult::End)
            break;
        if (result == TMessageReader::TResult::Broken) {
            Log(TLogLevel::Warning, "broken message framing: " + error);
            SendError(QJsonValue::Null, ErrorCodes::ParseError, error);
            continue;
        }
        Handle(body);
    }
    return FShutdown ? 0 : 1;
}

void TSession::Handle(const std::string& body)
{
    QJsonParseError parseError;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size())), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        SendError(QJsonValue::Null, ErrorCodes::ParseError,
                  "Invalid JSON at offset " + std::to_string(parseError.offset) + ": " + S(parseError.errorString()));
        return;
    }
    if (!document.isObject()) {
        SendError(QJsonValue::Null, ErrorCodes::InvalidRequest, "A message must be a JSON object");
        return;
    }
    const QJsonObject message = document.object();
    const QJsonValue id = message.value("id");
    const bool hasId = !id.isUndefined();
    if (hasId && !IsValidId(id) && !(id.isNull() && !message.contains("method"))) {
        SendError(QJsonValue::Null, ErrorCodes::InvalidRequest, "The id must be an integer or a string");
        return;
    }
    if (message.value("jsonrpc") != QJsonValue("2.0")) {
        SendError(hasId ? id : QJsonValue::Null, ErrorCodes::InvalidRequest, "The jsonrpc member must be \"2.0\"");
        return;
    }
    const QJsonValue method = message.value("method");
    if (method.isUndefined()) {
        if (hasId && (message.contains("result") || message.contains("error")))
            HandleResponse(message);
        else
            SendError(hasId ? id : QJsonValue::Null, ErrorCodes::InvalidRequest, "A message needs a method");
        return;
    }
    if (!method.isString()) {
        SendError(hasId ? id : QJsonValue::Null, ErrorCodes::InvalidRequest, "The method must be a string");
        return;
    }
    // Some clients send "params": null for none.
    QJsonValue params = message.value("params");
    if (params.isNull())
        params = QJsonValue(QJsonValue::Undefined);
    if (!params.isUndefined() && !params.isObject() && !params.isArray()) {
        if (hasId)
            SendError(id, ErrorCodes::InvalidRequest, "params must be an object or an array");
        return;
    }
    if (hasId)
        HandleRequest(S(method.toString()), params, id);
    else
        HandleNotification(S(method.toString()), params);
}

void TSession::HandleRequest(const std::string& method, const QJsonValue& params, const QJsonValue& id)
{
    if (method != "initialize" && !FInitialized) {
        SendError(id, ErrorCodes::ServerNotInitialized, "The server is not initialized");
        return;
    }
    if (FShutdown) {
        SendError(id, ErrorCodes::InvalidRequest, "The server is shutting down");
        return;
    }
    const auto& handlers = RequestHandlers();
    const auto handler = handlers.find(method);
    if (handler == handlers.end()) {
        SendError(id, ErrorCodes::MethodNotFound, "Unhandled method " + method);
        return;
    }
    auto reply = std::make_shared<TReply>(*this, id);
    {
        std::lock_guard lock(FRepliesLock);
        FReplies[IdKey(id)] = reply;
    }
    try {
        (this->*handler->second)(params, reply);
    } catch (const ERpcError& e) {
        reply->Error(e.Code, e.Message());
    } catch (const std::exception& e) {
        Log(TLogLevel::Error, method + ": " + e.what());
        reply->Error(ErrorCodes::InternalError, e.what());
    }
}

void TSession::HandleNotification(const std::string& method, const QJsonValue& params)
{
    if (method == "exit") {
        FExit = true;
        if (FOptions.EndProcessOnExit) {
            // Every answer is written through already (no buffer holds any); work still
            // running is dropped with the process.
            SetLogSink({});
            std::_Exit(FShutdown ? 0 : 1);
        }
        return;
    }
    if (!FInitialized)
        return; // dropped, as the protocol asks
    const auto& handlers = NotificationHandlers();
    const auto handler = handlers.find(method);
    if (handler == handlers.end()) {
        if (method.rfind("$/", 0) != 0)
            Log(TLogLevel::Debug, "ignored notification " + method);
        return;
    }
    try {
        (this->*handler->second)(params);
    } catch (const std::exception& e) {
        // A notification has no answer: the client learns nothing, the log tells why.
        Log(TLogLevel::Warning, method + ": " + e.what());
    }
}

void TSession::HandleResponse(const QJsonObject& message)
{
    const QJsonValue id = message.value("id");
    std::function<void(const QJsonObject&)> onResponse;
    {
        std::lock_guard lock(FOutgoingLock);
        const auto it = id.isDouble() ? FOutgoing.find(id.toInt()) : FOutgoing.end();
        if (it == FOutgoing.end()) {
            Log(TLogLevel::Warning, "response to no request: " + Compact(id));
            return;
        }
        onResponse = std::move(it->second);
        FOutgoing.erase(it);
    }
    if (onResponse)
        onResponse(message);
}

void TSession::Post(const TReplyPtr& reply, std::function<QJsonValue(const TCancel&)> work)
{
    PostRaw(reply, [work = std::move(work)](const TCancel& cancel) { return Compact(work(cancel)); });
}

void TSession::PostRaw(const TReplyPtr& reply, std::function<std::string(const TCancel&)> work)
{
    FPool.start([reply, work = std::move(work)] {
        try {
            const TCancel cancel = reply->Cancel();
            cancel.Check();
            reply->RawResult(work(cancel));
        } catch (const ERpcError& e) {
            reply->Error(e.Code, e.Message());
        } catch (const std::exception& e) {
            Log(TLogLevel::Error, std::string("request failed: ") + e.what());
            reply->Error(ErrorCodes::RequestFailed, e.what());
        }
    });
}

void TSession::CancelRequest(const QJsonValue& params)
{
    const QJsonValue id = ParamsObject(params).value("id");
    std::lock_guard lock(FRepliesLock);
    const auto it = FReplies.find(IdKey(id));
    if (it != FReplies.end())
        if (auto reply = it->second.lock())
            reply->RequestCancel();
}

const std::map<std::string, TSession::TRequestHandler>& TSession::RequestHandlers()
{
    static const std::map<std::string, TRequestHandler> handlers = {
        {"initialize", &TSession::Initialize},
        {"shutdown", &TSession::Shutdown},
        {"textDocument/documentSymbol", &TSession::DocumentSymbol},
        {"textDocument/definition", &TSession::Definition},
        {"textDocument/declaration", &TSession::Declaration},
        {"textDocument/implementation", &TSession::Implementation},
        {"textDocument/references", &TSession::References},
        {"textDocument/documentHighlight", &TSession::DocumentHighlight},
        {"textDocument/hover", &TSession::Hover},
        {"textDocument/signatureHelp", &TSession::SignatureHelp},
        {"textDocument/prepareRename", &TSession::PrepareRename},
        {"textDocument/rename", &TSession::Rename},
        {"textDocument/foldingRange", &TSession::FoldingRange},
        {"textDocument/selectionRange", &TSession::SelectionRange},
        {"textDocument/semanticTokens/full", &TSession::SemanticTokensFull},
        {"textDocument/semanticTokens/range", &TSession::SemanticTokensRange},
        {"textDocument/completion", &TSession::Completion},
        {"textDocument/codeAction", &TSession::CodeAction},
        {"workspace/symbol", &TSession::WorkspaceSymbol},
        {"workspace/executeCommand", &TSession::ExecuteCommand},
    };
    return handlers;
}

const std::map<std::string, TSession::TNotificationHandler>& TSession::NotificationHandlers()
{
    static const std::map<std::string, TNotificationHandler> handlers = {
        {"initialized", &TSession::Initialized},
        {"$/cancelRequest", &TSession::CancelRequest},
        {"textDocument/didOpen", &TSession::DidOpen},
        {"textDocument/didChange", &TSession::DidChange},
        {"textDocument/didSave", &TSession::DidSave},
        {"textDocument/didClose", &TSession::DidClose},
        {"workspace/didChangeWatchedFiles", &TSession::DidChangeWatchedFiles},
        {"workspace/didChangeWorkspaceFolders", &TSession::DidChangeWorkspaceFolders},
        {"workspace/didChangeConfiguration", &TSession::DidChangeConfiguration},
    };
    return handlers;
}

int RunServer(int in, int out, const TServerOptions& options)
{
    // A client that goes away must end the loop, not the process.
    std::signal(SIGPIPE, SIG_IGN);
    model::KeepHeapsSmall();
    TSession session(in, out, options);
    return session.Run();
}

} // namespace lsp
