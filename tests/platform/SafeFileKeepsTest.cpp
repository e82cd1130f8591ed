// What a save keeps of a file besides its bytes: the inode that other names share, the
// owner, the mode, the ACL and the extended attributes, as the real tools show them;
// and the files it will not replace without leave.
#include "platform/SafeFile.h"

#include "tests/support/SafeFileFaults.h"
#include "tests/support/FileAttributes.h"
#include "tests/support/OtherUser.h"
#include "tests/support/Shell.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using testing_support::Attributes;
using testing_support::Entries;
using testing_support::FileMode;
using testing_support::Quote;
using testing_support::ReadFile;
using testing_support::Shell;
using testing_support::TempDir;
using testing_support::WhyNoAttributes;
using testing_support::WriteFile;

namespace fs = std::filesystem;

namespace {

using safefile_test::ErrorOf;
using safefile_test::FaultScope;

struct TStat {
    ino_t Inode = 0;
    nlink_t Links = 0;
    uid_t Owner = 0;
    gid_t Group = 0;
};

TStat StatOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {st.st_ino, st.st_nlink, st.st_uid, st.st_gid};
}

// A unit with an ACL for a user and a group of its own, and an attribute of its user's,
// saved: all of it as before, on a new file.
void ExpectAttributesCarriedOver(const std::string& dir)
{
    const std::string unit = dir + "/Unit.pas";
    WriteFile(unit, "unit Unit;\n");
    ASSERT_EQ(::chmod(unit.c_str(), 0640), 0);
    ASSERT_EQ(Shell("setfacl -m u:4242:rw,g:4243:r " + Quote(unit)).Status, 0);
    ASSERT_EQ(Shell("setfattr -n user.origin -v 'checked out by hand' " + Quote(unit)).Status, 0);
    const std::string before = Attributes(unit);
    // The group bits show the ACL's mask, not the owning group's r--.
    EXPECT_EQ(FileMode(unit), 0660u);
    const TStat old = StatOf(unit);

    TSafeFileWriter writer(unit);
    EXPECT_EQ(writer.Method(), TSafeFileMethod::Replace);
    writer.Write("unit Unit; { saved }\n");
    writer.Commit();

    EXPECT_EQ(ReadFile(unit), "unit Unit; { saved }\n");
    EXPECT_NE(StatOf(unit).Inode, old.Inode) << "a new file, renamed over the old one";
    EXPECT_EQ(Attributes(unit), before);
    EXPECT_NE(before.find("\ngroup::r--\n"), std::string::npos) << before;
    EXPECT_NE(before.find("\nuser:4242:rw-\n"), std::string::npos) << before;
    EXPECT_NE(before.find("\nuser.origin=\"checked out by hand\"\n"), std::string::npos) << before;
    EXPECT_EQ(FileMode(unit), 0660u);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"Unit.pas"});
}

} // namespace

TEST(SafeFileKeeps, AHardLinkedFileItsInodeAndEveryNameShowsTheSave)
{
    TempDir dir;
    const std::string unit = dir.File("Unit.pas");
    WriteFile(unit, "unit Unit;\n{ a comment longer than some of the texts saved over it }\nend.\n");
    ASSERT_EQ(::chmod(unit.c_str(), 0640), 0);
    ASSERT_EQ(::link(unit.c_str(), dir.File("Other.pas").c_str()), 0);
    fs::create_symlink("Unit.pas", dir.File("Link.pas"));
    const TStat old = StatOf(unit);
    const std::string texts[] = {"shorter\n", std::string(300000, 'x') + "\n", "", "unit Unit;\nend.\n"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        TSafeFileWriter writer(dir.File("Link.pas"));
        EXPECT_EQ(writer.Method(), TSafeFileMethod::InPlace);
        writer.Write(text);
        writer.Commit();
        EXPECT_TRUE(ReadFile(dir.File("Other.pas")) == text) << "the other name shows the save";
        EXPECT_TRUE(ReadFile(unit) == text);
        EXPECT_EQ(StatOf(unit).Inode, old.Inode);
        EXPECT_EQ(StatOf(unit).Links, 2u);
        EXPECT_EQ(FileMode(unit), 0640u);
        EXPECT_TRUE(fs::is_symlink(dir.File("Link.pas")));
        EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"Link.pas", "Other.pas", "Unit.pas"}));
    }
}

