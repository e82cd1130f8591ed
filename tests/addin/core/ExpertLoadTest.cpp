// The built TEMBRA.so, loaded into the headless host as the IDE loads it.
#include "addin/core/AExpert.h"
#include "addin/settings/ExpReg.h"
#include "addin/templates/TemplateTable.h"
#include "addin/templates/TmplList.h"
#include "host/headless/HeadlessHost.h"
#include "host/kit/ExpertLoader.h"
#include "host/kit/HostObjects.h"
#include "platform/Exceptions.h"
#include "platform/Registry.h"
#include "tests/support/Support.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using platform::TRegistry;

namespace {

using namespace addin;

std::string LibraryPath() { return testing_support::BinDir() + "/TEMBRA.so"; }

QWidget* Splash()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmExpertSplash")
            return w;
    return nullptr;
}

// Each test has its own settings store and its own directory "of the IDE", holding a
// valid template table with one row.
class LoadedAddIn : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            FOldConfig = old;
        ::setenv("XDG_CONFIG_HOME", FConfig.Path().c_str(), 1);
        CreateTemplateTable(ExeDir.Path() + "/",
            R"(CREATE TABLE Tembra ("ID" INTEGER PRIMARY KEY, "KEY STRING" TEXT, "TEMPLATE" TEXT);
               INSERT INTO Tembra ("KEY STRING", "TEMPLATE") VALUES ('beg', 'begin');)");
        testing_support::SetExeDir(ExeDir.Path());
        testing_support::ClearMessages();
    }

    void TearDown() override
    {
        if (FOldConfig)
            ::setenv("XDG_CONFIG_HOME", FOldConfig->c_str(), 1);
    }

    testing_support::TempDir ExeDir;

private:
    testing_support::TempDir FConfig;
    std::optional<std::string> FOldConfig;
};

struct ItemRow {
    const char* Name;
    const char* Caption;
    sdk::TShortCut ShortCut;
    sdk::TIMenuFlags Flags;
    bool HasHandler;
};

TEST_F(LoadedAddIn, SevenItemsAfterTheEditMenusOwnIndexInTableOrder)
{
    {
        TExpRegistry settings;
        settings.WriteShortCut(1, 0x6048); // Shift+Ctrl+H
        settings.WriteShortCut(2, 0x4053); // Ctrl+S
        settings.WriteShortCut(4, 0x4020); // Ctrl+Space
    }
    headless::Host host;
    const int liveBefore = kit::LiveHostObjects();
    {
        kit::ExpertLoader loader(host.Services(), host.Menu());
        EXPECT_TRUE(loader.Load(LibraryPath()));
        EXPECT_FALSE(loader.Load(LibraryPath())) << "a second INITEXPERT0017 starts nothing";
        ASSERT_EQ(loader.Experts().size(), 1u);

        const auto edit = host.Menu().Find("EditMenu");
        ASSERT_EQ(edit->Index(), 1);
        const auto& children = edit->Children();
        ASSERT_EQ(children.size(), 9u);
        EXPECT_EQ(children[0]->Caption, "&Undo");
        EXPECT_EQ(children[1]->Caption, "&Redo");
        const ItemRow rows[] = {
            {"EditExpSepa1", "-", 0, 4, false},
            {"InsHeaderItem", "I&nsert File Header", 0x6048, 6, true},
            {"InsSeparatorItem", "Insert &Separator", 0x4053, 6, true},
            {"TagListItem", "Browse &Tags", 0, 6, true},
            {"EditKeyExtenderItem", "&Apply template", 0x4020, 6, true},
            {"EditExpSepa2", "-", 0, 4, false},
            {"EditShortCut", "ZAF Expert Configure...", 0, 6, true},
        };
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE(rows[i].Name);
            const kit::MenuNode& node = *children[static_cast<size_t>(i + 2)];
            EXPECT_EQ(node.Name, rows[i].Name);
            EXPECT_EQ(node.Caption, rows[i].Caption);
            EXPECT_EQ(node.ShortCut, rows[i].ShortCut);
            EXPECT_EQ(node.Flags, rows[i].Flags);
            EXPECT_EQ(static_cast<bool>(node.OnClick), rows[i].HasHandler);
            EXPECT_EQ(node.Hint, "");
            EXPECT_EQ(node.Context, 0);
            EXPECT_EQ(node.GroupIndex, 0);
        }

        sdk::TIExpert* expert = loader.Experts()[0].Expert;
        EXPECT_EQ(loader.Experts()[0].Name, "ZAF Editor Expert");
        EXPECT_EQ(expert->GetName(), "ZAF Editor Expert");
        EXPECT_EQ(expert->GetIDString(), "ZAF_Systems.Tembra");
        EXPECT_EQ(expert->GetStyle(), 3);
        EXPECT_EQ(expert->GetState(), 1u);
        EXPECT_EQ(expert->GetVersion(), 3);
        EXPECT_EQ(expert->GetAuthor(), "ZAF Systems");
        EXPECT_EQ(expert->GetComment(), "File headers, code templates and a tag browser for Pascal units");
        EXPECT_EQ(expert->GetPage(), "");
        EXPECT_EQ(expert->GetGlyph(), 0u);
        EXPECT_EQ(expert->GetMenuText(), "");
        expert->Execute();
        EXPECT_EQ(host.Menu().Find("EditMenu")->Children().size(), 9u) << "Execute does nothing";

        // The fields hold the items they name; the template list is loaded from the
        // table beside the executable.
        const auto* spine = static_cast<TEditHeaderExpert*>(expert);
        EXPECT_EQ(spine->Separator1Item->GetName(), "EditExpSepa1");
        EXPECT_EQ(spine->HeaderItem->GetName(), "InsHeaderItem");
        EXPECT_EQ(spine->SeparatorItem->GetName(), "InsSeparatorItem");
        EXPECT_EQ(spine->BrowseTagsItem->GetName(), "TagListItem");
        EXPECT_EQ(spine->ApplyTemplateItem->GetName(), "EditKeyExtenderItem");
        EXPECT_EQ(spine->Separator2Item->GetName(), "EditExpSepa2");
        EXPECT_EQ(spine->ConfigureItem->GetName(), "EditShortCut");
        EXPECT_EQ(spine->TemplateDir, ExeDir.Path() + "/");
        ASSERT_TRUE(spine->Templates);
        EXPECT_EQ(spine->Templates->Count(), 1);
        EXPECT_EQ(kit::LiveHostObjects(), liveBefore + 7) << "one reference per item, nothing else";
        EXPECT_EQ(testing_support::Messages(), std::vector<std::string>());

        loader.UnloadAll();
        EXPECT_TRUE(loader.Experts().empty());
        EXPECT_EQ(::dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "still loaded";
    }
    EXPECT_EQ(kit::LiveHostObjects(), liveBefore) << "the expert released every item";
    for (const auto& node : host.Menu().Find("EditMenu")->Children()) {
        EXPECT_EQ(node.use_count(), 1) << node->Name << " is still held";
        EXPECT_FALSE(node->OnClick) << node->Name << " keeps a handler of the unloaded library";
    }
}

