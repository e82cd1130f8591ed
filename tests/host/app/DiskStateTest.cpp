// The editor and the files on disk: a save never writes over a change made elsewhere
// unasked; a change shows while the editor keeps the focus; read-only units are marked
// and asked about; another user's unit is never taken over unasked; a save keeps what
// the file is (its other names, its ACL and attributes).
#include "tests/host/app/AppTestSupport.h"

#include "tests/support/FileAttributes.h"
#include "tests/support/OtherUser.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using apptest::IdeTest;
namespace fs = std::filesystem;

using DiskState = IdeTest;

// Runs events until done() holds, for at most the time a loaded machine may need.
bool WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 20000)
            return false;
        QTest::qWait(10);
    }
    return true;
}

struct timespec ModifiedAt(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtim;
}

void SetModified(const std::string& path, struct timespec at)
{
    const struct timespec times[2] = {at, at};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

ino_t InodeOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

bool ReadOnlyShown(app::MainWindow& window)
{
    const auto* label = window.findChild<QLabel*>(QStringLiteral("ReadOnlyLabel"));
    return label && !label->isHidden();
}

// Another program changes the file while the editor keeps the focus: each way of
// changing a file that a look at its size, time and inode must catch.
TEST_F(DiskState, ASaveOverAChangeMadeElsewhereAsksFirst)
{
    const struct {
        const char* Name;
        std::function<void(const std::string& path)> Change; // to an 8-byte "unit A;\n"
        std::string Theirs;
    } changes[] = {
        {"grown", [](const std::string& path) { testing_support::WriteFile(path, "unit A; { theirs }\n"); },
            "unit A; { theirs }\n"},
        {"same size, later time",
            [](const std::string& path) {
                struct timespec later = ModifiedAt(path);
                later.tv_sec += 5;
                testing_support::WriteFile(path, "unit T;\n");
                SetModified(path, later);
            },
            "unit T;\n"},
        {"replaced with the same size and time",
            [](const std::string& path) {
                testing_support::WriteFile(path + ".new", "unit R;\n");
                SetModified(path + ".new", ModifiedAt(path));
                fs::rename(path + ".new", path);
            },
            "unit R;\n"},
    };
    StartIde(false);
    int n = 0;
    for (const auto& c : changes) {
        for (const QString& answer : {QStringLiteral("Cancel"), QStringLiteral("&Reload"), QStringLiteral("&Overwrite")}) {
            SCOPED_TRACE(std::string(c.Name) + ", " + answer.toStdString());
            const std::string name = "U" + std::to_string(++n) + ".pas";
            const std::string path = Files.File(name);
            auto doc = OpenUnit("unit A;\n", name);
            TypeAt(*doc, 1, QStringLiteral("X"));
            c.Change(path);
            Script->Asked.clear();
            Script->ChooseAnswers = {answer};
            Save();
            ASSERT_EQ(Script->Asked.size(), 1u) << "Ctrl+S asks first";
            EXPECT_EQ(Script->Asked[0], QString::fromStdString(path) + QStringLiteral(
                " was changed on disk since it was read here.\n\nOverwrite that change with the text here, reload the "
                "file (losing the changes made here), or cancel the save?"));
            if (answer == QStringLiteral("Cancel")) {
                EXPECT_EQ(testing_support::ReadFile(path), c.Theirs);
                EXPECT_TRUE(doc->Modified());
                // Asked again at the next save, not taken as agreed.
                Script->ChooseAnswers = {QStringLiteral("&Overwrite")};
                Save();
                EXPECT_EQ(Script->Asked.size(), 2u);
                EXPECT_EQ(testing_support::ReadFile(path), "Xunit A;\n");
            } else if (answer == QStringLiteral("&Reload")) {
                EXPECT_EQ(testing_support::ReadFile(path), c.Theirs);
                EXPECT_EQ(doc->Text(), c.Theirs.substr(0, c.Theirs.size() - 1) + "\r\n");
                EXPECT_FALSE(doc->Modified());
            } else {
                EXPECT_EQ(testing_support::ReadFile(path), "Xunit A;\n");
                EXPECT_FALSE(doc->Modified());
            }
            // Once written or read again the file is this editor's own: no more questions.
            TypeAt(*doc, 1, QStringLiteral("Y"));
            Save();
            EXPECT_EQ(Script->Asked.size(), answer == QStringLiteral("Cancel") ? 2u : 1u);
            EXPECT_FALSE(doc->Modified());
        }
    }
    EXPECT_EQ(testing_support::Messages(), std::vector<std::string>());
}

// An add-in that saves the unit through the host interface gets the same question.
TEST_F(DiskState, AnAddInsSaveAsksAsTheUsersDoes)
{
    StartIde(false);
    auto doc = OpenUnit("unit A;\n");
    TypeAt(*doc, 1, QStringLiteral("X"));
    testing_support::WriteFile(Files.File("Unit.pas"), "unit A; { theirs }\n");
    sdk::TRef<sdk::TIModuleInterface> module(FIde->Services()->GetModuleInterface(doc->FileName()));
    ASSERT_TRUE(module);
    EXPECT_FALSE(module->Save(true)) << "cancelled";
    ASSERT_EQ(Script->Asked.size(), 1u);
    EXPECT_TRUE(Script->Asked[0].contains(QStringLiteral("was changed on disk since it was read here")));
    EXPECT_EQ(testing_support::ReadFile(Files.File("Unit.pas")), "unit A; { theirs }\n");
}

// The file system tells the window; no activation or tab switch is needed.
TEST_F(DiskState, AChangeOnDiskShowsWhileTheEditorKeepsTheFocus)
{
    StartIde(false);
    const std::string path = Files.File("Unit.pas");
    auto doc = OpenUnit("unit A;\n");

    testing_support::WriteFile(path, "unit A; { one }\n");
    EXPECT_TRUE(WaitFor([&] { return doc->Text() == "unit A; { one }\r\n"; })) << doc->Text();
    EXPECT_FALSE(doc->Modified());

    // Replaced by a rename, as many editors save: the new file is watched in turn.
    testing_support::WriteFile(path + ".new", "unit A; { two }\n");
    fs::rename(path + ".new", path);
    EXPECT_TRUE(WaitFor([&] { return doc->Text() == "unit A; { two }\r\n"; })) << doc->Text();
    testing_support::WriteFile(path, "unit A; { three }\n");
    EXPECT_TRUE(WaitFor([&] { return doc->Text() == "unit A; { three }\r\n"; })) << doc->Text();
    EXPECT_TRUE(Script->Asked.empty()) << "nothing to lose, nothing to ask";

    // With edits of its own the user is asked; "no" keeps them.
    TypeAt(*doc, 1, QStringLiteral("X"));
    testing_support::WriteFile(path, "unit A; { four }\n");
    EXPECT_TRUE(WaitFor([&] { return Script->Asked.size() == 1; }));
    EXPECT_EQ(doc->Text(), "Xunit A; { three }\r\n");

    // Removed, and made again by another program: the directory's watch sees it.
    fs::remove(path);
    const std::string removed = "plain:" + path + " was removed from disk. Save it to keep it.";
    EXPECT_TRUE(WaitFor([&] { return testing_support::Messages() == std::vector<std::string>{removed}; }));
    Script->ConfirmAnswers = {true};
    testing_support::WriteFile(path, "unit A; { five }\n");
    EXPECT_TRUE(WaitFor([&] { return doc->Text() == "unit A; { five }\r\n"; })) << doc->Text();
    EXPECT_EQ(Script->Asked.size(), 2u);
    EXPECT_FALSE(doc->Modified());
}

TEST_F(DiskState, ReadOnlyUnitsAreMarkedAndSavingThemAsksFirst)
{
    StartIde(false);
    const std::string path = Files.File("Unit.pas");
    testing_support::WriteFile(path, "unit R;\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    auto doc = Window().Open(QString::fromStdString(path));
    EXPECT_EQ(TabText(*doc), QStringLiteral("Unit.pas [read-only]"));
    EXPECT_TRUE(ReadOnlyShown(Window()));
    const QString question = QString::fromStdString(path) + QStringLiteral(
        " is read-only.\n\nSave it anyway, or save the text under another name?");

    TypeAt(*doc, 1, QStringLiteral("X"));
    Script->ChooseAnswers = {QStringLiteral("Cancel")};
    Save();
    ASSERT_EQ(Script->Asked.size(), 1u);
    EXPECT_EQ(Script->Asked[0], question);
    EXPECT_EQ(testing_support::ReadFile(path), "unit R;\n");
    EXPECT_TRUE(doc->Modified());

    Script->ChooseAnswers = {QStringLiteral("Save &Anyway")};
    Save();
    EXPECT_EQ(Script->Asked.size(), 2u);
    EXPECT_EQ(testing_support::ReadFile(path), "Xunit R;\n");
    EXPECT_EQ(testing_support::FileMode(path), 0444u) << "the user's choice of access stays";
    EXPECT_FALSE(doc->Modified());
    EXPECT_EQ(TabText(*doc), QStringLiteral("Unit.pas [read-only]"));

    // Made writable elsewhere: the mark goes at once.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_TRUE(WaitFor([&] { return TabText(*doc) == QStringLiteral("Unit.pas"); })) << TabText(*doc).toStdString();
    EXPECT_FALSE(ReadOnlyShown(Window()));
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_TRUE(WaitFor([&] { return TabText(*doc) == QStringLiteral("Unit.pas [read-only]"); }));

    // Save As is offered: the text goes to a new file, and the tab becomes its.
    TypeAt(*doc, 1, QStringLiteral("Y"));
    Script->ChooseAnswers = {QStringLiteral("Save &As...")};
    Script->SavePaths = {QString::fromStdString(Files.File("Copy.pas"))};
    Save();
    EXPECT_EQ(Script->Asked.size(), 3u);
    EXPECT_EQ(testing_support::ReadFile(path), "Xunit R;\n");
    EXPECT_EQ(testing_support::ReadFile(Files.File("Copy.pas")), "YXunit R;\n");
    EXPECT_EQ(TabText(*doc), QStringLiteral("Copy.pas"));
    EXPECT_FALSE(ReadOnlyShown(Window()));
    EXPECT_EQ(testing_support::Messages(), std::vector<std::string>());
}

// The editor's save of a hard-linked unit and of one with an ACL and attributes: the
// other name shows the edit, the ACL and the attributes stay.
TEST_F(DiskState, ASaveKeepsTheOtherNamesTheAclAndTheAttributes)
{
    StartIde(false);
    testing_support::WriteFile(Files.File("Linked.pas"), "unit L;\n");
    ASSERT_EQ(::link(Files.File("Linked.pas").c_str(), Files.File("Other.pas").c_str()), 0);
    const ino_t inode = InodeOf(Files.File("Linked.pas"));
    auto linked = Window().Open(QString::fromStdString(Files.File("Linked.pas")));
    TypeAt(*linked, 1, QStringLiteral("X"));
    Save();
    EXPECT_EQ(testing_support::ReadFile(Files.File("Other.pas")), "Xunit L;\n");
    EXPECT_EQ(InodeOf(Files.File("Linked.pas")), inode);

    if (const std::string why = testing_support::WhyNoAttributes(Files.Path()); !why.empty())
        GTEST_SKIP() << why;
    const std::string path = Files.File("Acl.pas");
    testing_support::WriteFile(path, "unit Acl;\n");
    ASSERT_EQ(testing_support::Shell("setfacl -m u:4242:rw,g:4243:r " + testing_support::Quote(path) +
                                     " && setfattr -n user.x -v y " + testing_support::Quote(path)).Status, 0);
    const std::string before = testing_support::Attributes(path);
    auto acl = Window().Open(QString::fromStdString(path));
    TypeAt(*acl, 1, QStringLiteral("X"));
    Save();
    EXPECT_EQ(testing_support::ReadFile(path), "Xunit Acl;\n");
    EXPECT_EQ(testing_support::Attributes(path), before);
    EXPECT_EQ(testing_support::Messages(), std::vector<std::string>());
}

// The question as the user meets it: Enter takes the first answer, Esc and closing the
// last (which loses nothing), a mnemonic its own.
TEST(QtPromptsChoose, EnterEscAndMnemonics)
{
    const QStringList answers = {QStringLiteral("&Overwrite"), QStringLiteral("&Reload"), QStringLiteral("Cancel")};
    const struct {
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        int Answer;
    } cases[] = {
        {Qt::Key_Return, Qt::NoModifier, 0},
        {Qt::Key_Escape, Qt::NoModifier, 2},
        {Qt::Key_R, Qt::AltModifier, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        QTimer poll;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (box && box->isVisible() && box->objectName() == QStringLiteral("ChooseBox")) {
                poll.stop();
                QTest::keyClick(box, c.Key, c.Modifiers);
            } else if (clock.elapsed() > 20000) {
                poll.stop();
                ADD_FAILURE() << "the question never showed";
                QApplication::closeAllWindows();
            }
        });
        poll.start(10);
        app::QtPrompts prompts;
        EXPECT_EQ(prompts.Choose(nullptr, QStringLiteral("File changed on disk"), QStringLiteral("Unit.pas changed"),
                      answers),
            c.Answer);
    }
}

// The real tembra-ide run by a user who is not the unit's owner, in a directory that
// user may write. Root is every file's master, so this runs only when root can run it
// as nobody.
class OtherUsersUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!testing_support::RunAsRoot())
            GTEST_SKIP() << "a unit of another user is made by root only";
        ::chmod(Dir.Path().c_str(), 0777);
        ::chmod(Home.Path().c_str(), 0777);
        Ide = std::make_unique<testing_support::TOrdinaryUserProgram>(
            "tembra-ide", std::vector<std::string>{Dir.Path(), Home.Path()});
        if (!Ide->Why().empty())
            GTEST_SKIP() << Ide->Why();
    }
    // A unit of user 4242 and group 4243 in the directory every user may write.
    std::string TheirUnit(const std::string& name, mode_t mode)
    {
        const std::string path = Dir.File(name);
        testing_support::WriteFile(path, "unit T;\n");
        EXPECT_EQ(::chown(path.c_str(), 4242, 4243), 0);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }
    // Opens the unit in tembra-ide as nobody, sends the lines and gives what it said.
    std::string Run(const std::string& unit, const std::vector<std::string>& lines)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), QString::fromStdString(Home.Path()));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(Home.File("config")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), QString::fromStdString(Home.File("state")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(Home.Path()));
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(QString::fromStdString(Dir.Path()));
        process.start(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QString::fromStdString("exec " + Ide->Command() +
                " --no-default-expert --commands-from - " + testing_support::Quote(unit) + " 2>/dev/null")});
        for (const std::string& line : lines)
            process.write(QByteArray::fromStdString(line + "\n"));
        process.closeWriteChannel();
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return "no end: " + process.readAllStandardOutput().toStdString();
        }
        return process.readAllStandardOutput().toStdString();
    }
    static struct stat StatOf(const std::string& path)
    {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st;
    }
    testing_support::TempDir Dir, Home;
    std::unique_ptr<testing_support::TOrdinaryUserProgram> Ide;
};

