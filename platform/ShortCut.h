// Shortcut values and their text form.
//
// A value is the 16-bit shortcut: virtual-key code in the low byte, plus 0x2000 Shift,
// 0x4000 Ctrl, 0x8000 Alt; 0 is none. The text form is "Shift+", "Ctrl+", "Alt+" in
// that order, then the key's name: letters and digits as themselves (keypad digits as
// plain digits), "F1".."F24", the named keys "BkSp", "Tab", "Esc", "Enter", "Space",
// "PgUp", "PgDn", "End", "Home", "Left", "Up", "Right", "Down", "Ins", "Del", and the
// one-character names of a US layout (";", "=", ",", "-", ".", "/", "`", "[", "\",
// "]", "'"). A key with no such name gives the empty text.
#pragma once

#include "sdk/ToolIntf.h"

#include <string>

namespace platform {

using sdk::TShortCut;

constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

// Windows virtual-key codes used across the system.
namespace vk {
constexpr int Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18, Escape = 27,
              Space = 32, Prior = 33, Next = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39,
              Down = 40, Insert = 45, Delete = 46, Numpad0 = 96, Multiply = 106, Add = 107,
              Subtract = 109, Decimal = 110, Divide = 111, F1 = 112, F3 = 114, F24 = 135,
              Oem1 = 186, OemPlus = 187, OemComma = 188, OemMinus = 189, OemPeriod = 190, Oem2 = 191,
              Oem3 = 192, Oem4 = 219, Oem5 = 220, Oem6 = 221, Oem7 = 222;
}

// The value made of a virtual-key code and modifier bits.
constexpr TShortCut ShortCut(int virtualKey, TShortCut modifiers)
{
    return static_cast<TShortCut>((virtualKey & 0xFF) | modifiers);
}

std::string ShortCutToText(TShortCut shortCut);
// Prefixes in any order and case, "^" for Ctrl; the key name without case. Text that
// names no key reads 0.
TShortCut TextToShortCut(const std::string& text);

} // namespace platform
