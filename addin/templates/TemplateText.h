// Tembra's text form of a template table (.tembra): plain UTF-8 text that a person can
// read and review in version control, and that gives the table back byte for byte.
//
//   # comment lines and empty lines may come before the first template
//   [beg]
//   begin
//     ~
//   end;
//   [if]
//   ...
//
// A line "[KEY]" starts a template (the key is what stands between the first "[" and
// the last "]"); its text is every line after it up to the next line that starts with
// "[", the lines joined by CR LF. So a template that ends with a line break shows an
// empty line before the next key. Templates come in the table's order.
//
// Bytes travel as their Windows-1252 characters, except what a text file or an editor
// would not keep, which is written "\xHH" (the byte HH): control characters other than
// the tab (so also a lone CR or LF inside a line), DEL, the five bytes Windows-1252
// leaves out (0x81, 0x8D, 0x8F, 0x90, 0x9D), a "[" that starts a template line, and a
// blank or tab that ends one. A backslash is written "\\".
#pragma once

#include "addin/templates/TemplateExchange.h"

#include <string>
#include <string_view>
#include <vector>

namespace addin {

// Raises ETemplateFormatError "line N: ..." for text before the first key, a key line
// without its closing "]" or an unknown escape.
TTemplateSet ReadTemplateText(std::string_view bytes);
std::string WriteTemplateText(const std::vector<TTemplateItemRec>& items);

// The starter templates shipped with Tembra (data/templates.tembra, built in).
const std::string& StarterTemplatesText();
std::vector<TTemplateItemRec> StarterTemplates();

} // namespace addin
