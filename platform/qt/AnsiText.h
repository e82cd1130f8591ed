// Between Qt's strings and Windows-1252 text (the host interface's strings, the buffer,
// the template list), with the one mapping of platform/Ansi.h: every byte has a
// character, so FromAnsi then ToAnsi gives any byte string back unchanged.
//
// Header only and QtCore only, so that the Qt SQL side of the add-in uses it too.
#pragma once

#include "platform/Ansi.h"

#include <QString>

#include <string>
#include <string_view>

namespace platform {

inline QString FromAnsi(std::string_view ansi)
{
    QString out(static_cast<qsizetype>(ansi.size()), Qt::Uninitialized);
    QChar* at = out.data();
    for (const char c : ansi)
        *at++ = QChar(AnsiCodePoint(static_cast<unsigned char>(c)));
    return out;
}

// A character Windows-1252 lacks becomes '?' (one for a surrogate pair).
inline std::string ToAnsi(const QString& text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += '?';
            ++i;
            continue;
        }
        const int byte = AnsiFromCodePoint(c.unicode());
        out += static_cast<char>(byte < 0 ? '?' : byte);
    }
    return out;
}

} // namespace platform
