/*
 * Keeps the menu tree: a parent shares ownership of its children, while the link back up is a raw
 * pointer, cleared when the node is removed or its parent dies. Insert notifies the observer after
 * linking and Remove before unlinking, so both times the node stands at the index given. Changes
 * in a detached subtree go unreported.
 */
#include "host/kit/MenuModel.h"

#include "host/kit/HostObjects.h"

#include <algorithm>

namespace kit {

// The parent, the children and UserData keep their defaults, so a copy starts detached and without
// the original's host data.
MenuNode::MenuNode(const MenuNode& other)
    : std::enable_shared_from_this<MenuNode>(),
      Name(other.Name),
      Caption(other.Caption),
      Hint(other.Hint),
      ShortCut(other.ShortCut),
      Context(other.Context),
      GroupIndex(other.GroupIndex),
      Flags(other.Flags),
      OnClick(other.OnClick)
{
}

MenuNode::~MenuNode()
{
    // A child held elsewhere would otherwise keep a dangling parent pointer, which Index and
    // Contains follow.
    for (const auto& child : FChildren)
        child->FParent = nullptr;
}

int MenuNode::Index() const
{
    if (!FParent)
        return -1;
    const auto& siblings = FParent->FChildren;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this)
            return static_cast<int>(i);
    return -1;
}

MenuModel::MenuModel() : FRoot(std::make_shared<MenuNode>()) {}

MenuModel::~MenuModel() = default;

namespace {
// Tests a node before its descendants and those before its next sibling, so the first of several
// equal names wins; the starting node itself is not tested.
std::shared_ptr<MenuNode> FindBelow(const MenuNode& node, const std::string& name)
{
    for (const auto& child : node.Children()) {
        if (child->Name == name)
            return child;
        if (auto found = FindBelow(*child, name))
            return found;
    }
    return nullptr;
}

void DropBelow(MenuNode& node)
{
    for (const auto& child : node.Children()) {
        child->OnClick = nullptr;
        DropBelow(*child);
    }
}
} // namespace

std::shared_ptr<MenuNode> MenuModel::Find(const std::string& name) const { return FindBelow(*FRoot, name); }

std::shared_ptr<MenuNode> MenuModel::Insert(MenuNode& parent, int index, const MenuNode& fields)
{
    auto node = std::make_shared<MenuNode>(fields);
    const int count = static_cast<int>(parent.FChildren.size());
    // With three children, -1 becomes 0 and 9 becomes 3, which appends; an iterator outside that
    // range would be invalid.
    index = std::clamp(index, 0, count);
    node->FParent = &parent;
    parent.FChildren.insert(parent.FChildren.begin() + index, node);
    if (FObserver && Contains(parent))
        FObserver->Inserted(parent, index, *node);
    return node;
}

void MenuModel::Remove(MenuNode& node)
{
    MenuNode* parent = node.FParent;
    if (!parent)
        return;
    // Must be read while the node is still linked, since Index gives -1 without a parent.
    const int index = node.Index();
    // Keeps the node alive while it leaves the tree, whoever else holds it.
    const std::shared_ptr<MenuNode> keep = parent->FChildren[static_cast<size_t>(index)];
    if (FObserver && Contains(*parent))
        FObserver->Removing(*parent, index, node);
    parent->FChildren.erase(parent->FChildren.begin() + index);
    node.FParent = nullptr;
}

bool MenuModel::Contains(const MenuNode& node) const
{
    const MenuNode* n = &node;
    // A detached subtree ends at its own top node instead of the root, so its descendants count as
    // outside too.
    while (n->FParent)
        n = n->FParent;
    return n == FRoot.get();
}

void MenuModel::Changed(MenuNode& node)
{
    if (FObserver && Contains(node))
        FObserver->Changed(node);
}

void MenuModel::Click(MenuNode& node)
{
    // A copy: the handler may replace or drop its own node's handler while it runs.
    const sdk::TIMenuClickEvent handler = node.OnClick;
    if (!handler)
        return;
    // The sender shares ownership of the node, so a handler may remove its own item while running.
    // The node must already be held by a shared_ptr.
    sdk::TRef<sdk::TIMenuItemIntf> sender(CreateMenuItem(*this, node.shared_from_this()));
    handler(sender.get());
}

void MenuModel::DropHandlers()
{
    // DropBelow clears descendants only, so the root is done here.
    FRoot->OnClick = nullptr;
    DropBelow(*FRoot);
}

} // namespace kit
