// Keys in the editor as a keyboard sends them: a chord with Ctrl or Alt never types its
// character, the editor's own chords still act, and where an add-in's shortcut meets one
// of the IDE's own, the add-in's item gets the key.
#include "tests/host/app/AppTestSupport.h"

#include "addin/settings/ExpReg.h"
#include "platform/ShortCut.h"

#include <QTest>

namespace {

using addin::TExpRegistry;
using apptest::IdeTest;
using sdk::TRef;
using platform::scAlt;
using platform::scCtrl;
using platform::scShift;
using platform::ShortCut;

const std::string Unit = "unit Keys;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n";

class EditorKeysTest : public IdeTest {
protected:
    // A key as an X server delivers it: Qt's key, the modifiers and the text the key
    // produces, which a shifted key names by its character.
    static void Press(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(target, &release);
    }
};

TEST_F(EditorKeysTest, ChordsWithCtrlOrAltTypeNothing)
{
    StartIde(false);
    auto doc = OpenUnit(Unit);
    struct Chord {
        const char* Name;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        const char* Text;
    };
    const Chord chords[] = {
        {"Ctrl+1", Qt::Key_1, Qt::ControlModifier, "1"},
        {"Ctrl+.", Qt::Key_Period, Qt::ControlModifier, "."},
        {"Ctrl+,", Qt::Key_Comma, Qt::ControlModifier, ","},
        {"Ctrl+;", Qt::Key_Semicolon, Qt::ControlModifier, ";"},
        {"Ctrl+=", Qt::Key_Equal, Qt::ControlModifier, "="},
        {"Ctrl++", Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, "+"},
        {"Ctrl+'", Qt::Key_Apostrophe, Qt::ControlModifier, "'"},
        {"Ctrl+Shift+1", Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, "!"},
        {"Ctrl+Alt+.", Qt::Key_Period, Qt::ControlModifier | Qt::AltModifier, "."},
        {"Alt+X", Qt::Key_X, Qt::AltModifier, "x"},
        {"Ctrl+Alt+Shift+7", Qt::Key_Ampersand, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, "&"},
        {"Alt+9 on the keypad", Qt::Key_9, Qt::AltModifier | Qt::KeypadModifier, "9"},
    };
    for (const Chord& chord : chords) {
        SCOPED_TRACE(chord.Name);
        doc->SetPos(0, sdk::TEditPos{1, 2});
        Press(doc->Editor(), chord.Key, chord.Modifiers, QString::fromLatin1(chord.Text));
        EXPECT_EQ(doc->Text(), Unit);
        EXPECT_FALSE(doc->Modified());
    }
    // The same keys without Ctrl or Alt are typing.
    doc->SetPos(0, sdk::TEditPos{1, 2});
    Press(doc->Editor(), Qt::Key_Exclam, Qt::ShiftModifier, QStringLiteral("!"));
    Press(doc->Editor(), Qt::Key_Period, Qt::NoModifier, QStringLiteral("."));
    EXPECT_EQ(doc->Editor()->text(1).toStdString(), "!.\r\n");
}

TEST_F(EditorKeysTest, TheEditorsOwnChordsStillAct)
{
    StartIde(false);
    auto doc = OpenUnit(Unit);
    doc->SetPos(0, sdk::TEditPos{1, 1});
    Press(doc->Editor(), Qt::Key_End, Qt::ControlModifier, QString());
    EXPECT_EQ(int(doc->GetPos(0).Line), 8) << "Ctrl+End goes to the end of the text";
    doc->SetPos(0, sdk::TEditPos{6, 1}); // after "unit "
    Press(doc->Editor(), Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, QString());
    EXPECT_EQ(doc->Editor()->selectedText(), QStringLiteral("Keys"));
    Press(doc->Editor(), Qt::Key_Delete, Qt::NoModifier, QString());
    // Ctrl+Z is the menu's Undo: the item runs, and the editor takes the deletion back.
    Press(doc->Editor(), Qt::Key_Z, Qt::ControlModifier, QStringLiteral("z"));
    EXPECT_EQ(doc->Text(), Unit);
}

TEST_F(EditorKeysTest, AnAddInsShortcutTakesTheKeyFromTheIdesOwnItem)
{
    {
        TExpRegistry settings;
        // Apply template on the IDE's Find key; Insert Separator on a shifted digit.
        settings.WriteShortCut(4, ShortCut('F', scCtrl));
        settings.WriteShortCut(2, ShortCut('1', scCtrl | scShift));
    }
    StartIde();
    QAction* find = Action("SearchFindItem");
    ASSERT_TRUE(find);
    EXPECT_TRUE(find->shortcut().isEmpty()) << "the IDE's Find gives the key up";
    EXPECT_EQ(Action("EditKeyExtenderItem")->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));

    auto doc = OpenUnit(Unit);
    doc->SetPos(0, sdk::TEditPos{1, 2});
    QTest::keyClicks(doc->Editor(), QStringLiteral("beg"));
    Press(doc->Editor(), Qt::Key_F, Qt::ControlModifier, QStringLiteral("f"));
    EXPECT_EQ(doc->Editor()->text(1).toStdString(), "begin\r\n") << "the template was applied";

    // Ctrl+Shift+1 comes as Ctrl+Shift+! and still reaches the item bound to it.
    doc->SetPos(0, sdk::TEditPos{1, 4});
    Press(doc->Editor(), Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, QStringLiteral("!"));
    EXPECT_EQ(doc->Editor()->text(3).toStdString(), "//" + std::string(70, '-') + "//\r\n");

    // The add-in's item goes back to no key: the IDE's Find has its key again.
    {
        TExpRegistry settings;
        settings.WriteShortCut(4, 0);
    }
    TRef<sdk::TIMainMenuIntf> mainMenu(FIde->Services()->GetMainMenu());
    TRef<sdk::TIMenuItemIntf> apply(mainMenu->FindMenuItem("EditKeyExtenderItem"));
    ASSERT_TRUE(apply);
    apply->SetShortCut(0);
    EXPECT_EQ(find->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
}

} // namespace
