#include "addin/settings/ExpReg.h"

#include "platform/ShortCut.h"
#include "tests/support/StoreEnv.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using testing_support::ReadFile;
using testing_support::StoreEnv;

namespace {

using namespace addin;

const char* const kSection = "[HKEY_USERS\\.Default\\Software\\ZAF\\Key Templates]\n";

std::string ErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const platform::ERegistryException& e) {
        return e.Message();
    }
    return "no error";
}

class ExpRegTest : public ::testing::Test {
protected:
    StoreEnv Env;
};

TEST_F(ExpRegTest, AFreshStoreGivesEveryDefaultAndStaysUntouched)
{
    TExpRegistry settings;
    EXPECT_EQ(settings.RootKey(), platform::HKEY_USERS);
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(settings.ReadShortCut(n), 0) << n;
    EXPECT_EQ(settings.ReadAuthor(), "");
    EXPECT_EQ(settings.ReadAuthorTag(), "");
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(settings.ReadColor(n), 16777215) << n;
    EXPECT_FALSE(settings.HasCurrentKey());
    EXPECT_FALSE(std::filesystem::exists(Env.StoreDir()));
}

TEST_F(ExpRegTest, AKeyHoldingSomeValues)
{
    Env.WriteStore(std::string("REGEDIT4\n\n") + kSection
                   + "\"ShortCut2\"=\"Ctrl+Alt+S\"\n"
                     "\"shortcut4\"=\"shift+ctrl+t\"\n"
                     "\"Author\"=\"Jan Doe\"\n"
                     "\"Color3\"=dword:00008000\n"
                     "\"Color5\"=dword:000000ff\n");
    TExpRegistry settings;
    // Any order, through one instance: each present value read, each missing one its default.
    EXPECT_EQ(settings.ReadColor(5), 0xFF);
    EXPECT_EQ(settings.ReadShortCut(1), 0);
    EXPECT_EQ(settings.ReadShortCut(4), 0x6054);
    EXPECT_EQ(settings.ReadColor(1), 16777215);
    EXPECT_EQ(settings.ReadShortCut(2), 0xC053);
    EXPECT_EQ(settings.ReadAuthorTag(), "");
    EXPECT_EQ(settings.ReadColor(3), 0x8000);
    EXPECT_EQ(settings.ReadAuthor(), "Jan Doe");
    EXPECT_EQ(settings.ReadShortCut(3), 0);
    EXPECT_EQ(settings.ReadColor(2), 16777215);
    EXPECT_EQ(settings.ReadColor(4), 16777215);
    EXPECT_EQ(settings.ReadShortCut(2), 0xC053);
    EXPECT_FALSE(settings.HasCurrentKey());
}

TEST_F(ExpRegTest, WritesStoreTheirFormsAndReadBack)
{
    {
        TExpRegistry settings;
        settings.WriteShortCut(1, 0x6054);
        settings.WriteShortCut(2, 0);
        settings.WriteShortCut(3, 0x4000 | platform::vk::F1);
        settings.WriteShortCut(4, 0x0000 | platform::vk::Multiply); // a key without a name
        settings.WriteAuthor("");
        settings.WriteAuthorTag("longer tag, Mixed Case");
        settings.WriteColor(1, 0x00FF8000);
        settings.WriteColor(5, 0);
        EXPECT_FALSE(settings.HasCurrentKey());
    }
    EXPECT_EQ(ReadFile(Env.StoreFile()),
              std::string("REGEDIT4\n\n[HKEY_USERS]\n\n[HKEY_USERS\\.Default]\n\n[HKEY_USERS\\.Default\\Software]\n\n"
                          "[HKEY_USERS\\.Default\\Software\\ZAF]\n\n")
                  + kSection
                  + "\"ShortCut1\"=\"Shift+Ctrl+T\"\n"
                    "\"ShortCut2\"=\"\"\n"
                    "\"ShortCut3\"=\"Ctrl+F1\"\n"
                    "\"ShortCut4\"=\"\"\n"
                    "\"Author\"=\"\"\n"
                    "\"AuthorTAG\"=\"longer tag, Mixed Case\"\n"
                    "\"Color1\"=dword:00ff8000\n"
                    "\"Color5\"=dword:00000000\n\n");
    TExpRegistry other;
    EXPECT_EQ(other.ReadShortCut(1), 0x6054);
    EXPECT_EQ(other.ReadShortCut(2), 0);
    EXPECT_EQ(other.ReadShortCut(3), 0x4070);
    EXPECT_EQ(other.ReadShortCut(4), 0);
    EXPECT_EQ(other.ReadAuthor(), "");
    EXPECT_EQ(other.ReadAuthorTag(), "longer tag, Mixed Case");
    EXPECT_EQ(other.ReadColor(1), 0x00FF8000);
    EXPECT_EQ(other.ReadColor(5), 0);
    // A second write replaces the value, any N is a value name.
    other.WriteColor(1, 0x00123456);
    other.WriteShortCut(12, 0x4041);
    TExpRegistry third;
    EXPECT_EQ(third.ReadColor(1), 0x00123456);
    EXPECT_EQ(third.ReadShortCut(12), 0x4041);
    EXPECT_EQ(third.ReadColor(0), 16777215);
}

