// How a large unit's editor tells of its changes. QScintilla's accessibility bridge
// turns the position of every insertion and deletion, and of the caret at every
// update, into a character offset by counting the characters from the unit's start:
// at the end of a 10 MB unit that was 60 ms a keystroke and 60 ms its repaint. A large
// unit therefore gets no text notices from the editor (its textChanged and
// linesChanged come, once control is back in the event loop, from the notices before
// each change) and a plain accessible interface: its role and name, not its text.
// That holds only while no assistive technology listens: with a screen reader active,
// the editor keeps QScintilla's full interface and its notices, slower but whole.
#include "host/app/PascalEditor.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace app {

namespace {

// Up to this many bytes a count from the start takes about a millisecond.
constexpr int LargeUnitBytes = 1 << 18;

// The notices that carry an insertion or a deletion, and the flags only they have.
constexpr long TextNotices = QsciScintilla::SC_MOD_INSERTTEXT | QsciScintilla::SC_MOD_DELETETEXT
    | QsciScintilla::SC_PERFORMED_USER | QsciScintilla::SC_PERFORMED_UNDO | QsciScintilla::SC_PERFORMED_REDO
    | QsciScintilla::SC_MULTISTEPUNDOREDO | QsciScintilla::SC_LASTSTEPINUNDOREDO
    | QsciScintilla::SC_MULTILINEUNDOREDO | QsciScintilla::SC_STARTACTION;

} // namespace

// Asked before QScintilla's factory, since Qt asks for the most derived class first.
class PascalEditorAccess {
public:
    static QAccessibleInterface* Factory(const QString& className, QObject* object)
    {
        auto* editor = className == QLatin1String(PascalEditor::staticMetaObject.className())
            ? qobject_cast<PascalEditor*>(object)
            : nullptr;
        if (!editor || !editor->LargeUnit())
            return nullptr;
        return new QAccessibleWidget(editor, QAccessible::EditableText);
    }
};

void PascalEditor::WatchChanges()
{
    static const bool factory = (QAccessible::installFactory(PascalEditorAccess::Factory), true);
    (void)factory;
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this, [this](int, int type, const char*, int, int, int, int, int, int, int) {
        if (!(type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE)))
            return;
        emit Changing();
        if (!FLargeUnit || FChangeNoticePending)
            return;
        FChangeNoticePending = true;
        QMetaObject::invokeMethod(this, [this] {
            FChangeNoticePending = false;
            emit textChanged();
            emit linesChanged();
        }, Qt::QueuedConnection);
    });
}

void PascalEditor::FitChangeNoticesToLength(int length)
{
    const bool large = length > LargeUnitBytes && !QAccessible::isActive();
    if (large == FLargeUnit)
        return;
    FLargeUnit = large;
    const long all = SC_MODEVENTMASKALL;
    SendScintilla(SCI_SETMODEVENTMASK, static_cast<unsigned long>(large ? all & ~TextNotices : all));
    // The interface made for the editor so far goes: the next one is made for its size.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(this))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace app
