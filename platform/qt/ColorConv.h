// Colours between the platform's 00BBGGRR values and Qt.
#pragma once

#include <QColor>

#include <cstdint>

namespace platform::qt {

QColor QColorFromColor(int32_t color);
int32_t ColorFromQColor(const QColor& color);

} // namespace platform::qt
