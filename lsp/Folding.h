// What an editor folds and how a selection grows: textDocument/foldingRange and
// textDocument/selectionRange, from the blocks of the index's lexer (index/scan/Blocks.h)
// and the scanner's declarations (a routine from its head to its end).
#pragma once

#include "index/scan/Blocks.h"
#include "lsp/Cancel.h"
#include "lsp/Document.h"
#include "lsp/Snapshot.h"

#include <memory>
#include <string>
#include <vector>

namespace lsp {

struct TBlocks {
    std::vector<tagindex::TBlock> List;
};

// The blocks of a snapshot's text, made on first use and kept with it.
std::shared_ptr<const TBlocks> BlocksOf(const TSnapshot& snapshot);

struct TFoldingOptions {
    bool LineFoldingOnly = false; // the client folds whole lines: no characters are sent
    size_t RangeLimit = 0;        // the most ranges the client wants; 0 for any number
};

// The answer to textDocument/foldingRange, as JSON text. A fold that ends with a closer
// on a line of its own (end, until, {$ENDREGION}) keeps that line in sight.
std::string FoldingRanges(const TSnapshot& snapshot, TEncoding encoding, const TFoldingOptions& options,
                          const TCancel& cancel);

// The answer to textDocument/selectionRange for each position, as JSON text: from the
// identifier there, through its line's text, the blocks and declarations around it,
// to the whole text.
std::string SelectionRanges(const TSnapshot& snapshot, TEncoding encoding, const std::vector<TPosition>& positions,
                            const TCancel& cancel);

} // namespace lsp
