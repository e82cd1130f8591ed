#include "platform/ShortCut.h"
#include "platform/qt/HotKeyEdit.h"

#include <QClipboard>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using platform::qt::THotKeyEdit;
using namespace platform;

namespace {

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    sdk::TShortCut expected; // what the edit holds afterwards, starting from Ctrl+Q
    const char* text;
};

const sdk::TShortCut kStart = ShortCut('Q', scCtrl);

class HotKeyEditKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(HotKeyEditKeys, TakesOrRefusesTheKey)
{
    const KeyCase& c = GetParam();
    THotKeyEdit edit;
    edit.SetHotKey(kStart);
    QTest::keyClick(&edit, c.key, c.modifiers);
    EXPECT_EQ(edit.HotKey(), c.expected);
    EXPECT_EQ(edit.text().toStdString(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Keys, HotKeyEditKeys,
    ::testing::Values(
        KeyCase { "CtrlShiftT", Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier, ShortCut('T', scShift | scCtrl),
            "Shift+Ctrl+T" },
        KeyCase { "AltF5", Qt::Key_F5, Qt::AltModifier, ShortCut(vk::F1 + 4, scAlt), "Alt+F5" },
        KeyCase { "CtrlAltShiftHome", Qt::Key_Home, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier,
            ShortCut(vk::Home, scShift | scCtrl | scAlt), "Shift+Ctrl+Alt+Home" },
        KeyCase { "CtrlBackspaceIsAKey", Qt::Key_Backspace, Qt::ControlModifier, ShortCut(vk::Back, scCtrl),
            "Ctrl+BkSp" },
        KeyCase { "CtrlDigit", Qt::Key_7, Qt::ControlModifier, ShortCut('7', scCtrl), "Ctrl+7" },
        // No modifier and Shift alone are not hot keys: the old value stays.
        KeyCase { "LetterAlone", Qt::Key_T, Qt::NoModifier, kStart, "Ctrl+Q" },
        KeyCase { "ShiftAlone", Qt::Key_T, Qt::ShiftModifier, kStart, "Ctrl+Q" },
        KeyCase { "ShiftF5", Qt::Key_F5, Qt::ShiftModifier, kStart, "Ctrl+Q" },
        KeyCase { "F5Alone", Qt::Key_F5, Qt::NoModifier, kStart, "Ctrl+Q" },
        // Backspace or Delete alone clear to no shortcut.
        KeyCase { "BackspaceClears", Qt::Key_Backspace, Qt::NoModifier, 0, "" },
        KeyCase { "DeleteClears", Qt::Key_Delete, Qt::NoModifier, 0, "" }),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(HotKeyEdit, ShowsTheStoredTextForm)
{
    THotKeyEdit edit;
    EXPECT_EQ(edit.HotKey(), 0);
    EXPECT_EQ(edit.text(), QString());
    edit.SetHotKey(ShortCut(vk::Next, scCtrl | scShift));
    EXPECT_EQ(edit.text().toStdString(), "Shift+Ctrl+PgDn");
    edit.SetHotKey(0);
    EXPECT_EQ(edit.text(), QString());
}

TEST(HotKeyEdit, ShowsHeldModifiersUntilReleased)
{
    THotKeyEdit edit;
    edit.SetHotKey(kStart);
    QTest::keyPress(&edit, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(edit.text().toStdString(), "Ctrl+");
    EXPECT_EQ(edit.HotKey(), kStart);
    QTest::keyRelease(&edit, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(edit.text().toStdString(), "Ctrl+Q");
}

// Keys that are no hot key go on to the dialog: Enter still presses the default button
// and Esc still cancels.
TEST(HotKeyEdit, PassesRefusedKeysToTheWindow)
{
    for (Qt::Key key : { Qt::Key_Return, Qt::Key_Escape }) {
        QDialog dialog;
        auto* edit = new THotKeyEdit(&dialog);
        auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        dialog.show();
        edit->setFocus();
        QTest::keyClick(edit, key);
        EXPECT_EQ(dialog.result(), key == Qt::Key_Return ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(edit->HotKey(), 0);
    }
}

// Ctrl+V is a hot key like any other here, not a paste.
TEST(HotKeyEdit, TakesCtrlVAsAKeyNotAPaste)
{
    THotKeyEdit edit;
    QGuiApplication::clipboard()->setText(QStringLiteral("xyz"));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text().toStdString(), "Ctrl+V");
    EXPECT_EQ(edit.HotKey(), ShortCut('V', scCtrl));
}

} // namespace
