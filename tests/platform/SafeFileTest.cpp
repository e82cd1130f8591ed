#include "platform/SafeFile.h"

#include "tests/support/SafeFileFaults.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using testing_support::Entries;
using testing_support::ReadFile;
using testing_support::FileMode;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace fs = std::filesystem;

using safefile_test::ErrorOf;
using safefile_test::FaultScope;

TEST(SafeFile, ReplacesAFileKeepingItsModeAndMakesNewOnesByTheUmask)
{
    TempDir dir;
    const std::string unit = dir.File("Unit1.pas");
    WriteFile(unit, "old text");
    ASSERT_EQ(::chmod(unit.c_str(), 0600), 0);
    WriteFileSafely(unit, "new text");
    EXPECT_EQ(ReadFile(unit), "new text");
    EXPECT_EQ(FileMode(unit), 0600u);

    const mode_t old = ::umask(027);
    WriteFileSafely(dir.File("New.pas"), "x");
    ::umask(old);
    EXPECT_EQ(FileMode(dir.File("New.pas")), 0640u);
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string> {"New.pas", "Unit1.pas"}));
}

TEST(SafeFile, WritesThroughSymbolicLinksAndLeavesThemLinks)
{
    TempDir dir;
    fs::create_directory(dir.File("real"));
    const std::string target = dir.File("real/registry.reg");
    WriteFile(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // A relative link to a relative link, as managed dotfiles make them.
    fs::create_symlink("real/registry.reg", dir.File("middle"));
    fs::create_symlink("middle", dir.File("registry.reg"));

    TSafeFileWriter writer(dir.File("registry.reg"));
    EXPECT_EQ(writer.Target(), dir.File("real/registry.reg"));
    writer.Write("new");
    writer.Commit();

    EXPECT_TRUE(fs::is_symlink(dir.File("registry.reg")));
    EXPECT_TRUE(fs::is_symlink(dir.File("middle")));
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(FileMode(target), 0640u);
    EXPECT_EQ(Entries(dir.File("real")), (std::vector<std::string> {"registry.reg"}));

    // A dangling link makes its target.
    fs::create_symlink("real/fresh.pas", dir.File("fresh.pas"));
    WriteFileSafely(dir.File("fresh.pas"), "made");
    EXPECT_TRUE(fs::is_symlink(dir.File("fresh.pas")));
    EXPECT_EQ(ReadFile(dir.File("real/fresh.pas")), "made");

    fs::create_symlink("loop2", dir.File("loop1"));
    fs::create_symlink("loop1", dir.File("loop2"));
    EXPECT_EQ(ErrorOf([&] { WriteFileSafely(dir.File("loop1"), "x"); }), "Too many levels of symbolic links");
}

TEST(SafeFile, AFailureAtAnyStepLeavesTheTargetAndNoTemporaryFile)
{
    const struct {
        TSafeFileStep Step;
        int Err;
        const char* Text;
    } cases[] = {
        {TSafeFileStep::Create, EACCES, "Permission denied"},
        {TSafeFileStep::Write, ENOSPC, "No space left on device"},
        {TSafeFileStep::Write, EDQUOT, "Disk quota exceeded"},
        {TSafeFileStep::Sync, EIO, "Input/output error"},
        {TSafeFileStep::Close, ENOSPC, "No space left on device"},
        {TSafeFileStep::Rename, EXDEV, "Invalid cross-device link"},
    };
    // Past the buffer: a real write; and large enough that the disk is asked to take
    // the first part before the end is written.
    for (const size_t size : {size_t(200000), size_t(20) << 20}) {
        for (const auto& c : cases) {
            TempDir dir;
            const std::string unit = dir.File("Unit1.pas");
            WriteFile(unit, "the user's unit");
            FaultScope fault([&](TSafeFileStep step) { return step == c.Step ? c.Err : 0; });
            const std::string error = ErrorOf([&] {
                TSafeFileWriter writer(unit);
                writer.Write(std::string(size, 'x'));
                writer.Commit();
            });
            EXPECT_EQ(error, c.Text) << static_cast<int>(c.Step) << ", " << size << " bytes";
            EXPECT_EQ(ReadFile(unit), "the user's unit");
            EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string> {"Unit1.pas"}));
        }
    }
}

