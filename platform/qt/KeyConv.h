// Keys between Qt and the platform's virtual-key codes and shortcut values.
#pragma once

#include "sdk/ToolIntf.h"

#include <QKeySequence>
#include <Qt>

class QKeyEvent;

namespace platform::qt {

// The virtual-key code of a Qt key; keypad keys are those with Qt::KeypadModifier
// (keypad '*' is 106, '+' 107, '-' 109, '/' 111, digits 96..105). Enter and Return
// are both 13. 0 when the key has none.
int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers);
int VirtualKey(const QKeyEvent& event);

// The shortcut value of a key with its Shift, Ctrl and Alt modifiers; 0 when the key
// has no virtual-key code.
sdk::TShortCut ShortCutFromQt(int qtKey, Qt::KeyboardModifiers modifiers);

// The Qt key sequence of a shortcut value (empty for 0 or a key Qt cannot name).
QKeySequence KeySequenceFromShortCut(sdk::TShortCut shortCut);

} // namespace platform::qt