TEST(SafeFileKeeps, AclAndExtendedAttributesOnTheTestsFileSystem)
{
    TempDir dir;
    if (const std::string why = WhyNoAttributes(dir.Path()); !why.empty())
        GTEST_SKIP() << why;
    ExpectAttributesCarriedOver(dir.Path());
}

TEST(SafeFileKeeps, AclAndExtendedAttributesOnTheBuildsFileSystem)
{
    TempDir dir(fs::path(testing_support::BinDir()).parent_path().string());
    if (const std::string why = WhyNoAttributes(dir.Path()); !why.empty())
        GTEST_SKIP() << why;
    ExpectAttributesCarriedOver(dir.Path());
}

// A tmpfs has user attributes only on newer kernels (6.6 on); ACLs it has.
TEST(SafeFileKeeps, AclAndExtendedAttributesOnATmpfs)
{
    testing_support::SmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    if (const std::string why = WhyNoAttributes(disk.Path()); !why.empty())
        GTEST_SKIP() << why;
    ExpectAttributesCarriedOver(disk.Path());
}

// What a new file could not be given is kept by writing the old one in place.
TEST(SafeFileKeeps, WhatCannotBeCarriedOverIsKeptByWritingInPlace)
{
    TempDir dir;
    const std::string unit = dir.File("Unit.pas");
    WriteFile(unit, "unit Unit;\n");
    ASSERT_EQ(::chmod(unit.c_str(), 0604), 0);
    const bool attributes = WhyNoAttributes(dir.Path()).empty();
    if (attributes) {
        ASSERT_EQ(Shell("setfattr -n user.origin -v kept " + Quote(unit)).Status, 0);
    }
    const std::string before = attributes ? Attributes(unit) : std::string();
    const TStat old = StatOf(unit);
    {
        FaultScope cannot([](TSafeFileStep step) { return step == TSafeFileStep::Carry ? EPERM : 0; });
        TSafeFileWriter writer(unit);
        EXPECT_EQ(writer.Method(), TSafeFileMethod::InPlace);
        writer.Write("unit Unit; { saved }\n");
        writer.Commit();
    }
    EXPECT_EQ(ReadFile(unit), "unit Unit; { saved }\n");
    EXPECT_EQ(StatOf(unit).Inode, old.Inode);
    EXPECT_EQ(FileMode(unit), 0604u);
    if (attributes) {
        EXPECT_EQ(Attributes(unit), before);
    }
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"Unit.pas"});
}

// Another user's file that this user may write (a group's shared unit): the owner
// cannot be given to a new file, so the file itself is written and stays theirs.
TEST(SafeFileKeeps, AnotherUsersFileThisUserMayWriteStaysTheirs)
{
    if (!testing_support::RunAsRoot())
        GTEST_SKIP() << "a file of another user is made by root only";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const std::string unit = dir.File("Shared.pas");
    WriteFile(unit, "unit Shared;\n");
    ASSERT_EQ(::chown(unit.c_str(), 4242, 4243), 0);
    ASSERT_EQ(::chmod(unit.c_str(), 0666), 0);
    const TStat old = StatOf(unit);
    const std::string result = testing_support::AsAnOrdinaryUser([&] {
        const TSaveTarget target = InspectSaveTarget(unit);
        const std::string seen = std::to_string(target.ReadOnly) + std::to_string(target.TakenOver);
        try {
            TSafeFileWriter writer(unit);
            writer.Write("unit Shared; { edited }\n");
            writer.Commit();
            return seen + (writer.Method() == TSafeFileMethod::InPlace ? " in place" : " replaced");
        } catch (const Exception& e) {
            return seen + " " + e.Message();
        }
    });
    EXPECT_EQ(result, "00 in place");
    EXPECT_EQ(ReadFile(unit), "unit Shared; { edited }\n");
    EXPECT_EQ(StatOf(unit).Inode, old.Inode);
    EXPECT_EQ(StatOf(unit).Owner, 4242u);
    EXPECT_EQ(StatOf(unit).Group, 4243u);
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"Shared.pas"});
}

