#include "lsp/JsonText.h"

#include <charconv>
#include <cstdio>

namespace lsp {

TJsonText& TJsonText::String(std::string_view text)
{
    FText += '"';
    // Runs that need no escape go in whole.
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u >= 0x20 && u != '"' && u != '\\')
            continue;
        FText.append(text.substr(from, i - from));
        char buf[8];
        if (u < 0x20)
            std::snprintf(buf, sizeof buf, "\\u%04x", u);
        else
            buf[0] = '\\', buf[1] = static_cast<char>(u), buf[2] = 0;
        FText += buf;
        from = i + 1;
    }
    FText.append(text.substr(from));
    FText += '"';
    return *this;
}

TJsonText& TJsonText::Number(long long value)
{
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    FText.append(buf, static_cast<size_t>(end - buf));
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
