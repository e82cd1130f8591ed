// Between Qt's strings and the host interface's Windows-1252 text (captions, messages).
#pragma once

#include "platform/Ansi.h"

#include <QString>

#include <string>

namespace app {

inline QString FromAnsi(const std::string& text) { return QString::fromStdString(platform::AnsiToUtf8(text)); }
// Characters Windows-1252 lacks become '?'.
inline std::string ToAnsi(const QString& text) { return platform::Utf8ToAnsi(text.toStdString()); }

} // namespace app
