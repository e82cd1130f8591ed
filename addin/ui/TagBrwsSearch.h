// The tag browser's incremental search: the text typed so far, as Windows-1252 text,
// and what each search key does to it. The window changes it on a key, selects the row
// Find gives, then shows the text in its search panel; the panel holds no state.
#pragma once

#include "addin/analysis/TagLst.h"
#include "addin/analysis/TagPrsr.h"

#include <string>

namespace addin {

class TTagSearch {
public:
    const std::string& Text() const { return FText; }
    bool Empty() const { return FText.empty(); }

    void Append(char c) { FText += c; }
    // Backspace and Delete: one letter back; an empty text stays empty.
    void TakeBack()
    {
        if (!FText.empty())
            FText.pop_back();
    }
    void Set(const std::string& text) { FText = text; }
    void Clear() { FText.clear(); }

    // The first tag from row from on that begins with the text (see analysis::FindTag).
    int Find(const analysis::TTagList& tags, int from) const { return analysis::FindTag(tags, FText, from); }

private:
    std::string FText;
};

} // namespace addin