TEST(SafeFileKeeps, AFailedWriteInPlacePutsTheOldContentBack)
{
    const struct {
        TSafeFileStep Step;
        int Err;
        const char* Text;
    } cases[] = {
        {TSafeFileStep::Create, ENOSPC, "No space left on device"}, // the old content's copy
        {TSafeFileStep::Backup, ENOSPC, "No space left on device"},
        {TSafeFileStep::Write, ENOSPC, "No space left on device"},
        {TSafeFileStep::Write, EDQUOT, "Disk quota exceeded"},
        {TSafeFileStep::Sync, EIO, "Input/output error"},
        {TSafeFileStep::Close, ENOSPC, "No space left on device"},
    };
    const std::string old = "unit Unit;\n" + std::string(100000, ';') + "\nend.\n";
    for (const size_t size : {size_t(200000), size_t(20) << 20}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.Step)) + ", " + std::to_string(size) + " bytes");
            TempDir dir;
            const std::string unit = dir.File("Unit.pas");
            WriteFile(unit, old);
            ASSERT_EQ(::link(unit.c_str(), dir.File("Other.pas").c_str()), 0);
            const TStat before = StatOf(unit);
            FaultScope fault([&](TSafeFileStep step) { return step == c.Step ? c.Err : 0; });
            const std::string error = ErrorOf([&] {
                TSafeFileWriter writer(unit);
                writer.Write(std::string(size, 'x'));
                writer.Commit();
            });
            EXPECT_EQ(error, c.Text);
            EXPECT_TRUE(ReadFile(dir.File("Other.pas")) == old);
            EXPECT_EQ(StatOf(unit).Inode, before.Inode);
            EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"Other.pas", "Unit.pas"}));
        }
    }

    // Abandoned half way, and put back.
    TempDir dir;
    const std::string unit = dir.File("Unit.pas");
    WriteFile(unit, old);
    ASSERT_EQ(::link(unit.c_str(), dir.File("Other.pas").c_str()), 0);
    {
        TSafeFileWriter writer(unit);
        writer.Write(std::string(300000, 'x'));
    }
    EXPECT_TRUE(ReadFile(unit) == old);
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"Other.pas", "Unit.pas"}));
}

// Should putting the old content back fail too, its copy is where the error says.
TEST(SafeFileKeeps, OldContentThatCannotBePutBackIsLeftInItsCopy)
{
    TempDir dir;
    const std::string unit = dir.File("Unit.pas");
    const std::string old = "unit Unit;\nend.\n";
    WriteFile(unit, old);
    ASSERT_EQ(::link(unit.c_str(), dir.File("Other.pas").c_str()), 0);
    FaultScope fault([](TSafeFileStep step) {
        return step == TSafeFileStep::Sync ? EIO : step == TSafeFileStep::PutBack ? EIO : 0;
    });
    std::string copy;
    const std::string error = ErrorOf([&] {
        TSafeFileWriter writer(unit);
        copy = writer.TempName();
        writer.Write("unit Unit; { new }\n");
        writer.Commit();
    });
    EXPECT_EQ(error, "Input/output error; the old content is kept in " + copy);
    EXPECT_EQ(copy.rfind(dir.File(".Unit.pas.orig-"), 0), 0u) << copy;
    EXPECT_EQ(ReadFile(copy), old);
    EXPECT_EQ(FileMode(copy), 0600u) << "only its user reads the copy";
}

