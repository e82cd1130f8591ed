// Labels of the add-in's windows within the space the windows were designed with. The
// designed fonts are seldom installed; a font found in their place may be wider, and
// its text would then run over the frame or under the next control.
#pragma once

class QLabel;

namespace platform::qt {

// Sizes label to its text. When the text would pass right (a column of the label's
// parent), the label takes the largest smaller pixel size of its font that fits (a
// font sized in points is left as it is).
void FitLabel(QLabel* label, int right);

} // namespace platform::qt
