/*
 * Presents one node of the menu tree to add-ins as a menu item. Getters read the node's fields
 * directly, and setters write a field and then notify the model through Change, so an observer can
 * follow. Insertion and removal go through the model, which owns the tree's links. Each item
 * handed out is a new object, so several may stand for one node and see each other's changes.
 */
#include "host/kit/HostObjects.h"
#include "host/kit/Objects.h"

namespace kit {

namespace {

// Holds its node strongly: after the node left the menu the object still answers
// (GetIndex -1, no children added), so an add-in's late Release or query is harmless.
class MenuItem : public sdk::TIMenuItemIntf, detail::Live {
public:
    MenuItem(MenuModel& menu, std::shared_ptr<MenuNode> node) : FMenu(menu), FNode(std::move(node)) {}

    std::string GetName() override { return FNode->Name; }
    int GetIndex() override { return FNode->Index(); }
    int GetItemCount() override { return static_cast<int>(FNode->Children().size()); }
    sdk::TIMenuItemIntf* GetItem(int index) override
    {
        const auto& children = FNode->Children();
        // Checked while still signed: with three children, both -1 and 3 give null, whereas a cast
        // -1 would become a huge index.
        if (index < 0 || index >= static_cast<int>(children.size()))
            return nullptr;
        return new MenuItem(FMenu, children[static_cast<size_t>(index)]);
    }

    sdk::TIMenuItemIntf* InsertItem(int index, const std::string& caption, const std::string& name,
        const std::string& hint, sdk::TShortCut shortCut, int context, int groupIndex, sdk::TIMenuFlags flags,
        sdk::TIMenuClickEvent eventHandler) override
    {
        // An item that left the menu takes no children: they could never be shown.
        if (!FMenu.Contains(*FNode))
            return nullptr;
        // Only carries the values: Insert copies them into a fresh node, and also clamps the
        // index, so neither needs care here.
        MenuNode fields;
        fields.Caption = caption;
        fields.Name = name;
        fields.Hint = hint;
        fields.ShortCut = shortCut;
        fields.Context = context;
        fields.GroupIndex = groupIndex;
        fields.Flags = flags;
        fields.OnClick = std::move(eventHandler);
        return new MenuItem(FMenu, FMenu.Insert(*FNode, index, fields));
    }

    bool DestroyMenuItem() override
    {
        // The root and an already removed node have no parent, so destroying an item twice gives
        // false the second time.
        if (!FNode->Parent())
            return false;
        FMenu.Remove(*FNode);
        return true;
    }

    std::string GetCaption() override { return FNode->Caption; }
    bool SetCaption(const std::string& caption) override { return Change([&] { FNode->Caption = caption; }); }
    sdk::TShortCut GetShortCut() override { return FNode->ShortCut; }
    bool SetShortCut(sdk::TShortCut shortCut) override { return Change([&] { FNode->ShortCut = shortCut; }); }
    sdk::TIMenuFlags GetFlags() override { return FNode->Flags; }
    bool SetFlags(sdk::TIMenuFlags mask, sdk::TIMenuFlags flags) override
    {
        // Bits in mask come from flags, the rest stay: 0101 with mask 0011 and flags 0010 gives
        // 0110.
        return Change([&] { FNode->Flags = (FNode->Flags & ~mask) | (flags & mask); });
    }
    std::string GetHint() override { return FNode->Hint; }
    int GetContext() override { return FNode->Context; }
    int GetGroupIndex() override { return FNode->GroupIndex; }
    sdk::TIMenuClickEvent GetOnClick() override { return FNode->OnClick; }
    bool SetOnClick(sdk::TIMenuClickEvent handler) override
    {
        return Change([&] { FNode->OnClick = std::move(handler); });
    }

private:
    // The edit runs before the notification, so the observer reads the new value. The result is
    // true even for a removed node, whose change is stored but reported to nobody.
    template <class F>
    bool Change(F&& change)
    {
        change();
        FMenu.Changed(*FNode);
        return true;
    }

    MenuModel& FMenu;
    std::shared_ptr<MenuNode> FNode;
};

} // namespace

sdk::TIMenuItemIntf* CreateMenuItem(MenuModel& menu, const std::shared_ptr<MenuNode>& node)
{
    return new MenuItem(menu, node);
}

} // namespace kit
