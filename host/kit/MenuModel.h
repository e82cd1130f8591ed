// The host's main menu as a tree of nodes. The Qt host mirrors it into its menu bar
// through the observer; the headless host is just the tree.
#pragma once

#include "sdk/ToolIntf.h"

#include <memory>
#include <string>
#include <vector>

namespace kit {

class MenuModel;

// A node is shared: the tree holds its children, and a host object for a node holds
// the node too, so an add-in's reference outliving a removed item stays safe to use.
class MenuNode : public std::enable_shared_from_this<MenuNode> {
public:
    MenuNode() = default;
    // Copies the fields only, never the place in a tree.
    MenuNode(const MenuNode& other);
    MenuNode& operator=(const MenuNode&) = delete;
    // Children that outlive their parent see themselves removed (Parent() null).
    ~MenuNode();

    std::string Name;
    std::string Caption;
    std::string Hint;
    sdk::TShortCut ShortCut = 0;
    int Context = 0;
    int GroupIndex = 0;
    sdk::TIMenuFlags Flags = sdk::mfEnabled | sdk::mfVisible;
    sdk::TIMenuClickEvent OnClick;

    MenuNode* Parent() const { return FParent; }
    const std::vector<std::shared_ptr<MenuNode>>& Children() const { return FChildren; }
    // 0-based position among its siblings; -1 once removed.
    int Index() const;
    // Anything the Qt host hangs on the node (its QAction); not touched by the model.
    void* UserData = nullptr;

private:
    friend class MenuModel;
    MenuNode* FParent = nullptr;
    std::vector<std::shared_ptr<MenuNode>> FChildren;
};

class MenuObserver {
public:
    virtual ~MenuObserver() = default;
    virtual void Inserted(MenuNode& parent, int index, MenuNode& node) = 0;
    virtual void Removing(MenuNode& parent, int index, MenuNode& node) = 0;
    virtual void Changed(MenuNode& node) = 0;
};

class MenuModel {
public:
    MenuModel();
    ~MenuModel();

    // The menu bar itself; its children are the top-level menus.
    MenuNode& Root() { return *FRoot; }
    // First node below the root with that component name, depth first; null when none.
    std::shared_ptr<MenuNode> Find(const std::string& name) const;
    // Inserts a copy of the fields of `fields` as a child of parent at index (clamped
    // to 0..count).
    std::shared_ptr<MenuNode> Insert(MenuNode& parent, int index, const MenuNode& fields);
    // Takes the node (with its children) out of its menu; nothing when it is in none.
    void Remove(MenuNode& node);
    // True when the node hangs in this model's tree (reachable from the root).
    bool Contains(const MenuNode& node) const;
    // To be called after a node's fields were changed; the observer hears of nodes in
    // the tree only.
    void Changed(MenuNode& node);

    void SetObserver(MenuObserver* observer) { FObserver = observer; }

    // Runs the node's handler (nothing when it has none) with a new menu item object
    // for the node, released afterwards; an exception from the handler reaches the caller.
    void Click(MenuNode& node);
    // Forgets every handler in the tree (before the libraries that gave them are unloaded).
    void DropHandlers();

private:
    std::shared_ptr<MenuNode> FRoot;
    MenuObserver* FObserver = nullptr;
};

} // namespace kit
