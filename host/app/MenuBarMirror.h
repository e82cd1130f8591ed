// Keeps a Qt menu bar in step with the host's menu model: each top-level node is a
// menu of the bar, each other node an action of its parent's menu (a submenu once it
// has children), at the node's index, with its caption ("&" marks the mnemonic, "-"
// is a separator), shortcut, hint and flags (enabled, visible). Triggering an action
// runs the node's handler; whatever the handler throws is shown in an error box and
// goes no further.
#pragma once

#include "host/kit/MenuModel.h"

#include <functional>
#include <memory>

class QAction;
class QKeySequence;
class QMenuBar;
class QWidget;

namespace app {

class MenuBarMirror : public kit::MenuObserver {
public:
    // Mirrors what the model already holds and observes it from then on.
    MenuBarMirror(kit::MenuModel& model, QMenuBar* bar);
    // Stops observing; the actions stay with the bar.
    ~MenuBarMirror() override;
    MenuBarMirror(const MenuBarMirror&) = delete;
    MenuBarMirror& operator=(const MenuBarMirror&) = delete;

    void Inserted(kit::MenuNode& parent, int index, kit::MenuNode& node) override;
    void Removing(kit::MenuNode& parent, int index, kit::MenuNode& node) override;
    void Changed(kit::MenuNode& node) override;

    static QAction* ActionOf(const kit::MenuNode& node);
    // True when seq is the shortcut of an item the user could pick now.
    bool IsMenuShortcut(const QKeySequence& seq) const;

    // Marks the window's own items: each gives up its key (it shows none) while an item
    // someone else put in the menu, an add-in's, is bound to the same shortcut.
    void SetOwnItems(std::function<bool(const kit::MenuNode&)> isOwn);
    // The item the user could pick now that a shortcut value stands for, another's
    // before the window's own; null when none.
    std::shared_ptr<kit::MenuNode> ItemOf(sdk::TShortCut shortCut) const;

    // Runs the node's handler as a click does, with the error box for what it throws.
    static void Run(kit::MenuModel& model, const std::shared_ptr<kit::MenuNode>& node);

private:
    QWidget* Holder(kit::MenuNode& parent) const; // the bar or menu holding its children
    QWidget* Container(kit::MenuNode& parent);   // the same, made when missing
    void MakeAction(kit::MenuNode& parent, int index, const std::shared_ptr<kit::MenuNode>& node);
    void Update(kit::MenuNode& node);
    // Someone else's item came, went or changed: the own items' keys are weighed again.
    void UpdateOwn(const kit::MenuNode* leaving);
    bool HeldByOther(sdk::TShortCut shortCut, const kit::MenuNode* leaving) const;

    kit::MenuModel& FModel;
    QMenuBar* FBar;
    std::function<bool(const kit::MenuNode&)> FIsOwn;
};

} // namespace app
