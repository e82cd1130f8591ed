// The tembra program on files it cannot read whole: a read error in the middle (the
// shim preloaded into it), and paths that name no regular file. The message names the
// file, the status says failure, and nothing waits.
#include "tests/faults/LargeUnit.h"
#include "tests/faults/ReadFault.h"
#include "tests/support/Shell.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

struct TResult {
    int status;
    std::string out, err;
};

// Runs tembra with args under the environment assignments env. A tembra that waited
// (on a FIFO nobody writes to) is stopped after 10 seconds and fails the test with
// the status 124 instead of hanging the suite.
TResult Tembra(const std::string& env, const std::string& args)
{
    const testing_support::TRun run =
        testing_support::Shell(env + "timeout 10 '" + testing_support::BinDir() + "/tembra' " + args);
    return {run.Status, run.Out, run.Err};
}

TEST(CommandReadFault, TagsAndRefsReportTheErrorAndFail)
{
    testing_support::TempDir dir;
    const std::string path = dir.File("Large.pas");
    testing_support::WriteFile(path, fault_test::LargeUnit());
    for (const std::string& verb : {"tags '" + path + "'", "refs '" + path + "' Paint"}) {
        SCOPED_TRACE(verb);
        const TResult whole = Tembra("", verb);
        ASSERT_EQ(whole.status, 0) << whole.err;
        const TResult cut = Tembra(fault_test::ReadFaultEnv(path, (128 << 10) + 100), verb);
        EXPECT_EQ(cut.status, 1);
        EXPECT_EQ(cut.err, "tembra: " + path + ": Disk read error\n");
        // What was printed before the error stays: whole lines from the start of the
        // list, and not all of it.
        EXPECT_LT(cut.out.size(), whole.out.size());
        EXPECT_EQ(whole.out.compare(0, cut.out.size(), cut.out), 0);
        EXPECT_TRUE(cut.out.empty() || cut.out.back() == '\n');
    }
}

TEST(CommandSpecialFiles, WhatIsNoRegularFileIsRefusedWithoutWaiting)
{
    testing_support::TempDir dir;
    const std::string fifo = dir.File("unit.pas");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        const char* message;
    } cases[] = {
        {fifo, "Not a regular file"}, // nobody writes to it
        {"/dev/zero", "Not a regular file"},
        {"/dev/null", "Not a regular file"},
        {dir.Path(), "Access denied"},
    };
    for (const Case& c : cases) {
        for (const std::string& verb : {"tags '" + c.path + "'", "refs '" + c.path + "' Paint"}) {
            SCOPED_TRACE(verb);
            const TResult r = Tembra("", verb);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "tembra: " + c.path + ": " + c.message + "\n");
        }
    }
}

} // namespace
