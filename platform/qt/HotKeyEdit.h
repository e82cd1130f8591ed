// A hot-key edit: takes one key with its modifiers as a shortcut value and shows it in
// the settings store's text form ("Shift+Ctrl+T").
//
// A key pressed without Ctrl or Alt (no modifier, or Shift alone) is refused and passed
// on to the window, so Enter and Esc still reach the dialog's buttons and Tab moves the
// focus. Backspace or Delete pressed alone clears the edit to no shortcut (0). A key the
// text form cannot name is refused too, since it could not be stored.
#pragma once

#include "sdk/ToolIntf.h"

#include <QLineEdit>

namespace platform::qt {

class THotKeyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit THotKeyEdit(QWidget* parent = nullptr);

    sdk::TShortCut HotKey() const { return FHotKey; }
    void SetHotKey(sdk::TShortCut hotKey);

signals:
    void HotKeyChanged(sdk::TShortCut hotKey);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ShowHotKey();
    sdk::TShortCut FHotKey = 0;
};

} // namespace platform::qt
