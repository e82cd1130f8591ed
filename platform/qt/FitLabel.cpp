#include "platform/qt/FitLabel.h"

#include <QFont>
#include <QLabel>

namespace platform::qt {

void FitLabel(QLabel* label, int right)
{
    label->adjustSize();
    QFont font = label->font();
    for (int pixels = font.pixelSize(); label->geometry().right() > right && pixels > 1;) {
        font.setPixelSize(--pixels);
        label->setFont(font);
        label->adjustSize();
    }
}

} // namespace platform::qt
