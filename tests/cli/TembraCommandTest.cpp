// The tembra program itself: verbs, exit status and where its messages go.
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>

namespace {

struct Result {
    int status;
    std::string out, err;
};

Result Tembra(const std::string& args)
{
    testing_support::TempDir dir;
    const std::string command = testing_support::BinDir() + "/tembra " + args + " >" + dir.File("out") + " 2>" +
                                dir.File("err") + " </dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, testing_support::ReadFile(dir.File("out")),
            testing_support::ReadFile(dir.File("err"))};
}

TEST(TembraCommand, VerbsAndExitStatus)
{
    const std::string demo = testing_support::SourcePath("tests/addin/analysis/fixtures/Demo.pas");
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
    EXPECT_EQ(r.err.rfind("usage: tembra tags FILE\n", 0), 0u) << r.err;

    r = Tembra("frobnicate");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("tembra: unknown command 'frobnicate'\nusage: ", 0), 0u) << r.err;

    r = Tembra("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: tembra tags FILE\n", 0), 0u) << r.out;

    r = Tembra("tags");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "usage: tembra tags FILE\n");
}

} // namespace
