// JSON text written straight out, for the few answers that run to thousands of objects
// (an outline, a symbol search): building them as QJsonObject trees costs about a
// microsecond an object, more than all the rest of such a request. Everything the server
// reads is parsed by Qt's JSON classes; this only writes.
#pragma once

#include "lsp/Document.h"

#include <string>
#include <string_view>

namespace lsp {

class TJsonText {
public:
    std::string& Text() { return FText; }

    TJsonText& Raw(std::string_view text)
    {
        FText += text;
        return *this;
    }
    // A string value, escaped; text is UTF-8.
    TJsonText& String(std::string_view text);
    TJsonText& Number(long long value);
    TJsonText& Key(std::string_view key) // "key": (the key needs no escaping)
    {
        FText += '"';
        FText += key;
        FText += "\":";
        return *this;
    }
    TJsonText& Position(TPosition p);
    TJsonText& Range(TRange r);

private:
    std::string FText;
};

} // namespace lsp
