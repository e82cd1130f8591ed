// Files in the real window: encodings and line ends kept byte for byte, failed saves,
// questions before anything is lost, files changed behind the editor's back.
#include "tests/host/app/AppTestSupport.h"

#include "host/app/FileCodec.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace {

using apptest::IdeTest;
using Answer = app::Prompts::TSaveAnswer;

using FilesTest = IdeTest;

struct FileCase {
    const char* Name;
    std::string Bytes;
    std::string AfterTypingX; // "X" typed at the start of line 2
};

const FileCase FileCases[] = {
    {"lf", "unit A;\n\ninterface\nend.\n", "unit A;\nX\ninterface\nend.\n"},
    {"crlf", "unit A;\r\n\r\ninterface\r\nend.\r\n", "unit A;\r\nX\r\ninterface\r\nend.\r\n"},
    {"cr", "unit A;\r\rinterface\rend.\r", "unit A;\rX\rinterface\rend.\r"},
    {"no final line end", "unit A;\nend.", "unit A;\nXend."},
    {"utf-8 accents", "unit Caf\xC3\xA9;\n{ Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC }\n", "unit Caf\xC3\xA9;\nX{ Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC }\n"},
    {"utf-8 bom", "\xEF\xBB\xBFunit \xC3\xA9;\r\nend.\r\n", "\xEF\xBB\xBFunit \xC3\xA9;\r\nXend.\r\n"},
    {"windows-1252", "unit Caf\xE9;\n{ \x93q\x94 }\n", "unit Caf\xE9;\nX{ \x93q\x94 }\n"},
    {"other bytes", "unit \xCE\xB1;\n\xFF\xFE\n", "unit \xCE\xB1;\nX\xFF\xFE\n"},
    {"mixed line ends", "unit A;\r\nb\nc\r", "unit A;\r\nXb\nc\r"},
};

TEST_F(FilesTest, SavesNeverChangeAByteTheUserDidNotEdit)
{
    StartIde();
    for (const FileCase& c : FileCases) {
        SCOPED_TRACE(c.Name);
        auto doc = OpenUnit(c.Bytes, std::string(c.Name) + ".pas");
        const std::string path = doc->FileName();
        ASSERT_TRUE(Window().SaveDocument(*doc));
        EXPECT_EQ(testing_support::ReadFile(path), c.Bytes) << "an unedited save";

        TypeAt(*doc, 2, QStringLiteral("X"));
        EXPECT_TRUE(doc->Modified());
        EXPECT_EQ(TabText(*doc), QStringLiteral("*") + doc->Title());
        Save();
        EXPECT_EQ(testing_support::ReadFile(path), c.AfterTypingX);
        EXPECT_FALSE(doc->Modified());
        EXPECT_EQ(TabText(*doc), doc->Title());
    }
    EXPECT_EQ(testing_support::Messages(), std::vector<std::string>());
}

TEST_F(FilesTest, TypedAccentsAndEuroSignsAreSavedInTheFilesEncoding)
{
    StartIde();
    auto utf8 = OpenUnit("{}\n", "Utf8.pas");
    TypeAt(*utf8, 1, QStringLiteral("\u00e9\u20ac"));
    ASSERT_TRUE(Window().SaveDocument(*utf8));
    EXPECT_EQ(testing_support::ReadFile(Files.File("Utf8.pas")), "\xC3\xA9\xE2\x82\xAC{}\n");

    auto ansi = OpenUnit("{\xE9}\n", "Ansi.pas");
    EXPECT_EQ(ansi->Format().Encoding, app::TEncoding::Windows1252);
    TypeAt(*ansi, 1, QStringLiteral("\u00e9\u20ac"));
    ASSERT_TRUE(Window().SaveDocument(*ansi));
    EXPECT_EQ(testing_support::ReadFile(Files.File("Ansi.pas")), "\xE9\x80{\xE9}\n");
}

