// The template table as completion offers it: the add-in's Tembra.db, read again
// whenever the file changes, and a template's text in the client's snippet syntax.
#pragma once

#include "addin/templates/TmplList.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace lsp {

class TTemplateSource {
public:
    // dir ends with "/" (or is empty for the working directory).
    explicit TTemplateSource(std::string dir) : FDir(std::move(dir)) {}

    // The table as it is now. An unreadable table gives the rows read before the error
    // (none when the file is missing) and is logged once until the file changes.
    std::shared_ptr<const addin::TTemplateList> Current();
    const std::string& Dir() const { return FDir; }

private:
    std::string FDir;
    std::mutex FLock;
    std::string FStamp; // what the file looked like when last read
    bool FRead = false;
    std::shared_ptr<const addin::TTemplateList> FList;
};

// A template's text (Windows-1252, lines split by CR LF) as snippet text (UTF-8): the
// first "~" becomes the final tab stop $0 and later ones go, "$", "}" and "\" are
// escaped, and each line break is one LF. NUL bytes are dropped.
std::string SnippetText(const std::string& templateText);
// The same text for a client without snippets: the markers dropped, nothing escaped.
std::string PlainText(const std::string& templateText);

// Where the key the user is typing begins on a line (byte columns): within the blank-free
// word that ends at the cursor, the longest piece before the cursor that key begins with
// (letters A-Z without case); when none, where the identifier before the cursor begins.
size_t TypedKeyStart(std::string_view line, size_t cursor, std::string_view key);
// What stands a continuation line under the text that follows prefix on its line, as
// Apply template indents it to the key's column: a tab for a tab, a space for any other
// character (of UTF-8 text).
std::string IndentUnder(std::string_view prefix);
// text (lines split by LF) with indent before each line but the first.
std::string Indented(std::string_view text, std::string_view indent);

} // namespace lsp
