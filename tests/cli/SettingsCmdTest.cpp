#include "cli/Commands.h"

#include "addin/settings/ExpReg.h"
#include "tests/support/StoreEnv.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

using testing_support::StoreEnv;

namespace {

using addin::TExpRegistry;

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
                     "Usage: tembra settings [OPTIONS] [SUBCOMMAND]\n");
}

// The values as Show prints them, without the path line.
std::string Values()
{
    const CommandRun r = RunSettings();
    EXPECT_EQ(r.Status, 0);
    EXPECT_EQ(r.Err, "");
    return r.Out.substr(r.Out.find('\n') + 1);
}

// set takes each value in the form the listing prints (and a shortcut as text or as its
// number), names in any case; what it stores is what the dialog stores.
TEST(SettingsCommand, SetAndUnsetWriteOneValueThroughTheStore)
{
    StoreEnv env;
    const struct {
        const char* Name;
        const char* Value;
    } sets[] = {
        {"ShortCut1", "Shift+Ctrl+T"},
        {"shortcut2", "0x4054"},
        {"SHORTCUT3", "alt+f1"},
        {"ShortCut4", "^Del"},
        {"Author", "Ren\xC3\xA9 \"RD\" Doe"}, // UTF-8
        {"authortag", "RDO"},
        {"Color1", "00FF8000"},
        {"color5", "0000ff00"},
    };
    for (const auto& s : sets) {
        const CommandRun r = RunSettings({"set", s.Name, s.Value});
        EXPECT_EQ(r.Status, 0) << s.Name;
        EXPECT_EQ(r.Out + r.Err, "") << s.Name;
    }
    EXPECT_EQ(Values(), "ShortCut1\t0x6054\tShift+Ctrl+T\n"
                        "ShortCut2\t0x4054\tCtrl+T\n"
                        "ShortCut3\t0x8070\tAlt+F1\n"
                        "ShortCut4\t0x402E\tCtrl+Del\n"
                        "Author\tRen\xC3\xA9 \"RD\" Doe\n"
                        "AuthorTAG\tRDO\n"
                        "Color1\t00FF8000\n"
                        "Color2\t00FFFFFF\n"
                        "Color3\t00FFFFFF\n"
                        "Color4\t00FFFFFF\n"
                        "Color5\t0000FF00\n");
    TExpRegistry settings;
    EXPECT_EQ(settings.ReadAuthor(), "Ren\xE9 \"RD\" Doe"); // Windows-1252 in the store
    EXPECT_NE(testing_support::ReadFile(env.StoreFile()).find("\"ShortCut4\"=\"Ctrl+Del\"\n"), std::string::npos);

    // No shortcut, as the listing shows it, and unset: the defaults again.
    EXPECT_EQ(RunSettings({"set", "ShortCut1", ""}).Status, 0);
    EXPECT_EQ(RunSettings({"set", "ShortCut2", "0x0000"}).Status, 0);
    EXPECT_EQ(RunSettings({"unset", "AUTHOR"}).Status, 0);
    EXPECT_EQ(RunSettings({"unset", "Color1"}).Status, 0);
    EXPECT_EQ(RunSettings({"unset", "Color1"}).Status, 0); // already unset
    EXPECT_EQ(Values(), "ShortCut1\t0x0000\t\n"
                        "ShortCut2\t0x0000\t\n"
                        "ShortCut3\t0x8070\tAlt+F1\n"
                        "ShortCut4\t0x402E\tCtrl+Del\n"
                        "Author\t\n"
                        "AuthorTAG\tRDO\n"
                        "Color1\t00FFFFFF\n"
                        "Color2\t00FFFFFF\n"
                        "Color3\t00FFFFFF\n"
                        "Color4\t00FFFFFF\n"
                        "Color5\t0000FF00\n");
    EXPECT_FALSE(settings.ValueExists("Author"));
}

