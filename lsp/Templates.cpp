#include "lsp/Templates.h"

#include "addin/templates/TemplateTable.h"
#include "lsp/Log.h"
#include "platform/Ansi.h"
#include "platform/Exceptions.h"

#include <algorithm>
#include <cctype>

#include <sys/stat.h>

using namespace addin;

namespace lsp {

namespace {

std::string FileStamp(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return "-";
    return std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "."
        + std::to_string(st.st_mtim.tv_nsec);
}

// Goes through a template as Apply template does: a CR and the character after it are
// one line break, and the first marker is where the cursor goes.
std::string Convert(const std::string& text, bool snippet)
{
    std::string out;
    out.reserve(text.size() + 8);
    bool marked = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '~') {
            if (snippet && !marked)
                out += "$0";
            marked = true;
        } else if (c == '\r') {
            out += '\n';
            ++i;
        } else if (c == '\0') {
            continue; // a client would insert it as it stands, or end the text there
        } else {
            if (snippet && (c == '$' || c == '}' || c == '\\'))
                out += '\\';
            out += c;
        }
    }
    return platform::AnsiToUtf8(out);
}

} // namespace

std::shared_ptr<const addin::TTemplateList> TTemplateSource::Current()
{
    const std::string path = TemplateFilePath(FDir);
    const std::string stamp = FileStamp(path) + "|" + FileStamp(path + "-wal");
    std::lock_guard lock(FLock);
    if (FRead && stamp == FStamp)
        return FList;
    auto list = std::make_shared<TTemplateList>();
    try {
        ReadTemplateTable(FDir, *list);
    } catch (const platform::Exception& e) {
        Log(TLogLevel::Warning, "templates: " + path + ": " + e.Message());
    }
    FStamp = stamp;
    FRead = true;
    FList = std::move(list);
    return FList;
}

std::string SnippetText(const std::string& templateText) { return Convert(templateText, true); }

std::string PlainText(const std::string& templateText) { return Convert(templateText, false); }

size_t TypedKeyStart(std::string_view line, size_t cursor, std::string_view key)
{
    cursor = std::min(cursor, line.size());
    size_t word = cursor;
    while (word > 0 && static_cast<unsigned char>(line[word - 1]) > 32)
        --word;
    for (size_t s = word; s < cursor; ++s) {
        const std::string_view typed = line.substr(s, cursor - s);
        if (typed.size() <= key.size() && platform::LowerCase(typed) == platform::LowerCase(key.substr(0, typed.size())))
            return s;
    }
    size_t identifier = cursor;
    while (identifier > word) {
        const auto c = static_cast<unsigned char>(line[identifier - 1]);
        if (!(std::isalnum(c) || c == '_' || c >= 0x80))
            break;
        --identifier;
    }
    return identifier;
}

std::string IndentUnder(std::string_view prefix)
{
    std::string indent;
    for (const char c : prefix)
        if (c == '\t')
            indent += '\t';
        else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) // one for each character, not byte
            indent += ' ';
    return indent;
}

std::string Indented(std::string_view text, std::string_view indent)
{
    std::string out;
    out.reserve(text.size() + 4 * indent.size());
    for (const char c : text) {
        out += c;
        if (c == '\n')
            out += indent;
    }
    return out;
}

} // namespace lsp
