#include "lsp/Templates.h"

#include "addin/templates/TemplateTable.h"
#include "lsp/Log.h"
#include "platform/Ansi.h"
#include "platform/Exceptions.h"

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

} // namespace lsp
