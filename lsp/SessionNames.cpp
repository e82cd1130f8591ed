// The methods that resolve names, on the language model: definition, declaration,
// implementation, references, documentHighlight, hover, signatureHelp, prepareRename
// and rename; the diagnostics published as the user types and, on save, the
// compiler's own syntax check.
#include "lsp/Log.h"
#include "lsp/ModelService.h"
#include "lsp/Protocol.h"
#include "lsp/Session.h"
#include "lsp/Uri.h"
#include "model/RunProgram.h"

#include <QJsonArray>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <regex>
#include <set>
#include <unistd.h>

namespace lsp {

namespace {

// Keeps the order of the spans. No spans give an empty array, not null.
QJsonArray Locations(TModelService& service, TEncoding encoding, const std::vector<model::TSpan>& spans)
{
    TModelService::TLocator locator(service, encoding);
    QJsonArray list;
    for (const model::TSpan& s : spans)
        list.append(locator.Location(s.Path, s.Range));
    return list;
}

// The protocol's SymbolKind-like CompletionItemKind of a declaration.
int CompletionKind(model::TSymbolKind kind)
{
    using K = model::TSymbolKind;
    // The numbers are fixed by the protocol and unrelated to the values of TSymbolKind, so each
    // kind is mapped by hand. A kind without a case of its own is shown as a class.
    switch (kind) {
    case K::Unit: return 9;            // Module
    case K::Class: case K::Object: return 7; // Class
    case K::Interface: return 8;
    case K::Record: case K::Helper: return 22; // Struct
    case K::Enum: return 13;
    case K::EnumValue: return 20;
    case K::Procedure: case K::Function: case K::Operator: return 3; // Function
    case K::Constructor: return 4;
    case K::Destructor: return 2;      // Method
    case K::Property: return 10;
    case K::Field: return 5;
    case K::Constant: case K::ResourceString: return 21;
    case K::Variable: case K::Parameter: return 6;
    case K::GenericParam: return 25;   // TypeParameter
    default: return 7;
    }
}

// What fpc -s writes about a place: "/path/unit.pas(12,5) Error: Illegal expression".
struct TCompilerMessage {
    // As the compiler printed it, so it may differ from the path the session uses;
    // CheckWithCompiler compares the two.
    std::string Path;
    // Both count from 1, as in the compiler's output.
    int Line = 0, Column = 0;
    model::TSeverity Severity = model::TSeverity::Error;
    std::string Text;
};

// Takes the output line by line and keeps the messages in their order. Lines that do not have the
// form of a message, such as banners or progress, are dropped.
std::vector<TCompilerMessage> CompilerMessages(const std::string& output)
{
    // For "/p/u.pas(12,5) Error: Illegal expression" the groups are /p/u.pas, 12, 5, Error and the
    // text. The column is optional. Being static, the pattern is compiled once and then shared by
    // the pool's threads.
    static const std::regex line(R"(^(.+)\((\d+)(?:,(\d+))?\) (Fatal|Error|Warning|Note|Hint): (.*)$)");
    std::vector<TCompilerMessage> out;
    size_t start = 0;
    while (start < output.size()) {
        // The last line may lack its newline; the end of the output closes it then.
        size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string l = output.substr(start, end - start);
        // The dot in the pattern matches no carriage return, so a line ending in one would not be
        // recognized.
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        // Moved on before the first continue below; otherwise a line that does not match would be
        // read forever.
        start = end + 1;
        std::smatch m;
        if (!std::regex_match(l, m, line))
            continue;
        TCompilerMessage msg;
        msg.Path = m[1];
        msg.Line = std::atoi(m[2].str().c_str());
        // A message with a line only, such as "u.pas(12) Error: ...", is placed at column 1.
        msg.Column = m[3].matched ? std::atoi(m[3].str().c_str()) : 1;
        const std::string kind = m[4];
        // Note and Hint are shown alike as hints; Fatal has no level of its own and joins Error.
        msg.Severity = kind == "Warning" ? model::TSeverity::Warning
                       : kind == "Note" || kind == "Hint" ? model::TSeverity::Hint
                                                          : model::TSeverity::Error;
        msg.Text = m[5];
        // The summary at the end tells nothing the messages before it did not.
        if (msg.Text.rfind("There were ", 0) == 0 || msg.Text.rfind("Compilation aborted", 0) == 0)
            continue;
        out.push_back(std::move(msg));
    }
    return out;
}

} // namespace

// Hands out a copy of the pointer, so the caller's service stays alive even when StartModel puts
// another in its place. Null until the first StartModel, which callers have to check.
std::shared_ptr<TModelService> TSession::Model() const
{
    std::lock_guard lock(FModelLock);
    return FModel;
}

// The model is given the snapshot first, and the place is computed from that same snapshot, so the
// line and column refer to the text the model was handed. An empty path means that the model has
// no answer for this document, and callers stop there.
std::pair<std::string, std::pair<int, int>> TSession::ModelPlace(const std::shared_ptr<TModelService>& model,
                                                                 const std::shared_ptr<const TSnapshot>& snapshot,
                                                                 TPosition position) const
{
    const std::string path = model->Use(*snapshot, snapshot);
    return {path, TModelService::PlaceOf(*snapshot, position, FEncoding)};
}

// The common way of the name requests: the parameters are read here, and the query runs later as
// posted work. A missing model or an empty path answers null without calling the query.
void TSession::PostNames(const QJsonValue& params, const TReplyPtr& reply, TNamesQuery query)
{
    const QJsonObject p = ParamsObject(params);
    // Snapshot and model are taken now and captured, so an edit or a new model arriving before the
    // work runs does not shift the position against its text.
    const auto snapshot = DocumentOf(p);
    const TPosition position = PositionOf(p);
    const std::shared_ptr<TModelService> model = Model();
    Post(reply, [this, snapshot, position, model, query, p](const TCancel& cancel) -> QJsonValue {
        if (!model)
            return QJsonValue::Null;
        const auto [path, place] = ModelPlace(model, snapshot, position);
        if (path.empty())
            return QJsonValue::Null;
        const QJsonValue result = query(*model, path, place.first, place.second, p, cancel);
        // Several queries ignore the token they are given; for them this is the one place after
        // the work where a cancellation is noticed.
        cancel.Check();
        return result;
    });
}

// For requests whose whole answer is a list of spans: the caller names the workspace method by a
// member pointer, and the rest is shared.
void TSession::PostLocations(const QJsonValue& params, const TReplyPtr& reply, TSpansQuery query)
{
    const TEncoding encoding = FEncoding;
    PostNames(params, reply, [encoding, query](TModelService& m, const std::string& path, int line, int column,
                                               const QJsonObject&, const TCancel&) -> QJsonValue {
        return Locations(m, encoding, (m.Workspace().*query)(path, line, column));
    });
}

void TSession::Definition(const QJsonValue& params, const TReplyPtr& reply)
{
    PostLocations(params, reply, &model::TWorkspace::Definition);
}

void TSession::Declaration(const QJsonValue& params, const TReplyPtr& reply)
{
    PostLocations(params, reply, &model::TWorkspace::Declaration);
}

void TSession::Implementation(const QJsonValue& params, const TReplyPtr& reply)
{
    PostLocations(params, reply, &model::TWorkspace::Implementation);
}

// Does not go through PostLocations, because it needs the includeDeclaration flag from the
// parameters and a way to stop a long search.
void TSession::References(const QJsonValue& params, const TReplyPtr& reply)
{
    const TEncoding encoding = FEncoding;
    PostNames(params, reply, [encoding](TModelService& m, const std::string& path, int line, int column, const QJsonObject& p,
                                        const TCancel& cancel) -> QJsonValue {
        const bool withDeclaration = p.value("context").toObject().value("includeDeclaration").toBool(false);
        // The search polls this callback so that it can end early. Its list may then be partial,
        // which is why the token is checked again before the references are turned into locations.
        const auto refs = m.Workspace().References(path, line, column, withDeclaration,
                                                   [&cancel] { return cancel.IsCancelled(); });
        cancel.Check();
        TModelService::TLocator locator(m, encoding);
        QJsonArray list;
        for (const model::TReference& r : refs)
            list.append(locator.Location(r.Where.Path, r.Where.Range, r.Ascii));
        return list;
    });
}

void TSession::DocumentHighlight(const QJsonValue& params, const TReplyPtr& reply)
{
    const TEncoding encoding = FEncoding;
    PostNames(params, reply, [encoding](TModelService& m, const std::string& path, int line, int column, const QJsonObject&,
                                        const TCancel&) -> QJsonValue {
        TModelService::TLocator locator(m, encoding);
        QJsonArray list;
        for (const model::TReference& r : m.Workspace().Highlights(path, line, column)) {
            const TRange range = locator.Range(r.Where.Path, r.Where.Range);
            // 3 is the protocol's Write highlight and 2 its Read.
            list.append(QJsonObject {{"range", RangeJson(range)}, {"kind", r.Written ? 3 : 2}});
        }
        return list;
    });
}

// Needs two look-ups at the same place: SymbolsAt fills in the span of the name, which becomes the
// highlighted range, and Hover brings the text. If either finds nothing, the answer is null.
void TSession::Hover(const QJsonValue& params, const TReplyPtr& reply)
{
    const TEncoding encoding = FEncoding;
    const bool markdown = FClient.HoverMarkdown;
    PostNames(params, reply, [encoding, markdown](TModelService& m, const std::string& path, int line, int column,
                                                  const QJsonObject&, const TCancel&) -> QJsonValue {
        model::TSpan name;
        const auto symbols = m.Workspace().SymbolsAt(path, line, column, &name);
        const auto info = m.Workspace().Hover(path, line, column);
        if (!info || symbols.empty())
            return QJsonValue::Null;
        // Built from the parts that exist: the kind, then for container TList and unit Lists the
        // words " of TList" and ", unit Lists".
        std::string where = model::KindName(info->Symbol->Kind);
        if (!info->Container.empty())
            where += " of " + info->Container;
        if (!info->UnitName.empty())
            where += ", unit " + info->UnitName;
        std::string value;
        // The declaration goes into a fenced block so that the client can colour it as Pascal. The
        // plain form has the same three parts in the same order, separated by blank lines.
        if (markdown) {
            value = "```pascal\n" + info->Text + "\n```\n";
            if (!info->Doc.empty())
                value += "\n" + info->Doc + "\n";
            value += "\n*" + where + "*";
        } else {
            value = info->Text;
            if (!info->Doc.empty())
                value += "\n\n" + info->Doc;
            value += "\n\n" + where;
        }
        TModelService::TLocator locator(m, encoding);
        return QJsonObject {{"contents", QJsonObject {{"kind", markdown ? "markdown" : "plaintext"}, {"value", Q(value)}}},
                            {"range", RangeJson(locator.Range(name.Path, name.Range))}};
    });
}

void TSession::SignatureHelp(const QJsonValue& params, const TReplyPtr& reply)
{
    const TEncoding encoding = FEncoding;
    const bool offsets = FClient.LabelOffsets;
    PostNames(params, reply, [encoding, offsets](TModelService& m, const std::string& path, int line, int column,
                                                 const QJsonObject&, const TCancel&) -> QJsonValue {
        const auto help = m.Workspace().SignatureHelp(path, line, column);
        // Null tells the client to show no signature at all, as when the place is not inside a
        // call.
        if (!help)
            return QJsonValue::Null;
        QJsonArray signatures;
        for (const model::TSignature& s : help->Signatures) {
            QJsonArray parameters;
            // Each pair is a half-open range of bytes in the label. In "f(a: T)" the pair 2, 6 is
            // the parameter "a: T", whose length is end minus begin, 4.
            for (const auto& [begin, end] : s.Parameters) {
                if (offsets) {
                    const std::string_view label = s.Label;
                    // The client counts in units of the agreed encoding, not necessarily in bytes.
                    // Measuring the label's text up to each end converts the offsets; they differ
                    // as soon as a letter beyond ASCII comes before.
                    const size_t b = UnitsOf(label.substr(0, static_cast<size_t>(begin)), encoding);
                    const size_t e = UnitsOf(label.substr(0, static_cast<size_t>(end)), encoding);
                    parameters.append(QJsonObject {{"label", QJsonArray {static_cast<int>(b), static_cast<int>(e)}}});
                } else {
                    parameters.append(QJsonObject {{"label", Q(s.Label.substr(static_cast<size_t>(begin),
                                                                          static_cast<size_t>(end - begin)))}});
                }
            }
            QJsonObject sig {{"label", Q(s.Label)}, {"parameters", parameters}};
            if (!s.Doc.empty())
                sig.insert("documentation", QJsonObject {{"kind", "plaintext"}, {"value", Q(s.Doc)}});
            signatures.append(sig);
        }
        return QJsonObject {{"signatures", signatures},
                            {"activeSignature", help->ActiveSignature},
                            {"activeParameter", help->ActiveParameter}};
    });
}

// Lets the client ask before it shows its input box: null means there is nothing to rename here,
// otherwise the range to replace and the present name come back.
void TSession::PrepareRename(const QJsonValue& params, const TReplyPtr& reply)
{
    const TEncoding encoding = FEncoding;
    PostNames(params, reply, [encoding](TModelService& m, const std::string& path, int line, int column, const QJsonObject&,
                                        const TCancel&) -> QJsonValue {
        const auto span = m.Workspace().PrepareRename(path, line, column);
        if (!span)
            return QJsonValue::Null;
        TModelService::TLocator locator(m, encoding);
        const auto symbols = m.Workspace().SymbolsAt(path, line, column);
        // The placeholder is the name of the first symbol found; without a symbol it is empty, and
        // the range is still sent.
        return QJsonObject {{"range", RangeJson(locator.Range(span->Path, span->Range))},
                            {"placeholder", symbols.empty() ? QString() : Q(std::string(symbols.front().Name()))}};
    });
}

// The model works out the edits for every file concerned; the client applies them. Nothing is
// written to disk here.
void TSession::Rename(const QJsonValue& params, const TReplyPtr& reply)
{
    const TEncoding encoding = FEncoding;
    const bool documentChanges = FClient.DocumentChanges;
    PostNames(params, reply, [this, encoding, documentChanges](TModelService& m, const std::string& path, int line,
                                                               int column, const QJsonObject& p,
                                                               const TCancel&) -> QJsonValue {
        const std::string newName = StringField(p, "newName", "newName");
        std::map<std::string, std::vector<model::TTextEdit>> edits;
        // A refusal is an expected outcome, so it becomes a protocol error that carries the
        // model's reason to the user.
        try {
            edits = m.Workspace().Rename(path, line, column, newName);
        } catch (const model::ERenameRefused& e) {
            throw ERpcError(ErrorCodes::RequestFailed, std::string("Cannot rename: ") + e.what());
        }
        TModelService::TLocator locator(m, encoding);
        QJsonObject changes;
        QJsonArray documents;
        for (const auto& [file, list] : edits) {
            QJsonArray textEdits;
            for (const model::TTextEdit& e : list)
                textEdits.append(QJsonObject {{"range", RangeJson(locator.Range(file, e.Range))}, {"newText", Q(e.NewText)}});
            const std::string uri = UriOfPath(file);
            // Clients with documentChanges get a list in which each file carries its version; the
            // others get a plain map from URI to edits, which has no room for one.
            if (documentChanges) {
                // With the version the client can tell that the edits were made for a text it has
                // since changed. A file that is not open gives -1 here and is sent as null.
                const int version = OpenVersion(uri);
                documents.append(QJsonObject {
                    {"textDocument", QJsonObject {{"uri", Q(uri)}, {"version", version < 0 ? QJsonValue() : QJsonValue(version)}}},
                    {"edits", textEdits}});
            } else {
                changes.insert(Q(uri), textEdits);
            }
        }
        return documentChanges ? QJsonObject {{"documentChanges", documents}} : QJsonObject {{"changes", changes}};
    });
}

// Gives the version recorded by ScheduleDiagnostics, or -1 for a document without one. It is asked
// from pool threads and the diagnostics thread, hence the lock.
int TSession::OpenVersion(const std::string& uri)
{
    std::lock_guard lock(FVersionsLock);
    const auto it = FOpenVersions.find(uri);
    return it == FOpenVersions.end() ? -1 : it->second;
}

// Works in the calling thread and posts nothing itself. Both flags are reset first, so that they
// hold false on each early return.
QJsonArray TSession::ModelCompletionItems(const std::shared_ptr<TModelService>& model,
                                          const std::shared_ptr<const TSnapshot>& snapshot, TPosition position,
                                          bool& afterDot, bool& incomplete) const
{
    QJsonArray items;
    afterDot = false;
    incomplete = false;
    if (!model)
        return items;
    const auto [path, place] = ModelPlace(model, snapshot, position);
    if (path.empty())
        return items;
    const model::TCompletions c = model->Workspace().Completion(path, place.first, place.second);
    afterDot = c.AfterDot;
    const TDocument& document = snapshot->Document();
    const TRange replace {document.PositionAt(c.Replace.StartLine - 1, static_cast<size_t>(c.Replace.StartColumn - 1), FEncoding),
                          document.PositionAt(c.Replace.EndLine - 1, static_cast<size_t>(c.Replace.EndColumn - 1), FEncoding)};
    // The nearest first; a long list is cut, and the client asks again as the user types.
    std::vector<const model::TCompletion*> sorted;
    // Only pointers are sorted. They point into c, which is not changed and lives to the end of
    // the method.
    for (const model::TCompletion& i : c.Items)
        sorted.push_back(&i);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const model::TCompletion* a, const model::TCompletion* b) { return a->Distance < b->Distance; });
    // The words of the language always; names up to a bound.
    std::stable_partition(sorted.begin(), sorted.end(), [](const model::TCompletion* i) { return i->Keyword; });
    // The partition runs after the sort and keeps the order within both groups, so keywords come
    // first and the names follow by distance. With 70 keywords and 3000 names, all distinct, the
    // limit leaves room for the nearest 1930 names.
    constexpr size_t Limit = 2000;
    // Measured before duplicates are dropped, so it may be true for a list that fits in the end;
    // the cost is one more request from the client.
    incomplete = sorted.size() > Limit;
    std::set<std::string> seen;
    for (size_t i = 0; i < sorted.size() && items.size() < static_cast<qsizetype>(Limit); ++i) {
        const model::TCompletion& item = *sorted[i];
        // The first of equal entries wins, which among names is the nearest. Overloads stay apart
        // through their detail, and the newline keeps label and detail from running together.
        if (!seen.insert(item.Label + "\n" + item.Detail).second)
            continue;
        char sort[16];
        // Clients compare sortText as text, so the distance is padded to four digits: 2 becomes
        // 0002 and sorts before 0010. The cap at 9999 keeps the width constant.
        std::snprintf(sort, sizeof sort, "%04d", std::min(item.Distance, 9999));
        // 14 is the protocol's Keyword. Symbol is read only for items that are not keywords.
        QJsonObject o {{"label", Q(item.Label)},
                       {"kind", item.Keyword ? 14 : CompletionKind(item.Symbol->Kind)},
                       {"sortText", Q(std::string(sort) + item.Label)},
                       {"filterText", Q(item.Label)},
                       {"textEdit", QJsonObject {{"range", RangeJson(replace)}, {"newText", Q(item.Label)}}}};
        if (!item.Detail.empty())
            o.insert("detail", Q(item.Detail));
        items.append(o);
    }
    return items;
}

