// The tembra program itself: verbs, exit status and where its messages go.
#include "tests/support/Shell.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct Result {
    int status;
    std::string out, err;
};

Result Tembra(const std::string& args)
{
    const testing_support::TRun run = testing_support::Shell(testing_support::BinDir() + "/tembra " + args);
    return {run.Status, run.Out, run.Err};
}

TEST(TembraCommand, VerbsAndExitStatus)
{
    const std::string demo = testing_support::SourcePath("data/samples/Demo.pas");
    Result r = Tembra("refs '" + demo + "' FX");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "8\t   8 FX: Integer;\n33\t  33 FX := Value;\n");
    EXPECT_EQ(r.err, "");

    r = Tembra("tags /no/such/unit.pas");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tembra: /no/such/unit.pas: File not found\n");

    r = Tembra("");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tembra: A subcommand is required\nUsage: tembra [OPTIONS] SUBCOMMAND\n");

    r = Tembra("frobnicate");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tembra: unknown command 'frobnicate'\nUsage: tembra [OPTIONS] SUBCOMMAND\n");

    r = Tembra("tags");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tembra tags: FILE is required\nUsage: tembra tags [OPTIONS] FILE\n");
}

// Help and the version go to standard output with status 0, for the program and for
// each verb; both ways of asking for a verb's help give the same text.
TEST(TembraCommand, HelpAndVersion)
{
    Result r = Tembra("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    for (const char* verb : {"tags", "refs", "ctags", "settings", "templates", "help"})
        EXPECT_NE(r.out.find(std::string("\n  ") + verb + " "), std::string::npos) << verb << " in\n" << r.out;
    EXPECT_EQ(Tembra("help").out, r.out);

    r = Tembra("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("tembra ") + TEMBRA_VERSION + "\n");

    for (const char* verb : {"tags", "refs", "ctags", "settings", "templates", "templates init", "templates list"}) {
        const Result asked = Tembra(std::string(verb) + " --help");
        EXPECT_EQ(asked.status, 0) << verb;
        EXPECT_EQ(asked.err, "") << verb;
        EXPECT_EQ(asked.out.find("Usage: tembra " + std::string(verb) + " "), asked.out.find('\n') + 1) << asked.out;
    }
    r = Tembra("help ctags");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Tembra("ctags --help").out);

    r = Tembra("help frobnicate");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tembra: help: unknown command 'frobnicate'\n");
}

// "--" ends the options, so a unit whose name begins with "-" can be named; short
// options cluster, the last one taking its value from the next word.
TEST(TembraCommand, DoubleDashAndClusteredOptions)
{
    testing_support::TempDir dir;
    const std::string demo = testing_support::ReadFile(testing_support::SourcePath("data/samples/Demo.pas"));
    testing_support::WriteFile(dir.File("-x.pas"), demo);
    std::filesystem::create_directory(dir.File("src"));
    testing_support::WriteFile(dir.File("src/Demo.pas"), demo);

    Result r = Tembra("refs -- '" + dir.File("-x.pas") + "' FX");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "8\t   8 FX: Integer;\n33\t  33 FX := Value;\n");

    r = Tembra("ctags -Rf '" + dir.File("tags") + "' '" + dir.File("src") + "'");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(testing_support::ReadFile(dir.File("tags")).find("\nTFoo\t" + dir.File("src/Demo.pas") + "\t6;\""), std::string::npos);
}

} // namespace
