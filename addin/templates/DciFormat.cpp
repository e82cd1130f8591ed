#include "addin/templates/DciFormat.h"

#include "addin/templates/ExchangeText.h"
#include "platform/Ansi.h"
#include "platform/qt/AnsiText.h"

#include <QString>
#include <QStringList>

namespace addin {

namespace {

const QString AttributesStart = QStringLiteral("$(AttributesStart)");
const QString AttributesEnd = QStringLiteral("$(AttributesEnd)");
const QString OldMacroMark = QStringLiteral("$(EnableMakros)");

[[noreturn]] void Fail(qsizetype line, const std::string& what)
{
    throw ETemplateFormatError("line " + std::to_string(line) + ": " + what);
}

// The file's lines, broken at CR LF, LF or a lone CR, as Lazarus's string lists do;
// the last line's own line end starts no further line.
QStringList Lines(const QString& text)
{
    QStringList lines = exchange::WithCrLf(text).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

struct TEntry {
    qsizetype Line = 0; // of its "[" line
    QString Key;
    QStringList Body;
};

TEntry Header(const QString& line, qsizetype lineNo)
{
    TEntry entry;
    entry.Line = lineNo;
    qsizetype end = 1;
    while (end < line.size() && line[end] > u' ')
        ++end;
    entry.Key = line.mid(1, end - 1);
    // "[key]" without a comment: the bracket closes the line, not the key.
    if (end == line.size() && entry.Key.endsWith(u']'))
        entry.Key.chop(1);
    return entry;
}

bool IsIdentChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// For each "(" of text, where its ")" stands (-1 for none), found in one pass: the
// macros' closing parentheses, without a search to the end of the text for each "$"
// of a text that closes none.
std::vector<qsizetype> ClosingParentheses(const QString& text)
{
    std::vector<qsizetype> closing(static_cast<size_t>(text.size()), -1);
    std::vector<qsizetype> open;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'(') {
            open.push_back(i);
        } else if (text[i] == u')' && !open.empty()) {
            closing[static_cast<size_t>(open.back())] = i;
            open.pop_back();
        }
    }
    return closing;
}

// The macros of text as Lazarus fills them in, each replaced by what Tembra can keep,
// with the first "|" as the cursor.
QString Converted(const QString& text, bool macros, const std::string& key, TTemplateNotes& notes)
{
    QString out;
    bool caret = false;
    bool tildeNoted = false;
    std::vector<qsizetype> closing;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (macros && c == u'$' && i + 1 < text.size() && text[i + 1].isLetter()) {
            qsizetype at = i + 1;
            while (at < text.size() && IsIdentChar(text[at]))
                ++at;
            if (at < text.size() && text[at] == u'(') {
                if (closing.empty())
                    closing = ClosingParentheses(text);
                const qsizetype close = closing[static_cast<size_t>(at)];
                if (close >= 0) {
                    const QString name = text.mid(i + 1, at - i - 1);
                    const QString whole = text.mid(i, close - i + 1);
                    if (name.compare(QLatin1String("Param"), Qt::CaseInsensitive) == 0) {
                        const QString param = text.mid(at + 1, close - at - 1).section(u',', 0, 0);
                        out += param;
                        notes.push_back({ key, platform::ToAnsi(whole),
                            "kept its name " + platform::ToAnsi(param) + " as text" });
                    } else {
                        notes.push_back({ key, platform::ToAnsi(whole), "dropped" });
                    }
                    i = close;
                    continue;
                }
            }
        }
        if (c == u'|' && !caret) {
            out += u'~';
            caret = true;
            continue;
        }
        if (c == u'~' && !tildeNoted) {
            notes.push_back({ key, "~", "kept; Tembra takes it for the cursor marker" });
            tildeNoted = true;
        }
        out += c;
    }
    return out;
}

