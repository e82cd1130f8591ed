#include "platform/ShortCut.h"

#include <gtest/gtest.h>

#include <random>

using namespace platform;

namespace {

struct TextCase {
    TShortCut Value;
    const char* Text;
};

// Values whose text reads back to the very same value.
const TextCase kRoundTrip[] = {
    {0, ""},
    {0x6054, "Shift+Ctrl+T"},
    {0x4041, "Ctrl+A"},
    {0x8058, "Alt+X"},
    {0xE051, "Shift+Ctrl+Alt+Q"},
    {0xA031, "Shift+Alt+1"},
    {'0', "0"},
    {'9', "9"},
    {'Z', "Z"},
    {vk::F1, "F1"},
    {vk::F24, "F24"},
    {0x2000 | 123, "Shift+F12"},
    {vk::Back, "BkSp"},
    {vk::Tab, "Tab"},
    {vk::Escape, "Esc"},
    {vk::Return, "Enter"},
    {vk::Space, "Space"},
    {vk::Prior, "PgUp"},
    {vk::Next, "PgDn"},
    {vk::End, "End"},
    {vk::Home, "Home"},
    {vk::Left, "Left"},
    {vk::Up, "Up"},
    {vk::Right, "Right"},
    {vk::Down, "Down"},
    {vk::Insert, "Ins"},
    {vk::Delete, "Del"},
    {0x4000 | vk::Delete, "Ctrl+Del"},
    {vk::Oem1, ";"},
    {vk::OemPlus, "="},
    {vk::OemComma, ","},
    {vk::OemMinus, "-"},
    {vk::OemPeriod, "."},
    {vk::Oem2, "/"},
    {vk::Oem3, "`"},
    {vk::Oem4, "["},
    {vk::Oem5, "\\"},
    {vk::Oem6, "]"},
    {vk::Oem7, "'"},
    {0x4000 | vk::OemMinus, "Ctrl+-"},
};

TEST(ShortCutText, ValueAndTextRoundTrip)
{
    for (const auto& c : kRoundTrip) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ShortCutToText(c.Value), c.Text);
        EXPECT_EQ(TextToShortCut(c.Text), c.Value);
    }
}

TEST(ShortCutText, KeysWithoutANameGiveEmptyText)
{
    // Keypad operators, Caps Lock, a modifier alone, codes past F24, a bare modifier bit.
    for (TShortCut v : {TShortCut(vk::Multiply), TShortCut(vk::Add), TShortCut(0x4000 | 20), TShortCut(vk::Shift),
                        TShortCut(136), TShortCut(255), TShortCut(0x4000), TShortCut(0xE000)}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(ShortCutToText(v), "");
    }
}

TEST(ShortCutText, KeypadDigitsAreWrittenAsPlainDigitsAndReadAsMainDigits)
{
    for (int d = 0; d <= 9; ++d) {
        const std::string digit(1, static_cast<char>('0' + d));
        EXPECT_EQ(ShortCutToText(static_cast<TShortCut>(vk::Numpad0 + d)), digit);
        EXPECT_EQ(ShortCutToText(static_cast<TShortCut>(0x4000 | (vk::Numpad0 + d))), "Ctrl+" + digit);
        EXPECT_EQ(TextToShortCut(digit), '0' + d);
    }
}

TEST(ShortCutText, ReadingAcceptsAnyPrefixOrderCaseAndCaret)
{
    const TextCase cases[] = {
        {0x6054, "shift+ctrl+t"},
        {0x6054, "CTRL+SHIFT+T"},
        {0x6054, "Ctrl+Shift+T"},
        {0xA058, "alt+Shift+x"},
        {0x4041, "^A"},
        {0x4041, "^a"},
        {0x6000 | vk::F1, "^Shift+f1"},
        {0x4000 | vk::Back, "ctrl+bksp"},
        {vk::Next, "PGDN"},
        {0x4000 | vk::Oem5, "Ctrl+\\"},
        {0x4054, "Ctrl+Ctrl+T"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(TextToShortCut(c.Text), c.Value);
    }
}

TEST(ShortCutText, TextNamingNoKeyReadsZero)
{
    for (const char* text : {"", "Ctrl+", "Ctrl", "Shift+", "^", "Hello", "Ctrl+TT", " Ctrl+T", "Ctrl+T ", "F0",
                             "F25", "FF", "Num +", "+", "Ctrl++", "Ctrl-T", "Control+T", "\xE9", "Ctrl+\xE9"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TextToShortCut(text), 0);
    }
    EXPECT_EQ(TextToShortCut(std::string("Ctrl+\0T", 7)), 0);
}

TEST(ShortCutText, GarbageNeverGivesAValueWithoutText)
{
    std::mt19937 rng(7);
    const std::string alphabet = "ShiftCtrlAl+^ TabFkK0123456789;=,-./`[\\]'\x01\xFF";
    for (int i = 0; i < 5000; ++i) {
        std::string text;
        const int len = static_cast<int>(rng() % 16);
        for (int j = 0; j < len; ++j)
            text += (rng() % 4 == 0) ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
        const TShortCut v = TextToShortCut(text);
        if (v != 0) {
            SCOPED_TRACE(text);
            ASSERT_NE(ShortCutToText(v), "");
            ASSERT_EQ(TextToShortCut(ShortCutToText(v)), v);
        }
    }
    // Every value's text reads back to a value with the same text.
    for (unsigned v = 0; v <= 0xFFFF; v += (v & 0xFF) == 0xFF ? 0x1F01 : 1) {
        const std::string text = ShortCutToText(static_cast<TShortCut>(v));
        if (!text.empty()) {
            ASSERT_EQ(ShortCutToText(TextToShortCut(text)), text) << v;
        }
    }
}

} // namespace
