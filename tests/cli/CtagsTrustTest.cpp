// tembra ctags tells the truth: an input it could not read is named, the status is 1
// and the old tags file stays as it was; what is no regular file is never read.
#include "tests/faults/ReadFault.h"
#include "tests/support/OtherUser.h"
#include "tests/support/Shell.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A tags file as a ctags program leaves it: the one file a run may replace.
const std::string OldTags = "!_TAG_FILE_FORMAT\t2\t/extended format/\nOld\tsrc/old.pas\t1;\"\tp\n";

struct Result {
    int status;
    std::string out, err;
};

// Runs the program in dir through the shell (prefix: environment or limits).
Result Shell(const std::string& dir, const std::string& args, const std::string& prefix = "")
{
    const testing_support::TRun run = testing_support::Shell("cd " + testing_support::Quote(dir) + " && " + prefix +
                                                             " timeout 20 " + testing_support::BinDir() +
                                                             "/tembra ctags " + args);
    return {run.Status, run.Out, run.Err};
}

class CtagsTrust : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(Dir.File("src"));
        testing_support::WriteFile(Dir.File("src/a.pas"), "procedure Alpha;\nbegin\nend;\n");
        testing_support::WriteFile(Dir.File("tags"), OldTags);
        ::chmod(Dir.File("tags").c_str(), 0600);
    }
    void ExpectOldTagsKept()
    {
        EXPECT_EQ(testing_support::ReadFile(Dir.File("tags")), OldTags);
        for (const auto& e : fs::directory_iterator(Dir.Path()))
            EXPECT_TRUE(e.path().filename() == "tags" || e.path().filename() == "src" ||
                        e.path().filename().string()[0] == '.')
                << "left behind: " << e.path();
    }
    testing_support::TempDir Dir;
};

TEST_F(CtagsTrust, AFailedInputLeavesTheTagsFileAsItWas)
{
    struct Case {
        std::string args, err;
    } cases[] = {
        {"src/a.pas src/missing.pas", "tembra: src/missing.pas: File not found\n"},
        {"src/a.pas /dev/zero", "tembra: /dev/zero: Not a regular file\n"},
        {"src/a.pas src", "tembra: src: Is a directory (use -R)\n"},
    };
    for (const auto& c : cases) {
        const Result r = Shell(Dir.Path(), c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.err, c.err);
        ExpectOldTagsKept();
    }
}

TEST_F(CtagsTrust, AFifoNeitherBlocksNorIsRead)
{
    ASSERT_EQ(::mkfifo(Dir.File("src/pipe.pas").c_str(), 0644), 0);
    Result r = Shell(Dir.Path(), "src/a.pas src/pipe.pas");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tembra: src/pipe.pas: Not a regular file\n");
    ExpectOldTagsKept();
    // Under -R such an entry is passed over without being opened.
    r = Shell(Dir.Path(), "-R src");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(testing_support::ReadFile(Dir.File("tags")).find("Alpha\tsrc/a.pas\t"), std::string::npos);
}

TEST_F(CtagsTrust, AReadErrorInTheMiddleOfAUnit)
{
    std::string big;
    while (big.size() < 300 * 1024)
        big += "procedure P" + std::to_string(big.size()) + ";\nbegin\nend;\n";
    testing_support::WriteFile(Dir.File("src/big.pas"), big);
    const Result r = Shell(Dir.Path(), "-R src", fault_test::ReadFaultEnv(Dir.File("src/big.pas"), 128 * 1024));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tembra: src/big.pas: Disk read error\n");
    ExpectOldTagsKept();
}