// Without its user's leave a save writes no file the user may not write; with it, a
// read-only unit of the user's own is replaced and keeps its mode.
TEST(SafeFileKeeps, AReadOnlyFileIsWrittenOnlyWithLeave)
{
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const std::string unit = dir.File("ReadOnly.pas");
    const std::string linked = dir.File("Linked.pas");
    WriteFile(unit, "unit ReadOnly;\n");
    WriteFile(linked, "unit Linked;\n");
    ASSERT_EQ(::link(linked.c_str(), dir.File("Second.pas").c_str()), 0);
    for (const std::string& file : {unit, linked}) {
        if (testing_support::RunAsRoot()) {
            ASSERT_EQ(::chown(file.c_str(), testing_support::NobodyId, testing_support::NobodyId), 0);
        }
        ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    }
    const std::string result = testing_support::AsAnOrdinaryUser([&] {
        const TSaveTarget target = InspectSaveTarget(unit);
        std::string seen = std::to_string(target.Exists) + std::to_string(target.ReadOnly) +
                           std::to_string(target.TakenOver) + "\n";
        seen += ErrorOf([&] { WriteFileSafely(unit, "unasked\n"); }) + "\n";
        seen += ErrorOf([&] { WriteFileSafely(unit, "agreed\n", TSafeFileOptions{true}); }) + "\n";
        // A new file would split the two names of the linked one.
        seen += ErrorOf([&] { WriteFileSafely(linked, "agreed\n", TSafeFileOptions{true}); });
        return seen;
    });
    EXPECT_EQ(result, "110\nPermission denied\nno error\nPermission denied");
    EXPECT_EQ(ReadFile(unit), "agreed\n");
    EXPECT_EQ(FileMode(unit), 0444u);
    EXPECT_EQ(ReadFile(dir.File("Second.pas")), "unit Linked;\n");
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"Linked.pas", "ReadOnly.pas", "Second.pas"}));

    // Root may write it, yet its mode still says read-only.
    if (testing_support::RunAsRoot()) {
        const TSaveTarget target = InspectSaveTarget(unit);
        EXPECT_TRUE(target.ReadOnly);
        EXPECT_FALSE(target.TakenOver);
    }
}

// Another user's unit in a directory this user may write: replacing it would make it
// this user's, so it is done only with leave, and said beforehand.
TEST(SafeFileKeeps, AnotherUsersFileIsTakenOverOnlyWithLeave)
{
    if (!testing_support::RunAsRoot())
        GTEST_SKIP() << "a file of another user is made by root only";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const std::string unit = dir.File("Theirs.pas");
    WriteFile(unit, "unit Theirs;\n");
    ASSERT_EQ(::chown(unit.c_str(), 4242, 4243), 0);
    ASSERT_EQ(::chmod(unit.c_str(), 0644), 0);
    const std::string result = testing_support::AsAnOrdinaryUser([&] {
        const TSaveTarget target = InspectSaveTarget(unit);
        std::string seen = std::to_string(target.ReadOnly) + std::to_string(target.TakenOver) + " " +
                           std::to_string(target.Owner) + ":" + std::to_string(target.Group) + "\n";
        seen += ErrorOf([&] { WriteFileSafely(unit, "unasked\n"); }) + "\n";
        seen += ErrorOf([&] { WriteFileSafely(unit, "agreed\n", TSafeFileOptions{true}); });
        return seen;
    });
    EXPECT_EQ(result, "11 4242:4243\nPermission denied\nno error");
    EXPECT_EQ(ReadFile(unit), "agreed\n");
    EXPECT_EQ(StatOf(unit).Owner, testing_support::NobodyId);
    EXPECT_EQ(FileMode(unit), 0644u);
}

TEST(SafeFileKeeps, WhatIsNoRegularFileIsNeverReplaced)
{
    TempDir dir;
    const std::string fifo = dir.File("pipe.pas");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    fs::create_symlink("pipe.pas", dir.File("link.pas"));
    fs::create_directory(dir.File("dir.pas"));
    EXPECT_EQ(ErrorOf([&] { WriteFileSafely(fifo, "x"); }), "Not a regular file");
    EXPECT_EQ(ErrorOf([&] { WriteFileSafely(dir.File("link.pas"), "x"); }), "Not a regular file");
    EXPECT_EQ(ErrorOf([&] { WriteFileSafely(dir.File("dir.pas"), "x"); }), "Is a directory");
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(dir.File("dir.pas")));
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"dir.pas", "link.pas", "pipe.pas"}));
    const TSaveTarget target = InspectSaveTarget(dir.File("nothing.pas"));
    EXPECT_FALSE(target.Exists);
    EXPECT_FALSE(target.ReadOnly);
}
