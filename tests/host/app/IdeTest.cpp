// The IDE with the real TEMBRA.so: its seven items in the Edit menu, shortcuts from the
// settings store on the keyboard, libraries that fail, and a clean shutdown.
#include "tests/host/app/AppTestSupport.h"

#include "addin/settings/ExpReg.h"
#include "host/app/ExpertsDialog.h"
#include "host/kit/HostObjects.h"
#include "platform/ShortCut.h"
#include "tembra/Version.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>

namespace {

using addin::TExpRegistry;
using apptest::IdeTest;
using platform::scCtrl;
using platform::scShift;
using platform::ShortCut;

std::string TembraPath() { return testing_support::BinDir() + "/TEMBRA.so"; }

const std::string Separator = "//" + std::string(70, '-') + "//";

class AddInTest : public IdeTest {
protected:
    std::shared_ptr<app::Document> OpenDemo()
    {
        testing_support::WriteFile(Files.File("Demo.pas"),
            testing_support::ReadFile(testing_support::SourcePath("data/samples/Demo.pas")));
        return Window().Open(QString::fromStdString(Files.File("Demo.pas")));
    }
    static std::string Line(const app::Document& doc, int line)
    {
        return doc.Editor()->text(line - 1).toStdString();
    }
};

TEST_F(AddInTest, TheEditMenuHoldsUndoRedoTheSevenItemsThenTheIdesOwn)
{
    {
        TExpRegistry settings;
        settings.WriteShortCut(1, ShortCut('H', scCtrl | scShift));
        settings.WriteShortCut(2, ShortCut(platform::vk::F1 + 10, 0)); // F11
    }
    StartIde();
    EXPECT_EQ(LoadErrors, std::vector<std::string>());
    EXPECT_EQ(testing_support::Messages(), std::vector<std::string>()) << "a valid table loads silently";

    QMenu* edit = Menu("EditMenu");
    ASSERT_TRUE(edit);
    EXPECT_EQ(Names(edit->actions()),
        QStringList({"EditUndoItem", "EditRedoItem", "EditExpSepa1", "InsHeaderItem", "InsSeparatorItem",
            "TagListItem", "EditKeyExtenderItem", "EditExpSepa2", "EditShortCut", "EditSep1", "EditCutItem",
            "EditCopyItem", "EditPasteItem", "EditSep2", "EditSelectAllItem"}));
    struct Row {
        const char* Name;
        const char* Text; // empty for a separator
        const char* Keys;
    };
    const Row rows[] = {
        {"EditExpSepa1", "", ""},
        {"InsHeaderItem", "I&nsert File Header", "Ctrl+Shift+H"},
        {"InsSeparatorItem", "Insert &Separator", "F11"},
        {"TagListItem", "Browse &Tags", ""},
        {"EditKeyExtenderItem", "&Apply template", ""},
        {"EditExpSepa2", "", ""},
        {"EditShortCut", "ZAF Expert Configure...", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        QAction* action = Action(row.Name);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->isSeparator(), *row.Text == 0);
        EXPECT_EQ(action->text(), QString::fromLatin1(row.Text));
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(row.Keys)));
        EXPECT_TRUE(action->isVisible());
    }
    EXPECT_TRUE(Action("InsHeaderItem")->isEnabled());
    EXPECT_TRUE(Action("EditShortCut")->isEnabled());
    EXPECT_FALSE(Action("EditExpSepa1")->isEnabled()) << "a separator's flags are mfVisible only";
}

