#include "host/kit/HostObjects.h"
#include "host/kit/MenuModel.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using kit::MenuModel;
using kit::MenuNode;

MenuNode Fields(const std::string& name)
{
    MenuNode n;
    n.Name = name;
    n.Caption = name;
    return n;
}

std::vector<std::string> Names(const MenuNode& parent)
{
    std::vector<std::string> out;
    for (const auto& c : parent.Children())
        out.push_back(c->Name);
    return out;
}

struct Recorder : kit::MenuObserver {
    std::vector<std::string> Events;
    void Inserted(MenuNode& parent, int index, MenuNode& node) override
    {
        Events.push_back("ins " + parent.Name + " " + std::to_string(index) + " " + node.Name);
    }
    void Removing(MenuNode& parent, int index, MenuNode& node) override
    {
        Events.push_back("rem " + parent.Name + " " + std::to_string(index) + " " + node.Name);
    }
    void Changed(MenuNode& node) override { Events.push_back("chg " + node.Name); }
};

TEST(MenuModel, InsertClampsFindsDepthFirstAndRemoves)
{
    MenuModel menu;
    auto file = menu.Insert(menu.Root(), 0, Fields("File"));
    auto edit = menu.Insert(menu.Root(), 99, Fields("Edit"));
    menu.Insert(*file, 0, Fields("Dup"));
    menu.Insert(*edit, -5, Fields("B"));
    menu.Insert(*edit, 0, Fields("A"));
    menu.Insert(*edit, 1, Fields("Dup"));
    EXPECT_EQ(Names(menu.Root()), (std::vector<std::string>{"File", "Edit"}));
    EXPECT_EQ(Names(*edit), (std::vector<std::string>{"A", "Dup", "B"}));
    EXPECT_EQ(menu.Find("Dup")->Parent(), file.get()); // depth first: File's child before Edit's
    EXPECT_EQ(menu.Find("B")->Index(), 2);
    EXPECT_EQ(menu.Find("Nothing"), nullptr);

    auto a = menu.Find("A");
    menu.Remove(*edit);
    EXPECT_EQ(edit->Index(), -1);
    EXPECT_FALSE(menu.Contains(*a));
    EXPECT_EQ(menu.Find("A"), nullptr);
    edit.reset(); // the parent goes while a child is still held
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(a->Index(), -1);
}

TEST(MenuModel, ObserverHearsOfTreeNodesOnly)
{
    MenuModel menu;
    Recorder rec;
    menu.SetObserver(&rec);
    auto edit = menu.Insert(menu.Root(), 0, Fields("Edit"));
    auto undo = menu.Insert(*edit, 0, Fields("Undo"));
    menu.Changed(*undo);
    menu.Remove(*edit);
    menu.Changed(*undo); // no longer in the tree
    menu.Insert(*edit, 0, Fields("Late"));
    menu.Remove(*undo); // removed from a removed parent
    EXPECT_EQ(rec.Events, (std::vector<std::string>{"ins  0 Edit", "ins Edit 0 Undo", "chg Undo", "rem  0 Edit"}));
    menu.SetObserver(nullptr);
}

TEST(MenuModel, ClickPassesTheNodesItemAndReleasesIt)
{
    MenuModel menu;
    const int liveBefore = kit::LiveHostObjects();
    MenuNode fields = Fields("Item");
    std::string seen;
    int liveDuring = 0;
    fields.OnClick = [&](sdk::TIMenuItemIntf* sender) {
        seen = sender->GetName();
        liveDuring = kit::LiveHostObjects();
    };
    auto node = menu.Insert(menu.Root(), 0, fields);
    menu.Click(*node);
    EXPECT_EQ(seen, "Item");
    EXPECT_EQ(liveDuring, liveBefore + 1);
    EXPECT_EQ(kit::LiveHostObjects(), liveBefore);

    // An exception reaches the caller, and the sender is still released.
    node->OnClick = [](sdk::TIMenuItemIntf*) { throw std::runtime_error("boom"); };
    EXPECT_THROW(menu.Click(*node), std::runtime_error);
    EXPECT_EQ(kit::LiveHostObjects(), liveBefore);

    menu.DropHandlers();
    EXPECT_FALSE(node->OnClick);
    menu.Click(*node); // no handler: nothing happens
}

TEST(MenuItemIntf, InsertsQueriesAndOutlivesItsRemovedNode)
{
    MenuModel menu;
    const int liveBefore = kit::LiveHostObjects();
    menu.Insert(menu.Root(), 0, Fields("File"));
    auto editNode = menu.Insert(menu.Root(), 1, Fields("EditMenu"));
    menu.Insert(*editNode, 0, Fields("Undo"));
    {
        sdk::TRef<sdk::TIMenuItemIntf> bar(kit::CreateMenuItem(menu, menu.Root().shared_from_this()));
        sdk::TRef<sdk::TIMenuItemIntf> edit(bar->GetItem(1));
        ASSERT_TRUE(edit);
        EXPECT_EQ(bar->GetItem(2), nullptr);
        EXPECT_EQ(edit->GetName(), "EditMenu");
        EXPECT_EQ(edit->GetIndex(), 1);

        int clicks = 0;
        sdk::TRef<sdk::TIMenuItemIntf> item(edit->InsertItem(
            5, "&Go", "GoItem", "hint", 0x4047, 7, 3, sdk::mfVisible, [&](sdk::TIMenuItemIntf*) { ++clicks; }));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->GetIndex(), 1); // clamped to the end
        EXPECT_EQ(edit->GetItemCount(), 2);
        EXPECT_EQ(item->GetCaption(), "&Go");
        EXPECT_EQ(item->GetHint(), "hint");
        EXPECT_EQ(item->GetShortCut(), 0x4047);
        EXPECT_EQ(item->GetContext(), 7);
        EXPECT_EQ(item->GetGroupIndex(), 3);
        EXPECT_EQ(item->GetFlags(), sdk::mfVisible);
        EXPECT_TRUE(item->SetShortCut(0x2041));
        EXPECT_TRUE(item->SetFlags(sdk::mfEnabled | sdk::mfInvalid, sdk::mfEnabled));
        EXPECT_EQ(item->GetFlags(), sdk::mfVisible | sdk::mfEnabled);
        EXPECT_EQ(menu.Find("GoItem")->ShortCut, 0x2041);
        menu.Click(*menu.Find("GoItem"));
        EXPECT_EQ(clicks, 1);

        // The add-in's reference outlives the item's place in the menu.
        EXPECT_TRUE(item->DestroyMenuItem());
        EXPECT_FALSE(item->DestroyMenuItem());
        EXPECT_EQ(edit->GetItemCount(), 1);
        EXPECT_EQ(item->GetIndex(), -1);
        EXPECT_EQ(item->GetName(), "GoItem");
        EXPECT_EQ(item->InsertItem(0, "x", "x", "", 0, 0, 0, 0, nullptr), nullptr);
        EXPECT_TRUE(edit->DestroyMenuItem());
        sdk::TRef<sdk::TIMenuItemIntf> undo(edit->GetItem(0));
        EXPECT_EQ(undo->GetIndex(), 0); // still first under its removed parent
    }
    EXPECT_EQ(kit::LiveHostObjects(), liveBefore);
}

} // namespace
