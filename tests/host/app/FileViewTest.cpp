// The File menu's Save All, Close All, Revert and Print, and the View menu's zoom and
// folding, as the user picks them or presses their keys.
#include "tests/host/app/AppTestSupport.h"


#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

using apptest::IdeTest;
using Sci = QsciScintillaBase;

class FileViewTest : public IdeTest {
protected:
    static void Key(QWidget* w, int key, Qt::KeyboardModifiers modifiers, const char* text = "")
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString::fromLatin1(text));
        QApplication::sendEvent(w, &press);
    }
    std::shared_ptr<app::Document> Unit(const std::string& name, const std::string& text)
    {
        return OpenUnit(text, name);
    }
    static long ZoomOf(app::Document& doc) { return doc.Editor()->SendScintilla(Sci::SCI_GETZOOM); }
};

TEST_F(FileViewTest, SaveAllSavesTheModifiedUnitsANewOneWhereTheUserSays)
{
    StartIde(false);
    auto a = Unit("A.pas", "unit A;\nend.\n");
    auto b = Unit("B.pas", "unit B;\nend.\n");
    auto fresh = Window().NewUnit();
    ShowActive();
    TypeAt(*a, 1, QStringLiteral("{a}"));
    TypeAt(*fresh, 1, QStringLiteral("{new}"));
    const auto bStamp = QFileInfo(QString::fromStdString(Files.File("B.pas"))).lastModified();
    const std::string newPath = Files.File("Fresh.pas");
    Script->SavePaths.push_back(QString::fromStdString(newPath));

    Key(fresh->Editor(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "S");
    EXPECT_EQ(testing_support::ReadFile(Files.File("A.pas")), "{a}unit A;\nend.\n");
    EXPECT_EQ(testing_support::ReadFile(newPath).substr(0, 10), "{new}unit ");
    EXPECT_FALSE(a->Modified());
    EXPECT_FALSE(fresh->Modified());
    EXPECT_TRUE(fresh->OnDisk());
    EXPECT_EQ(QFileInfo(QString::fromStdString(Files.File("B.pas"))).lastModified(), bStamp) << "B was not written";
    EXPECT_TRUE(Script->SavePaths.empty());
    EXPECT_EQ(Action("FileSaveAsItem")->shortcut(), QKeySequence()) << "Ctrl+Shift+S is Save All's, as in Lazarus";
}

TEST_F(FileViewTest, CloseAllAsksAboutEachChangedUnitAndStopsAtACancel)
{
    StartIde(false);
    Unit("A.pas", "unit A;\nend.\n");
    auto b = Unit("B.pas", "unit B;\nend.\n");
    Unit("C.pas", "unit C;\nend.\n");
    ShowActive();
    TypeAt(*b, 1, QStringLiteral("x"));
    Script->SaveAnswers.push_back(app::Prompts::TSaveAnswer::Cancel);
    Action("FileCloseAllItem")->trigger();
    ASSERT_EQ(Window().DocumentCount(), 2) << "A went; B was kept, and so was C after it";
    EXPECT_EQ(Window().DocumentAt(0)->Title(), QStringLiteral("B.pas"));
    EXPECT_EQ(Script->Asked, std::vector<QString>{QStringLiteral("Save changes to %1?").arg(b->Path())});

    Script->SaveAnswers.push_back(app::Prompts::TSaveAnswer::Discard);
    Key(b->Editor(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier, "W");
    EXPECT_EQ(Window().DocumentCount(), 0);
    EXPECT_EQ(testing_support::ReadFile(Files.File("B.pas")), "unit B;\nend.\n");
}

TEST_F(FileViewTest, RevertReadsTheUnitAgainAsOneUndoStepOnceTheUserAgrees)
{
    StartIde(false);
    auto doc = Unit("R.pas", "unit R;\nend.\n");
    ShowActive();
    TypeAt(*doc, 2, QStringLiteral("x := 1;"));
    const std::string edited = doc->Text();

    Script->ConfirmAnswers.push_back(false);
    Action("FileRevertItem")->trigger();
    EXPECT_EQ(doc->Text(), edited) << "the user said no";
    ASSERT_EQ(Script->Asked.size(), 1u);
    EXPECT_EQ(Script->Asked[0], QStringLiteral("Lose the changes to %1 and read it again from disk?").arg(doc->Path()));

    testing_support::WriteFile(Files.File("R.pas"), "unit R;\n// changed elsewhere\nend.\n");
    Script->ConfirmAnswers.push_back(true);
    Action("FileRevertItem")->trigger();
    EXPECT_EQ(doc->Text(), "unit R;\r\n// changed elsewhere\r\nend.\r\n");
    EXPECT_FALSE(doc->Modified());
    EXPECT_EQ(TabText(*doc), QStringLiteral("R.pas"));
    QTest::keyClick(doc->Editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc->Text(), edited) << "the lost changes are one undo away";
}

TEST_F(FileViewTest, PrintWritesTheUnitToThePdfTheUserChose)
{
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed; tools/install-deps installs it";
    StartIde(false);
    auto doc = Unit("Printed.pas", "unit Printed;\n\ninterface\n\nprocedure Hello;\n\nimplementation\n\nend.\n");
    ShowActive();
    // Cancelled: nothing is printed.
    Action("FilePrintItem")->trigger();
    const QString pdf = QString::fromStdString(Files.File("Printed.pdf"));
    Script->PrintFiles.push_back(pdf);
    QTest::keyClick(doc->Editor(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_TRUE(QFileInfo::exists(pdf));
    QProcess text;
    text.start(pdftotext, {pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral("unit Printed;"))) << printed.toStdString();
    EXPECT_TRUE(printed.contains(QStringLiteral("procedure Hello;"))) << printed.toStdString();
    EXPECT_EQ(testing_support::Messages(), std::vector<std::string>());
}

TEST_F(FileViewTest, TheZoomKeysZoomEveryEditorAndCtrlZeroIsBookmarkZerosKey)
{
    StartIde(false);
    auto a = Unit("A.pas", "unit A;\nend.\n");
    ShowActive();
    QsciScintilla* ed = a->Editor();
    const long numbers = ed->SendScintilla(Sci::SCI_GETMARGINWIDTHN, 0);
    struct Step {
        const char* Name;
        int Key;
        Qt::KeyboardModifiers Modifiers;
        const char* Text;
        long Zoom;
    };
    const Step steps[] = {
        {"Ctrl+=", Qt::Key_Equal, Qt::ControlModifier, "=", 1},
        {"Ctrl++ (with Shift)", Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, "+", 2},
        {"Ctrl and the keypad's +", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, "+", 3},
        {"Ctrl+-", Qt::Key_Minus, Qt::ControlModifier, "-", 2},
        {"Ctrl and the keypad's -", Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, "-", 1},
        {"Ctrl+0 goes to bookmark 0", Qt::Key_0, Qt::ControlModifier, "0", 1},
        {"Ctrl and the keypad's 0 resets", Qt::Key_0, Qt::ControlModifier | Qt::KeypadModifier, "0", 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.Name);
        Key(ed, step.Key, step.Modifiers, step.Text);
        EXPECT_EQ(ZoomOf(*a), step.Zoom);
        if (step.Zoom == 3) {
            EXPECT_GT(ed->SendScintilla(Sci::SCI_GETMARGINWIDTHN, 0), numbers) << "the line numbers grow with the text";
            auto b = Unit("B.pas", "unit B;\nend.\n");
            EXPECT_EQ(ZoomOf(*b), 3) << "a unit opened later is zoomed alike";
            Window().Activate(*a);
        }
    }
    EXPECT_EQ(a->Text(), "unit A;\r\nend.\r\n") << "no key typed";
    EXPECT_EQ(ed->SendScintilla(Sci::SCI_GETMARGINWIDTHN, 0), numbers);
}

TEST_F(FileViewTest, FoldAllAndUnfoldAll)
{
    StartIde(false);
    auto doc = Unit("F.pas", "unit F;\ninterface\nimplementation\nprocedure A;\nbegin\n  X;\nend;\nprocedure B;\nbegin\nend;\nend.\n");
    ShowActive();
    QsciScintilla* ed = doc->Editor();
    Action("ViewFoldAllItem")->trigger();
    for (int line : {5, 6, 7, 9, 10})
        EXPECT_FALSE(ed->SendScintilla(Sci::SCI_GETLINEVISIBLE, line - 1)) << line;
    EXPECT_TRUE(ed->SendScintilla(Sci::SCI_GETLINEVISIBLE, 8 - 1));
    Action("ViewUnfoldAllItem")->trigger();
    EXPECT_TRUE(ed->SendScintilla(Sci::SCI_GETALLLINESVISIBLE));
}

} // namespace
