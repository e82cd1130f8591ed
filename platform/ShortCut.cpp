#include "platform/ShortCut.h"

#include "platform/Ansi.h"

#include <string_view>

namespace platform {

namespace {

// The name of a virtual-key code, "" when it has none.
std::string KeyName(int key)
{
    switch (key) {
    case vk::Back: return "BkSp";
    case vk::Tab: return "Tab";
    case vk::Return: return "Enter";
    case vk::Escape: return "Esc";
    case vk::Space: return "Space";
    case vk::Prior: return "PgUp";
    case vk::Next: return "PgDn";
    case vk::End: return "End";
    case vk::Home: return "Home";
    case vk::Left: return "Left";
    case vk::Up: return "Up";
    case vk::Right: return "Right";
    case vk::Down: return "Down";
    case vk::Insert: return "Ins";
    case vk::Delete: return "Del";
    // The one-character key names of a US layout.
    case vk::Oem1: return ";";
    case vk::OemPlus: return "=";
    case vk::OemComma: return ",";
    case vk::OemMinus: return "-";
    case vk::OemPeriod: return ".";
    case vk::Oem2: return "/";
    case vk::Oem3: return "`";
    case vk::Oem4: return "[";
    case vk::Oem5: return "\\";
    case vk::Oem6: return "]";
    case vk::Oem7: return "'";
    default: break;
    }
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return std::string(1, static_cast<char>(key));
    if (key >= vk::Numpad0 && key <= vk::Numpad0 + 9)
        return std::string(1, static_cast<char>('0' + key - vk::Numpad0));
    if (key >= vk::F1 && key <= vk::F24)
        return "F" + std::to_string(key - vk::F1 + 1);
    return std::string();
}

bool EatPrefix(std::string_view& text, std::string_view prefix)
{
    if (!StartsText(text, prefix))
        return false;
    text.remove_prefix(prefix.size());
    return true;
}

} // namespace

std::string ShortCutToText(TShortCut shortCut)
{
    const std::string name = KeyName(shortCut & 0xFF);
    if (name.empty())
        return name;
    std::string text;
    if (shortCut & scShift)
        text += "Shift+";
    if (shortCut & scCtrl)
        text += "Ctrl+";
    if (shortCut & scAlt)
        text += "Alt+";
    return text + name;
}

TShortCut TextToShortCut(const std::string& text)
{
    std::string_view rest = text;
    TShortCut modifiers = 0;
    for (;;) {
        if (EatPrefix(rest, "Shift+"))
            modifiers |= scShift;
        else if (EatPrefix(rest, "Ctrl+") || EatPrefix(rest, "^"))
            modifiers |= scCtrl;
        else if (EatPrefix(rest, "Alt+"))
            modifiers |= scAlt;
        else
            break;
    }
    if (rest.empty())
        return 0;
    // Lowest code first, so "5" is the main keyboard's digit rather than the keypad's.
    for (int key = 1; key <= 0xFF; ++key)
        if (const std::string name = KeyName(key); !name.empty() && SameText(name, rest))
            return ShortCut(key, modifiers);
    return 0;
}

} // namespace platform
