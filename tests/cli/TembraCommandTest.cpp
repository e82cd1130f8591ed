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

    // A verb's subverb: its help as `VERB SUBVERB --help` prints it.
    for (const char* words : {"templates import", "templates init", "settings set", "settings unset", "help"}) {
        SCOPED_TRACE(words);
        r = Tembra(std::string("help ") + words);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, Tembra(std::string(words) + " --help").out);
        EXPECT_NE(r.out.find("Usage: tembra " + std::string(words) + " "), std::string::npos) << r.out;
    }

    const std::pair<const char*, const char*> unknown[] = {
        {"frobnicate", "frobnicate"},
        {"templates frobnicate", "templates frobnicate"},
        {"tags frobnicate", "tags frobnicate"},
        {"templates import x", "templates import x"},
    };
    for (const auto& [words, named] : unknown) {
        r = Tembra(std::string("help ") + words);
        EXPECT_EQ(r.status, 2) << words;
        EXPECT_EQ(r.out, "") << words;
        EXPECT_EQ(r.err, "tembra: help: unknown command '" + std::string(named) + "'\n");
    }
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

namespace {

// Output that cannot be written fails every verb, with the system's reason: a device
// that is always full, and a real full disk (a small tmpfs, where it can be mounted).
TEST(TembraCommand, EveryVerbFailsWhenItsOutputCannotBeWritten)
{
    testing_support::TempDir dir;
    const std::string demo = testing_support::SourcePath("data/samples/Demo.pas");
    std::filesystem::create_directory(dir.File("table"));
    ASSERT_EQ(Tembra("templates init '" + dir.File("table") + "'").status, 0);
    const std::string env = "XDG_CONFIG_HOME='" + dir.File("config") + "' ";
    const std::vector<std::string> verbs = {
        "templates list '" + dir.File("table") + "'",
        "templates export '" + dir.File("table") + "'",
        "settings",
        "tags '" + demo + "'",
        "refs '" + demo + "' FX",
        "ctags -f - '" + demo + "'",
        "ctags --list-kinds",
        "--help",
        "--version",
        "help ctags",
    };
    const auto run = [&](const std::string& verb, const std::string& out) {
        return testing_support::Shell(env + testing_support::BinDir() + "/tembra " + verb + " >" + out);
    };
    for (const auto& verb : verbs) {
        SCOPED_TRACE(verb);
        ASSERT_EQ(run(verb, "/dev/null").Status, 0);
        const testing_support::TRun r = run(verb, "/dev/full");
        EXPECT_EQ(r.Status, 1);
        EXPECT_NE(r.Err.find("Cannot write the output: No space left on device\n"), std::string::npos) << r.Err;
        EXPECT_EQ(r.Err.find('\n'), r.Err.size() - 1) << "said more than once: " << r.Err;
    }
    testing_support::SmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << disk.Why();
    disk.Fill();
    for (const auto& verb : verbs) {
        SCOPED_TRACE(verb);
        const testing_support::TRun r = run(verb, "'" + disk.File("out") + "'");
        EXPECT_EQ(r.Status, 1);
        EXPECT_NE(r.Err.find("Cannot write the output: No space left on device\n"), std::string::npos) << r.Err;
    }
}

} // namespace
