#include "addin/templates/TemplateText.h"

#include "addin/templates/ExchangeText.h"
#include "platform/Ansi.h"
#include "platform/qt/AnsiText.h"

#include <QString>
#include <QStringList>

#include <cctype>
#include <charconv>
#include <cstdio>

namespace addin {

namespace {

constexpr const char* Heading =
    "# Tembra templates. A line \"[KEY]\" starts a template; its text is every line after it\n"
    "# up to the next line that starts with \"[\". \"\\\\\" is a backslash, \"\\xHH\" the byte HH.\n";

bool IsLeftOut(unsigned char c) { return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D; }

void AppendHex(std::string& out, unsigned char c)
{
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
}

// A key, or a template line (where a leading "[" would start a key and a trailing
// blank is at an editor's mercy), as file text.
std::string Escaped(std::string_view text, bool templateLine)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool last = i + 1 == text.size();
        if (c == '\\')
            out += "\\\\";
        else if ((c < 0x20 && c != '\t') || c == 0x7F || IsLeftOut(c))
            AppendHex(out, c);
        else if (templateLine && ((i == 0 && c == '[') || (last && (c == ' ' || c == '\t'))))
            AppendHex(out, c);
        else
            out += platform::AnsiToUtf8(text.substr(i, 1));
    }
    return out;
}

// The byte of the two hex digits at text[at], or -1.
int HexByte(const QString& text, qsizetype at)
{
    const QByteArray digits = text.mid(at, 2).toLatin1(); // a character beyond Latin-1 gives no digit
    if (digits.size() != 2 || !std::isxdigit(static_cast<unsigned char>(digits[0]))
        || !std::isxdigit(static_cast<unsigned char>(digits[1])))
        return -1;
    int value = 0;
    std::from_chars(digits.data(), digits.data() + 2, value, 16);
    return value;
}

[[noreturn]] void Fail(int line, const std::string& what)
{
    throw ETemplateFormatError("line " + std::to_string(line) + ": " + what);
}

// A key or template line of the file as row bytes.
std::string Unescaped(const QString& text, int line, const std::string& key, TTemplateNotes& notes)
{
    std::string out;
    QString plain; // characters since the last escape, converted together
    const auto flush = [&] {
        out += exchange::ToRowText(plain, key, notes);
        plain.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\\') {
            plain += text[i];
            continue;
        }
        flush();
        if (i + 1 < text.size() && text[i + 1] == u'\\') {
            out += '\\';
            ++i;
        } else if (i + 1 < text.size() && text[i + 1] == u'x' && HexByte(text, i + 2) >= 0) {
            out += static_cast<char>(HexByte(text, i + 2));
            i += 3;
        } else {
            Fail(line, "\"" + platform::ToAnsi(text.mid(i, 4)) + "\" is no escape (a backslash is written \"\\\\\")");
        }
    }
    flush();
    return out;
}

} // namespace

TTemplateSet ReadTemplateText(std::string_view bytes)
{
    TTemplateSet set;
    QStringList lines = exchange::DecodeFile(bytes).split(u'\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast(); // the last line's own line end
    std::vector<std::string> body;
    bool inTemplate = false;
    const auto finish = [&] {
        if (!inTemplate)
            return;
        std::string text;
        for (size_t i = 0; i < body.size(); ++i)
            text += (i ? "\r\n" : "") + body[i];
        set.Items.back().Template = std::move(text);
        body.clear();
    };
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(u'\r'))
            line.chop(1); // written on a system that ends lines with CR LF
        const int lineNo = static_cast<int>(n + 1);
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']') || line.size() < 2)
                Fail(lineNo, "a key line ends with \"]\"");
            finish();
            TTemplateNotes keyNotes;
            TTemplateItemRec item;
            item.Key = Unescaped(line.mid(1, line.size() - 2), lineNo, std::string(), keyNotes);
            for (TTemplateNote& note : keyNotes)
                set.Notes.push_back({ item.Key, note.What, note.Done });
            set.Items.push_back(std::move(item));
            inTemplate = true;
        } else if (inTemplate) {
            body.push_back(Unescaped(line, lineNo, set.Items.back().Key, set.Notes));
        } else if (!line.isEmpty() && !line.startsWith(u'#')) {
            Fail(lineNo, "text before the first \"[KEY]\" line");
        }
    }
    finish();
    return set;
}

std::string WriteTemplateText(const std::vector<TTemplateItemRec>& items)
{
    std::string out = Heading;
    for (const TTemplateItemRec& item : items) {
        out += '[' + Escaped(item.Key, false) + "]\n";
        for (std::string_view line : exchange::TemplateLines(item.Template))
            out += Escaped(line, true) + '\n';
    }
    return out;
}

std::vector<TTemplateItemRec> StarterTemplates() { return ReadTemplateText(StarterTemplatesText()).Items; }

} // namespace addin