TEST(SettingsCommand, BadNamesAndValuesAreUsageErrorsThatWriteNothing)
{
    StoreEnv env;
    const std::string usage = "Usage: tembra settings set [OPTIONS] NAME VALUE\n";
    const struct {
        CommandArgs Args;
        std::string Err;
    } cases[] = {
        {{"set", "Colour1", "00FFFFFF"},
         "tembra settings set: 'Colour1' is not a setting (ShortCut1 to ShortCut4, Author, AuthorTAG, Color1 to Color5)\n"
             + usage},
        {{"set", "ShortCut5", "Ctrl+A"},
         "tembra settings set: 'ShortCut5' is not a setting (ShortCut1 to ShortCut4, Author, AuthorTAG, Color1 to Color5)\n"
             + usage},
        {{"set", "Color1", "FFFFFF"}, "tembra settings set: Color1: 'FFFFFF' is not a colour (8 hex digits, 00BBGGRR)\n" + usage},
        {{"set", "Color2", "0x00FFFFFF"},
         "tembra settings set: Color2: '0x00FFFFFF' is not a colour (8 hex digits, 00BBGGRR)\n" + usage},
        {{"set", "Color3", "00GG0000"}, "tembra settings set: Color3: '00GG0000' is not a colour (8 hex digits, 00BBGGRR)\n" + usage},
        {{"set", "ShortCut1", "Ctrl+Foo"},
         "tembra settings set: ShortCut1: 'Ctrl+Foo' names no key (for example Shift+Ctrl+T, Alt+F1, or 0x6054)\n" + usage},
        {{"set", "ShortCut1", "0x10054"},
         "tembra settings set: ShortCut1: '0x10054' is not a shortcut value (0xHHHH: a key code plus 2000 Shift, 4000 "
         "Ctrl, 8000 Alt)\n" + usage},
        {{"set", "ShortCut1", "0x1054"},
         "tembra settings set: ShortCut1: '0x1054' is not a shortcut value (0xHHHH: a key code plus 2000 Shift, 4000 "
         "Ctrl, 8000 Alt)\n" + usage},
        {{"set", "ShortCut1", "0x406A"},
         "tembra settings set: ShortCut1: the key of 0x406A has no shortcut text, so it cannot be stored\n" + usage},
        {{"set", "Author", "\xC5\x91"}, // a character Windows-1252 lacks
         "tembra settings set: Author: the text must be UTF-8 of characters that Windows-1252 has\n" + usage},
        {{"set", "AuthorTAG", "\xE9"}, // not UTF-8
         "tembra settings set: AuthorTAG: the text must be UTF-8 of characters that Windows-1252 has\n" + usage},
        {{"set", "Author"}, "tembra settings set: VALUE is required\n" + usage},
        {{"set", "Author", "hex(1):4a,0"},
         "tembra settings set: Author: 'hex(1):4a,0' is not text in the hex(1) form (hex(1):41,0a,42,00)\n" + usage},
        {{"set", "Author", "hex(1):zz,00"},
         "tembra settings set: Author: 'hex(1):zz,00' is not text in the hex(1) form (hex(1):41,0a,42,00)\n" + usage},
        {{"unset", "Colour1"},
         "tembra settings unset: 'Colour1' is not a setting (ShortCut1 to ShortCut4, Author, AuthorTAG, Color1 to Color5)\n"
         "Usage: tembra settings unset [OPTIONS] NAME\n"},
    };
    for (const auto& c : cases) {
        const CommandRun r = RunSettings(c.Args);
        EXPECT_EQ(r.Status, 2) << c.Err;
        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(r.Err, c.Err);
    }
    EXPECT_FALSE(std::filesystem::exists(env.StoreDir()));
}

// A text value holding a control byte would break the listing's lines and columns (or
// reach the terminal as it is): it is shown as the store writes such text, and set
// takes that form back to the same bytes.
TEST(SettingsCommand, ATextWithControlBytesIsShownAsTheStoreWritesIt)
{
    StoreEnv env;
    const struct {
        std::string Stored; // Windows-1252
        std::string Shown;
    } cases[] = {
        {"Ann\nDoe", "hex(1):41,6e,6e,0a,44,6f,65,00"},
        {"Ann\r\nDoe", "hex(1):41,6e,6e,0d,0a,44,6f,65,00"},
        {"A\tB", "hex(1):41,09,42,00"},
        {"\x1B[31mred", "hex(1):1b,5b,33,31,6d,72,65,64,00"},
        {std::string("a\0b", 3), "hex(1):61,00,62,00"},
        {"Ren\xE9 \x7F", "hex(1):52,65,6e,e9,20,7f,00"},
        {"Ren\xE9 Doe", "Ren\xC3\xA9 Doe"}, // nothing to escape: UTF-8 as before
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Shown);
        TExpRegistry().WriteAuthor(c.Stored);
        const CommandRun shown = RunSettings();
        EXPECT_EQ(shown.Status, 0) << shown.Err;
        EXPECT_NE(shown.Out.find("\nAuthor\t" + c.Shown + "\nAuthorTAG\t\n"), std::string::npos) << shown.Out;
        EXPECT_EQ(std::count(shown.Out.begin(), shown.Out.end(), '\n'), 12);
        TExpRegistry().WriteAuthor("other");
        const CommandRun set = RunSettings({"set", "Author", c.Shown});
        EXPECT_EQ(set.Status, 0) << set.Err;
        EXPECT_EQ(TExpRegistry().ReadAuthor(), c.Stored);
    }
    EXPECT_EQ(RunSettings({"set", "AuthorTAG", "HEX(1): 41 , 42,00"}).Status, 0);
    EXPECT_EQ(TExpRegistry().ReadAuthorTag(), "AB");
}