TEST_F(FilesTest, AFailedSaveSaysWhyAndKeepsTheBufferAndItsModifiedState)
{
    StartIde();
    auto doc = OpenUnit("unit A;\n");
    TypeAt(*doc, 1, QStringLiteral("{x}"));
    // The unit's place is taken by a directory behind the editor's back.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(Files.File("Unit.pas"))));
    ASSERT_TRUE(QDir(QString::fromStdString(Files.Path())).mkdir(QStringLiteral("Unit.pas")));
    Save();
    const auto messages = testing_support::Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("error:Cannot save " + Files.File("Unit.pas") + ": ", 0), 0u) << messages[0];
    EXPECT_TRUE(doc->Modified());
    EXPECT_EQ(doc->Text(), "{x}unit A;\r\n");
    EXPECT_EQ(TabText(*doc), QStringLiteral("*Unit.pas"));
    EXPECT_EQ(Window().DocumentCount(), 1);
}

TEST_F(FilesTest, ClosingAModifiedTabAsksFirst)
{
    StartIde();
    auto doc = OpenUnit("unit A;\n");
    TypeAt(*doc, 1, QStringLiteral("X"));

    Script->SaveAnswers = {Answer::Cancel};
    Action("FileCloseItem")->trigger();
    EXPECT_EQ(Window().DocumentCount(), 1) << "Cancel keeps it open";
    ASSERT_EQ(Script->Asked.size(), 1u);
    EXPECT_EQ(Script->Asked[0], QStringLiteral("Save changes to %1?").arg(QString::fromStdString(Files.File("Unit.pas"))));

    Script->SaveAnswers = {Answer::Discard};
    Action("FileCloseItem")->trigger();
    EXPECT_EQ(Window().DocumentCount(), 0);
    EXPECT_EQ(testing_support::ReadFile(Files.File("Unit.pas")), "unit A;\n");

    doc = OpenUnit("unit A;\n");
    TypeAt(*doc, 1, QStringLiteral("Y"));
    Script->SaveAnswers = {Answer::Save};
    EXPECT_TRUE(Window().CloseDocument(*doc));
    EXPECT_EQ(testing_support::ReadFile(Files.File("Unit.pas")), "Yunit A;\n");

    Script->Asked.clear();
    doc = OpenUnit("unit A;\n");
    EXPECT_TRUE(Window().CloseDocument(*doc));
    EXPECT_TRUE(Script->Asked.empty()) << "nothing to lose, nothing to ask";
}

TEST_F(FilesTest, QuittingWithUnsavedChangesAsksForEach)
{
    StartIde();
    auto a = OpenUnit("unit A;\n", "A.pas");
    auto b = OpenUnit("unit B;\n", "B.pas");
    auto c = OpenUnit("unit C;\n", "C.pas");
    TypeAt(*a, 1, QStringLiteral("1"));
    TypeAt(*c, 1, QStringLiteral("3"));
    QSignalSpy closed(&Window(), &app::MainWindow::Closed);
    Window().show();

    Script->SaveAnswers = {Answer::Discard, Answer::Cancel};
    EXPECT_FALSE(Window().close());
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(Window().isVisible());
    EXPECT_EQ(Script->Asked.size(), 2u) << "B has nothing to lose";

    Script->SaveAnswers = {Answer::Save, Answer::Save};
    EXPECT_TRUE(Window().close());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(testing_support::ReadFile(Files.File("A.pas")), "1unit A;\n");
    EXPECT_EQ(testing_support::ReadFile(Files.File("C.pas")), "3unit C;\n");
}

