// The unit's file as the add-in reads it. The add-in reads the current unit's file for
// its tags, references and version stamp; a host that keeps that unit as UTF-8 shows
// it the file in the same Windows-1252 view as the buffer (host/kit/AnsiView.h), so a
// UTF-8 unit gives the same tags, lines and version as its Windows-1252 twin.
#pragma once

#include "host/kit/Documents.h"

#include <optional>
#include <string>

namespace kit {

// The text of the file at path in the add-in's view, when path is open among documents,
// its file reads as UTF-8 and holds a byte above 127: a leading byte-order mark
// dropped, each character one byte, line ends and a Ctrl-Z as they are. Nothing
// otherwise, also when the file cannot be read: the add-in then reads the file's bytes
// itself (and meets its error).
std::optional<std::string> UnitFileView(DocumentList& documents, const std::string& path);

} // namespace kit
