// What the exchange formats share: how a file's bytes become text, and how text
// becomes a row's Windows-1252 bytes with a note where a character had to go.
#pragma once

#include "addin/templates/TemplateExchange.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace addin {

namespace exchange {

// UTF-8 (a byte-order mark dropped) when the bytes are valid UTF-8, else Windows-1252
// byte for byte: a file from an old editor still reads.
QString DecodeFile(std::string_view bytes);

// text as Windows-1252; characters it lacks become "?" with a note on key's template.
std::string ToRowText(const QString& text, const std::string& key, TTemplateNotes& notes);

// Line ends as the table has them: CR LF, LF and a lone CR all become CR LF.
QString WithCrLf(const QString& text);

// The template's lines, split at CR LF only.
std::vector<std::string_view> TemplateLines(std::string_view text);

// The first line of a template without its cursor marker, trimmed: a short description
// for formats that show one.
std::string Description(const std::string& templateText);

// Whether a template holds a CR or LF that is not part of a CR LF pair, which a
// line-based format cannot keep apart from a line break.
bool HasLoneLineEnd(std::string_view text);

} // namespace exchange

} // namespace addin
