// Lazarus's code template files (.dci).
//
// An entry starts with a line "[key | comment]" (the key runs to the first blank) and
// its text is every line up to the next line that starts with "[". An attribute block
// ("$(AttributesStart)" ... "$(AttributesEnd)") may open the text; line breaks right
// after it, or at the very start, are not part of the text. The first "|" of the text
// is where the cursor goes: Tembra's "~".
//
// With the attribute EnableMakros=true, Lazarus fills in macros ($Param(Name),
// $Date(), $AddSemicolon(), ...), which Tembra cannot: a $Param's name stays as plain
// text, every other macro is dropped, and each is noted. Without that attribute
// Lazarus inserts "$Date()" as it stands, and so does the reader.
#pragma once

#include "addin/templates/TemplateExchange.h"

#include <string_view>
#include <vector>

namespace addin {

// Lazarus writes UTF-8; a file that is not is read as Windows-1252. An entry without
// a key ("[" or "[ | comment]") is left out with a note naming its line. Raises
// ETemplateFormatError for text before the first entry or an attribute block that
// does not end.
TTemplateSet ReadDci(std::string_view bytes);

// UTF-8, one entry "[key | first line]" per template, "|" for the first "~", no
// attributes (so nothing in the text is taken for a macro). A template the format
// cannot hold is left out with a note: the VERSION template (a version stamp, which
// Lazarus would insert as the word), a key that is empty or holds a blank, a line
// starting with "[", a "|" before the cursor marker, a lone CR or LF, a line break at
// the start, "$(AttributesStart)" or "$(EnableMakros)" at the start (read back as
// attributes or the macro switch).
TTemplateFile WriteDci(const std::vector<TTemplateItemRec>& items);

} // namespace addin
