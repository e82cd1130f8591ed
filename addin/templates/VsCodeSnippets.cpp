#include "addin/templates/VsCodeSnippets.h"

#include "addin/templates/ExchangeText.h"
#include "platform/Exceptions.h"
#include "platform/qt/AnsiText.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <QStringList>

#include <map>

namespace addin {

namespace {

// The variables VS Code fills in from the editor, the clock or the workspace; Tembra
// has none of them.
const QSet<QString> KnownVariables = { "TM_SELECTED_TEXT", "TM_CURRENT_LINE", "TM_CURRENT_WORD", "TM_LINE_INDEX",
    "TM_LINE_NUMBER", "TM_FILENAME", "TM_FILENAME_BASE", "TM_DIRECTORY", "TM_FILEPATH", "RELATIVE_FILEPATH",
    "CLIPBOARD", "WORKSPACE_NAME", "WORKSPACE_FOLDER", "CURSOR_INDEX", "CURSOR_NUMBER", "CURRENT_YEAR",
    "CURRENT_YEAR_SHORT", "CURRENT_MONTH", "CURRENT_MONTH_NAME", "CURRENT_MONTH_NAME_SHORT", "CURRENT_DATE",
    "CURRENT_DAY_NAME", "CURRENT_DAY_NAME_SHORT", "CURRENT_HOUR", "CURRENT_MINUTE", "CURRENT_SECOND",
    "CURRENT_SECONDS_UNIX", "CURRENT_TIMEZONE_OFFSET", "RANDOM", "RANDOM_HEX", "UUID", "BLOCK_COMMENT_START",
    "BLOCK_COMMENT_END", "LINE_COMMENT" };

// Language ids under which Pascal snippets are found.
const QSet<QString> PascalScopes = { "pascal", "objectpascal", "delphi", "freepascal" };

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool IsVarStart(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
bool IsVarChar(QChar c) { return IsVarStart(c) || IsDigit(c); }

// How deep placeholders may nest in a body, and how long the text of one body may
// grow (each mirror repeats its placeholder's text): beyond either the snippet is
// refused. Real snippets nest two or three deep and stay under a few kilobytes.
constexpr int SnippetDepthLimit = 100;
constexpr qsizetype SnippetTextLimit = qsizetype(16) << 20;
// The most text the rows of one file may come to: a snippet has a row for each of its
// prefixes, each holding the whole body.
constexpr size_t SnippetRowsLimit = size_t(256) << 20;

// The snippet grammar, read the way VS Code reads it: a construct that does not close
// is plain text, "\" escapes "$", "}" and "\" (in a choice also "," and "|").
//
// Whether a construct starting at a "$" closes does not depend on what stands before
// it, so each one found not to close is remembered: the text around it is read once,
// not again for each construct that encloses it.
class TSnippetReader {
public:
    TSnippetReader(const QString& body, std::map<int, QString> defaults)
        : S(body), FDefaults(std::move(defaults)), FOpenFails(static_cast<size_t>(body.size()), false)
    {
    }

    void Run()
    {
        qsizetype i = 0;
        Any(i, false);
    }

    QString Out;
    std::map<int, qsizetype> FirstStop;  // tab stop -> where it first stands in Out
    std::map<int, QString> Placeholders; // tab stop -> its default text
    std::vector<std::pair<std::string, std::string>> Notes; // what, done

private:
    // What a construct that turns out not to close takes back.
    struct TMark {
        qsizetype Out;
        size_t Stops; // of FStopsAdded
        size_t Notes;
    };
    TMark Mark() const { return { Out.size(), FStopsAdded.size(), Notes.size() }; }
    void Restore(const TMark& mark)
    {
        Out.truncate(mark.Out);
        for (size_t k = mark.Stops; k < FStopsAdded.size(); ++k)
            FirstStop.erase(FStopsAdded[k]);
        FStopsAdded.resize(mark.Stops);
        Notes.resize(mark.Notes);
    }

    QString Slice(qsizetype from, qsizetype to) const { return S.mid(from, to - from); }
    void Note(const QString& what, const std::string& done) { Notes.emplace_back(platform::ToAnsi(what), done); }
    void Stop(int n)
    {
        if (FirstStop.emplace(n, Out.size()).second)
            FStopsAdded.push_back(n);
    }
    template <class T> void Emit(const T& text)
    {
        Out += text;
        if (Out.size() > SnippetTextLimit)
            throw ETemplateFormatError("its text comes to more than " + platform::SizeText(SnippetTextLimit));
    }

    // Text and constructs up to the end, or (nested) up to an unescaped "}" left at i.
    void Any(qsizetype& i, bool nested)
    {
        struct TLevel {
            int& Depth;
            ~TLevel() { --Depth; }
        } level { ++FDepth };
        if (FDepth > SnippetDepthLimit + 1)
            throw ETemplateFormatError("placeholders nested more than " + std::to_string(SnippetDepthLimit)
                + " levels deep");
        while (i < S.size()) {
            const QChar c = S[i];
            if (c == u'\\' && i + 1 < S.size() && (S[i + 1] == u'$' || S[i + 1] == u'}' || S[i + 1] == u'\\')) {
                Emit(S[i + 1]);
                i += 2;
            } else if (c == u'}' && nested) {
                return;
            } else if (c == u'$' && Dollar(i)) {
                continue;
            } else {
                Emit(c);
                ++i;
            }
        }
    }

    int Number(qsizetype& i) const
    {
        int n = 0;
        while (i < S.size() && IsDigit(S[i]))
            n = std::min(n * 10 + (S[i++].unicode() - u'0'), 1 << 20);
        return n;
    }

    QString Name(qsizetype& i) const
    {
        const qsizetype from = i;
        while (i < S.size() && IsVarChar(S[i]))
            ++i;
        return Slice(from, i);
    }

    // The first "}" at or after at, or S.size(); found for all places at once.
    qsizetype NextBrace(qsizetype at)
    {
        if (FNextBrace.empty()) {
            FNextBrace.resize(static_cast<size_t>(S.size()) + 1);
            qsizetype next = S.size();
            for (qsizetype k = S.size(); k >= 0; --k) {
                if (k < S.size() && S[k] == u'}')
                    next = k;
                FNextBrace[static_cast<size_t>(k)] = next;
            }
        }
        return FNextBrace[static_cast<size_t>(std::min(at, S.size()))];
    }

    // A transform "/regex/format/options}" from i (at the first "/"); true and i past
    // the "}" when it closes.
    bool Transform(qsizetype& i)
    {
        qsizetype at = i + 1;
        for (int part = 0; part < 2; ++part) {
            while (at < S.size() && S[at] != u'/')
                at += S[at] == u'\\' ? 2 : 1;
            if (at >= S.size())
                return false;
            ++at;
        }
        at = NextBrace(at);
        if (at >= S.size())
            return false;
        i = at + 1;
        return true;
    }

    // "${n|a,b|}" from i (at the "|"); the first option, or nothing when it does not close.
    std::optional<QString> Choice(qsizetype& i) const
    {
        QStringList options { QString() };
        for (qsizetype at = i + 1; at < S.size(); ++at) {
            const QChar c = S[at];
            if (c == u'\\' && at + 1 < S.size() && QStringLiteral("$}\\,|").contains(S[at + 1])) {
                options.back() += S[++at];
            } else if (c == u',') {
                options << QString();
            } else if (c == u'|') {
                if (at + 1 < S.size() && S[at + 1] == u'}') {
                    i = at + 2;
                    return options.front();
                }
                return std::nullopt;
            } else {
                options.back() += c;
            }
        }
        return std::nullopt;
    }

    void Variable(const QString& name, const QString& whole, bool withDefault)
    {
        if (withDefault) {
            Note(whole, "kept its default text");
        } else if (KnownVariables.contains(name)) {
            Note(whole, "dropped: Tembra cannot fill it in");
        } else {
            Emit(name);
            Note(whole, "kept its name as text, as VS Code does for an unknown variable");
        }
    }

    // A construct starting with the "$" at i; false (i unchanged) when it is plain text.
    bool Dollar(qsizetype& i)
    {
        if (FOpenFails[static_cast<size_t>(i)])
            return false;
        if (Construct(i))
            return true;
        FOpenFails[static_cast<size_t>(i)] = true;
        return false;
    }

    bool Construct(qsizetype& i)
    {
        const qsizetype start = i;
        qsizetype at = i + 1;
        if (at < S.size() && IsDigit(S[at])) {
            const int n = Number(at);
            Stop(n);
            if (const auto found = FDefaults.find(n); found != FDefaults.end())
                Emit(found->second); // a mirror shows its placeholder's text
            i = at;
            return true;
        }
        if (at < S.size() && IsVarStart(S[at])) {
            const QString name = Name(at);
            i = at;
            Variable(name, Slice(start, at), false);
            return true;
        }
        if (at >= S.size() || S[at] != u'{')
            return false;
        ++at;
        const TMark mark = Mark();
        if (at < S.size() && IsDigit(S[at])) {
            const int n = Number(at);
            if (at >= S.size())
                return false;
            if (S[at] == u'}') {
                Stop(n);
                if (const auto found = FDefaults.find(n); found != FDefaults.end())
                    Emit(found->second);
                i = at + 1;
                return true;
            }
            if (S[at] == u':') {
                Stop(n);
                const qsizetype textStart = Out.size();
                ++at;
                Any(at, true);
                if (at >= S.size()) {
                    Restore(mark);
                    return false;
                }
                Placeholders.emplace(n, Out.mid(textStart));
                i = at + 1;
                return true;
            }
            if (S[at] == u'|') {
                if (const std::optional<QString> first = Choice(at)) {
                    Stop(n);
                    Emit(*first);
                    Placeholders.emplace(n, *first);
                    Note(Slice(start, at), "kept its first choice");
                    i = at;
                    return true;
                }
                return false;
            }
            if (S[at] == u'/' && Transform(at)) {
                Stop(n);
                Note(Slice(start, at), "transform dropped");
                i = at;
                return true;
            }
            return false;
        }
        if (at < S.size() && IsVarStart(S[at])) {
            const QString name = Name(at);
            if (at >= S.size())
                return false;
            if (S[at] == u'}') {
                i = at + 1;
                Variable(name, Slice(start, i), false);
                return true;
            }
            if (S[at] == u':') {
                ++at;
                Any(at, true);
                if (at >= S.size()) {
                    Restore(mark);
                    return false;
                }
                i = at + 1;
                Variable(name, Slice(start, i), true);
                return true;
            }
            if (S[at] == u'/' && Transform(at)) {
                Note(Slice(start, at), "dropped: Tembra cannot fill it in");
                i = at;
                return true;
            }
        }
        return false;
    }

    const QString& S;
    const std::map<int, QString> FDefaults;
    std::vector<bool> FOpenFails;        // by place: a "$" whose construct does not close
    std::vector<int> FStopsAdded;        // the tab stops of FirstStop, in the order added
    std::vector<qsizetype> FNextBrace;   // by place: the next "}" at or after it
    int FDepth = 0;                      // the levels of Any being read
};

[[noreturn]] void Fail(const QByteArray& json, qsizetype offset, const std::string& what)
{
    const qsizetype line = 1 + json.left(offset).count('\n');
    throw ETemplateFormatError("line " + std::to_string(line) + ": " + what);
}

// The index of the quote that closes the JSON string opening at json[at].
qsizetype StringEnd(const QByteArray& json, qsizetype at)
{
    for (++at; at < json.size() && json[at] != '"'; ++at)
        if (json[at] == '\\')
            ++at;
    return at;
}

// The JSON that VS Code's snippet files are written in, with comments and trailing
// commas, as plain JSON: each comment and such comma becomes blanks, so that offsets
// (and so line numbers) stay those of the file.
QByteArray PlainJson(QByteArray json)
{
    // Comments first, so that a comma before a comment and a "}" is seen as trailing.
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            i = StringEnd(json, i);
        } else if (c == '/' && i + 1 < json.size() && json[i + 1] == '/') {
            for (; i < json.size() && json[i] != '\n'; ++i)
                json[i] = ' ';
        } else if (c == '/' && i + 1 < json.size() && json[i + 1] == '*') {
            const qsizetype end = json.indexOf("*/", i + 2);
            const qsizetype stop = end < 0 ? json.size() : end + 2;
            for (; i < stop; ++i)
                if (json[i] != '\n')
                    json[i] = ' ';
            --i;
        }
    }
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (c == '"') {
            i = StringEnd(json, i);
        } else if (c == ',') {
            qsizetype next = i + 1;
            while (next < json.size() && QByteArrayView(" \t\r\n").contains(json[next]))
                ++next;
            if (next < json.size() && (json[next] == '}' || json[next] == ']'))
                json[i] = ' ';
        }
    }
    return json;
}

