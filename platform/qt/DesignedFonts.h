// The fonts the add-in's windows were designed with ("Times New Roman", "Courier New",
// "Arial", "MS Sans Serif") are seldom installed here. fontconfig puts fonts of the same
// widths in their place where it has them (the Liberation fonts); any other font found
// may be wider, and a caption's text would then run over the frame or under the next
// control.
#pragma once

#include <QFont>

class QLabel;
class QString;

namespace platform::qt {

// family at pixelSize, with the style hint that leads fontconfig to a like font: a
// "Courier New" always comes out fixed-pitch, a "Times New Roman" with serifs.
QFont DesignedFont(const QString& family, int pixelSize, bool bold = false);

// Sizes label to its text. When the text would pass right (a column of the label's
// parent), the label takes the largest smaller pixel size of its font that fits (a
// font sized in points is left as it is).
void FitLabel(QLabel* label, int right);

} // namespace platform::qt
