#include "platform/qt/KeyConv.h"

#include "platform/ShortCut.h"

#include <QKeyEvent>

namespace platform::qt {

namespace {

namespace v = platform::vk;

// Keys whose code does not depend on the keypad modifier: navigation keys keep their
// codes when they come from the keypad with Num Lock off, as on the original platform.
int PlainVirtualKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Backspace: return v::Back;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return v::Tab; // Qt's name for Shift+Tab
    case Qt::Key_Return:
    case Qt::Key_Enter: return v::Return;
    case Qt::Key_Shift: return v::Shift;
    case Qt::Key_Control: return v::Control;
    case Qt::Key_Alt: return v::Menu;
    case Qt::Key_Escape: return v::Escape;
    case Qt::Key_Space: return v::Space;
    case Qt::Key_PageUp: return v::Prior;
    case Qt::Key_PageDown: return v::Next;
    case Qt::Key_End: return v::End;
    case Qt::Key_Home: return v::Home;
    case Qt::Key_Left: return v::Left;
    case Qt::Key_Up: return v::Up;
    case Qt::Key_Right: return v::Right;
    case Qt::Key_Down: return v::Down;
    case Qt::Key_Insert: return v::Insert;
    case Qt::Key_Delete: return v::Delete;
    default: break;
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return qtKey - Qt::Key_A + 'A';
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return qtKey - Qt::Key_F1 + v::F1;
    return 0;
}

int KeypadVirtualKey(int qtKey)
{
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return qtKey - Qt::Key_0 + v::Numpad0;
    switch (qtKey) {
    case Qt::Key_Asterisk: return v::Multiply;
    case Qt::Key_Plus: return v::Add;
    case Qt::Key_Minus: return v::Subtract;
    case Qt::Key_Period:
    case Qt::Key_Comma: return v::Decimal; // layouts with a decimal comma
    case Qt::Key_Slash: return v::Divide;
    default: return 0;
    }
}

// The main keyboard's digits and punctuation on a US layout. Qt names the character a
// key produced, so a shifted key arrives as its shifted character ('!' for Shift+1,
// ':' for Shift+;); both name the same key.
int MainVirtualKey(int qtKey)
{
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return qtKey - Qt::Key_0 + '0';
    switch (qtKey) {
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return v::Oem1;
    case Qt::Key_Equal:
    case Qt::Key_Plus: return v::OemPlus;
    case Qt::Key_Comma:
    case Qt::Key_Less: return v::OemComma;
    case Qt::Key_Minus:
    case Qt::Key_Underscore: return v::OemMinus;
    case Qt::Key_Period:
    case Qt::Key_Greater: return v::OemPeriod;
    case Qt::Key_Slash:
    case Qt::Key_Question: return v::Oem2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return v::Oem3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return v::Oem4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return v::Oem5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return v::Oem6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return v::Oem7;
    default: return 0;
    }
}

// The Qt key that a virtual-key code stands for, with the keypad modifier when it is a
// keypad key; Key_unknown when there is none.
QKeyCombination QtKeyOf(int virtualKey)
{
    const auto plain = [](int key) { return QKeyCombination(static_cast<Qt::Key>(key)); };
    const auto keypad = [](int key) { return QKeyCombination(Qt::KeypadModifier, static_cast<Qt::Key>(key)); };
    if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z'))
        return plain(virtualKey); // Qt's codes of these keys are their characters
    if (virtualKey >= v::Numpad0 && virtualKey <= v::Numpad0 + 9)
        return keypad(Qt::Key_0 + virtualKey - v::Numpad0);
    if (virtualKey >= v::F1 && virtualKey <= v::F24)
        return plain(Qt::Key_F1 + virtualKey - v::F1);
    switch (virtualKey) {
    case v::Back: return plain(Qt::Key_Backspace);
    case v::Tab: return plain(Qt::Key_Tab);
    case v::Return: return plain(Qt::Key_Return);
    case v::Escape: return plain(Qt::Key_Escape);
    case v::Space: return plain(Qt::Key_Space);
    case v::Prior: return plain(Qt::Key_PageUp);
    case v::Next: return plain(Qt::Key_PageDown);
    case v::End: return plain(Qt::Key_End);
    case v::Home: return plain(Qt::Key_Home);
    case v::Left: return plain(Qt::Key_Left);
    case v::Up: return plain(Qt::Key_Up);
    case v::Right: return plain(Qt::Key_Right);
    case v::Down: return plain(Qt::Key_Down);
    case v::Insert: return plain(Qt::Key_Insert);
    case v::Delete: return plain(Qt::Key_Delete);
    case v::Multiply: return keypad(Qt::Key_Asterisk);
    case v::Add: return keypad(Qt::Key_Plus);
    case v::Subtract: return keypad(Qt::Key_Minus);
    case v::Decimal: return keypad(Qt::Key_Period);
    case v::Divide: return keypad(Qt::Key_Slash);
    case v::Oem1: return plain(Qt::Key_Semicolon);
    case v::OemPlus: return plain(Qt::Key_Equal);
    case v::OemComma: return plain(Qt::Key_Comma);
    case v::OemMinus: return plain(Qt::Key_Minus);
    case v::OemPeriod: return plain(Qt::Key_Period);
    case v::Oem2: return plain(Qt::Key_Slash);
    case v::Oem3: return plain(Qt::Key_QuoteLeft);
    case v::Oem4: return plain(Qt::Key_BracketLeft);
    case v::Oem5: return plain(Qt::Key_Backslash);
    case v::Oem6: return plain(Qt::Key_BracketRight);
    case v::Oem7: return plain(Qt::Key_Apostrophe);
    default: return plain(Qt::Key_unknown);
    }
}

} // namespace

int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers)
{
    if (const int key = PlainVirtualKey(qtKey))
        return key;
    if (modifiers & Qt::KeypadModifier)
        if (const int key = KeypadVirtualKey(qtKey))
            return key;
    return MainVirtualKey(qtKey);
}

int VirtualKey(const QKeyEvent& event) { return VirtualKeyFromQt(event.key(), event.modifiers()); }

sdk::TShortCut ShortCutFromQt(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const int key = VirtualKeyFromQt(qtKey, modifiers);
    if (key == 0)
        return 0;
    sdk::TShortCut bits = 0;
    if (modifiers & Qt::ShiftModifier)
        bits |= scShift;
    if (modifiers & Qt::ControlModifier)
        bits |= scCtrl;
    if (modifiers & Qt::AltModifier)
        bits |= scAlt;
    return ShortCut(key, bits);
}

QKeySequence KeySequenceFromShortCut(sdk::TShortCut shortCut)
{
    const QKeyCombination key = QtKeyOf(shortCut & 0xFF);
    if (key.key() == Qt::Key_unknown)
        return QKeySequence();
    Qt::KeyboardModifiers modifiers = key.keyboardModifiers();
    if (shortCut & scShift)
        modifiers |= Qt::ShiftModifier;
    if (shortCut & scCtrl)
        modifiers |= Qt::ControlModifier;
    if (shortCut & scAlt)
        modifiers |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(modifiers, key.key()));
}

} // namespace platform::qt