// A store that cannot be read has no values to show and takes none: exit 1 with the
// reason, and the file is never written over.
TEST(SettingsCommand, AStoreThatCannotBeReadIsAnError)
{
    StoreEnv env;
    std::filesystem::create_directories(env.StoreFile());
    const std::string reason = "tembra: settings: Cannot read " + env.StoreFile() + ": Is a directory\n";
    CommandRun r = RunSettings();
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Out, env.StoreFile() + "\n");
    EXPECT_EQ(r.Err, reason);
    for (const CommandArgs& args : {CommandArgs {"set", "Author", "Jan"}, CommandArgs {"unset", "Author"}}) {
        r = RunSettings(args);
        EXPECT_EQ(r.Status, 1) << args[0];
        EXPECT_EQ(r.Out, "");
        EXPECT_EQ(r.Err, reason);
    }
    EXPECT_TRUE(std::filesystem::is_directory(env.StoreFile()));
}

TEST(SettingsCommand, AStoreThatCannotBeWrittenSaysWhy)
{
    StoreEnv env;
    EXPECT_EQ(RunSettings({"set", "Author", "Jan"}).Status, 0);
    std::filesystem::remove(env.StoreFile() + ".lock");
    std::filesystem::create_directory(env.StoreFile() + ".lock");
    const CommandRun r = RunSettings({"set", "Author", "Ann"});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "tembra: settings: Cannot lock " + env.StoreFile() + ".lock: Is a directory\n");
    EXPECT_NE(Values().find("Author\tJan\n"), std::string::npos);
}

// A broken store is set aside, and the run that did it says where and which line; its
// other values are shown, and the next run finds a sound store.
TEST(SettingsCommand, ABrokenStoreIsReportedWithItsNewNameAndLine)
{
    StoreEnv env;
    const std::string broken = "REGEDIT4\r\n\r\n[HKEY_USERS\\.Default\\Software\\ZAF\\Key Templates]\r\n"
                               "\"Author\"=\"Jan\"\r\n\"Color1\"=dword:-1\r\n\"Color2\"=dword:00000080\r\n";
    env.WriteStore(broken);
    const CommandRun r = RunSettings();
    EXPECT_EQ(r.Status, 1);
    const std::string bad = env.BadFile();
    ASSERT_NE(bad, "");
    EXPECT_EQ(testing_support::ReadFile(bad), broken);
    EXPECT_EQ(r.Err, "tembra: settings: " + env.StoreFile() + ": line 5 cannot be read; the file was set aside as " + bad
                         + " and read without it\n");
    EXPECT_NE(r.Out.find("Author\tJan\nAuthorTAG\t\nColor1\t00FFFFFF\nColor2\t00000080\n"), std::string::npos) << r.Out;
    EXPECT_NE(Values().find("Author\tJan\n"), std::string::npos);

    // A file that is no store at all, met first by a write: the value is stored in a
    // fresh store, and the run says what happened to the old file.
    env.WriteStore("not a store");
    const CommandRun w = RunSettings({"set", "AuthorTAG", "JD"});
    EXPECT_EQ(w.Status, 1);
    EXPECT_NE(w.Err.find(env.StoreFile() + " is no registry file (line 1); it was set aside as "), std::string::npos) << w.Err;
    EXPECT_NE(Values().find("Author\t\nAuthorTAG\tJD\n"), std::string::npos);
}

// DOS tools end a text file with Ctrl-Z.
TEST(SettingsCommand, AStoreEndingInCtrlZReadsAsItIs)
{
    StoreEnv env;
    env.WriteStore("REGEDIT4\r\n\r\n[HKEY_USERS\\.Default\\Software\\ZAF\\Key Templates]\r\n"
                   "\"AuthorTAG\"=\"JD\"\r\n\x1A");
    EXPECT_NE(Values().find("AuthorTAG\tJD\n"), std::string::npos);
    EXPECT_EQ(env.ListStoreDir(), "registry.reg");
}

} // namespace