// Queues the newest text of a document for the diagnostics thread. There is one pending entry per
// URI, so a new call replaces the waiting snapshot and moves its due time.
void TSession::ScheduleDiagnostics(const std::string& uri)
{
    // Nothing is lost by returning here: StartModel queues all open documents once a model exists.
    if (!Model())
        return;
    const auto it = FDocuments.find(uri);
    if (it == FDocuments.end())
        return;
    const std::shared_ptr<const TSnapshot> snapshot = it->second;
    const int version = snapshot->Document().Version();
    {
        // The version is recorded before the entry is queued, because Diagnose drops a snapshot
        // whose version is not the recorded one. The inner scope releases this lock before
        // FDiagnosticsLock is taken, so the two are not held together.
        std::lock_guard lock(FVersionsLock);
        FOpenVersions[uri] = version;
    }
    std::lock_guard lock(FDiagnosticsLock);
    // A document just opened is looked at at once; as the user types, once a pause
    // of DiagnosticsPause comes.
    const bool opened = !FPendingDiagnostics.count(uri) && version <= 1;
    // Opening version 1 makes it due now. Version 2 is due one pause later, and version 3 typed
    // within that pause overwrites it, so only version 3 is examined.
    FPendingDiagnostics[uri] = {snapshot, std::chrono::steady_clock::now() +
                                              (opened ? std::chrono::milliseconds(0) : DiagnosticsPause)};
    // The thread is made at the first need; holding the lock ensures that only one is started.
    if (!FDiagnosticsThread.joinable())
        FDiagnosticsThread = std::thread([this] { DiagnosticsLoop(); });
    // The new entry may be due earlier than the one the loop sleeps for.
    FDiagnosticsWake.notify_one();
}

