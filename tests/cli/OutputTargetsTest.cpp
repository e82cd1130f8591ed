// Where tembra ctags -f and tembra templates export -o write: a new or regular file is
// replaced whole, what is no regular file (a FIFO, a device, a pipe given as /dev/fd/N)
// is written into and stays what it was, a directory and a file that is no tags file
// are refused and left as they were.
#include "tests/support/Shell.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using testing_support::Quote;
using Result = testing_support::TRun;

// Runs line (tembra's words after the program's name) in dir through the shell; a run
// that waits is stopped after 20 seconds (status 124).
Result Tembra(const std::string& dir, const std::string& line)
{
    return testing_support::Shell("cd " + Quote(dir) + " && timeout 20 " +
                                                             Quote(testing_support::BinDir() + "/tembra") + " " + line);
}

bool Have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

mode_t TypeOf(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

class OutputTargets : public ::testing::Test {
protected:
    void SetUp() override
    {
        Unit = Dir.Write("Demo.pas", "unit Demo;\ninterface\nprocedure Alpha;\nimplementation\nprocedure Alpha;\nbegin\nend;\nend.\n");
        // A table to export: made by the command itself.
        fs::create_directory(Dir.File("table"));
        ASSERT_EQ(Tembra(Dir.Path(), "templates init table").Status, 0);
    }
    std::string Export(const std::string& target) const
    {
        return "templates export table --format=tembra -o " + target;
    }
    testing_support::TempDir Dir;
    std::string Unit;
};

// A FIFO's reader gets the whole output, and the FIFO is still a FIFO afterwards.
TEST_F(OutputTargets, AFifoIsWrittenIntoAndStaysAFifo)
{
    const std::string fifo = Dir.File("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string line, expected;
    } cases[] = {
        {"ctags -f pipe Demo.pas", "Alpha\tDemo.pas\t5;\"\tp\timplementation:body\n"},
        {Export("pipe"), "\n[beg]\nbegin\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The reader is waited for: it ends when the writer has closed its end.
        const testing_support::TRun run = testing_support::Shell(
            "cd " + Quote(Dir.Path()) + " && { timeout 20 cat pipe > read.out & timeout 20 " +
            Quote(testing_support::BinDir() + "/tembra") + " " + c.line + "; s=$?; wait $!; exit $s; }");
        EXPECT_EQ(run.Status, 0) << run.Err;
        const std::string got = testing_support::ReadFile(Dir.File("read.out"));
        EXPECT_NE(got.find(c.expected), std::string::npos) << got;
        EXPECT_EQ(TypeOf(fifo), static_cast<mode_t>(S_IFIFO));
        fs::remove(Dir.File("read.out"));
    }
}

// A character device is written into. As root a rename over /dev/null would replace
// the system's, so the device is a null device of the test's own.
TEST_F(OutputTargets, ADeviceIsWrittenIntoAndStaysADevice)
{
    std::string device = "/dev/null";
    if (::geteuid() == 0) {
        device = Dir.File("null");
        if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    }
    for (const std::string& line : {"ctags -f " + Quote(device) + " Demo.pas", "ctags -u -f " + Quote(device) + " Demo.pas",
                                    "ctags -e -f " + Quote(device) + " Demo.pas", Export(Quote(device))}) {
        SCOPED_TRACE(line);
        const Result r = Tembra(Dir.Path(), line);
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Err, "");
        EXPECT_EQ(TypeOf(device), static_cast<mode_t>(S_IFCHR));
    }
}

// bash's >(cmd) names the pipe's end as /dev/fd/N.
TEST_F(OutputTargets, AProcessSubstitutionTakesTheOutput)
{
    if (!Have("bash"))
        GTEST_SKIP() << "bash is not installed";
    const std::string tembra = Quote(testing_support::BinDir() + "/tembra");
    const testing_support::TRun run = testing_support::Shell(
        "cd " + Quote(Dir.Path()) + " && bash -c " +
        // $! is the substitution's process, waited for before got is read.
        Quote("timeout 20 " + tembra + " ctags -f >(cat > got) Demo.pas; s=$?; wait $!; exit $s"));
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    const std::string got = testing_support::ReadFile(Dir.File("got"));
    EXPECT_NE(got.find("!_TAG_FILE_FORMAT"), std::string::npos) << got;
    EXPECT_NE(got.find("Alpha\tDemo.pas\t3;\"\tp\n"), std::string::npos) << got;
}

TEST_F(OutputTargets, ADirectoryIsRefused)
{
    fs::create_directory(Dir.File("out"));
    Result r = Tembra(Dir.Path(), "ctags -f out Demo.pas");
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "tembra: out: Is a directory\n");
    r = Tembra(Dir.Path(), Export("out"));
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "tembra templates export: Cannot write out: Is a directory\n");
    EXPECT_TRUE(fs::is_empty(Dir.File("out")));
}

