#include "lsp/Snapshot.h"

#include "lsp/Declared.h"

#include <optional>

namespace lsp {

TSnapshot::TSnapshot(std::string uri, int version, std::string text)
    : FDocument(std::move(uri), version, std::move(text))
{
}

void TSnapshot::Replace(TRange range, std::string_view text, TEncoding encoding)
{
    const auto [s, e] = FDocument.Bytes(range, encoding);
    std::shared_ptr<const TDeclared> known = FCache.Find<TDeclared>();
    std::optional<TEditCarry> carry;
    if (known)
        carry.emplace(FDocument, *known, FDocument.LineOf(s), FDocument.LineOf(e));
    // Emptied first, so that the carry may take the old list over when no one else
    // holds it.
    FCache.Clear();
    FDocument.Replace(s, e, text);
    if (carry)
        if (auto carried = carry->Finish(FDocument, FDocument.LineOf(s + text.size()), std::move(known)))
            FCache.Put<TDeclared>(std::move(carried));
}

void TSnapshot::SetText(std::string text)
{
    FCache.Clear();
    FDocument.SetText(std::move(text));
}

} // namespace lsp
