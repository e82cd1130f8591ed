// One version of an open document as a request sees it: the text, and beside it what
// the analyses made of that text (TVersionCache). A request holds its snapshot for as
// long as it works on it; the session edits a snapshot in place only while no request
// holds it, and a copy of it otherwise.
//
// An edit empties the cache, but for the analyses that can follow the edit instead of
// being made again: the project index's declarations (see Declared.h).
#pragma once

#include "lsp/Document.h"
#include "lsp/VersionCache.h"

#include <string>
#include <string_view>

namespace lsp {

class TSnapshot {
public:
    TSnapshot(std::string uri, int version, std::string text);
    // The same text with the same results.
    TSnapshot(const TSnapshot&) = default;
    TSnapshot& operator=(const TSnapshot&) = delete;

    const TDocument& Document() const { return FDocument; }
    const TVersionCache& Cache() const { return FCache; }

    void SetVersion(int version) { FDocument.SetVersion(version); }
    // Replaces the text between two positions (a range given end first as
    // TDocument::Bytes takes it).
    void Replace(TRange range, std::string_view text, TEncoding encoding);
    void SetText(std::string text);

private:
    TDocument FDocument;
    TVersionCache FCache;
};

} // namespace lsp
