#include "lsp/JsonText.h"

#include "platform/TextAppend.h"

namespace lsp {

TJsonText& TJsonText::String(std::string_view text)
{
    platform::AppendJsonString(FText, text);
    return *this;
}

TJsonText& TJsonText::Number(long long value)
{
    platform::AppendNumber(FText, value);
    return *this;
}

TJsonText& TJsonText::Position(TPosition p)
{
    FText += "{\"line\":";
    Number(p.Line);
    FText += ",\"character\":";
    Number(p.Character);
    FText += '}';
    return *this;
}

TJsonText& TJsonText::Range(TRange r)
{
    FText += "{\"start\":";
    Position(r.Start);
    FText += ",\"end\":";
    Position(r.End);
    FText += '}';
    return *this;
}

} // namespace lsp
