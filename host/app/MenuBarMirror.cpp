#include "host/app/MenuBarMirror.h"

#include "platform/Messages.h"
#include "platform/qt/AnsiText.h"
#include "platform/qt/KeyConv.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <exception>
#include <functional>

namespace app {

namespace {

QMenu* OwnMenu(QAction* action)
{
    auto* menu = action ? action->menu<QMenu*>() : nullptr;
    return menu && menu->menuAction() == action ? menu : nullptr;
}

void ForgetActions(kit::MenuNode& node)
{
    for (const auto& child : node.Children())
        ForgetActions(*child);
    node.UserData = nullptr;
}

bool Usable(const kit::MenuNode& node)
{
    return (node.Flags & sdk::mfEnabled) && (node.Flags & sdk::mfVisible);
}

bool Within(const kit::MenuNode* node, const kit::MenuNode* tree)
{
    for (; node; node = node->Parent())
        if (node == tree)
            return true;
    return false;
}

// Every node below node, depth first, until visit says stop.
template <class F>
bool AnyBelow(const kit::MenuNode& node, F&& visit)
{
    for (const auto& child : node.Children())
        if (visit(child) || AnyBelow(*child, visit))
            return true;
    return false;
}

bool FindShortcut(const kit::MenuNode& node, const QKeySequence& seq)
{
    for (const auto& child : node.Children()) {
        if (!Usable(*child))
            continue;
        if (child->ShortCut != 0 && platform::qt::KeySequenceFromShortCut(child->ShortCut) == seq)
            return true;
        if (FindShortcut(*child, seq))
            return true;
    }
    return false;
}

} // namespace

MenuBarMirror::MenuBarMirror(kit::MenuModel& model, QMenuBar* bar) : FModel(model), FBar(bar)
{
    std::function<void(kit::MenuNode&)> mirror = [&](kit::MenuNode& parent) {
        for (size_t i = 0; i < parent.Children().size(); ++i) {
            MakeAction(parent, static_cast<int>(i), parent.Children()[i]);
            mirror(*parent.Children()[i]);
        }
    };
    mirror(FModel.Root());
    FModel.SetObserver(this);
}

MenuBarMirror::~MenuBarMirror()
{
    FModel.SetObserver(nullptr);
    ForgetActions(FModel.Root());
}

QAction* MenuBarMirror::ActionOf(const kit::MenuNode& node) { return static_cast<QAction*>(node.UserData); }

QWidget* MenuBarMirror::Holder(kit::MenuNode& parent) const
{
    if (&parent == &FModel.Root())
        return FBar;
    return OwnMenu(ActionOf(parent));
}

QWidget* MenuBarMirror::Container(kit::MenuNode& parent)
{
    if (QWidget* holder = Holder(parent))
        return holder;
    QAction* action = ActionOf(parent);
    QWidget* outer = parent.Parent() ? Holder(*parent.Parent()) : nullptr;
    if (!action || !outer)
        return nullptr;
    // A plain item gets its first child: it becomes a submenu in its place.
    auto* menu = new QMenu(outer);
    outer->insertAction(action, menu->menuAction());
    outer->removeAction(action);
    action->deleteLater();
    parent.UserData = menu->menuAction();
    Update(parent);
    return menu;
}

void MenuBarMirror::MakeAction(kit::MenuNode& parent, int index, const std::shared_ptr<kit::MenuNode>& node)
{
    QWidget* container = Container(parent);
    if (!container)
        return;
    QAction* before = container->actions().value(index, nullptr);
    QAction* action = nullptr;
    if (&parent == &FModel.Root()) {
        auto* menu = new QMenu(FBar);
        action = menu->menuAction();
    } else {
        action = new QAction(container);
        std::weak_ptr<kit::MenuNode> weak = node;
        QObject::connect(action, &QAction::triggered, action, [this, weak] {
            if (auto target = weak.lock())
                Run(FModel, target);
        });
    }
    container->insertAction(before, action);
    node->UserData = action;
    Update(*node);
}

void MenuBarMirror::Update(kit::MenuNode& node)
{
    QAction* action = ActionOf(node);
    if (!action)
        return;
    const bool separator = node.Caption == "-" && !OwnMenu(action);
    action->setSeparator(separator);
    action->setText(separator ? QString() : platform::FromAnsi(node.Caption));
    const bool yields = FIsOwn && node.ShortCut != 0 && FIsOwn(node) && HeldByOther(node.ShortCut, nullptr);
    action->setShortcut(yields ? QKeySequence() : platform::qt::KeySequenceFromShortCut(node.ShortCut));
    action->setStatusTip(platform::FromAnsi(node.Hint));
    action->setEnabled(node.Flags & sdk::mfEnabled);
    action->setVisible(node.Flags & sdk::mfVisible);
    action->setObjectName(QString::fromStdString(node.Name));
}

void MenuBarMirror::Inserted(kit::MenuNode& parent, int index, kit::MenuNode& node)
{
    const auto& siblings = parent.Children();
    if (index < 0 || index >= static_cast<int>(siblings.size()) || siblings[index].get() != &node)
        return;
    MakeAction(parent, index, siblings[index]);
    // A node may come with children of its own.
    std::function<void(kit::MenuNode&)> mirror = [&](kit::MenuNode& p) {
        for (size_t i = 0; i < p.Children().size(); ++i) {
            MakeAction(p, static_cast<int>(i), p.Children()[i]);
            mirror(*p.Children()[i]);
        }
    };
    mirror(node);
    if (FIsOwn && !FIsOwn(node))
        UpdateOwn(nullptr);
}

void MenuBarMirror::Removing(kit::MenuNode& parent, int, kit::MenuNode& node)
{
    if (FIsOwn && !FIsOwn(node))
        UpdateOwn(&node);
    QAction* action = ActionOf(node);
    ForgetActions(node);
    if (!action)
        return;
    if (QWidget* outer = Holder(parent))
        outer->removeAction(action);
    // Later, not now: the action may be the one whose click is running.
    if (QMenu* menu = OwnMenu(action))
        menu->deleteLater();
    else
        action->deleteLater();
}

void MenuBarMirror::Changed(kit::MenuNode& node)
{
    Update(node);
    if (FIsOwn && !FIsOwn(node))
        UpdateOwn(nullptr);
}

bool MenuBarMirror::IsMenuShortcut(const QKeySequence& seq) const { return FindShortcut(FModel.Root(), seq); }

void MenuBarMirror::SetOwnItems(std::function<bool(const kit::MenuNode&)> isOwn)
{
    FIsOwn = std::move(isOwn);
    UpdateOwn(nullptr);
}

bool MenuBarMirror::HeldByOther(sdk::TShortCut shortCut, const kit::MenuNode* leaving) const
{
    return AnyBelow(FModel.Root(), [&](const std::shared_ptr<kit::MenuNode>& n) {
        return n->ShortCut == shortCut && Usable(*n) && !FIsOwn(*n) && !Within(n.get(), leaving);
    });
}

void MenuBarMirror::UpdateOwn(const kit::MenuNode* leaving)
{
    if (!FIsOwn)
        return;
    AnyBelow(FModel.Root(), [&](const std::shared_ptr<kit::MenuNode>& n) {
        if (QAction* action = ActionOf(*n); action && n->ShortCut != 0 && FIsOwn(*n)) {
            const bool yields = HeldByOther(n->ShortCut, leaving);
            action->setShortcut(yields ? QKeySequence() : platform::qt::KeySequenceFromShortCut(n->ShortCut));
        }
        return false;
    });
}

std::shared_ptr<kit::MenuNode> MenuBarMirror::ItemOf(sdk::TShortCut shortCut) const
{
    if (shortCut == 0)
        return nullptr;
    std::shared_ptr<kit::MenuNode> own;
    std::shared_ptr<kit::MenuNode> other;
    AnyBelow(FModel.Root(), [&](const std::shared_ptr<kit::MenuNode>& n) {
        if (n->ShortCut != shortCut || !Usable(*n) || !n->Parent() || !Usable(*n->Parent()))
            return false;
        if (FIsOwn && FIsOwn(*n)) {
            if (!own)
                own = n;
            return false;
        }
        other = n;
        return true;
    });
    return other ? other : own;
}

void MenuBarMirror::Run(kit::MenuModel& model, const std::shared_ptr<kit::MenuNode>& node)
{
    try {
        model.Click(*node);
    } catch (const std::exception& e) {
        platform::ShowError(e.what());
    } catch (...) {
        platform::ShowError("The command failed with an unknown error");
    }
}

} // namespace app
