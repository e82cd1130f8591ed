// The text's structure as editors show it: folding ranges and selection ranges.
#include "lsp/Folding.h"
#include "lsp/Protocol.h"
#include "lsp/Session.h"

#include <QJsonArray>

namespace lsp {

void TSession::FoldingRange(const QJsonValue& params, const TReplyPtr& reply)
{
    const auto snapshot = DocumentOf(ParamsObject(params));
    const TEncoding encoding = FEncoding;
    const TFoldingOptions options {FClient.LineFoldingOnly, FClient.FoldingRangeLimit};
    PostRaw(reply, [snapshot, encoding, options](const TCancel& cancel) {
        return FoldingRanges(*snapshot, encoding, options, cancel);
    });
}

void TSession::SelectionRange(const QJsonValue& params, const TReplyPtr& reply)
{
    const QJsonObject p = ParamsObject(params);
    const auto snapshot = DocumentOf(p);
    const QJsonValue list = p.value("positions");
    if (!list.isArray())
        InvalidParams(list.isUndefined() ? "Missing positions" : "positions must be an array");
    std::vector<TPosition> positions;
    for (const QJsonValue v : list.toArray()) {
        if (!v.isObject())
            InvalidParams("positions[] must be positions");
        const QJsonObject position = v.toObject();
        positions.push_back({IntField(position, "line", "positions[].line"), IntField(position, "character", "positions[].character")});
    }
    const TEncoding encoding = FEncoding;
    PostRaw(reply, [snapshot, encoding, positions](const TCancel& cancel) {
        return SelectionRanges(*snapshot, encoding, positions, cancel);
    });
}

} // namespace lsp
