// The outline of a document: the project index's declarations of the editor's text as
// DocumentSymbol trees (types with their members, enumerations with their values), or
// as a flat SymbolInformation list for a client without trees.
#pragma once

#include "lsp/Cancel.h"
#include "lsp/Document.h"
#include "lsp/Snapshot.h"

#include "index/scan/Declarations.h"

#include <string>

namespace lsp {

// The protocol's SymbolKind for a declaration.
int SymbolKindOf(const tagindex::TDeclaration& declaration);

// The answer to textDocument/documentSymbol, as JSON text.
std::string DocumentSymbols(const TSnapshot& snapshot, TEncoding encoding, bool hierarchical, const TCancel& cancel);

} // namespace lsp