TEST_F(LoadedAddIn, ClicksReachTheCommands)
{
    headless::Host host;
    const int liveBefore = kit::LiveHostObjects();
    kit::ExpertLoader loader(host.Services(), host.Menu());
    ASSERT_TRUE(loader.Load(LibraryPath()));
    // No current file: every editor command stops at the current-file check.
    for (const char* name : {"InsHeaderItem", "InsSeparatorItem", "TagListItem", "EditKeyExtenderItem"}) {
        SCOPED_TRACE(name);
        testing_support::ClearMessages();
        host.Menu().Click(*host.Menu().Find(name));
        const auto messages = testing_support::Messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages[0], "plain:Pascal source must have focus");
    }
    loader.UnloadAll();
    EXPECT_EQ(kit::LiveHostObjects(), liveBefore);
}

TEST_F(LoadedAddIn, NoEditMenuGivesNoItemsAndNoMessage)
{
    headless::Host host(false);
    const int liveBefore = kit::LiveHostObjects();
    kit::ExpertLoader loader(host.Services(), host.Menu());
    EXPECT_TRUE(loader.Load(LibraryPath()));
    EXPECT_EQ(loader.Experts().size(), 1u);
    ASSERT_EQ(host.Menu().Root().Children().size(), 1u);
    EXPECT_TRUE(host.Menu().Root().Children()[0]->Children().empty());
    EXPECT_EQ(testing_support::Messages(), std::vector<std::string>());
    EXPECT_EQ(kit::LiveHostObjects(), liveBefore);
    loader.UnloadAll();
    EXPECT_EQ(kit::LiveHostObjects(), liveBefore);
}

TEST_F(LoadedAddIn, NilServicesStartNothing)
{
    void* handle = ::dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    const auto init = reinterpret_cast<sdk::TExpertInitProc>(::dlsym(handle, "INITEXPERT0017"));
    ASSERT_NE(init, nullptr);
    static int registered = 0;
    registered = 0;
    sdk::TExpertTerminateProc terminate = nullptr;
    EXPECT_FALSE(init(nullptr, [](sdk::TIExpert* e) { ++registered; e->Release(); return true; }, &terminate));
    EXPECT_EQ(registered, 0);
    EXPECT_EQ(terminate, nullptr);
    EXPECT_EQ(Splash(), nullptr);

    // Nothing was recorded either: a host with services can still start it.
    headless::Host host;
    const int liveBefore = kit::LiveHostObjects();
    {
        kit::ExpertLoader loader(host.Services(), host.Menu());
        EXPECT_TRUE(loader.Load(LibraryPath()));
        EXPECT_EQ(host.Menu().Find("EditMenu")->Children().size(), 9u);
    }
    ::dlclose(handle);
    EXPECT_EQ(kit::LiveHostObjects(), liveBefore);
}