// Body of the diagnostics thread. The lock is held throughout except while waiting and during
// Diagnose, and after each wait the loop starts over.
void TSession::DiagnosticsLoop()
{
    std::unique_lock lock(FDiagnosticsLock);
    while (!FDiagnosticsStop) {
        if (FPendingDiagnostics.empty()) {
            // Going back to the top tests the stop flag and the queue again, so waking without
            // cause does no harm.
            FDiagnosticsWake.wait(lock);
            continue;
        }
        // A plain search for the earliest due time; the map is ordered by URI, not by time.
        auto next = FPendingDiagnostics.begin();
        for (auto it = FPendingDiagnostics.begin(); it != FPendingDiagnostics.end(); ++it)
            if (it->second.Due < next->second.Due)
                next = it;
        if (next->second.Due > std::chrono::steady_clock::now()) {
            // Other threads may change the map during the wait, so the iterator is not used
            // afterwards and the search is repeated.
            FDiagnosticsWake.wait_until(lock, next->second.Due);
            continue;
        }
        // Both are copied before erase, which makes the iterator and the entry behind it invalid.
        const std::string uri = next->first;
        const std::shared_ptr<const TSnapshot> snapshot = next->second.Snapshot;
        FPendingDiagnostics.erase(next);
        // Unlocked so that ScheduleDiagnostics does not block while a unit is analysed; a newer
        // version can be queued meanwhile and is taken on the next round.
        lock.unlock();
        Diagnose(uri, snapshot);
        lock.lock();
    }
}