// The slip "ctags -f *.pas": a file that is no tags file is refused, whatever the form
// asked for, and stays as it was; nothing is left beside it.
TEST_F(OutputTargets, AFileThatIsNoTagsFileIsRefusedAndKept)
{
    const std::string source = testing_support::ReadFile(Unit);
    const std::string main = Dir.Write("Main.pas", "program Main;\nbegin\nend.\n");
    for (const std::string options : {"", "-u", "-e", "--output-format=json", "-R -u"}) {
        SCOPED_TRACE(options);
        const Result r = Tembra(Dir.Path(), "ctags " + options + " -f Main.pas Demo.pas");
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Err, "tembra: Main.pas: doesn't look like a tag file; I refuse to overwrite it\n");
        EXPECT_EQ(testing_support::ReadFile(main), "program Main;\nbegin\nend.\n");
        EXPECT_EQ(testing_support::ReadFile(Unit), source);
    }
    EXPECT_EQ(testing_support::Entries(Dir.Path()), (std::vector<std::string>{"Demo.pas", "Main.pas", "table"}));
}

// What a ctags program wrote is a tags file to replace, in any of the forms and in
// another form than it has; so is an empty file.
TEST_F(OutputTargets, ATagsFileOfAnyFormIsReplaced)
{
    struct Case {
        const char* writtenWith;
        std::string thenAsked;
    } cases[] = {
        {"", ""},
        {"--extras=-p", ""}, // no pseudo tags: the first line is an entry
        {"--extras=-p -N", ""},
        {"--format=1", "-u"},
        {"-e", ""},
        {"", "-e"},
        {"--output-format=json", ""},
        {"", "--output-format=json"},
        {"--output-format=e-ctags", "-u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.writtenWith) + " then " + c.thenAsked);
        ASSERT_EQ(Tembra(Dir.Path(), std::string("ctags ") + c.writtenWith + " -f out Demo.pas").Status, 0);
        const Result r = Tembra(Dir.Path(), "ctags " + c.thenAsked + " -f out Demo.pas");
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_NE(testing_support::ReadFile(Dir.File("out")).find("Alpha"), std::string::npos);
    }
    testing_support::WriteFile(Dir.File("empty"), "");
    const Result r = Tembra(Dir.Path(), "ctags -f empty Demo.pas");
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(testing_support::ReadFile(Dir.File("empty")).find("Alpha\tDemo.pas"), std::string::npos);
}

// -f - is standard output, and a failed export names the file it could not write.
TEST_F(OutputTargets, StandardOutputAndAFailedExport)
{
    Result r = Tembra(Dir.Path(), "ctags -f - Demo.pas");
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "Alpha\tDemo.pas\t3;\"\tp\nAlpha\tDemo.pas\t5;\"\tp\timplementation:body\nDemo\tDemo.pas\t1;\"\tu\n");
    EXPECT_FALSE(fs::exists(Dir.File("-")));
    r = Tembra(Dir.Path(), Export("no/such/dir/out.tembra"));
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "tembra templates export: Cannot write no/such/dir/out.tembra: No such file or directory\n");
}

} // namespace
