#include "addin/templates/TemplateExchange.h"

#include "addin/templates/DciFormat.h"
#include "addin/templates/ExchangeText.h"
#include "addin/templates/TemplateText.h"
#include "addin/templates/VsCodeSnippets.h"
#include "platform/Ansi.h"
#include "platform/Application.h"
#include "platform/qt/AnsiText.h"

#include <QStringDecoder>

namespace addin {

const std::vector<TFormatName>& TemplateFormats()
{
    static const std::vector<TFormatName> formats = {
        { TTemplateFormat::Dci, "dci", { ".dci" } },
        { TTemplateFormat::VsCode, "vscode", { ".json", ".code-snippets" } },
        { TTemplateFormat::Text, "tembra", { ".tembra" } },
    };
    return formats;
}

std::optional<TTemplateFormat> FormatNamed(std::string_view name)
{
    for (const TFormatName& format : TemplateFormats())
        if (name == format.Name)
            return format.Format;
    return std::nullopt;
}

std::optional<TTemplateFormat> FormatOfPath(const std::string& path)
{
    const std::string ext = platform::LowerCase(platform::ExtractFileExt(path));
    for (const TFormatName& format : TemplateFormats())
        for (const char* known : format.Extensions)
            if (ext == known)
                return format.Format;
    return std::nullopt;
}

TTemplateSet ReadTemplates(TTemplateFormat format, std::string_view bytes)
{
    switch (format) {
    case TTemplateFormat::Dci:
        return ReadDci(bytes);
    case TTemplateFormat::VsCode:
        return ReadVsCodeSnippets(bytes);
    case TTemplateFormat::Text:
        break;
    }
    return ReadTemplateText(bytes);
}

TTemplateFile WriteTemplates(TTemplateFormat format, const std::vector<TTemplateItemRec>& items)
{
    switch (format) {
    case TTemplateFormat::Dci:
        return WriteDci(items);
    case TTemplateFormat::VsCode:
        return WriteVsCodeSnippets(items);
    case TTemplateFormat::Text:
        break;
    }
    return { WriteTemplateText(items), static_cast<int>(items.size()), {} };
}

std::vector<TTemplateItemRec> TemplateRows(const TTemplateList& list)
{
    std::vector<TTemplateItemRec> rows(static_cast<size_t>(list.Count()));
    for (int i = 0; i < list.Count(); ++i)
        list.GetTemplate(i, rows[static_cast<size_t>(i)]);
    return rows;
}

namespace exchange {

QString DecodeFile(std::string_view bytes)
{
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (bytes.substr(0, bom.size()) == bom)
        bytes.remove_prefix(bom.size());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError())
        return platform::FromAnsi(bytes);
    return text;
}

std::string ToRowText(const QString& text, const std::string& key, TTemplateNotes& notes)
{
    std::string out = platform::ToAnsi(text);
    if (platform::FromAnsi(out) != text)
        notes.push_back({ key, "characters Windows-1252 lacks", "became ?" });
    return out;
}

QString WithCrLf(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            out += QLatin1String("\r\n");
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string_view> TemplateLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    lines.push_back(text.substr(start));
    return lines;
}

std::string Description(const std::string& templateText)
{
    std::string first(TemplateLines(templateText).front());
    std::erase(first, '~');
    return platform::Trim(first);
}

bool HasLoneLineEnd(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        else if (text[i] == '\r' || text[i] == '\n')
            return true;
    }
    return false;
}

} // namespace exchange

} // namespace addin
