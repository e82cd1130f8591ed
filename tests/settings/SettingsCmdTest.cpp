#include "cli/Commands.h"

#include "addin/settings/ExpReg.h"
#include "tests/platform/StoreEnv.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <sstream>

using testing_support::StoreEnv;

namespace {

struct CommandRun {
    int Status;
    std::string Out, Err;
};

CommandRun RunSettings(const CommandArgs& args = {})
{
    std::ostringstream out, err;
    CommandArgs words = args;
    words.insert(words.begin(), "settings");
    const int status = RunTembra(words, out, err);
    return {status, out.str(), err.str()};
}

TEST(SettingsCommand, AFreshStorePrintsItsPathAndTheDefaults)
{
    StoreEnv env;
    const CommandRun r = RunSettings();
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.Out, env.StoreFile() + "\n"
                         "ShortCut1\t0x0000\t\n"
                         "ShortCut2\t0x0000\t\n"
                         "ShortCut3\t0x0000\t\n"
                         "ShortCut4\t0x0000\t\n"
                         "Author\t\n"
                         "AuthorTAG\t\n"
                         "Color1\t00FFFFFF\n"
                         "Color2\t00FFFFFF\n"
                         "Color3\t00FFFFFF\n"
                         "Color4\t00FFFFFF\n"
                         "Color5\t00FFFFFF\n");
}

TEST(SettingsCommand, StoredValuesAsTheAddInReadsThem)
{
    StoreEnv env;
    TExpRegistry settings;
    settings.WriteShortCut(1, 0x6054);
    settings.WriteShortCut(3, 0x8000 | 112);
    settings.WriteAuthor("Ren\xE9 Doe");
    settings.WriteAuthorTag("RDO");
    settings.WriteColor(2, 0x00FF8000);
    const CommandRun r = RunSettings();
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Out, env.StoreFile() + "\n"
                         "ShortCut1\t0x6054\tShift+Ctrl+T\n"
                         "ShortCut2\t0x0000\t\n"
                         "ShortCut3\t0x8070\tAlt+F1\n"
                         "ShortCut4\t0x0000\t\n"
                         "Author\tRen\xC3\xA9 Doe\n" // shown as UTF-8
                         "AuthorTAG\tRDO\n"
                         "Color1\t00FFFFFF\n"
                         "Color2\t00FF8000\n"
                         "Color3\t00FFFFFF\n"
                         "Color4\t00FFFFFF\n"
                         "Color5\t00FFFFFF\n");
}

TEST(SettingsCommand, AValueOfTheWrongTypeIsReportedAfterTheRest)
{
    StoreEnv env;
    env.WriteStore("REGEDIT4\n\n[HKEY_USERS\\.Default\\Software\\ZAF\\Key Templates]\n"
                   "\"Color1\"=\"red\"\n\"ShortCut4\"=dword:00000001\n\"Color5\"=dword:00000080\n");
    const CommandRun r = RunSettings();
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "tembra: settings: Invalid data type for 'ShortCut4'\n"
                     "tembra: settings: Invalid data type for 'Color1'\n");
    EXPECT_EQ(r.Out, env.StoreFile() + "\n"
                         "ShortCut1\t0x0000\t\n"
                         "ShortCut2\t0x0000\t\n"
                         "ShortCut3\t0x0000\t\n"
                         "Author\t\n"
                         "AuthorTAG\t\n"
                         "Color2\t00FFFFFF\n"
                         "Color3\t00FFFFFF\n"
                         "Color4\t00FFFFFF\n"
                         "Color5\t00000080\n");
}

TEST(SettingsCommand, ArgumentsAreAUsageError)
{
    StoreEnv env;
    const CommandRun r = RunSettings({"--all"});
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "tembra settings: The following argument was not expected: --all\n"
                     "Usage: tembra settings [OPTIONS]\n");
}

} // namespace
