// The text's structure as editors show it: folding ranges, selection ranges and the
// highlighter's tokens.
#include "lsp/Folding.h"
#include "lsp/Protocol.h"
#include "lsp/SemanticTokens.h"
#include "lsp/Session.h"

#include <limits>

#include <QJsonArray>

namespace lsp {

// The snapshot, the encoding and the client's folding limits are copied into the job, so the job
// reads no field of the session, and a later edit goes to another copy of the text.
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
    // A missing list and one of the wrong type get different messages. An empty array passes and
    // leaves no positions to work on.
    if (!list.isArray())
        InvalidParams(list.isUndefined() ? "Missing positions" : "positions must be an array");
    std::vector<TPosition> positions;
    // Every position is read before the job is posted, so a malformed one is reported from here
    // and no work is started for the request.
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

void TSession::SemanticTokensFull(const QJsonValue& params, const TReplyPtr& reply)
{
    const auto snapshot = DocumentOf(ParamsObject(params));
    const TEncoding encoding = FEncoding;
    PostRaw(reply, [snapshot, encoding, layers = FTokenLayers](const TCancel& cancel) {
        return SemanticTokensJson(*snapshot, encoding, 0, std::numeric_limits<int>::max(), layers, cancel);
    });
}

// Only the line numbers of the range are read. Its characters are ignored, so tokens are asked for
// by whole lines.
void TSession::SemanticTokensRange(const QJsonValue& params, const TReplyPtr& reply)
{
    const QJsonObject p = ParamsObject(params);
    const auto snapshot = DocumentOf(p);
    const QJsonObject range = ObjectField(p, "range", "range");
    const int first = IntField(ObjectField(range, "start", "range.start"), "line", "range.start.line");
    const int last = IntField(ObjectField(range, "end", "range.end"), "line", "range.end.line");
    const TEncoding encoding = FEncoding;
    PostRaw(reply, [snapshot, encoding, first, last, layers = FTokenLayers](const TCancel& cancel) {
        return SemanticTokensJson(*snapshot, encoding, first, std::max(first, last), layers, cancel);
    });
}

} // namespace lsp
