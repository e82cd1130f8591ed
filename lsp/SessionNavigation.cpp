// The outline of a document. The methods that resolve names are in SessionNames.cpp.
#include "lsp/Protocol.h"
#include "lsp/Session.h"
#include "lsp/Symbols.h"

namespace lsp {

void TSession::DocumentSymbol(const QJsonValue& params, const TReplyPtr& reply)
{
    const auto snapshot = DocumentOf(ParamsObject(params));
    const TEncoding encoding = FEncoding;
    const bool tree = FClient.HierarchicalSymbols;
    PostRaw(reply, [snapshot, encoding, tree](const TCancel& cancel) {
        return DocumentSymbols(*snapshot, encoding, tree, cancel);
    });
}

} // namespace lsp