void TSession::Diagnose(const std::string& uri, const std::shared_ptr<const TSnapshot>& snapshot)
{
    const std::shared_ptr<TModelService> model = Model();
    const int version = snapshot->Document().Version();
    // Only the newest version is worth the work: typing ahead drops the others.
    if (!model || OpenVersion(uri) != version)
        return;
    // An exception leaving this thread's function would end the whole process, so a failed
    // analysis is logged and the loop goes on.
    try {
        const std::string path = model->Use(*snapshot, snapshot);
        if (path.empty())
            return;
        // The bound below, 1u << 20, is 1,048,576 bytes; a text of exactly that size still gets
        // its hints.
        model::TDiagnosticOptions options;
        // A name resolved costs about 2 us: a unit beyond a megabyte would wait seconds
        // for its hints, and gets none.
        options.Unresolved = model->Options().UnresolvedHints && snapshot->Document().Text().size() <= (1u << 20);
        options.Inactive = true;
        const std::vector<model::TDiagnostic> found = model->Workspace().Diagnostics(path, options);
        // Asked again because the user may have typed during the analysis; ranges found in the old
        // text would then mark the wrong places.
        if (OpenVersion(uri) != version)
            return;
        PublishDiagnostics(model, uri, version, found);
    } catch (const std::exception& e) {
        Log(TLogLevel::Warning, std::string("diagnostics: ") + e.what());
    }
    // A unit read again frees the last reading of it, on whatever thread made it: that
    // memory goes back to the system once the user pauses (a millisecond's work).
    malloc_trim(0);
}

