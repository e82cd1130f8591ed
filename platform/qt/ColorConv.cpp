#include "platform/qt/ColorConv.h"

namespace platform::qt {

// The high byte of a platform colour selects system colours and palettes; a plain
// colour has it 0, and only the low three bytes are a colour here.
QColor QColorFromColor(int32_t color)
{
    const auto c = static_cast<uint32_t>(color);
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

// Alpha is dropped; an invalid colour gives black.
int32_t ColorFromQColor(const QColor& color)
{
    if (!color.isValid())
        return 0;
    const QColor rgb = color.toRgb();
    return static_cast<int32_t>(static_cast<uint32_t>(rgb.red()) | (static_cast<uint32_t>(rgb.green()) << 8)
                                | (static_cast<uint32_t>(rgb.blue()) << 16));
}

} // namespace platform::qt
