// The two editing commands the server runs for the client: Insert File Header and
// Insert Separator, writing the add-in's own texts.
#pragma once

#include "lsp/Document.h"

#include <string>

namespace lsp {

inline constexpr const char* InsertFileHeaderCommand = "tembra.insertFileHeader";
inline constexpr const char* InsertSeparatorCommand = "tembra.insertSeparator";

// The header for the document (UTF-8), each line ended with the document's line end.
// author and date are the add-in's texts (Windows-1252).
std::string FileHeaderText(const TDocument& document, const std::string& author, const std::string& date);
// The separator line with the document's line end.
std::string SeparatorText(const TDocument& document);

} // namespace lsp
