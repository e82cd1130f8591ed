// Completion from the language model and the template table, the two editing commands,
// and the code actions that offer them.
#include "addin/settings/ExpReg.h"
#include "addin/templates/GetSSVer.h"
#include "addin/core/HeaderText.h"
#include "lsp/Commands.h"
#include "lsp/Log.h"
#include "lsp/Protocol.h"
#include "lsp/Session.h"
#include "lsp/Templates.h"
#include "lsp/UnitModel.h"
#include "platform/Ansi.h"

#include <QJsonArray>

#include <set>

using namespace addin;

namespace lsp {

namespace {

constexpr int SnippetKind = 15; // CompletionItemKind.Snippet

// A text of the settings store, read as the add-in reads it; the default (and a line in
// the log) when the store cannot be read.
std::string Setting(std::string (TExpRegistry::*read)())
{
    try {
        TExpRegistry settings;
        // The server has no boxes to show: trouble with the store goes to the log.
        settings.OnStoreProblem = [](const platform::TStoreProblem& problem) { Log(TLogLevel::Warning, "settings: " + problem.Message); };
        return (settings.*read)();
    } catch (const platform::Exception& e) {
        Log(TLogLevel::Warning, "settings: " + e.Message());
        return {};
    }
}

QJsonObject Command(const char* title, const char* command, const QJsonArray& arguments)
{
    return QJsonObject {{"title", title}, {"command", command}, {"arguments", arguments}};
}

} // namespace

void TSession::Completion(const QJsonValue& params, const TReplyPtr& reply)
{
    const QJsonObject p = ParamsObject(params);
    const auto snapshot = DocumentOf(p);
    const TPosition position = PositionOf(p);
    const TEncoding encoding = FEncoding;
    const bool snippets = FClient.Snippets;
    // Indented here to the key's column, as Apply template does, unless a snippet client
    // would indent it again (to its line's indentation).
    const bool indent = !snippets || FClient.InsertAsIs;
    TTemplateSource* templates = FTemplates.get();
    const std::shared_ptr<TModelService> model = Model();
    Post(reply, [this, model, snapshot, position, encoding, snippets, indent, templates](const TCancel&) -> QJsonValue {
        const TDocument& document = snapshot->Document();
        const std::string_view line = document.Line(position.Line);
        const size_t cursor = document.Offset(position, encoding) - document.LineStart(position.Line);
        // The names the model knows here; after "X." only X's members, no template.
        bool afterDot = false, incomplete = false;
        QJsonArray items = ModelCompletionItems(model, snapshot, position, afterDot, incomplete);
        if (afterDot)
            return QJsonObject {{"isIncomplete", incomplete}, {"items", items}};
        const auto list = templates->Current();
        std::set<std::string> seen;
        for (int i = 0; i < list->Count(); ++i) {
            TTemplateItemRec item;
            list->GetTemplate(i, item);
            // Apply template finds a key by the word before the cursor, so a key with a
            // blank (or none) is never found; of two equal keys the first wins.
            if (item.Key.empty() || item.Key.find(' ') != std::string::npos || !seen.insert(item.Key).second)
                continue;
            std::string text = item.Template;
            const bool stamp = text == VersionTemplate;
            if (stamp)
                text = VersionStamp(GetSSVersionOfLines(LinesOf(snapshot->Document())), Setting(&TExpRegistry::ReadAuthorTag));
            // The edit replaces the key typed so far: a client filters by the text it
            // covers against filterText, and replaces it whatever it inserted meanwhile.
            const std::string key = platform::AnsiToUtf8(item.Key);
            const size_t start = TypedKeyStart(line, cursor, key);
            std::string insert = snippets ? SnippetText(text) : PlainText(text);
            if (indent)
                insert = Indented(insert, IndentUnder(line.substr(0, start)));
            QJsonObject completion {
                {"label", Q(key)},
                {"filterText", Q(key)},
                {"kind", SnippetKind},
                {"detail", stamp ? "version stamp" : "template"},
                {"documentation", QJsonObject {{"kind", "plaintext"}, {"value", Q(PlainText(text))}}},
                {"insertTextFormat", snippets ? 2 : 1},
                {"textEdit", QJsonObject {{"range", RangeJson({document.PositionAt(position.Line, start, encoding),
                                                               document.PositionAt(position.Line, cursor, encoding)})},
                                          {"newText", Q(insert)}}},
            };
            if (indent)
                completion.insert("insertTextMode", 1); // asIs: the lines are indented already
            items.append(completion);
        }
        return QJsonObject {{"isIncomplete", incomplete}, {"items", items}};
    });
}

void TSession::CodeAction(const QJsonValue& params, const TReplyPtr& reply)
{
    const QJsonObject p = ParamsObject(params);
    const TDocument& document = DocumentOf(p)->Document();
    const QJsonObject range = ObjectField(p, "range", "range");
    const QJsonObject start = ObjectField(range, "start", "range.start");
    const int line = IntField(start, "line", "range.start.line");
    const QJsonArray only = p.value("context").toObject().value("only").toArray();
    const auto wanted = [&only](const QString& kind) {
        if (only.isEmpty())
            return true;
        for (const QJsonValue o : only)
            if (kind == o.toString() || kind.startsWith(o.toString() + "."))
                return true;
        return false;
    };
    const QString uri = Q(document.Uri());
    QJsonArray actions;
    if (wanted("source"))
        actions.append(QJsonObject {{"title", "Insert File Header"},
                                    {"kind", "source"},
                                    {"command", Command("Insert File Header", InsertFileHeaderCommand, {uri})}});
    if (wanted("refactor"))
        actions.append(QJsonObject {
            {"title", "Insert Separator"},
            {"kind", "refactor"},
            {"command", Command("Insert Separator", InsertSeparatorCommand,
                                {uri, PositionJson({line, 0})})}});
    reply->Result(actions);
}

void TSession::ExecuteCommand(const QJsonValue& params, const TReplyPtr& reply)
{
    const QJsonObject p = ParamsObject(params);
    const std::string command = StringField(p, "command", "command");
    const QJsonArray arguments = p.value("arguments").toArray();
    if (command != InsertFileHeaderCommand && command != InsertSeparatorCommand)
        InvalidParams("Unknown command " + command);
    // The document: a URI, or an object holding one, as the first argument.
    const QJsonValue first = arguments.isEmpty() ? QJsonValue() : arguments.at(0);
    const QJsonValue uri = first.isObject() ? first.toObject().value("uri") : first;
    if (!uri.isString())
        InvalidParams("arguments[0] must be the document's URI");
    const auto snapshot = DocumentOf(QJsonObject {{"textDocument", QJsonObject {{"uri", uri}}}});
    const TDocument& document = snapshot->Document();

    int line = 0;
    std::string text;
    if (command == InsertFileHeaderCommand) {
        text = FileHeaderText(document, Setting(&TExpRegistry::ReadAuthor), HeaderDate());
    } else {
        const QJsonValue where = arguments.size() > 1 ? arguments.at(1) : QJsonValue();
        if (where.isObject())
            line = IntField(where.toObject(), "line", "arguments[1].line");
        else if (where.isDouble() && where.toDouble() >= 0)
            line = where.toInt();
        else
            InvalidParams("arguments[1] must be the position (or line) of the separator");
        if (line >= document.LineCount()) {
            reply->Result(QJsonValue::Null); // no such line: nothing to do, as in the editor
            return;
        }
        text = SeparatorText(document);
    }
    if (!FClient.ApplyEdit)
        throw ERpcError(ErrorCodes::RequestFailed, "The client cannot apply edits (workspace/applyEdit)");

    const QJsonObject edit {{"range", RangeJson({{line, 0}, {line, 0}})}, {"newText", Q(text)}};
    QJsonObject workspaceEdit;
    if (FClient.DocumentChanges)
        workspaceEdit.insert("documentChanges",
                             QJsonArray {QJsonObject {{"textDocument", QJsonObject {{"uri", uri}, {"version", document.Version()}}},
                                                      {"edits", QJsonArray {edit}}}});
    else
        workspaceEdit.insert("changes", QJsonObject {{uri.toString(), QJsonArray {edit}}});
    const char* label = command == InsertFileHeaderCommand ? "Insert File Header" : "Insert Separator";
    Request("workspace/applyEdit", QJsonObject {{"label", label}, {"edit", workspaceEdit}},
            [reply](const QJsonObject& response) {
                const QJsonObject result = response.value("result").toObject();
                if (response.contains("error"))
                    reply->Error(ErrorCodes::RequestFailed,
                                 "The client refused the edit: " + S(response.value("error").toObject().value("message").toString()));
                else if (!result.value("applied").toBool())
                    reply->Error(ErrorCodes::RequestFailed,
                                 "The client did not apply the edit" +
                                     (result.contains("failureReason") ? ": " + S(result.value("failureReason").toString()) : std::string()));
                else
                    reply->Result(QJsonValue::Null);
            });
}

} // namespace lsp