TEST(SafeFile, ALargeFileWrittenInPiecesIsWhole)
{
    TempDir dir;
    const std::string tags = dir.File("tags");
    std::string all;
    {
        TSafeFileWriter writer(tags);
        for (int piece = 0; all.size() < (size_t(30) << 20); ++piece) {
            const std::string bytes(static_cast<size_t>(1000 + piece * 7919 % 3000000), static_cast<char>('a' + piece % 26));
            writer.Write(bytes);
            all += bytes;
        }
        writer.Commit();
    }
    EXPECT_TRUE(ReadFile(tags) == all);
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string> {"tags"}));
}

TEST(SafeFile, AWriterAbandonedBeforeCommitChangesNothing)
{
    TempDir dir;
    const std::string unit = dir.File("Unit1.pas");
    WriteFile(unit, "kept");
    {
        TSafeFileWriter writer(unit);
        writer.Write("half of a ");
    }
    EXPECT_EQ(ReadFile(unit), "kept");
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string> {"Unit1.pas"}));

    TSafeFileWriter writer(unit);
    writer.Write("done");
    writer.Commit();
    EXPECT_EQ(ErrorOf([&] { writer.Write("more"); }), "The file was already written");
    EXPECT_EQ(ReadFile(unit), "done");
}

// A real file system that is full: the small write that only fails late.
TEST(SafeFile, AFullFileSystemIsReportedAndTheFileKept)
{
    testing_support::SmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    const std::string mnt = disk.Path();
    const std::string unit = mnt + "/Small.pas";
    WriteFile(unit, "unit Small;\r\ninterface\r\nimplementation\r\nend.\r\n");
    disk.Fill();
    const std::string error = ErrorOf([&] { WriteFileSafely(unit, "unit Small; { edited }\r\nend.\r\n"); });
    EXPECT_EQ(error, "No space left on device");
    EXPECT_EQ(ReadFile(unit), "unit Small;\r\ninterface\r\nimplementation\r\nend.\r\n");
    EXPECT_EQ(Entries(mnt), (std::vector<std::string> {"Small.pas", "fill"}));
}

TEST(SafeFile, ANewFileOnlyNeverReplacesOne)
{
    TempDir dir;
    const TSafeFileOptions newOnly{false, true};
    WriteFile(dir.File("taken.db"), "theirs");
    fs::create_symlink("nowhere.db", dir.File("link.db"));
    EXPECT_EQ(ErrorOf([&] { WriteFileSafely(dir.File("taken.db"), "mine", newOnly); }), "File exists");
    EXPECT_EQ(ErrorOf([&] { WriteFileSafely(dir.File("link.db"), "mine", newOnly); }), "File exists");
    EXPECT_EQ(ReadFile(dir.File("taken.db")), "theirs");
    EXPECT_FALSE(fs::exists(dir.File("nowhere.db")));

    WriteFileSafely(dir.File("free.db"), "mine", newOnly);
    EXPECT_EQ(ReadFile(dir.File("free.db")), "mine");

    // Taken while it was being written: the other file stays.
    {
        FaultScope other([&](TSafeFileStep step) {
            if (step == TSafeFileStep::Rename)
                WriteFile(dir.File("raced.db"), "theirs");
            return 0;
        });
        EXPECT_EQ(ErrorOf([&] { WriteFileSafely(dir.File("raced.db"), "mine", newOnly); }), "File exists");
    }
    EXPECT_EQ(ReadFile(dir.File("raced.db")), "theirs");
    EXPECT_EQ(Entries(dir.Path()), (std::vector<std::string>{"free.db", "link.db", "raced.db", "taken.db"}));
}