TEST_F(OtherUsersUnit, IsNeverTakenOverUnasked)
{
    const std::string theirs = TheirUnit("Theirs.pas", 0644);
    const std::string asked = "ask choose: Read-only file: " + theirs + " belongs to 4242 (group 4243), and you may "
        "not write it. Saving it anyway replaces it with a new file that belongs to you.\\n\\nSave it anyway, or save "
        "the text under another name? (save anyway, save as, cancel)\n";
    std::string said = Run(theirs, {"type x", "menu FileSaveItem", "answer cancel", "menu FileExitItem", "answer discard"});
    EXPECT_NE(said.find(asked), std::string::npos) << said;
    EXPECT_EQ(StatOf(theirs).st_uid, 4242u);
    EXPECT_EQ(testing_support::ReadFile(theirs), "unit T;\n");

    said = Run(theirs, {"type x", "menu FileSaveItem", "answer save anyway", "menu FileExitItem"});
    EXPECT_NE(said.find(asked), std::string::npos) << said;
    EXPECT_EQ(StatOf(theirs).st_uid, testing_support::NobodyId) << "taken over as the user agreed";
    EXPECT_EQ(testing_support::ReadFile(theirs), "xunit T;\n");
}

// A unit shared with every user (or a group this user is in): written in place, it
// stays its owner's.
TEST_F(OtherUsersUnit, ThatThisUserMayWriteStaysTheirs)
{
    const std::string shared = TheirUnit("Shared.pas", 0666);
    const ino_t inode = StatOf(shared).st_ino;
    const std::string said = Run(shared, {"type x", "menu FileSaveItem", "menu FileExitItem"});
    EXPECT_EQ(said.find("ask "), std::string::npos) << said;
    EXPECT_EQ(StatOf(shared).st_uid, 4242u);
    EXPECT_EQ(StatOf(shared).st_ino, inode);
    EXPECT_EQ(testing_support::ReadFile(shared), "xunit T;\n");
    EXPECT_EQ(testing_support::Entries(Dir.Path()), std::vector<std::string>{"Shared.pas"});
}

} // namespace
