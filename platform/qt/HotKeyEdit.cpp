#include "platform/qt/HotKeyEdit.h"

#include "platform/ShortCut.h"
#include "platform/qt/KeyConv.h"

#include <QKeyEvent>

namespace platform::qt {

namespace {

constexpr Qt::KeyboardModifiers kModifierMask = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

bool IsModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta
        || key == Qt::Key_AltGr;
}

// The prefixes of a key still held, in the text form's order.
QString ModifierText(Qt::KeyboardModifiers modifiers)
{
    QString text;
    if (modifiers & Qt::ShiftModifier)
        text += QStringLiteral("Shift+");
    if (modifiers & Qt::ControlModifier)
        text += QStringLiteral("Ctrl+");
    if (modifiers & Qt::AltModifier)
        text += QStringLiteral("Alt+");
    return text;
}

Qt::KeyboardModifiers ModifierOfKey(int key)
{
    switch (key) {
    case Qt::Key_Shift: return Qt::ShiftModifier;
    case Qt::Key_Control: return Qt::ControlModifier;
    case Qt::Key_Alt: return Qt::AltModifier;
    default: return Qt::NoModifier;
    }
}

} // namespace

THotKeyEdit::THotKeyEdit(QWidget* parent) : QLineEdit(parent)
{
    // Read-only keeps out paste, drops and input methods; the keys come to us anyway.
    setReadOnly(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFocusPolicy(Qt::StrongFocus);
}

void THotKeyEdit::SetHotKey(sdk::TShortCut hotKey)
{
    const bool changed = hotKey != FHotKey;
    FHotKey = hotKey;
    ShowHotKey();
    if (changed)
        emit HotKeyChanged(FHotKey);
}

void THotKeyEdit::ShowHotKey() { setText(QString::fromStdString(ShortCutToText(FHotKey))); }

bool THotKeyEdit::event(QEvent* event)
{
    // Keys with Ctrl or Alt belong to this edit while it has the focus, not to menu or
    // window shortcuts.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) || key->key() == Qt::Key_Backspace
            || key->key() == Qt::Key_Delete) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void THotKeyEdit::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers() & kModifierMask;
    if (IsModifierKey(key)) {
        setText(ModifierText(modifiers | ModifierOfKey(key)));
        event->accept();
        return;
    }
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && modifiers == Qt::NoModifier) {
        SetHotKey(0);
        event->accept();
        return;
    }
    if (!(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
        // No modifier or Shift alone: not a hot key. Enter, Esc and the like go on to
        // the window.
        ShowHotKey();
        event->ignore();
        return;
    }
    const sdk::TShortCut value = ShortCutFromQt(key, event->modifiers());
    if (value != 0 && !ShortCutToText(value).empty())
        SetHotKey(value);
    else
        ShowHotKey();
    event->accept();
}

void THotKeyEdit::keyReleaseEvent(QKeyEvent* event)
{
    if (IsModifierKey(event->key())) {
        const Qt::KeyboardModifiers held = event->modifiers() & kModifierMask & ~ModifierOfKey(event->key());
        if (held == Qt::NoModifier)
            ShowHotKey();
        else
            setText(ModifierText(held));
    }
    event->accept();
}

void THotKeyEdit::focusOutEvent(QFocusEvent* event)
{
    ShowHotKey();
    QLineEdit::focusOutEvent(event);
}

} // namespace platform::qt
