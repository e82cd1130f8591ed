// The outline, the declaration, the implementation and the references of a document.
#include "lsp/Protocol.h"
#include "lsp/Session.h"
#include "lsp/Symbols.h"
#include "lsp/UnitModel.h"

#include <QJsonArray>

namespace lsp {

namespace {

QJsonValue Locations(const TDocument& document, TEncoding encoding, const std::vector<TSpan>& spans)
{
    QJsonArray list;
    for (const TSpan& s : spans)
        list.append(LocationJson(document.Uri(), {document.PositionAt(s.Line, s.Begin, encoding),
                                                  document.PositionAt(s.Line, s.End, encoding)}));
    return list;
}

// The identifier at a request's position, by the editor helpers' rule.
std::string IdentifierAtPosition(const TDocument& document, TPosition position, TEncoding encoding)
{
    const std::string_view line = document.Line(position.Line);
    const size_t column = document.Offset(position, encoding) - document.LineStart(position.Line);
    return IdentifierAt(line, column);
}

} // namespace

void TSession::DocumentSymbol(const QJsonValue& params, const TReplyPtr& reply)
{
    const auto snapshot = DocumentOf(ParamsObject(params));
    const TEncoding encoding = FEncoding;
    const bool tree = FClient.HierarchicalSymbols;
    PostRaw(reply, [snapshot, encoding, tree](const TCancel& cancel) {
        return DocumentSymbols(*snapshot, encoding, tree, cancel);
    });
}

void TSession::Definition(const QJsonValue& params, const TReplyPtr& reply)
{
    GoTo(params, reply, &Declarations);
}

void TSession::Implementation(const QJsonValue& params, const TReplyPtr& reply)
{
    GoTo(params, reply, &Implementations);
}

void TSession::GoTo(const QJsonValue& params, const TReplyPtr& reply,
                    std::vector<TSpan> (*find)(const TSnapshot&, std::string_view identifier))
{
    const QJsonObject p = ParamsObject(params);
    const auto snapshot = DocumentOf(p);
    const TPosition position = PositionOf(p);
    const TEncoding encoding = FEncoding;
    Post(reply, [snapshot, position, encoding, find](const TCancel&) -> QJsonValue {
        const TDocument& document = snapshot->Document();
        return Locations(document, encoding, find(*snapshot, IdentifierAtPosition(document, position, encoding)));
    });
}

void TSession::References(const QJsonValue& params, const TReplyPtr& reply)
{
    const QJsonObject p = ParamsObject(params);
    const auto snapshot = DocumentOf(p);
    const TPosition position = PositionOf(p);
    const bool withDeclarations = p.value("context").toObject().value("includeDeclaration").toBool(false);
    const TEncoding encoding = FEncoding;
    Post(reply, [snapshot, position, encoding, withDeclarations](const TCancel& cancel) -> QJsonValue {
        const TDocument& document = snapshot->Document();
        const std::string identifier = IdentifierAtPosition(document, position, encoding);
        return Locations(document, encoding, lsp::References(*snapshot, identifier, withDeclarations, cancel));
    });
}

} // namespace lsp