TEST_F(FilesTest, AFileChangedOnDiskIsReloadedOrOfferedForReload)
{
    StartIde();
    auto doc = OpenUnit("unit A;\n");
    Window().CheckDiskChanges();
    EXPECT_TRUE(Script->Asked.empty());

    // Without edits of its own the buffer follows the file: nothing to lose, nothing to ask.
    testing_support::WriteFile(Files.File("Unit.pas"), "unit A; { changed elsewhere }\n");
    Window().CheckDiskChanges();
    EXPECT_TRUE(Script->Asked.empty());
    EXPECT_EQ(doc->Text(), "unit A; { changed elsewhere }\r\n");
    EXPECT_FALSE(doc->Modified());
    doc->Editor()->undo();
    EXPECT_EQ(doc->Text(), "unit A;\r\n") << "a reload can be undone";
    doc->Editor()->redo();

    // With edits of its own the question says what a reload loses; "no" keeps them.
    TypeAt(*doc, 1, QStringLiteral("X"));
    testing_support::WriteFile(Files.File("Unit.pas"), "unit B;\n\n");
    Script->ConfirmAnswers = {false};
    Window().CheckDiskChanges();
    ASSERT_EQ(Script->Asked.size(), 1u);
    EXPECT_TRUE(Script->Asked[0].contains(QStringLiteral("was changed on disk, and it has unsaved changes")));
    EXPECT_EQ(doc->Text(), "Xunit A; { changed elsewhere }\r\n");
    EXPECT_TRUE(doc->Modified());
    Window().CheckDiskChanges();
    EXPECT_EQ(Script->Asked.size(), 1u) << "asked once per change";

    // "yes" takes the file's text.
    testing_support::WriteFile(Files.File("Unit.pas"), "unit C;\n");
    Script->ConfirmAnswers = {true};
    Window().CheckDiskChanges();
    EXPECT_EQ(Script->Asked.size(), 2u);
    EXPECT_EQ(doc->Text(), "unit C;\r\n");
    EXPECT_FALSE(doc->Modified());

    // A file that went away is reported once; the buffer stays.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(Files.File("Unit.pas"))));
    Window().CheckDiskChanges();
    Window().CheckDiskChanges();
    EXPECT_EQ(testing_support::Messages(),
        std::vector<std::string>{"plain:" + Files.File("Unit.pas") + " was removed from disk. Save it to keep it."});
    EXPECT_EQ(Window().DocumentCount(), 1);
}

TEST_F(FilesTest, ComingBackToTheWindowLooksForChangesOnDisk)
{
    StartIde();
    auto doc = OpenUnit("unit A;\n");
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("frmExpertSplash"))
            w->close();
    Window().show();
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    QTest::qWait(10);
    EXPECT_TRUE(Script->Asked.empty());

    // The user works elsewhere, the file changes, the user comes back (to edits of
    // their own, so that the change is asked about).
    TypeAt(*doc, 1, QStringLiteral("X"));
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    testing_support::WriteFile(Files.File("Unit.pas"), "unit A; { edited elsewhere }\n");
    Script->ConfirmAnswers = {true};
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    QTest::qWait(10);
    EXPECT_EQ(Script->Asked.size(), 1u);
    EXPECT_EQ(doc->Text(), "unit A; { edited elsewhere }\r\n");
}

TEST_F(FilesTest, NewUnitsAreNumberedInTheCurrentDirectoryAndNotOnDiskYet)
{
    StartIde();
    const QString old = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(Files.Path()));
    testing_support::WriteFile(Files.File("Unit1.pas"), "unit Unit1;\n");
    Action("FileNewUnitItem")->trigger();
    auto second = Window().CurrentDocument();
    auto third = Window().NewUnit();
    QDir::setCurrent(old);

    ASSERT_TRUE(second && third);
    EXPECT_EQ(second->FileName(), Files.File("Unit2.pas"));
    EXPECT_EQ(third->FileName(), Files.File("Unit3.pas"));
    EXPECT_EQ(FIde->Services()->GetCurrentFile(), Files.File("Unit3.pas"));
    EXPECT_EQ(second->Text(), "unit Unit2;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n");
    EXPECT_FALSE(second->OnDisk());
    EXPECT_FALSE(second->Modified()) << "an untouched new unit loses nothing";
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Files.File("Unit2.pas"))));

    // Saving it the first time asks where, proposing its own name.
    Window().Activate(*second);
    Script->SavePaths = {QString::fromStdString(Files.File("Unit2.pas"))};
    Save();
    EXPECT_EQ(testing_support::ReadFile(Files.File("Unit2.pas")), "unit Unit2;\n\ninterface\n\nimplementation\n\nend.\n");
    EXPECT_TRUE(second->OnDisk());
    // Cancelling the dialog saves nothing.
    Window().Activate(*third);
    Save();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Files.File("Unit3.pas"))));
}

