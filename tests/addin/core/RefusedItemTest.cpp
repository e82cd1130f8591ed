// A host that refuses a menu item: the expert inserts no further items and still works.
#include "addin/core/AExpert.h"
#include "host/headless/HeadlessHost.h"
#include "host/kit/ExpertLoader.h"
#include "host/kit/HostObjects.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace addin;

// The Edit menu item of the headless host, refusing its third new child.
class RefusingEditMenu : public sdk::TIMenuItemIntf {
public:
    explicit RefusingEditMenu(sdk::TIMenuItemIntf* inner) : FInner(inner) {}

    std::string GetName() override { return FInner->GetName(); }
    int GetIndex() override { return FInner->GetIndex(); }
    int GetItemCount() override { return FInner->GetItemCount(); }
    sdk::TIMenuItemIntf* GetItem(int index) override { return FInner->GetItem(index); }
    sdk::TIMenuItemIntf* InsertItem(int index, const std::string& caption, const std::string& name,
        const std::string& hint, sdk::TShortCut shortCut, int context, int groupIndex, sdk::TIMenuFlags flags,
        sdk::TIMenuClickEvent eventHandler) override
    {
        if (++FInserts == 3)
            return nullptr;
        return FInner->InsertItem(index, caption, name, hint, shortCut, context, groupIndex, flags, eventHandler);
    }
    bool DestroyMenuItem() override { return FInner->DestroyMenuItem(); }
    std::string GetCaption() override { return FInner->GetCaption(); }
    bool SetCaption(const std::string& caption) override { return FInner->SetCaption(caption); }
    sdk::TShortCut GetShortCut() override { return FInner->GetShortCut(); }
    bool SetShortCut(sdk::TShortCut shortCut) override { return FInner->SetShortCut(shortCut); }
    sdk::TIMenuFlags GetFlags() override { return FInner->GetFlags(); }
    bool SetFlags(sdk::TIMenuFlags mask, sdk::TIMenuFlags flags) override { return FInner->SetFlags(mask, flags); }
    std::string GetHint() override { return FInner->GetHint(); }
    int GetContext() override { return FInner->GetContext(); }
    int GetGroupIndex() override { return FInner->GetGroupIndex(); }
    sdk::TIMenuClickEvent GetOnClick() override { return FInner->GetOnClick(); }
    bool SetOnClick(sdk::TIMenuClickEvent handler) override { return FInner->SetOnClick(handler); }

private:
    sdk::TRef<sdk::TIMenuItemIntf> FInner;
    int FInserts = 0;
};

class RefusingMainMenu : public sdk::TIMainMenuIntf {
public:
    explicit RefusingMainMenu(sdk::TIMainMenuIntf* inner) : FInner(inner) {}
    sdk::TIMenuItemIntf* FindMenuItem(const std::string& name) override
    {
        sdk::TIMenuItemIntf* item = FInner->FindMenuItem(name);
        return item && name == "EditMenu" ? new RefusingEditMenu(item) : item;
    }
    sdk::TIMenuItemIntf* GetMenuItems() override { return FInner->GetMenuItems(); }

private:
    sdk::TRef<sdk::TIMainMenuIntf> FInner;
};

class RefusingServices : public sdk::TIToolServices {
public:
    explicit RefusingServices(sdk::TIToolServices* inner) : FInner(inner) {}
    void* GetParentHandle() override { return FInner->GetParentHandle(); }
    sdk::TIMainMenuIntf* GetMainMenu() override { return new RefusingMainMenu(FInner->GetMainMenu()); }
    std::string GetCurrentFile() override { return FInner->GetCurrentFile(); }
    bool IsFileOpen(const std::string& fileName) override { return FInner->IsFileOpen(fileName); }
    bool OpenFile(const std::string& fileName) override { return FInner->OpenFile(fileName); }
    sdk::TIModuleInterface* GetModuleInterface(const std::string& fileName) override
    {
        return FInner->GetModuleInterface(fileName);
    }
    int GetUnitCount() override { return FInner->GetUnitCount(); }
    std::string GetUnitName(int index) override { return FInner->GetUnitName(index); }

private:
    sdk::TIToolServices* FInner; // the host's own, not released here
};

TEST(RefusedItem, StopsInsertingAndKeepsWhatItGot)
{
    testing_support::TempDir exeDir; // no template table: its message is not this test's matter
    testing_support::SetExeDir(exeDir.Path());
    headless::Host host;
    const int liveBefore = kit::LiveHostObjects();
    sdk::TRef<sdk::TIToolServices> services(new RefusingServices(host.Services()));
    {
        kit::ExpertLoader loader(services.get(), host.Menu());
        ASSERT_TRUE(loader.Load(testing_support::BinDir() + "/TEMBRA.so"));
        ASSERT_EQ(loader.Experts().size(), 1u);
        std::vector<std::string> names;
        for (const auto& node : host.Menu().Find("EditMenu")->Children())
            names.push_back(node->Name);
        EXPECT_EQ(names, (std::vector<std::string>{"EditUndoItem", "EditRedoItem", "EditExpSepa1", "InsHeaderItem"}));
        const auto* expert = static_cast<TEditHeaderExpert*>(loader.Experts()[0].Expert);
        EXPECT_NE(expert->HeaderItem, nullptr);
        EXPECT_EQ(expert->SeparatorItem, nullptr);
        EXPECT_EQ(expert->ConfigureItem, nullptr);
        EXPECT_EQ(kit::LiveHostObjects(), liveBefore + 2);
    }
    EXPECT_EQ(kit::LiveHostObjects(), liveBefore);
}

} // namespace