// Each notification replaces all that the client showed for the document. The model's findings and
// the compiler's last ones are therefore sent together; sending one kind alone would wipe out the
// other.
void TSession::PublishDiagnostics(const std::shared_ptr<TModelService>& model, const std::string& uri, int version,
                                  const std::vector<model::TDiagnostic>& found)
{
    const std::string path = PathOfUri(uri);
    TModelService::TLocator locator(*model, FEncoding);
    QJsonArray list;
    for (const model::TDiagnostic& d : found) {
        QJsonObject o {{"range", RangeJson(locator.Range(path, d.Where))},
                       {"severity", static_cast<int>(d.Severity)},
                       {"code", Q(d.Code)},
                       {"source", "tembra"},
                       {"message", Q(d.Message)}};
        if (d.Code == "inactive")
            o.insert("tags", QJsonArray {1}); // Unnecessary: greyed
        list.append(o);
    }
    {
        // The findings are written by a pool thread in CheckWithCompiler and share the lock of the
        // versions. Looking up a document that was never checked adds an empty entry, which is why
        // even this reading needs the lock.
        std::lock_guard lock(FVersionsLock);
        for (const TCompilerFinding& f : FCompilerFindings[uri])
            list.append(QJsonObject {{"range", RangeJson(locator.Range(path, f.Where))},
                                     {"severity", static_cast<int>(f.Severity)},
                                     {"source", "fpc"},
                                     {"message", Q(f.Message)}});
    }
    // The version tells the client which text the ranges belong to.
    Notify("textDocument/publishDiagnostics", QJsonObject {{"uri", Q(uri)}, {"version", version}, {"diagnostics", list}});
}

