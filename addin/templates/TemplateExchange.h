// Templates in and out of other editors' files: Lazarus's .dci, VS Code's snippets
// JSON and Tembra's own text form (.tembra). A reader turns a file's bytes into rows
// of the table (Windows-1252 texts, CR LF line ends, "~" the cursor); a writer turns
// rows into a file. Both say, in notes, what had no equivalent on the other side and
// what they did with it, so that nothing changes silently.
#pragma once

#include "addin/templates/TmplList.h"
#include "platform/Exceptions.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace addin {

enum class TTemplateFormat { Dci, VsCode, Text };

// The most of a template file (or a table's SQL script) that is read: the largest
// files real editors keep are well under a megabyte, and a file or pipe that goes on
// for ever must not be read until memory runs out.
inline constexpr size_t TemplateFileLimit = size_t(64) << 20;

// One thing a conversion changed or left out: whose template, what and what was done
// ("fors", "$Param(Index)", "kept its name as text"). Windows-1252, as the rows.
struct TTemplateNote {
    std::string Key;
    std::string What;
    std::string Done;
    bool operator==(const TTemplateNote&) const = default;
};
using TTemplateNotes = std::vector<TTemplateNote>;

// What a reader found: the rows in the file's order, and the notes.
struct TTemplateSet {
    std::vector<TTemplateItemRec> Items;
    TTemplateNotes Notes;
};

// What a writer made: the file's bytes, how many templates it holds, and the notes
// (templates it had to leave out or change).
struct TTemplateFile {
    std::string Bytes;
    int Count = 0;
    TTemplateNotes Notes;
};

// A file that is not in the format it was read as: "line 3: <what is wrong>".
class ETemplateFormatError : public platform::Exception {
public:
    using Exception::Exception;
};

// A format with the name --format takes and the extensions that tell it.
struct TFormatName {
    TTemplateFormat Format;
    const char* Name;
    std::vector<const char*> Extensions; // lower case, with the dot
};
// dci (.dci), vscode (.json, .code-snippets), tembra (.tembra).
const std::vector<TFormatName>& TemplateFormats();

// A name of TemplateFormats; nothing for another name.
std::optional<TTemplateFormat> FormatNamed(std::string_view name);
// By the file name's extension, one of TemplateFormats' (any case).
std::optional<TTemplateFormat> FormatOfPath(const std::string& path);

// Raises ETemplateFormatError for a file that does not parse.
TTemplateSet ReadTemplates(TTemplateFormat format, std::string_view bytes);
TTemplateFile WriteTemplates(TTemplateFormat format, const std::vector<TTemplateItemRec>& items);

// The rows of a list, in its order.
std::vector<TTemplateItemRec> TemplateRows(const TTemplateList& list);

} // namespace addin