TEST_F(AddInTest, StoredShortcutsRunTheCommandsEvenOnKeysTheEditorBinds)
{
    {
        TExpRegistry settings;
        // Ctrl+L cuts a line in the editor, Ctrl+T swaps two: the menu must win.
        settings.WriteShortCut(2, ShortCut('L', scCtrl));
        settings.WriteShortCut(4, ShortCut('T', scCtrl));
    }
    StartIde();
    auto doc = OpenDemo();
    Window().show();
    // Shortcuts belong to the active window, and the add-in's splash is the active one
    // until its second is over: it goes first.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("frmExpertSplash"))
            w->close();
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    ASSERT_EQ(QApplication::activeWindow(), &Window());
    doc->Editor()->setFocus();

    doc->SetPos(0, sdk::TEditPos{7, 3});
    QTest::keyClick(doc->Editor(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(Line(*doc, 3), Separator + "\r\n");
    EXPECT_EQ(Line(*doc, 4), "interface\r\n");

    // A key typed on a new line, then Apply template: the key becomes its template.
    doc->SetPos(0, sdk::TEditPos{1, 2});
    QTest::keyClicks(doc->Editor(), QStringLiteral("beg"));
    QTest::keyClick(doc->Editor(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(Line(*doc, 2), "begin\r\n");
    EXPECT_EQ(Line(*doc, 1), "unit Demo;\r\n");
    EXPECT_EQ(testing_support::Messages(), std::vector<std::string>());
}

TEST_F(AddInTest, TheHeaderCommandIsOneUndoStep)
{
    StartIde();
    auto doc = OpenDemo();
    const std::string before = doc->Text();
    doc->SetPos(0, sdk::TEditPos{3, 12});
    Action("InsHeaderItem")->trigger();
    ASSERT_EQ(doc->LineCount(), 37 + 15);
    EXPECT_EQ(Line(*doc, 16), "unit Demo;\r\n");
    EXPECT_EQ(Line(*doc, 1).substr(0, 1), "{");
    EXPECT_NE(Line(*doc, 6).find("Demo.pas"), std::string::npos) << Line(*doc, 6);
    Action("EditUndoItem")->trigger();
    EXPECT_EQ(doc->Text(), before);
    EXPECT_FALSE(doc->Modified());
}

TEST_F(AddInTest, TheAddInsOwnCheckSpeaksWhenNoUnitIsOpen)
{
    StartIde();
    Action("TagListItem")->trigger();
    // The check goes on after the first complaint: the empty path cannot be opened either.
    EXPECT_EQ(testing_support::Messages(),
        (std::vector<std::string>{"plain:Pascal source must have focus", "error:Can't open "}));
}

TEST_F(AddInTest, BrowseTagsOpensItsWindowOverTheMainWindow)
{
    StartIde();
    auto doc = OpenDemo();
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    QString title;
    QWidget* owner = nullptr;
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return;
        title = dialog->windowTitle();
        owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        dialog->close();
    });
    Action("TagListItem")->trigger();
    EXPECT_FALSE(title.isEmpty()) << "no browser window came up";
    EXPECT_EQ(owner, &Window());
    EXPECT_EQ(testing_support::Messages(), std::vector<std::string>());
}

TEST_F(AddInTest, MissingAndBrokenLibrariesAreReportedAndTheIdeStartsAnyway)
{
    const std::string missing = Files.File("Missing.so");
    const std::string broken = Files.File("Broken.so");
    testing_support::WriteFile(broken, "not a library\n");
    const std::string noExport = std::string(APP_FIXTURE_DIR) + "/libapp_fixture_noexport.so";
    StartIde(true, {QString::fromStdString(missing), QString::fromStdString(broken), QString::fromStdString(noExport)});

    ASSERT_EQ(LoadErrors.size(), 3u);
    EXPECT_EQ(LoadErrors[0].rfind("Cannot load expert " + missing + ": ", 0), 0u) << LoadErrors[0];
    EXPECT_EQ(LoadErrors[1].rfind("Cannot load expert " + broken + ": ", 0), 0u) << LoadErrors[1];
    EXPECT_EQ(LoadErrors[2].rfind("Cannot load expert " + noExport + ": no entry point INITEXPERT0017", 0), 0u)
        << LoadErrors[2];
    EXPECT_EQ(testing_support::Messages(), std::vector<std::string>()) << "shown once the window is up, not before";
    app::Ide::ShowErrors(LoadErrors);
    const auto messages = testing_support::Messages();
    ASSERT_EQ(messages.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(messages[i], "error:" + LoadErrors[i]);

    ASSERT_EQ(FIde->Experts().size(), 1u);
    EXPECT_EQ(FIde->Experts()[0].IDString, "ZAF_Systems.Tembra");
    EXPECT_EQ(Menu("EditMenu")->actions().size(), 15);
    // The IDE works as ever.
    auto doc = Window().NewUnit();
    Action("InsSeparatorItem")->trigger();
    EXPECT_EQ(Line(*doc, 1), Separator + "\r\n");
}

TEST_F(AddInTest, AnIdeWithoutTheAddInIsStillAnEditor)
{
    app::IdeOptions options;
    options.LibraryDir = QString::fromStdString(Files.Path()); // no TEMBRA.so there
    FIde = std::make_unique<app::Ide>(options);
    LoadErrors = FIde->LoadExperts();
    ASSERT_EQ(LoadErrors.size(), 1u);
    EXPECT_EQ(LoadErrors[0].rfind("Cannot load expert " + Files.File("TEMBRA.so") + ": ", 0), 0u) << LoadErrors[0];
    EXPECT_EQ(Menu("EditMenu")->actions().size(), 8);
}

TEST_F(AddInTest, LoadedExpertsListsNameIdStringAndLibrary)
{
    StartIde();
    QStringList row;
    QTimer::singleShot(0, [&row] {
        auto* dialog = qobject_cast<app::ExpertsDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (QTreeWidgetItem* item = dialog->List()->topLevelItem(0))
            row << item->text(0) << item->text(1) << item->text(2);
        row << QString::number(dialog->List()->topLevelItemCount());
        dialog->reject();
    });
    Action("HelpLoadedExpertsItem")->trigger();
    EXPECT_EQ(row, QStringList({"ZAF Editor Expert", "ZAF_Systems.Tembra", QString::fromStdString(TembraPath()), "1"}));
}

TEST_F(AddInTest, ShutdownReleasesEverythingUnloadsAndCanStartAgain)
{
    const int liveBefore = kit::LiveHostObjects();
    StartIde();
    EXPECT_GT(kit::LiveHostObjects(), liveBefore);
    auto doc = Window().NewUnit();
    doc.reset();
    FIde->Shutdown();
    EXPECT_EQ(kit::LiveHostObjects(), liveBefore) << "the expert released its items and the IDE its services";
    EXPECT_EQ(::dlopen(TembraPath().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "TEMBRA.so is still loaded";
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), QStringLiteral("frmExpertSplash")) << "an add-in window outlived its library";
    // Events that the add-in's windows had waiting must find nothing of it.
    QTest::qWait(1200);

    StartIde();
    EXPECT_EQ(LoadErrors, std::vector<std::string>());
    EXPECT_EQ(Menu("EditMenu")->actions().size(), 15) << "a second start gets the add-in afresh";
    FIde.reset();
    EXPECT_EQ(kit::LiveHostObjects(), liveBefore);
}

TEST_F(AddInTest, TheProgramOpensItsFilesLoadsTheAddInAndReportsWhatFailed)
{
    // A directory "of the IDE" holding the program, the add-in and no template table,
    // so the add-in complains too.
    const QString bin = QString::fromStdString(testing_support::BinDir());
    for (const char* name : {"tembra-ide", "TEMBRA.so"})
        ASSERT_TRUE(QFile::copy(bin + "/" + name, QString::fromStdString(Files.File(name))));
    testing_support::WriteFile(Files.File("A.pas"), "unit A;\n");
    // Neither waited on nor read: a FIFO nobody writes to, a device that never ends.
    ASSERT_EQ(::mkfifo(Files.File("Pipe.pas").c_str(), 0600), 0);
    QProcess ide;
    ide.setProcessChannelMode(QProcess::SeparateChannels);
    ide.start(QString::fromStdString(Files.File("tembra-ide")),
        {"--quit-after-first-paint", "--expert", QString::fromStdString(Files.File("Missing.so")),
            QString::fromStdString(Files.File("A.pas")), QString::fromStdString(Files.Path()),
            QString::fromStdString(Files.File("Pipe.pas")), "/dev/zero"});
    ASSERT_TRUE(ide.waitForFinished(30000));
    EXPECT_EQ(ide.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ide.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(ide.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(ide.readAllStandardError());
    EXPECT_TRUE(out.startsWith(QStringLiteral("first paint after "))) << out.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Cannot load expert ") + QString::fromStdString(Files.File("Missing.so"))))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Cannot open ") + QString::fromStdString(Files.Path()) + ": Is a directory"))
        << err.toStdString();
    for (const std::string& special : {Files.File("Pipe.pas"), std::string("/dev/zero")})
        EXPECT_TRUE(err.contains(QString::fromStdString("Cannot open " + special + ": Not a regular file")))
            << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral(":TEMBRA.DLL: "))) << "the add-in's own box, printed: " << err.toStdString();
}