TEST_F(CtagsTrust, RunningOutOfDescriptors)
{
    for (int i = 0; i < 20; ++i)
        testing_support::WriteFile(Dir.File("src/u" + std::to_string(i) + ".pas"), "procedure P;\n");
    const Result r = Shell(Dir.Path(), "-j 4 -R src", fault_test::OpenFaultEnv("src/u7.pas"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tembra: src/u7.pas: Too many open files\n");
    ExpectOldTagsKept();
}

TEST_F(CtagsTrust, AnUnreadableDirectoryUnderRecursion)
{
    fs::create_directories(Dir.File("src/locked"));
    testing_support::WriteFile(Dir.File("src/locked/l.pas"), "procedure Locked;\n");
    // root reads any directory: the program then runs as nobody, who must reach the rest.
    if (testing_support::RunAsRoot()) {
        ::chmod(Dir.Path().c_str(), 0777);
        ::chmod(Dir.File("src").c_str(), 0777);
        ::chmod(Dir.File("tags").c_str(), 0666);
    }
    const testing_support::TOrdinaryUserProgram tembra("tembra", {Dir.File("src/a.pas"), Dir.File("tags")});
    if (!tembra.Why().empty())
        GTEST_SKIP() << tembra.Why();
    ::chmod(Dir.File("src/locked").c_str(), 0);
    const testing_support::TRun r = testing_support::Shell("cd " + testing_support::Quote(Dir.Path()) +
                                                           " && timeout 20 " + tembra.Command() + " ctags -R src");
    ::chmod(Dir.File("src/locked").c_str(), 0755);
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "tembra: src/locked: Access denied\n");
    EXPECT_EQ(testing_support::ReadFile(Dir.File("tags")), OldTags);
}

// The new file goes through the safe writer: a link stays a link and is written
// through, the mode is kept.
TEST_F(CtagsTrust, ALinkedTagsFileIsWrittenThrough)
{
    fs::create_directories(Dir.File("real"));
    testing_support::WriteFile(Dir.File("real/tags"), OldTags);
    ::chmod(Dir.File("real/tags").c_str(), 0600);
    fs::remove(Dir.File("tags"));
    fs::create_symlink("real/tags", Dir.File("tags"));
    const Result r = Shell(Dir.Path(), "src/a.pas");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(Dir.File("tags")));
    EXPECT_NE(testing_support::ReadFile(Dir.File("real/tags")).find("Alpha\t"), std::string::npos);
    struct stat st;
    ASSERT_EQ(::stat(Dir.File("real/tags").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir.File("real")), fs::directory_iterator()), 1);
}

} // namespace

namespace {

// -u reads the old tags file to keep what it says of unchanged units: a read error in
// it, in its pseudo tags or after them, fails the run and keeps the old file, never a
// file written from what was read before the error.
TEST(CtagsTrustUpdate, AReadErrorInTheOldTagsFile)
{
    testing_support::TempDir dir;
    fs::create_directories(dir.File("src"));
    for (int i = 0; i < 300; ++i)
        testing_support::WriteFile(dir.File("src/u" + std::to_string(i) + ".pas"),
                                   "unit U" + std::to_string(i) + ";\ninterface\nprocedure Go" + std::to_string(i) +
                                       ";\nimplementation\nprocedure Go" + std::to_string(i) + ";\nbegin\nend;\nend.\n");
    ASSERT_EQ(Shell(dir.Path(), "-R src").status, 0);
    const std::string tags = testing_support::ReadFile(dir.File("tags"));
    const size_t head = tags.find("\nGo"); // where the entries begin
    ASSERT_NE(head, std::string::npos);
    testing_support::WriteFile(dir.File("src/u7.pas"), "unit U7;\ninterface\nprocedure Changed;\nend.\n");
    for (const size_t after : {head / 2, head + (tags.size() - head) / 2}) {
        SCOPED_TRACE(after);
        const Result r = Shell(dir.Path(), "-R -u src", fault_test::ReadFaultEnv(dir.File("tags"), static_cast<long long>(after)));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "tembra: tags: Disk read error\n");
        EXPECT_EQ(testing_support::ReadFile(dir.File("tags")), tags);
    }
    // Read whole, the same update keeps every other unit's entries.
    const Result r = Shell(dir.Path(), "-R -u src");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string updated = testing_support::ReadFile(dir.File("tags"));
    ASSERT_EQ(Shell(dir.Path(), "-R -f whole src").status, 0);
    EXPECT_EQ(updated, testing_support::ReadFile(dir.File("whole")));
}

} // namespace