TEST_F(FilesTest, MissingFilesOpenOnlyAsNewDocuments)
{
    StartIde();
    const QString missing = QString::fromStdString(Files.File("Later.pas"));
    try {
        Window().Open(missing);
        ADD_FAILURE() << "opened a file that is not there";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message().rfind("Cannot open " + Files.File("Later.pas") + ": ", 0), 0u) << e.Message();
    }
    EXPECT_EQ(Window().DocumentCount(), 0);
    auto doc = Window().OpenOrNew(missing);
    EXPECT_EQ(doc->FileName(), Files.File("Later.pas"));
    EXPECT_FALSE(doc->OnDisk());
    EXPECT_EQ(doc->Text(), "unit Later;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n");
}

// A FIFO nobody writes to would hold the window for ever and a device such as
// /dev/zero never ends: both are refused at once, by name, whether opened by path or
// from the recent files, and no tab is added.
TEST_F(FilesTest, FifosAndDevicesAreRefusedAtOnceAndNeverRead)
{
    StartIde();
    const std::string fifo = Files.File("Pipe.pas");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    for (const std::string& path : {fifo, std::string("/dev/zero")}) {
        SCOPED_TRACE(path);
        for (const bool orNew : {false, true}) {
            try {
                if (orNew)
                    Window().OpenOrNew(QString::fromStdString(path));
                else
                    Window().Open(QString::fromStdString(path));
                ADD_FAILURE() << "opened a file that is not regular";
            } catch (const platform::Exception& e) {
                EXPECT_EQ(e.Message(), "Cannot open " + path + ": Not a regular file");
            }
            EXPECT_EQ(Window().DocumentCount(), 0);
        }
    }

    // A recent file that has become a FIFO since it was last open.
    auto unit = OpenUnit("unit A;\n", "A.pas");
    Window().CloseDocument(*unit);
    unit.reset();
    ASSERT_EQ(::unlink(Files.File("A.pas").c_str()), 0);
    ASSERT_EQ(::mkfifo(Files.File("A.pas").c_str(), 0600), 0);
    testing_support::ClearMessages();
    QMenu* reopen = Menu("FileReopenItem");
    ASSERT_TRUE(reopen);
    ASSERT_FALSE(reopen->actions().isEmpty());
    ASSERT_EQ(reopen->actions()[0]->text(), QStringLiteral("&1 ") + QString::fromStdString(Files.File("A.pas")));
    reopen->actions()[0]->trigger();
    EXPECT_EQ(testing_support::Messages(),
        std::vector<std::string>{"error:Cannot open " + Files.File("A.pas") + ": Not a regular file"});
    EXPECT_EQ(Window().DocumentCount(), 0);
}

// The cursor's line as a value of its own: the packed field cannot be bound to the
// reference a comparison takes.
int CursorLine(const app::Document& doc) { return doc.GetPos(0).Line; }