// --help and --version answer on a machine without a display; a wrong option is a usage
// error: its message on standard error, status 2, no window. (A usage error is found
// once the windowing application object has taken Qt's own options away, so it needs
// the platform; here the offscreen one.)
TEST(IdeCommandLine, HelpAndVersionNeedNoDisplayAndWrongOptionsExitWithTwo)
{
    struct Case {
        QStringList args;
        int status;
        std::string out; // the start of standard output
        std::string err; // the start of standard error
    };
    const std::string version = std::string("tembra-ide ") + tembra::Version + "\n";
    const Case cases[] = {
        {{"--version"}, 0, version, ""},
        {{"-v"}, 0, version, ""},
        {{"--help"}, 0, "Usage: ", ""},
        {{"-h", "unit.pas"}, 0, "Usage: ", ""},
        // Qt's own options are unknown before the application object, and harmless.
        {{"-platform", "xcb", "--version"}, 0, version, ""},
        {{"-platform", "offscreen", "--no-such-option"}, 2, "", "tembra-ide: Unknown option 'no-such-option'.\n"},
        {{"-platform", "offscreen", "--expert"}, 2, "", "tembra-ide: Missing value after '--expert'.\n"},
    };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    const testing_support::TempDir runtime;
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.Path()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        QProcess ide;
        ide.setProcessEnvironment(env);
        ide.start(QString::fromStdString(testing_support::BinDir() + "/tembra-ide"), c.args);
        ASSERT_TRUE(ide.waitForFinished(30000));
        EXPECT_EQ(ide.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(ide.exitCode(), c.status);
        const std::string out = ide.readAllStandardOutput().toStdString();
        const std::string err = ide.readAllStandardError().toStdString();
        EXPECT_EQ(out.substr(0, c.out.size()), c.out);
        EXPECT_EQ(out.empty(), c.out.empty()) << out;
        if (c.status == 0) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(err.substr(0, c.err.size()), c.err);
        }
        if (c.out == "Usage: ") {
            for (const char* option : {"--expert <PATH>", "--no-default-expert", "--version"})
                EXPECT_NE(out.find(option), std::string::npos) << option;
        }
    }
}

