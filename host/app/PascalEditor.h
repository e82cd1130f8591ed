// The source editor of one tab: a QScintilla editor set up for Pascal units in the
// buffer's terms (UTF-8, CR LF line ends), with line numbers, a fixed-pitch font, the
// current line highlighted and the cursor free to stand past a line's end.
#pragma once

#include "host/app/ChangedSpan.h"

#include <Qsci/qsciscintilla.h>

#include <functional>

class QKeySequence;
class QTimer;

namespace app {

class BlockFolding;
class Bookmarks;

class PascalEditor : public QsciScintilla {
    Q_OBJECT
public:
    explicit PascalEditor(QWidget* parent = nullptr);
    ~PascalEditor() override;

    // Keys that belong to the window's menu win over the editor's own bindings, so an
    // add-in's shortcut reaches its menu item even where the editor binds the key too.
    void SetMenuShortcutTest(std::function<bool(const QKeySequence&)> isMenuShortcut);
    // A chord (a key with Ctrl or Alt) that no shortcut took reaches the editor: run
    // gives the window's menu a second look at it (a shifted digit arrives as its
    // character) and says whether an item ran. Otherwise only the editor's own binding
    // of the chord acts; its character is never typed.
    void SetMenuChordRunner(std::function<bool(const QKeyEvent&)> run);

    // Chooses how colouring and the notices of changes keep up with a text of that
    // many bytes (FitChangeNoticesToLength).
    void FitStylingToLength(int length);

    // Widens the line-number margin to fit the number of lines.
    void FitLineNumbers();
    // The text's size in points more (or less) than the font's own; the margins follow.
    void SetZoom(int points);

    // The unit's folds and the marked begin/end pair.
    BlockFolding& Folding() const { return *FFolding; }
    // Bookmarks 0..9, shown in their margin.
    Bookmarks& Marks() const { return *FBookmarks; }

    // Runs many edits at once (Replace All's, an undo of them) without a notice per
    // change: for each one QScintilla tells accessibility the change's character offset,
    // counted from the start of the text, so 100,000 changes in a 10 MB unit took
    // minutes. The notices before each change still go out (readers keep the text they
    // saw, the folds learn what changed); afterwards the text's listeners hear of one
    // change. While a screen reader listens, the edits are told one by one as ever.
    void EditInBulk(const std::function<void()>& edits);
    // As one bulk edit: an undo step may hold any number of changes.
    void undo() override;
    void redo() override;

    // A unit saved in Windows-1252 can hold only that code page's characters: text
    // with any other, typed, pasted, dropped or from an input method, is refused as a
    // whole (Refused says why) and the text stays as it was. Off: any text goes in.
    void SetOnlyWindows1252(bool only);
    bool OnlyWindows1252() const { return FOnlyWindows1252; }
    // Why text cannot go into this unit; empty when it can.
    QString RefusalOf(const QString& text) const;

signals:
    // The editor is being destroyed; its text can still be read.
    void Closing();
    // Text was refused (SetOnlyWindows1252); why, for the user.
    void Refused(const QString& why);
    // The text is about to change: before every insertion and deletion, in a unit of
    // any size (a large unit's textChanged comes later, PascalEditorNotices.cpp).
    void Changing();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    // Pasting and dropping: text the unit cannot hold is not taken.
    bool canInsertFromMimeData(const QMimeData* source) const override;
    // Files dropped on the editor are for the window to open, not text to insert.
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void ColourNextPart();
    // PascalEditorNotices.cpp: in a large unit textChanged and linesChanged come from
    // the notices before each change, once control is back in the event loop, and
    // the accessible interface is a plain one: QScintilla's accessibility bridge
    // counts the characters from the unit's start at every edit and every caret move.
    void WatchChanges();
    void FitChangeNoticesToLength(int length);
    bool LargeUnit() const { return FLargeUnit; }
    friend class PascalEditorAccess;

    // Refuses text the unit cannot hold, saying why; false then.
    bool Admits(const QString& text) const;

    std::function<bool(const QKeySequence&)> FIsMenuShortcut;
    std::function<bool(const QKeyEvent&)> FRunMenuChord;
    bool FInBulk = false;
    ChangedSpan FBulkSpan;
    QTimer* FColourTimer;
    BlockFolding* FFolding;
    Bookmarks* FBookmarks;
    int FNumberDigits = 0;
    bool FOnlyWindows1252 = false;
    bool FLargeUnit = false;
    bool FChangeNoticePending = false;
};

} // namespace app
