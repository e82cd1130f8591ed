#include "platform/qt/DesignedFonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QString>

namespace platform::qt {

QFont DesignedFont(const QString& family, int pixelSize, bool bold)
{
    QFont font(family);
    if (family == QLatin1String("Courier New"))
        font.setStyleHint(QFont::TypeWriter);
    else if (family == QLatin1String("Times New Roman"))
        font.setStyleHint(QFont::Serif);
    else
        font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    // The rows of a fixed-pitch design line up only in a fixed-pitch font.
    if (font.styleHint() == QFont::TypeWriter && !QFontInfo(font).fixedPitch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPixelSize(pixelSize);
        font.setBold(bold);
    }
    return font;
}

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
