// VS Code snippet files: a JSON object of named snippets, each with a "prefix" (a
// string or an array of them), a "body" (a string or an array of lines), and optional
// "description" and "scope". Comments and trailing commas, which VS Code accepts in
// its snippet files, are accepted too.
//
// Reading, each prefix becomes a row. The final tab stop $0 (without one, the first
// tab stop VS Code visits) becomes "~"; placeholders keep their default text (a
// choice its first option, a mirror its placeholder's text); variables Tembra cannot
// fill ($TM_FILENAME, $CURRENT_YEAR, ...) give their default text or nothing, an
// unknown variable its name, as VS Code does; each of those is noted. Snippets whose
// scope names no Pascal language are left out with a note.
//
// Writing, each template becomes a snippet named and prefixed by its key, scope
// SnippetScope (both language ids VS Code's Pascal extensions use), its body an array of the template's lines (Tembra indents every further
// line itself, so the lines hold no indentation of the key's column), "$", "}" and
// "\" escaped so that Pascal's $FF, {$IFDEF} and #$0D come back as they were, and the
// first "~" as $0. The VERSION template (a version stamp) has no snippet form.
#pragma once

#include "addin/templates/TemplateExchange.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace addin {

// The scope of an exported snippet: VS Code offers it in a file of either language.
inline constexpr const char* SnippetScope = "pascal,objectpascal";

// Raises ETemplateFormatError "line N: ..." for a file that is no JSON object.
TTemplateSet ReadVsCodeSnippets(std::string_view bytes);
TTemplateFile WriteVsCodeSnippets(const std::vector<TTemplateItemRec>& items);

// A snippet body (lines joined by "\n") as a template text, with notes on key.
std::string TemplateFromSnippet(const QString& body, const std::string& key, TTemplateNotes& notes);
// A template text as a snippet body (lines joined by "\n").
QString SnippetFromTemplate(const std::string& templateText);

} // namespace addin