// The names of the top object's members in the file's order (QJsonObject keeps its
// keys sorted, and the rows must come in the file's order), each with its offset in
// json. json is valid JSON.
std::vector<std::pair<QString, qsizetype>> MemberNames(const QByteArray& json)
{
    std::vector<std::pair<QString, qsizetype>> names;
    qsizetype i = json.indexOf('{') + 1;
    int depth = 0;
    bool expectName = true;
    while (i > 0 && i < json.size()) {
        const char c = json[i];
        if (c == '"') {
            const qsizetype end = StringEnd(json, i) + 1;
            if (depth == 0 && expectName) {
                const QJsonDocument one = QJsonDocument::fromJson("[" + json.mid(i, end - i) + "]");
                names.emplace_back(one.array().at(0).toString(), i);
                expectName = false;
            }
            i = end;
            continue;
        }
        if (c == '{' || c == '[')
            ++depth;
        else if ((c == '}' || c == ']') && depth-- == 0)
            break;
        else if (c == ',' && depth == 0)
            expectName = true;
        ++i;
    }
    return names;
}

std::optional<QStringList> Strings(const QJsonValue& value)
{
    if (value.isString())
        return QStringList { value.toString() };
    if (!value.isArray())
        return std::nullopt;
    QStringList out;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString())
            return std::nullopt;
        out << item.toString();
    }
    return out;
}