TEST_F(FilesTest, GoToLineFindAndTheStatusBar)
{
    StartIde();
    auto doc = OpenUnit(testing_support::ReadFile(testing_support::SourcePath("data/samples/Demo.pas")), "Demo.pas");
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    QTest::qWait(20);
    EXPECT_EQ(Window().StatusPosition(), QStringLiteral("Line 1, Col 1"));
    Script->Lines = {21};
    Action("SearchGoToLineItem")->trigger();
    EXPECT_EQ(doc->GetPos(0), (sdk::TEditPos{1, 21}));
    QTest::qWait(20);
    EXPECT_EQ(Window().StatusPosition(), QStringLiteral("Line 21, Col 1"));

    Script->Finds = {app::FindRequest{QStringLiteral("tfoo"), false, true, false}};
    Action("SearchFindItem")->trigger();
    EXPECT_EQ(doc->GetPos(0), (sdk::TEditPos{17, 21})) << "after TFoo of 'constructor TFoo.Create'";
    Action("SearchFindNextItem")->trigger();
    EXPECT_EQ(CursorLine(*doc), 25);
    Action("SearchFindNextItem")->trigger();
    Action("SearchFindNextItem")->trigger();
    EXPECT_EQ(CursorLine(*doc), 6) << "the search wraps around";
    EXPECT_TRUE(Window().FindNext(app::FindRequest{QStringLiteral("TFoo"), true, true, true}));
    EXPECT_EQ(CursorLine(*doc), 31) << "backwards, from the match before, wrapping";
    EXPECT_TRUE(Window().FindNext(app::FindRequest{QStringLiteral("TFoo"), true, true, true}));
    EXPECT_EQ(CursorLine(*doc), 25);
    EXPECT_FALSE(Window().FindNext(app::FindRequest{QStringLiteral("NoSuchName"), false, false, false}));
    EXPECT_EQ(CursorLine(*doc), 25) << "nothing found, nothing moved";
}

TEST_F(FilesTest, DroppedFilesOpenAndCtrlTabWalksTheTabs)
{
    StartIde();
    testing_support::WriteFile(Files.File("A.pas"), "unit A;\n");
    testing_support::WriteFile(Files.File("B.pas"), "unit B;\n");
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(Files.File("A.pas"))),
        QUrl::fromLocalFile(QString::fromStdString(Files.File("B.pas")))});
    QWidget* target = Window().CurrentDocument() ? Window().CurrentDocument()->Editor() : Window().centralWidget();
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    ASSERT_EQ(Window().DocumentCount(), 2);
    EXPECT_EQ(FIde->Services()->GetCurrentFile(), Files.File("B.pas"));

    // Dropped on an editor, a file is opened too, not pasted as its name.
    testing_support::WriteFile(Files.File("C.pas"), "unit C;\n");
    QMimeData more;
    more.setUrls({QUrl::fromLocalFile(QString::fromStdString(Files.File("C.pas")))});
    QWidget* editor = Window().CurrentDocument()->Editor()->viewport();
    QDragEnterEvent enterEditor(QPoint(50, 50), Qt::CopyAction, &more, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor, &enterEditor);
    QDropEvent dropOnEditor(QPointF(50, 50), Qt::CopyAction, &more, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(editor, &dropOnEditor);
    ASSERT_EQ(Window().DocumentCount(), 3);
    EXPECT_EQ(Window().DocumentAt(1)->Text(), "unit B;\r\n");
    Window().CloseDocument(*Window().CurrentDocument());

    QTest::keyClick(Window().CurrentDocument()->Editor(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(FIde->Services()->GetCurrentFile(), Files.File("A.pas"));
    QTest::keyClick(Window().CurrentDocument()->Editor(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(FIde->Services()->GetCurrentFile(), Files.File("B.pas"));
    EXPECT_EQ(Window().CurrentDocument()->Text(), "unit B;\r\n");
}

TEST_F(FilesTest, RecentFilesReopenFromTheFileMenu)
{
    StartIde();
    auto a = OpenUnit("unit A;\n", "A.pas");
    auto b = OpenUnit("unit B;\n", "B.pas");
    const QStringList recent = Window().RecentFiles();
    ASSERT_GE(recent.size(), 2);
    EXPECT_EQ(recent[0], QString::fromStdString(Files.File("B.pas")));
    EXPECT_EQ(recent[1], QString::fromStdString(Files.File("A.pas")));
    Script->SaveAnswers = {};
    Window().CloseDocument(*a);
    a.reset();
    QMenu* reopen = Menu("FileReopenItem");
    ASSERT_TRUE(reopen);
    ASSERT_GE(reopen->actions().size(), 2);
    EXPECT_EQ(reopen->actions()[1]->text(), QStringLiteral("&2 ") + QString::fromStdString(Files.File("A.pas")));
    reopen->actions()[1]->trigger();
    EXPECT_EQ(FIde->Services()->GetCurrentFile(), Files.File("A.pas"));
}

} // namespace
