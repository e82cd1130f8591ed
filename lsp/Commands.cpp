#include "lsp/Commands.h"

#include "addin/core/HeaderText.h"
#include "lsp/Uri.h"
#include "platform/Ansi.h"

using namespace addin;

namespace lsp {

std::string FileHeaderText(const TDocument& document, const std::string& author, const std::string& date)
{
    // An unsaved buffer has no path; the last part of its URI stands for the name.
    std::string path = PathOfUri(document.Uri());
    if (path.empty())
        path = document.Uri().substr(document.Uri().find_last_of("/:") + 1);
    std::string text;
    for (const std::string& line : FileHeaderLines(platform::Utf8ToAnsi(path), author, date)) {
        text += platform::AnsiToUtf8(line);
        text += document.LineEnd();
    }
    return text;
}

std::string SeparatorText(const TDocument& document) { return SeparatorLine() + std::string(document.LineEnd()); }

} // namespace lsp
