// The open documents: opened, changed (whole or by ranges), saved, closed.
#include "lsp/Log.h"
#include "lsp/Protocol.h"
#include "lsp/Session.h"
#include "lsp/Uri.h"
#include "lsp/WorkspaceIndex.h"

#include <QJsonArray>

namespace lsp {

namespace {

TPosition PositionField(const QJsonObject& object, const char* name, const std::string& path)
{
    const QJsonObject p = ObjectField(object, name, path);
    return {IntField(p, "line", path + ".line"), IntField(p, "character", path + ".character")};
}

// A version the client may leave out or send as null.
int VersionOf(const QJsonObject& textDocument)
{
    const QJsonValue v = textDocument.value("version");
    return v.isDouble() ? v.toInt() : 0;
}

} // namespace

void TSession::DidOpen(const QJsonValue& params)
{
    const QJsonObject item = ObjectField(ParamsObject(params), "textDocument", "textDocument");
    const std::string uri = StringField(item, "uri", "textDocument.uri");
    std::string text = StringField(item, "text", "textDocument.text");
    IndexWhileOpen(uri, text);
    FDocuments[uri] = std::make_shared<TSnapshot>(uri, VersionOf(item), std::move(text));
    ScheduleDiagnostics(uri);
}

void TSession::DidChange(const QJsonValue& params)
{
    const QJsonObject p = ParamsObject(params);
    const QJsonObject id = ObjectField(p, "textDocument", "textDocument");
    const std::string uri = StringField(id, "uri", "textDocument.uri");
    const auto it = FDocuments.find(uri);
    if (it == FDocuments.end())
        throw ERpcError(ErrorCodes::InvalidParams, "Document not open: " + uri);
    const QJsonValue changes = p.value("contentChanges");
    if (!changes.isArray())
        InvalidParams("contentChanges must be an array");
    // A request still working on the old text keeps it; otherwise it changes in place.
    if (it->second.use_count() > 1)
        it->second = std::make_shared<TSnapshot>(*it->second);
    TSnapshot& document = *it->second;
    for (const QJsonValue c : changes.toArray()) {
        const QJsonObject change = c.toObject();
        const QJsonValue text = change.value("text");
        if (!text.isString())
            InvalidParams("contentChanges[].text must be a string");
        if (change.contains("range")) {
            const QJsonObject range = ObjectField(change, "range", "contentChanges[].range");
            document.Replace({PositionField(range, "start", "range.start"), PositionField(range, "end", "range.end")},
                             S(text.toString()), FEncoding);
        } else {
            document.SetText(S(text.toString()));
        }
    }
    document.SetVersion(VersionOf(id));
    ScheduleDiagnostics(uri);
}

void TSession::DidSave(const QJsonValue& params)
{
    const QJsonObject p = ParamsObject(params);
    const std::string uri = StringField(ObjectField(p, "textDocument", "textDocument"), "uri", "textDocument.uri");
    const std::string path = PathOfUri(uri);
    CheckWithCompiler(uri);
    if (path.empty() || !FIndex)
        return;
    // What was saved is the editor's text: the index takes it from there, not from disk.
    const auto it = FDocuments.find(uri);
    if (p.value("text").isString())
        FIndex->Update(path, S(p.value("text").toString()));
    else if (it != FDocuments.end())
        FIndex->Update(path, it->second->Document().Text());
    else
        FIndex->Rescan(path);
}

void TSession::DidClose(const QJsonValue& params)
{
    const QJsonObject p = ParamsObject(params);
    const std::string uri = StringField(ObjectField(p, "textDocument", "textDocument"), "uri", "textDocument.uri");
    FDocuments.erase(uri);
    if (FIndexedWhileOpen.erase(uri) && FIndex)
        FIndex->Remove(PathOfUri(uri));
    {
        std::lock_guard lock(FVersionsLock);
        FOpenVersions.erase(uri);
        FCompilerFindings.erase(uri);
    }
    if (const auto model = Model()) {
        model->Closed(uri);
        // What was found in it goes with it.
        Notify("textDocument/publishDiagnostics", QJsonObject {{"uri", Q(uri)}, {"diagnostics", QJsonArray()}});
    }
}

std::shared_ptr<const TSnapshot> TSession::DocumentOf(const QJsonObject& params) const
{
    const std::string uri = StringField(ObjectField(params, "textDocument", "textDocument"), "uri", "textDocument.uri");
    const auto it = FDocuments.find(uri);
    if (it == FDocuments.end())
        throw ERpcError(ErrorCodes::InvalidParams, "Document not open: " + uri);
    return it->second;
}

TPosition TSession::PositionOf(const QJsonObject& params) const
{
    return PositionField(params, "position", "position");
}

} // namespace lsp