TEST_F(LoadedAddIn, AFailureWhileStartingTakesThePartlyMadeExpertApart)
{
    {
        // ShortCut2 of the wrong type: the expert fails after inserting two items.
        platform::TRegistry reg;
        reg.SetRootKey(platform::HKEY_USERS);
        ASSERT_TRUE(reg.OpenKey(TExpRegistry::KeyPath, true));
        reg.WriteString("ShortCut1", "Ctrl+H");
        reg.WriteInteger("ShortCut2", 77);
    }
    headless::Host host;
    const int liveBefore = kit::LiveHostObjects();
    kit::ExpertLoader loader(host.Services(), host.Menu());
    try {
        loader.Load(LibraryPath());
        ADD_FAILURE() << "no error";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Expert " + LibraryPath() + " failed to start: Invalid data type for 'ShortCut2'");
    }
    EXPECT_TRUE(loader.Experts().empty());
    EXPECT_EQ(kit::LiveHostObjects(), liveBefore) << "the two inserted items were released";
    EXPECT_EQ(host.Menu().Find("EditMenu")->Children().size(), 2u);
    EXPECT_EQ(Splash(), nullptr) << "no window of the closed library is left";
}

// A store that cannot be read, or one set aside, is told once in an error box: the
// add-in starts with the defaults, and its further reads (the file header's author)
// add no box.
TEST_F(LoadedAddIn, TroubleWithTheStoreIsShownOnceAndTheAddInStartsWithDefaults)
{
    const std::string store = TRegistry::StoreFileName();
    const std::string dir = store.substr(0, store.rfind('/'));
    for (const bool unreadable : {true, false}) {
        SCOPED_TRACE(unreadable ? "unreadable" : "set aside");
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        if (unreadable)
            std::filesystem::create_directory(store);
        else
            testing_support::WriteFile(store, "REGEDIT4\n[HKEY_USERS\\.Default\\Software\\ZAF\\Key Templates]\n"
                                              "\"ShortCut1\"=\"Ctrl+H\"\n\"ShortCut2\"=hex:zz\n");
        testing_support::ClearMessages();
        headless::Host host;
        kit::ExpertLoader loader(host.Services(), host.Menu());
        ASSERT_TRUE(loader.Load(LibraryPath()));
        EXPECT_EQ(host.Menu().Find("InsHeaderItem")->ShortCut, unreadable ? 0 : 0x4048);
        EXPECT_EQ(host.Menu().Find("InsSeparatorItem")->ShortCut, 0);
        host.OpenDocument("/units/Unit1.pas", "unit Unit1;\r\n");
        host.SetCurrentFile("/units/Unit1.pas");
        host.Menu().Click(*host.Menu().Find("InsHeaderItem"));
        EXPECT_NE(host.Text("/units/Unit1.pas").find("Unit1.pas"), std::string::npos) << "the header was inserted";

        std::string expected = "error:Cannot read " + store + ": Is a directory";
        if (!unreadable) {
            std::string bad;
            for (const auto& e : std::filesystem::directory_iterator(dir))
                if (e.path().filename().string().rfind("registry.reg.bad-", 0) == 0)
                    bad = e.path().string();
            expected = "error:" + store + ": line 4 cannot be read; the file was set aside as " + bad
                + " and read without it";
        }
        EXPECT_EQ(testing_support::Messages(), std::vector<std::string> {expected});
        loader.UnloadAll();
    }
}

TEST_F(LoadedAddIn, SplashShowsWhileStartingAndNeverOutlivesTheLibrary)
{
    headless::Host host;
    const int liveBefore = kit::LiveHostObjects();
    kit::ExpertLoader loader(host.Services(), host.Menu());
    ASSERT_TRUE(loader.Load(LibraryPath()));
    QWidget* splash = Splash();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    loader.UnloadAll(); // well before its timer
    EXPECT_EQ(Splash(), nullptr);
    QTest::qWait(50); // no timer or deferred delete of the library is left to run
    EXPECT_EQ(kit::LiveHostObjects(), liveBefore);
}

TEST_F(LoadedAddIn, SplashClosesItselfAfterASecond)
{
    headless::Host host;
    const int liveBefore = kit::LiveHostObjects();
    kit::ExpertLoader loader(host.Services(), host.Menu());
    ASSERT_TRUE(loader.Load(LibraryPath()));
    ASSERT_NE(Splash(), nullptr);
    QTest::qWait(500);
    EXPECT_NE(Splash(), nullptr) << "not before a second";
    QTRY_VERIFY_WITH_TIMEOUT(Splash() == nullptr, 3000);
    loader.UnloadAll();
    EXPECT_EQ(kit::LiveHostObjects(), liveBefore);
}

TEST(TembraLibrary, ExportsOnlyTheEntryPoint)
{
    const std::string command = "nm -D --defined-only '" + LibraryPath() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buf[256];
    while (size_t n = std::fread(buf, 1, sizeof buf, pipe))
        out.append(buf, n);
    ASSERT_EQ(::pclose(pipe), 0) << out;
    std::vector<std::string> symbols;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        if (!name.empty())
            symbols.push_back(name);
    }
    EXPECT_EQ(symbols, std::vector<std::string>{"INITEXPERT0017"});
}

} // namespace