// Runs the compiler in the pool, so the save does not wait for it. The compiler reads the file on
// disk, not a snapshot, and the method is therefore meant for text that has been saved.
void TSession::CheckWithCompiler(const std::string& uri)
{
    const std::shared_ptr<TModelService> model = Model();
    if (!model || !model->Options().SyntaxCheckOnSave)
        return;
    const std::string path = PathOfUri(uri);
    if (path.empty())
        return;
    FPool.start([this, uri, path, model] {
        // fpc -s: the syntax and the types checked, nothing assembled or linked; what it
        // writes goes to a folder of its own, never beside the user's units.
        char dir[] = "/tmp/tembra-fpc-XXXXXX";
        // mkdtemp writes the final name over the X's, so dir has to be a writable array and holds
        // the real folder afterwards.
        if (!::mkdtemp(dir))
            return;
        // -vb makes the compiler print full paths in its messages, which the comparison below
        // relies on; -FU and -FE send units and executables to the temporary folder.
        std::vector<std::string> argv {model->Options().Fpc, "-s", "-vb", std::string("-FU") + dir, std::string("-FE") + dir};
        // A set, since many units share a folder and each should reach the command line once. It
        // joins the folders of the units the model knows with the configured unit paths.
        std::set<std::string> folders;
        for (const auto& u : model->Workspace().Units())
            folders.insert(std::filesystem::path(u->Path).parent_path().string());
        for (const std::string& f : model->Workspace().Paths().Units)
            folders.insert(f);
        // Units and include files often lie side by side, so each folder is searched for both.
        for (const std::string& f : folders) {
            argv.push_back("-Fu" + f);
            argv.push_back("-Fi" + f);
        }
        for (const std::string& f : model->Workspace().Paths().Includes)
            argv.push_back("-Fi" + f);
        for (const std::string& d : model->Workspace().Paths().Defines)
            argv.push_back("-d" + d);
        argv.push_back(path);
        std::string output;
        model::RunProgram(argv, output);
        // With an error code remove_all does not throw, so a folder that cannot be removed does
        // not cost the user the findings.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        std::vector<TCompilerFinding> findings;
        for (const TCompilerMessage& m : CompilerMessages(output)) {
            // The compiler also reports on units it reads along the way; their lines mean nothing
            // in this document. A message that names the file without its folder, u.pas for
            // /p/u.pas, is still taken.
            const bool here = m.Path == path || std::filesystem::path(m.Path).filename() == std::filesystem::path(path).filename();
            if (!here)
                continue;
            // The compiler names a point, not a range, so one column is marked: (12,5) becomes
            // 12:5 to 12:6.
            findings.push_back({{m.Line, m.Column, m.Line, m.Column + 1}, m.Severity, m.Text});
        }
        // Counted before the move below, which leaves the vector without its content.
        const size_t count = findings.size();
        {
            // The whole list is replaced, even by an empty one, so errors corrected since the last
            // save disappear.
            std::lock_guard lock(FVersionsLock);
            FCompilerFindings[uri] = std::move(findings);
        }
        Log(TLogLevel::Info, "fpc -s " + path + ": " + std::to_string(count) + " messages");
        // The document may have been closed while the compiler ran; then the findings are kept but
        // not published. Otherwise the model's diagnostics are computed afresh, since the
        // notification has to carry both kinds.
        const int version = OpenVersion(uri);
        if (version >= 0) {
            model::TDiagnosticOptions options;
            options.Unresolved = model->Options().UnresolvedHints;
            options.Inactive = true;
            PublishDiagnostics(model, uri, version, model->Workspace().Diagnostics(path, options));
        }
    });
}