TTemplateItemRec Row(const TEntry& entry, TTemplateNotes& notes)
{
    TTemplateItemRec row;
    TTemplateNotes keyNotes;
    row.Key = exchange::ToRowText(entry.Key, std::string(), keyNotes);
    for (const TTemplateNote& note : keyNotes)
        notes.push_back({ row.Key, note.What, note.Done });
    QString value = entry.Body.join(QStringLiteral("\r\n"));
    bool macros = false;
    if (value.startsWith(AttributesStart)) {
        const qsizetype end = value.indexOf(AttributesEnd);
        if (end < 0)
            Fail(entry.Line, "the attributes of " + row.Key + " have no $(AttributesEnd)");
        const QStringList attributes = value.mid(AttributesStart.size(), end - AttributesStart.size())
                                           .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (const QString& attribute : attributes)
            if (attribute.trimmed().compare(QLatin1String("EnableMakros=true"), Qt::CaseInsensitive) == 0)
                macros = true;
        value = value.mid(end + AttributesEnd.size());
    }
    qsizetype textStart = 0;
    while (textStart < value.size() && (value[textStart] == u'\r' || value[textStart] == u'\n'))
        ++textStart;
    value.remove(0, textStart);
    if (value.startsWith(OldMacroMark)) { // the form before attribute blocks
        macros = true;
        value.remove(0, OldMacroMark.size());
    }
    TTemplateNotes textNotes;
    row.Template = exchange::ToRowText(Converted(value, macros, row.Key, textNotes), row.Key, textNotes);
    notes.insert(notes.end(), textNotes.begin(), textNotes.end());
    return row;
}

// Why a template has no .dci form, or nothing when it has one.
const char* Unwritable(const TTemplateItemRec& item)
{
    // Lazarus would insert the word itself: the stamp is Tembra's alone.
    if (item.Template == "VERSION")
        return "VERSION, a version stamp, has no .dci form";
    if (item.Key.empty())
        return "a .dci entry needs a key";
    for (const char c : item.Key)
        if (static_cast<unsigned char>(c) <= ' ')
            return "a .dci key ends at the first blank";
    if (exchange::HasLoneLineEnd(item.Template))
        return "a lone CR or LF has no .dci form";
    const std::vector<std::string_view> lines = exchange::TemplateLines(item.Template);
    if (lines.size() > 1 && lines.front().empty())
        return "a .dci text cannot start with a line break";
    if (item.Template.starts_with(AttributesStart.toStdString()))
        return "a .dci text starting with $(AttributesStart) would be read as its attributes";
    if (item.Template.starts_with(OldMacroMark.toStdString()))
        return "a .dci text starting with $(EnableMakros) would turn Lazarus's macros on";
    for (std::string_view line : lines)
        if (!line.empty() && line.front() == '[')
            return "a line starting with [ would start a new .dci entry";
    const size_t bar = item.Template.find('|');
    if (bar != std::string::npos && bar < item.Template.find('~'))
        return "a | before the cursor marker would become the cursor";
    return nullptr;
}

} // namespace

TTemplateSet ReadDci(std::string_view bytes)
{
    TTemplateSet set;
    const QStringList lines = Lines(exchange::DecodeFile(bytes));
    std::vector<TEntry> entries;
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString& line = lines[n];
        if (line.startsWith(u'['))
            entries.push_back(Header(line, n + 1));
        else if (!entries.empty())
            entries.back().Body << line;
        else if (!line.trimmed().isEmpty())
            Fail(n + 1, "a .dci entry starts with a line \"[key | comment]\"");
    }
    for (const TEntry& entry : entries) {
        if (entry.Key.isEmpty()) {
            // "[" or "[ | comment]": no word typed in the editor could ever expand it.
            set.Notes.push_back({ std::string(), "line " + std::to_string(entry.Line) + ": an entry without a key",
                "left out" });
            continue;
        }
        TTemplateNotes notes;
        set.Items.push_back(Row(entry, notes));
        set.Notes.insert(set.Notes.end(), notes.begin(), notes.end());
    }
    return set;
}

TTemplateFile WriteDci(const std::vector<TTemplateItemRec>& items)
{
    TTemplateFile file;
    for (const TTemplateItemRec& item : items) {
        if (const char* why = Unwritable(item)) {
            file.Notes.push_back({ item.Key, why, "left out" });
            continue;
        }
        std::string text = item.Template;
        const size_t caret = text.find('~');
        if (caret != std::string::npos) {
            text[caret] = '|';
            // Tembra writes no "~"; in Lazarus a second one would be text.
            if (text.find('~', caret) != std::string::npos) {
                std::erase(text, '~');
                file.Notes.push_back({ item.Key, "further ~", "dropped, as Tembra drops them" });
            }
        }
        std::string entry = "[" + item.Key + " | " + exchange::Description(item.Template) + "]\n";
        for (std::string_view line : exchange::TemplateLines(text))
            entry.append(line).append("\n");
        file.Bytes += platform::AnsiToUtf8(entry);
        ++file.Count;
    }
    return file;
}

} // namespace addin