TEST_F(ExpRegTest, AValueOfTheWrongTypeRaisesAndLeavesNoKeyOpen)
{
    Env.WriteStore(std::string("REGEDIT4\n\n") + kSection
                   + "\"Color1\"=\"red\"\n"
                     "\"ShortCut1\"=dword:00004054\n"
                     "\"Author\"=hex:41,42\n"
                     "\"AuthorTAG\"=dword:00000001\n"
                     "\"ShortCut2\"=\"no such key\"\n"
                     "\"Color2\"=dword:000000ff\n");
    TExpRegistry settings;
    EXPECT_EQ(ErrorOf([&] { settings.ReadColor(1); }), "Invalid data type for 'Color1'");
    EXPECT_FALSE(settings.HasCurrentKey());
    EXPECT_EQ(ErrorOf([&] { settings.ReadShortCut(1); }), "Invalid data type for 'ShortCut1'");
    EXPECT_FALSE(settings.HasCurrentKey());
    EXPECT_EQ(ErrorOf([&] { settings.ReadAuthor(); }), "Invalid data type for 'Author'");
    EXPECT_EQ(ErrorOf([&] { settings.ReadAuthorTag(); }), "Invalid data type for 'AuthorTAG'");
    EXPECT_FALSE(settings.HasCurrentKey());
    // Unreadable shortcut text reads as none; the others still read.
    EXPECT_EQ(settings.ReadShortCut(2), 0);
    EXPECT_EQ(settings.ReadColor(2), 0xFF);
    // A write of the right type mends the value.
    settings.WriteColor(1, 0x0000FF00);
    EXPECT_EQ(settings.ReadColor(1), 0x0000FF00);
}

TEST_F(ExpRegTest, AStoreThatCannotBeWrittenMakesWritesDoNothing)
{
    testing_support::WriteFile(Env.StoreDir(), "a file where the store's directory belongs");
    TExpRegistry settings;
    settings.WriteShortCut(1, 0x6054);
    settings.WriteAuthor("Jan");
    settings.WriteColor(1, 0);
    EXPECT_FALSE(settings.HasCurrentKey());
    EXPECT_EQ(settings.ReadShortCut(1), 0);
    EXPECT_EQ(settings.ReadAuthor(), "");
    EXPECT_EQ(settings.ReadColor(1), 16777215);
}

TEST_F(ExpRegTest, AReadOnlyStoreReadsAndIgnoresWrites)
{
    TExpRegistry settings;
    settings.WriteAuthor("Jan");
    std::filesystem::remove(Env.StoreFile() + ".lock");
    std::filesystem::create_directory(Env.StoreFile() + ".lock"); // the lock cannot be taken
    settings.WriteAuthor("Other");
    settings.WriteColor(1, 0);
    EXPECT_FALSE(settings.HasCurrentKey());
    EXPECT_EQ(settings.ReadAuthor(), "Jan");
    EXPECT_EQ(settings.ReadColor(1), 16777215);
}

TEST_F(ExpRegTest, InstancesShareEverythingAtOnce)
{
    TExpRegistry expert, dialog;
    EXPECT_EQ(expert.ReadShortCut(1), 0);
    dialog.WriteShortCut(1, 0x4048);
    dialog.WriteAuthor("Caf\xE9 \"Owner\"");
    EXPECT_EQ(expert.ReadShortCut(1), 0x4048);
    EXPECT_EQ(expert.ReadAuthor(), "Caf\xE9 \"Owner\"");
}

TEST_F(ExpRegTest, AGarbageStoreReadsDefaultsAndIsReplacedOnWrite)
{
    Env.WriteStore(std::string("\0\xFF\xFE garbage [[[ \"\"\"=", 18));
    TExpRegistry settings;
    EXPECT_EQ(settings.ReadColor(1), 16777215);
    settings.WriteAuthor("Jan");
    EXPECT_EQ(settings.ReadAuthor(), "Jan");
    EXPECT_NE(Env.ListStoreDir().find("registry.reg.bad-"), std::string::npos);
}

// The add-in tells its user of trouble with the store in an error box, once however
// many reads and instances meet it, and goes on with the defaults.
TEST_F(ExpRegTest, AStoreThatCannotBeReadIsShownOnceAndReadsAsDefaults)
{
    std::filesystem::create_directories(Env.StoreFile()); // a directory where the file belongs
    testing_support::ClearMessages();
    TExpRegistry expert, browser;
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(expert.ReadShortCut(n), 0);
    EXPECT_EQ(expert.ReadAuthor(), "");
    EXPECT_EQ(browser.ReadColor(1), 16777215);
    browser.WriteAuthor("Jan"); // does nothing: the file is never written over
    EXPECT_EQ(TExpRegistry().ReadAuthorTag(), "");
    EXPECT_EQ(testing_support::Messages(),
              std::vector<std::string> {"error:Cannot read " + Env.StoreFile() + ": Is a directory"});
    EXPECT_TRUE(std::filesystem::is_directory(Env.StoreFile()));
}

TEST_F(ExpRegTest, ABrokenStoreIsSetAsideOnceWithItsNewNameAndTheBadLine)
{
    const std::string broken = std::string("REGEDIT4\n\n") + kSection
        + "\"Author\"=\"Jan\"\n"
          "\"Color1\"=dword:-1\n"
          "\"Color2\"=dword:000000ff\n";
    Env.WriteStore(broken);
    testing_support::ClearMessages();
    TExpRegistry expert;
    EXPECT_EQ(expert.ReadShortCut(1), 0);
    EXPECT_EQ(expert.ReadAuthor(), "Jan");
    TExpRegistry browser;
    EXPECT_EQ(browser.ReadColor(1), 16777215);
    EXPECT_EQ(browser.ReadColor(2), 0xFF);
    const std::string bad = Env.BadFile();
    ASSERT_NE(bad, "");
    EXPECT_EQ(ReadFile(bad), broken);
    EXPECT_EQ(testing_support::Messages(),
              std::vector<std::string> {"error:" + Env.StoreFile() + ": line 5 cannot be read; the file was set aside as "
                                        + bad + " and read without it"});
}

} // namespace