bool ForPascal(const QJsonValue& scope)
{
    if (!scope.isString() || scope.toString().trimmed().isEmpty())
        return true;
    for (const QString& id : scope.toString().split(u','))
        if (PascalScopes.contains(id.trimmed().toLower()))
            return true;
    return false;
}

QByteArray JsonString(const QString& text)
{
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

std::string TemplateFromSnippet(const QString& body, const std::string& key, TTemplateNotes& notes)
{
    // A first reading finds the placeholders' texts, which their mirrors repeat.
    TSnippetReader first(body, {});
    first.Run();
    TSnippetReader reader(body, first.Placeholders);
    reader.Run();
    QString text = reader.Out;
    if (text.contains(u'~'))
        notes.push_back({ key, "~", "kept; Tembra takes it for the cursor marker" });
    if (!reader.FirstStop.empty()) {
        // $0 is where VS Code leaves the cursor; without it, its first stop.
        const auto zero = reader.FirstStop.find(0);
        const auto stop = zero != reader.FirstStop.end() ? zero
                                                          : reader.FirstStop.begin();
        text.insert(stop->second, u'~');
    }
    for (const auto& [what, done] : reader.Notes)
        notes.push_back({ key, what, done });
    return exchange::ToRowText(exchange::WithCrLf(text), key, notes);
}

QString SnippetFromTemplate(const std::string& templateText)
{
    const QString text = platform::FromAnsi(templateText);
    QString out;
    bool caret = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'~') {
            if (!caret) {
                // "$01" would be tab stop 1.
                out += i + 1 < text.size() && IsDigit(text[i + 1]) ? QStringLiteral("${0}") : QStringLiteral("$0");
                caret = true;
            }
        } else if (c == u'$' || c == u'}' || c == u'\\') {
            out += u'\\';
            out += c;
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            out += u'\n';
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

TTemplateSet ReadVsCodeSnippets(std::string_view bytes)
{
    const QByteArray json = PlainJson(exchange::DecodeFile(bytes).toUtf8());
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        Fail(json, error.offset, error.errorString().toStdString());
    if (!document.isObject())
        Fail(json, 0, "a snippets file is one JSON object of named snippets");
    // Found by name in a hash of their own: QJsonObject::value misses a name holding a
    // long run of Latin-1 letters beyond ASCII (Qt 6.4 compares such a key wrongly),
    // which would leave a snippet out as one without a prefix and a body.
    QHash<QString, QJsonValue> snippets;
    const QJsonObject members = document.object();
    for (auto it = members.begin(); it != members.end(); ++it)
        snippets.insert(it.key(), it.value());
    TTemplateSet set;
    QSet<QString> seen;
    size_t rowsText = 0;
    for (const auto& [name, offset] : MemberNames(json)) {
        if (seen.contains(name))
            continue;
        seen.insert(name);
        const std::string label = platform::ToAnsi(name);
        const QJsonObject snippet = snippets.value(name).toObject();
        const std::optional<QStringList> prefixes = Strings(snippet.value(QLatin1String("prefix")));
        const std::optional<QStringList> body = Strings(snippet.value(QLatin1String("body")));
        if (!snippets.value(name).isObject() || !prefixes || !body) {
            set.Notes.push_back({ label, "snippet without a prefix and a body", "left out" });
            continue;
        }
        if (!ForPascal(snippet.value(QLatin1String("scope")))) {
            set.Notes.push_back({ label, "scope " + platform::ToAnsi(snippet.value(QLatin1String("scope")).toString()),
                "left out: not for Pascal" });
            continue;
        }
        // The body is read once; each prefix's row gets its text and its notes.
        TTemplateNotes bodyNotes;
        std::string text;
        try {
            text = TemplateFromSnippet(body->join(u'\n'), std::string(), bodyNotes);
        } catch (const ETemplateFormatError& e) {
            Fail(json, offset, "snippet \"" + label + "\": " + e.Message());
        }
        // Weighed before any row is made: many prefixes of a long body are many copies.
        rowsText += static_cast<size_t>(prefixes->size()) * text.size();
        if (rowsText > SnippetRowsLimit)
            Fail(json, offset, "snippet \"" + label + "\": the templates of the file come to more than "
                + platform::SizeText(SnippetRowsLimit));
        for (const QString& prefix : *prefixes) {
            TTemplateItemRec row;
            row.Key = exchange::ToRowText(prefix, label, set.Notes);
            row.Template = text;
            for (const TTemplateNote& note : bodyNotes)
                set.Notes.push_back({ row.Key, note.What, note.Done });
            set.Items.push_back(std::move(row));
        }
    }
    return set;
}

TTemplateFile WriteVsCodeSnippets(const std::vector<TTemplateItemRec>& items)
{
    TTemplateFile file;
    QByteArray out = "{";
    QSet<QString> names;
    bool firstSnippet = true;
    for (const TTemplateItemRec& item : items) {
        const char* why = item.Template == "VERSION" ? "VERSION, a version stamp, has no snippet form"
            : item.Key.empty()                       ? "a snippet needs a prefix"
            : exchange::HasLoneLineEnd(item.Template) ? "a lone CR or LF has no snippet form"
                                                      : nullptr;
        if (why) {
            file.Notes.push_back({ item.Key, why, "left out" });
            continue;
        }
        const size_t caret = item.Template.find('~');
        if (caret != std::string::npos && item.Template.find('~', caret + 1) != std::string::npos)
            file.Notes.push_back({ item.Key, "further ~", "dropped, as Tembra drops them" });
        QString name = platform::FromAnsi(item.Key);
        for (int n = 2; names.contains(name); ++n)
            name = platform::FromAnsi(item.Key) + QStringLiteral(" (%1)").arg(n);
        names.insert(name);

        QJsonArray lines;
        for (const QString& line : SnippetFromTemplate(item.Template).split(u'\n'))
            lines.append(line);
        QJsonObject snippet;
        snippet.insert(QLatin1String("prefix"), platform::FromAnsi(item.Key));
        snippet.insert(QLatin1String("body"), lines);
        snippet.insert(QLatin1String("description"), platform::FromAnsi(exchange::Description(item.Template)));
        snippet.insert(QLatin1String("scope"), QLatin1String(SnippetScope));
        QByteArray value = QJsonDocument(snippet).toJson(QJsonDocument::Indented).trimmed();
        value.replace("\n", "\n    ");
        out += (firstSnippet ? "\n    " : ",\n    ") + JsonString(name) + ": " + value;
        firstSnippet = false;
        ++file.Count;
    }
    out += "\n}\n";
    file.Bytes = out.toStdString();
    return file;
}

} // namespace addin