// The README's picture: the IDE with the Edit menu open, written when
// TEMBRA_SCREENSHOT_DIR is set (tools/screenshots sets it).
TEST_F(AddInTest, ScreenshotOfTheEditMenu)
{
    const char* dir = std::getenv("TEMBRA_SCREENSHOT_DIR");
    if (!dir || !*dir)
        GTEST_SKIP() << "TEMBRA_SCREENSHOT_DIR is not set";
    {
        TExpRegistry settings;
        settings.WriteShortCut(1, ShortCut('H', scCtrl | scShift));
        settings.WriteShortCut(2, ShortCut('S', scCtrl | scShift | platform::scAlt));
        settings.WriteShortCut(3, ShortCut('B', scCtrl | scShift));
        settings.WriteShortCut(4, ShortCut('J', scCtrl));
    }
    StartIde();
    testing_support::WriteFile(Files.File("Shapes.pas"),
        testing_support::ReadFile(testing_support::SourcePath("data/samples/Shapes.pas")));
    auto doc = Window().Open(QString::fromStdString(Files.File("Shapes.pas")));
    Window().resize(1000, 640);
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    // The user has just put a separator before the first class.
    doc->SetPos(0, sdk::TEditPos{3, 19});
    Action("InsSeparatorItem")->trigger();
    doc->SetPos(0, sdk::TEditPos{3, 20});
    QMenu* edit = Menu("EditMenu");
    QAction* editAction = Action("EditMenu");
    const QRect bar = Window().menuBar()->actionGeometry(editAction);
    Window().menuBar()->setActiveAction(editAction);
    QTest::qWait(100);
    edit->setActiveAction(Action("InsSeparatorItem"));
    QTest::qWait(50);

    // What the screen shows of the window, then the open menu drawn over it.
    QImage shot = Window().screen()->grabWindow(Window().winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    {
        QPainter painter(&shot);
        const QPoint menuAt = Window().menuBar()->mapTo(&Window(), bar.bottomLeft() + QPoint(0, 1));
        painter.drawPixmap(menuAt, edit->grab());
    }
    const QString out = QDir(QString::fromLocal8Bit(dir)).absoluteFilePath(QStringLiteral("ide-edit-menu.png"));
    EXPECT_TRUE(shot.save(out)) << out.toStdString();
    edit->hide();
}

} // namespace