namespace {

// The code a version's conditionals leave out, kept with the version.
struct TInactiveRegions {
    // Lines and columns count from 1, and the end column is exclusive, as InactiveTokens reads
    // them.
    std::vector<model::TRegion> Regions;
};

} // namespace

// The token layer that Initialize registers: it colours text left out by conditionals as comments.
// Without a model or a path it adds no tokens, and the other layers are unaffected.
std::vector<TSemanticToken> TSession::InactiveTokens(const TSnapshot& snapshot, const TCancel&)
{
    std::vector<TSemanticToken> tokens;
    const std::shared_ptr<TModelService> model = Model();
    if (!model)
        return tokens;
    const std::string path = PathOfUri(snapshot.Document().Uri());
    if (path.empty())
        return tokens;
    // Only the conditionals of this version's text are read: highlighting a keystroke
    // does not wait for the model to read the unit again.
    const auto inactive = snapshot.Cache().Get<TInactiveRegions>([&] {
        auto r = std::make_shared<TInactiveRegions>();
        r->Regions = model->Workspace().InactiveRegionsOfText(path, snapshot.Document().Text());
        return std::shared_ptr<const TInactiveRegions>(r);
    });
    const TDocument& d = snapshot.Document();
    for (const model::TRegion& r : inactive->Regions) {
        for (int line = r.StartLine; line <= r.EndLine; ++line) {
            const int l = line - 1;
            const size_t length = d.Line(l).size();
            const size_t from = line == r.StartLine ? static_cast<size_t>(r.StartColumn - 1) : 0;
            // An end column beyond the text is cut to the line's length, so a token does not reach
            // past the line.
            const size_t to = line == r.EndLine ? std::min(length, static_cast<size_t>(r.EndColumn - 1)) : length;
            // Skips empty pieces, such as blank lines within a region, and keeps the unsigned
            // subtraction from wrapping when the start lies beyond the line.
            if (to > from)
                tokens.push_back({l, static_cast<uint32_t>(from), static_cast<uint32_t>(to - from), ttComment, 0});
        }
    }
    return tokens;
}

} // namespace lsp
