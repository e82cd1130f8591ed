// The tembra program on files it cannot read whole: a read error in the middle (the
// shim preloaded into it), and paths that name no regular file. The message names the
// file, the status says failure, and nothing waits.
#include "tests/faults/LargeUnit.h"
#include "tests/faults/ReadFault.h"
#include "tests/support/Shell.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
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

// A template file to import (or to make a table from) that is no regular file is
// refused at once, a link to one too; what goes on for ever (standard input from a
// program that never stops) is read up to the stated ceiling and refused.
TEST(CommandSpecialFiles, TemplateFilesThatAreNoRegularFileAreRefused)
{
    testing_support::TempDir dir;
    ASSERT_EQ(Tembra("", "templates init " + testing_support::Quote(dir.Path())).status, 0);
    const std::string fifo = dir.File("pipe.dci");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = dir.File("zero.dci");
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    const std::string table = testing_support::Quote(dir.Path());
    const struct {
        std::string Args;
        std::string Err;
    } cases[] = {
        {"templates import " + fifo + " " + table, "tembra templates import: Cannot read " + fifo + ": Not a regular file\n"},
        {"templates import /dev/zero --format dci " + table,
            "tembra templates import: Cannot read /dev/zero: Not a regular file\n"},
        {"templates import " + zero + " " + table, "tembra templates import: Cannot read " + zero + ": Not a regular file\n"},
        {"templates import --format vscode - " + table + " < /dev/zero",
            "tembra templates import: Cannot read standard input: File too large (over 64 MiB)\n"},
        {"templates init --from " + fifo + " " + testing_support::Quote(dir.File("new")),
            "tembra templates init: Cannot read " + fifo + ": Not a regular file\n"},
        {"templates init --from /dev/zero --format sql " + testing_support::Quote(dir.File("new")),
            "tembra templates init: Cannot read /dev/zero: Not a regular file\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Args);
        const TResult r = Tembra("", c.Args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.Err);
        EXPECT_EQ(r.out, "");
    }
    // Nothing came in.
    const TResult list = Tembra("", "templates list " + table);
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 13) << list.out;
}

// A settings store that is no regular file, or far larger than any store, cannot be
// read: `tembra settings`, `settings set` and `unset` say so and fail, leaving it as it
// is, and tembra-ide starts and paints its window, telling of it once, instead of
// waiting for a writer of the FIFO or reading /dev/zero until memory runs out.
TEST(CommandSpecialFiles, ASettingsStoreThatIsNoRegularFileIsNotRead)
{
    for (const std::string kind : {"fifo", "link to /dev/zero", "too large"}) {
        SCOPED_TRACE(kind);
        testing_support::TempDir home;
        const std::string config = home.File("config"), store = config + "/tembra/registry.reg";
        std::filesystem::create_directories(config + "/tembra");
        std::string why = "Not a regular file";
        if (kind == "fifo") {
            ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0);
        } else if (kind == "link to /dev/zero") {
            ASSERT_EQ(::symlink("/dev/zero", store.c_str()), 0);
        } else {
            testing_support::WriteFile(store, "REGEDIT4\n\n" + std::string(16 << 20, ';'));
            why = "File too large (over 16 MiB)";
        }
        const std::string env = "XDG_CONFIG_HOME=" + testing_support::Quote(config) + " XDG_STATE_HOME="
            + testing_support::Quote(home.File("state")) + " ";
        const std::string reason = "Cannot read " + store + ": " + why;
        for (const char* verb : {"settings", "settings set Author Ann", "settings unset Color1"}) {
            SCOPED_TRACE(verb);
            const TResult r = Tembra(env, verb);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "tembra: settings: " + reason + "\n");
        }
        struct stat st {};
        ASSERT_EQ(::lstat(store.c_str(), &st), 0);
        const bool asItWas = kind == "fifo" ? S_ISFIFO(st.st_mode)
            : kind == "link to /dev/zero"   ? S_ISLNK(st.st_mode)
                                            : S_ISREG(st.st_mode) && st.st_size == (16 << 20) + 10;
        EXPECT_TRUE(asItWas);

        const testing_support::TRun ide = testing_support::Shell(env + "timeout 20 "
            + testing_support::Quote(testing_support::BinDir() + "/tembra-ide")
            + " -platform offscreen --quit-after-first-paint");
        EXPECT_EQ(ide.Status, 0) << ide.Err;
        EXPECT_NE(ide.Out.find("first paint after"), std::string::npos) << ide.Out;
        EXPECT_NE(ide.Err.find("error:" + reason + "\n"), std::string::npos) << ide.Err;
    }
}

// The editor's own settings file is Qt's; what stands at its name that is no regular
// file is neither waited on at the start nor replaced when the window closes.
TEST(CommandSpecialFiles, TheEditorsOwnSettingsThatAreNoRegularFileAreLeftAlone)
{
    testing_support::TempDir home;
    const std::string config = home.File("config"), conf = config + "/tembra/tembra-ide.conf";
    std::filesystem::create_directories(config + "/tembra");
    ASSERT_EQ(::mkfifo(conf.c_str(), 0600), 0);
    const testing_support::TRun ide = testing_support::Shell("XDG_CONFIG_HOME=" + testing_support::Quote(config)
        + " XDG_STATE_HOME=" + testing_support::Quote(home.File("state")) + " timeout 20 "
        + testing_support::Quote(testing_support::BinDir() + "/tembra-ide")
        + " -platform offscreen --quit-after-first-paint");
    EXPECT_EQ(ide.Status, 0) << ide.Err;
    EXPECT_NE(ide.Out.find("first paint after"), std::string::npos) << ide.Out;
    EXPECT_NE(ide.Err.find("tembra-ide: " + conf + " is not a regular file"), std::string::npos) << ide.Err;
    struct stat st {};
    ASSERT_EQ(::lstat(conf.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

} // namespace
