// Saves that fail, and saves that must not be turned against the user: a full disk, a
// failing sync, links planted where the temporary file goes, linked units, file modes,
// a unit removed behind the editor's back.
#include "tests/host/app/AppTestSupport.h"

#include "platform/SafeFile.h"
#include "tests/support/SafeFileFaults.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using apptest::IdeTest;
using testing_support::Entries;
using Answer = app::Prompts::TSaveAnswer;
namespace fs = std::filesystem;

using safefile_test::FaultScope;

using SaveTest = IdeTest;

TEST_F(SaveTest, AFailureAtAnyStepOfASaveIsShownAndLosesNothing)
{
    const struct {
        platform::TSafeFileStep Step;
        int Err;
        const char* Text;
    } cases[] = {
        // A unit this small waits in the writer's buffer: the disk says no only at commit.
        {platform::TSafeFileStep::Write, ENOSPC, "No space left on device"},
        {platform::TSafeFileStep::Write, EDQUOT, "Disk quota exceeded"},
        {platform::TSafeFileStep::Sync, EIO, "Input/output error"},
        {platform::TSafeFileStep::Close, ENOSPC, "No space left on device"},
        {platform::TSafeFileStep::Create, EACCES, "Permission denied"},
        {platform::TSafeFileStep::Rename, EIO, "Input/output error"},
    };
    StartIde(false);
    auto doc = OpenUnit("unit A;\n");
    TypeAt(*doc, 1, QStringLiteral("{x}"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        testing_support::ClearMessages();
        {
            FaultScope fault([&](platform::TSafeFileStep step) { return step == c.Step ? c.Err : 0; });
            Save();
        }
        EXPECT_EQ(testing_support::Messages(),
            std::vector<std::string>{"error:Cannot save " + Files.File("Unit.pas") + ": " + c.Text});
        EXPECT_EQ(testing_support::ReadFile(Files.File("Unit.pas")), "unit A;\n");
        EXPECT_EQ(Entries(Files.Path()), std::vector<std::string>{"Unit.pas"}) << "a temporary file was left";
        EXPECT_TRUE(doc->Modified());
        EXPECT_EQ(TabText(*doc), QStringLiteral("*Unit.pas"));
        EXPECT_EQ(doc->Text(), "{x}unit A;\r\n");
    }
    // Once the disk has room again, the same buffer saves.
    Save();
    EXPECT_EQ(testing_support::ReadFile(Files.File("Unit.pas")), "{x}unit A;\n");
    EXPECT_FALSE(doc->Modified());
    EXPECT_EQ(TabText(*doc), QStringLiteral("Unit.pas"));
}

// The fault as it was seen: a small unit on a nearly full disk, Ctrl+S.
TEST_F(SaveTest, CtrlSOnARealFullDiskSaysSoAndKeepsTheUnitAndItsMark)
{
    testing_support::SmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    const std::string mnt = disk.Path();
    const std::string unit = "unit Small;\ninterface\nimplementation\nend.\n";
    testing_support::WriteFile(mnt + "/Small.pas", unit);
    disk.Fill();

    StartIde(false);
    auto doc = Window().Open(QString::fromStdString(mnt + "/Small.pas"));
    Window().show();
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    doc->Editor()->setFocus();
    TypeAt(*doc, 2, QStringLiteral("{ edited }"));
    QTest::keyClick(doc->Editor(), Qt::Key_S, Qt::ControlModifier);

    EXPECT_EQ(testing_support::Messages(),
        std::vector<std::string>{"error:Cannot save " + mnt + "/Small.pas: No space left on device"});
    EXPECT_EQ(testing_support::ReadFile(mnt + "/Small.pas"), unit);
    EXPECT_EQ(Entries(mnt), (std::vector<std::string>{"Small.pas", "fill"}));
    EXPECT_TRUE(doc->Modified());
    EXPECT_EQ(TabText(*doc), QStringLiteral("*Small.pas"));

    // Quitting still asks; after room is made, the answer Save keeps the edit.
    disk.MakeRoom();
    Script->SaveAnswers = {Answer::Save};
    EXPECT_TRUE(Window().close());
    ASSERT_EQ(Script->Asked.size(), 1u);
    EXPECT_EQ(testing_support::ReadFile(mnt + "/Small.pas"), "unit Small;\n{ edited }interface\nimplementation\nend.\n");
}

TEST_F(SaveTest, LinksPlantedWhereTemporaryFilesGoAreNeverFollowed)
{
    StartIde(false);
    auto doc = OpenUnit("unit A;\n");
    const std::string victim = Files.File("victim");
    testing_support::WriteFile(victim, "not yours");

    // The name the writer used last time, seen while it was writing.
    std::string seen;
    auto spy = [&](platform::TSafeFileStep step) {
        if (step == platform::TSafeFileStep::Sync)
            for (const std::string& name : Entries(Files.Path()))
                if (name[0] == '.')
                    seen = name;
        return 0;
    };
    TypeAt(*doc, 1, QStringLiteral("1"));
    {
        FaultScope fault(spy);
        Save();
    }
    ASSERT_FALSE(seen.empty()) << "no temporary file beside the unit";

    // Links at that name and at every name another editor or an old writer would guess.
    std::vector<std::string> planted = {seen, "Unit.pas.tmp", "Unit.pas.tmp" + std::to_string(::getpid()),
        "Unit.pas~", "Unit.pas.new", ".Unit.pas.swp", ".#Unit.pas", ".Unit.pas.tmp-000000"};
    for (const std::string& name : planted)
        fs::create_symlink(victim, Files.File(name));
    std::string during;
    auto look = [&](platform::TSafeFileStep step) {
        if (step == platform::TSafeFileStep::Sync)
            for (const std::string& name : Entries(Files.Path()))
                if (std::find(planted.begin(), planted.end(), name) == planted.end() && name != "Unit.pas"
                    && name != "victim")
                    during = name;
        return 0;
    };
    TypeAt(*doc, 1, QStringLiteral("2"));
    {
        FaultScope fault(look);
        Save();
    }
    EXPECT_EQ(testing_support::Messages(), std::vector<std::string>());
    EXPECT_FALSE(during.empty()) << "the writer used a planted name";
    EXPECT_EQ(testing_support::ReadFile(victim), "not yours");
    for (const std::string& name : planted) {
        EXPECT_TRUE(fs::is_symlink(Files.File(name))) << name;
        EXPECT_EQ(fs::read_symlink(Files.File(name)), victim) << name;
    }
    EXPECT_FALSE(fs::is_symlink(Files.File("Unit.pas")));
    EXPECT_EQ(testing_support::ReadFile(Files.File("Unit.pas")), "21unit A;\n");
}

TEST_F(SaveTest, ASaveKeepsTheFilesModeAndWritesThroughALink)
{
    StartIde(false);
    const struct {
        const char* Name;
        mode_t Mode;
        bool BecomesLink; // made a link (as by a dotfile manager) while it is open
    } cases[] = {
        {"Private.pas", 0600, false},
        {"Shared.pas", 0640, false},
        {"Script.pas", 0755, false},
        {"Linked.pas", 0600, true},
    };
    fs::create_directory(Files.File("real"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = Files.File(c.Name);
        auto doc = OpenUnit("unit A;\n", c.Name);
        std::string target = path;
        if (c.BecomesLink) {
            target = Files.File(std::string("real/") + c.Name);
            fs::rename(path, target);
            fs::create_symlink(std::string("real/") + c.Name, path);
            doc->NoteDiskState();
        }
        ASSERT_EQ(::chmod(target.c_str(), c.Mode), 0);
        TypeAt(*doc, 1, QStringLiteral("X"));
        Save();
        EXPECT_EQ(testing_support::Messages(), std::vector<std::string>());
        EXPECT_EQ(testing_support::ReadFile(target), "Xunit A;\n");
        EXPECT_EQ(testing_support::FileMode(target), c.Mode);
        EXPECT_EQ(fs::is_symlink(path), c.BecomesLink);
        if (c.BecomesLink) {
            EXPECT_EQ(fs::read_symlink(path), std::string("real/") + c.Name);
        }
        EXPECT_FALSE(doc->Modified());
    }
}

TEST_F(SaveTest, AUnitRemovedOnDiskCountsAsModifiedSoQuittingAsks)
{
    StartIde(false);
    auto doc = OpenUnit("unit A;\n");
    auto other = OpenUnit("unit B;\n", "B.pas");
    ASSERT_TRUE(QFile::remove(QString::fromStdString(Files.File("Unit.pas"))));
    Window().CheckDiskChanges();
    EXPECT_EQ(testing_support::Messages(),
        std::vector<std::string>{"plain:" + Files.File("Unit.pas") + " was removed from disk. Save it to keep it."});
    EXPECT_TRUE(doc->Modified()) << "no edit, yet the buffer is all that is left";
    EXPECT_EQ(TabText(*doc), QStringLiteral("*Unit.pas"));
    EXPECT_FALSE(other->Modified());
    // An undo to the saved point does not make the loss go away.
    TypeAt(*doc, 1, QStringLiteral("X"));
    doc->Editor()->undo();
    EXPECT_TRUE(doc->Modified());
    EXPECT_EQ(TabText(*doc), QStringLiteral("*Unit.pas"));

    QSignalSpy closed(&Window(), &app::MainWindow::Closed);
    Window().show();
    Script->SaveAnswers = {Answer::Cancel};
    EXPECT_FALSE(Window().close());
    ASSERT_EQ(Script->Asked.size(), 1u) << "B.pas has nothing to lose";
    EXPECT_EQ(Script->Asked[0], QStringLiteral("Save changes to %1?").arg(QString::fromStdString(Files.File("Unit.pas"))));

    Script->SaveAnswers = {Answer::Save};
    EXPECT_TRUE(Window().close());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(testing_support::ReadFile(Files.File("Unit.pas")), "unit A;\n");
    EXPECT_FALSE(doc->Modified());
}

} // namespace
