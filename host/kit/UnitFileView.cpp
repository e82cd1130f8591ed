#include "host/kit/UnitFileView.h"

#include "host/kit/AnsiView.h"
#include "platform/Exceptions.h"
#include "platform/FileRead.h"
#include "platform/TextFile.h"

#include <string_view>

namespace kit {

std::optional<std::string> UnitFileView(DocumentList& documents, const std::string& path)
{
    const std::shared_ptr<TextBuffer> buffer = documents.Buffer(path);
    if (!buffer || buffer->FileEncoding() != TTextEncoding::Utf8)
        return std::nullopt;
    std::string bytes;
    try {
        // Up to a Ctrl-Z, as the add-in's reading ends there too.
        platform::ReadWholeText(path, bytes);
    } catch (const platform::Exception&) {
        return std::nullopt;
    }
    if (IsAscii(bytes))
        return std::nullopt;
    std::string_view body = bytes;
    if (body.substr(0, 3) == "\xEF\xBB\xBF")
        body.remove_prefix(3);
    return ToAnsiView(body);
}

} // namespace kit
