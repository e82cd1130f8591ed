#include "platform/qt/KeyConv.h"

#include "platform/ShortCut.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

using namespace platform::qt;
namespace vk = platform::vk;

namespace {

struct KeyCase {
    int QtKey;
    Qt::KeyboardModifiers Modifiers;
    int VirtualKey;
};

const Qt::KeyboardModifiers kNone = Qt::NoModifier;
const Qt::KeyboardModifiers kPad = Qt::KeypadModifier;
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;

TEST(KeyConv, VirtualKeysOfQtKeys)
{
    const KeyCase cases[] = {
        {Qt::Key_A, kNone, 'A'},
        {Qt::Key_Z, Qt::ControlModifier, 'Z'},
        {Qt::Key_0, kNone, '0'},
        {Qt::Key_9, kNone, '9'},
        {Qt::Key_0, kPad, 96},
        {Qt::Key_9, kPad, 105},
        // keypad and main keyboard operators are different keys
        {Qt::Key_Plus, kPad, vk::Add},
        {Qt::Key_Plus, kShift, vk::OemPlus},
        {Qt::Key_Equal, kNone, vk::OemPlus},
        {Qt::Key_Minus, kPad, vk::Subtract},
        {Qt::Key_Minus, kNone, vk::OemMinus},
        {Qt::Key_Asterisk, kPad, vk::Multiply},
        {Qt::Key_Asterisk, kShift, '8'},
        {Qt::Key_Slash, kPad, vk::Divide},
        {Qt::Key_Slash, kNone, vk::Oem2},
        {Qt::Key_Period, kPad, vk::Decimal},
        {Qt::Key_Enter, kPad, vk::Return},
        {Qt::Key_Return, kNone, vk::Return},
        {Qt::Key_Home, kPad, vk::Home}, // keypad with Num Lock off
        {Qt::Key_F1, kNone, vk::F1},
        {Qt::Key_F24, kNone, vk::F24},
        {Qt::Key_Backspace, kNone, 8},
        {Qt::Key_Tab, kNone, 9},
        {Qt::Key_Backtab, kShift, 9},
        {Qt::Key_Escape, kNone, 27},
        {Qt::Key_Space, kNone, 32},
        {Qt::Key_PageUp, kNone, 33},
        {Qt::Key_PageDown, kNone, 34},
        {Qt::Key_End, kNone, 35},
        {Qt::Key_Left, kNone, 37},
        {Qt::Key_Up, kNone, 38},
        {Qt::Key_Right, kNone, 39},
        {Qt::Key_Down, kNone, 40},
        {Qt::Key_Insert, kNone, 45},
        {Qt::Key_Delete, kNone, 46},
        // shifted punctuation arrives as the shifted character
        {Qt::Key_Semicolon, kNone, 186},
        {Qt::Key_Colon, kShift, 186},
        {Qt::Key_Less, kShift, 188},
        {Qt::Key_Underscore, kShift, 189},
        {Qt::Key_Greater, kShift, 190},
        {Qt::Key_Question, kShift, 191},
        {Qt::Key_QuoteLeft, kNone, 192},
        {Qt::Key_AsciiTilde, kShift, 192},
        {Qt::Key_BraceLeft, kShift, 219},
        {Qt::Key_Bar, kShift, 220},
        {Qt::Key_BracketRight, kNone, 221},
        {Qt::Key_QuoteDbl, kShift, 222},
        {Qt::Key_Exclam, kShift, '1'},
        {Qt::Key_ParenRight, kShift, '0'},
        {Qt::Key_unknown, kNone, 0},
        {Qt::Key_Eacute, kNone, 0},
        {Qt::Key_VolumeUp, kNone, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.QtKey);
        EXPECT_EQ(VirtualKeyFromQt(c.QtKey, c.Modifiers), c.VirtualKey);
    }
    const QKeyEvent padPlus(QEvent::KeyPress, Qt::Key_Plus, Qt::KeypadModifier, "+");
    const QKeyEvent mainPlus(QEvent::KeyPress, Qt::Key_Plus, Qt::ShiftModifier, "+");
    EXPECT_EQ(VirtualKey(padPlus), vk::Add);
    EXPECT_EQ(VirtualKey(mainPlus), vk::OemPlus);
}

TEST(KeyConv, ShortCutsOfQtKeys)
{
    EXPECT_EQ(ShortCutFromQt(Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier), 0x6054);
    EXPECT_EQ(ShortCutFromQt(Qt::Key_F5, Qt::AltModifier), 0x8074);
    EXPECT_EQ(ShortCutFromQt(Qt::Key_Colon, Qt::ControlModifier | Qt::ShiftModifier), 0x6000 | 186);
    EXPECT_EQ(ShortCutFromQt(Qt::Key_Plus, Qt::KeypadModifier | Qt::ControlModifier), 0x4000 | vk::Add);
    EXPECT_EQ(ShortCutFromQt(Qt::Key_A, Qt::MetaModifier), 'A');
    EXPECT_EQ(ShortCutFromQt(Qt::Key_unknown, Qt::ControlModifier), 0);
}

TEST(KeyConv, ShortCutsRoundTripThroughKeySequences)
{
    const struct {
        sdk::TShortCut ShortCut;
        const char* Portable;
    } cases[] = {
        {0x6054, "Ctrl+Shift+T"},
        {0x4041, "Ctrl+A"},
        {0x8000 | (vk::F1 + 11), "Alt+F12"},
        {0xE000 | vk::Delete, "Ctrl+Alt+Shift+Del"},
        {0x4000 | vk::Oem1, "Ctrl+;"},
        {0x4000 | vk::Return, "Ctrl+Return"},
        {vk::F1, "F1"},
        {0x4000 | vk::Add, "Ctrl+Num++"},
        {0x4000 | (vk::Numpad0 + 5), "Ctrl+Num+5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Portable);
        const QKeySequence seq = KeySequenceFromShortCut(c.ShortCut);
        ASSERT_EQ(seq.count(), 1);
        EXPECT_EQ(seq.toString(QKeySequence::PortableText).toStdString(), c.Portable);
        EXPECT_EQ(ShortCutFromQt(seq[0].key(), seq[0].keyboardModifiers()), c.ShortCut);
    }
    EXPECT_TRUE(KeySequenceFromShortCut(0).isEmpty());
    EXPECT_TRUE(KeySequenceFromShortCut(0x4000).isEmpty());
    EXPECT_TRUE(KeySequenceFromShortCut(0x4000 | 0xFF).isEmpty());
}

} // namespace
