#include "host/app/PascalEditor.h"

#include "host/app/Bookmarks.h"
#include "host/app/Folding.h"

#include <Qsci/qscilexerpascal.h>

#include <QAccessible>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QTimer>

#include <algorithm>

namespace app {

namespace {

QFont EditorFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    if (font.pointSizeF() < 10)
        font.setPointSizeF(10);
    return font;
}

} // namespace

PascalEditor::PascalEditor(QWidget* parent) : QsciScintilla(parent), FColourTimer(new QTimer(this)), FFolding(nullptr), FBookmarks(nullptr)
{
    FColourTimer->setInterval(0);
    connect(FColourTimer, &QTimer::timeout, this, &PascalEditor::ColourNextPart);
    WatchChanges();
    // The buffer is UTF-8 with CR LF line ends, whatever the file held: typed, pasted
    // and dropped text arrives whole (in single-byte mode the editor takes it as
    // Latin-1, and the characters Windows-1252 has beyond it are lost).
    setUtf8(true);
    setEolMode(EolWindows);
    setEolVisibility(false);

    const QFont font = EditorFont();
    auto* lexer = new QsciLexerPascal(this);
    lexer->setDefaultFont(font);
    lexer->setFont(font, -1);
    QFont bold = font;
    bold.setBold(true);
    lexer->setFont(bold, QsciLexerPascal::Keyword);
    setLexer(lexer);
    setFont(font);

    setMarginType(0, NumberMargin);
    setMarginLineNumbers(0, true);
    setMarginsFont(font);
    setMarginsForegroundColor(QColor(0x80, 0x80, 0x80));
    setMarginsBackgroundColor(QColor(0xF3, 0xF3, 0xF3));
    setMarginWidth(1, 4);
    FitLineNumbers();
    connect(this, &QsciScintilla::linesChanged, this, &PascalEditor::FitLineNumbers);

    setCaretLineVisible(true);
    setCaretLineBackgroundColor(QColor(0xEE, 0xF3, 0xFB));
    SendScintilla(SCI_SETCARETLINEVISIBLEALWAYS, 1UL);
    setCaretWidth(2);
    SendScintilla(SCI_SETVIRTUALSPACEOPTIONS, SCVS_RECTANGULARSELECTION | SCVS_USERACCESSIBLE);

    setTabWidth(8);
    setIndentationWidth(2);
    setIndentationsUseTabs(false);
    setAutoIndent(true);
    setBackspaceUnindents(true);
    setBraceMatching(SloppyBraceMatch);
    setEdgeMode(EdgeLine);
    setEdgeColumn(100);
    setEdgeColor(QColor(0xE8, 0xE8, 0xE8));
    setSelectionBackgroundColor(QColor(0xB4, 0xD5, 0xFE));
    setSelectionForegroundColor(Qt::black);
    // A horizontal scroll bar only once a line is wider than the page.
    SendScintilla(SCI_SETSCROLLWIDTH, 1UL);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1UL);
    FFolding = new BlockFolding(this);
    FBookmarks = new Bookmarks(this);

    // Undo and redo by key go through undo() and redo() too (keyPressEvent).
    for (const int key : {'Z' | SCMOD_CTRL << 16, 'Y' | SCMOD_CTRL << 16, 'Z' | (SCMOD_CTRL | SCMOD_SHIFT) << 16,
             SCK_BACK | SCMOD_ALT << 16, SCK_BACK | (SCMOD_ALT | SCMOD_SHIFT) << 16})
        SendScintilla(SCI_CLEARCMDKEY, static_cast<unsigned long>(key));
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
        [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
            if (FInBulk)
                FBulkSpan.Note(type, position, length);
        });
}

void PascalEditor::EditInBulk(const std::function<void()>& edits)
{
    // A screen reader listening is told of every change, however long it takes.
    if (FInBulk || QAccessible::isActive()) {
        edits();
        return;
    }
    const long mask = SendScintilla(SCI_GETMODEVENTMASK);
    const long linesBefore = SendScintilla(SCI_GETLINECOUNT);
    FBulkSpan.Clear();
    struct Scope {
        PascalEditor& ed;
        long mask;
        ~Scope()
        {
            ed.SendScintilla(SCI_SETMODEVENTMASK, mask);
            ed.FInBulk = false;
        }
    } scope{*this, mask};
    FInBulk = true;
    // Only these: a notice goes out when any of its bits is in the mask, and the change's
    // own carry more bits than the kind of change.
    SendScintilla(SCI_SETMODEVENTMASK, SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE);
    edits();
    if (!FBulkSpan.Any())
        return;
    const long linesAfter = SendScintilla(SCI_GETLINECOUNT);
    emit textChanged();
    if (linesAfter != linesBefore)
        emit linesChanged();
}

void PascalEditor::undo()
{
    EditInBulk([this] { QsciScintilla::undo(); });
}

void PascalEditor::redo()
{
    EditInBulk([this] { QsciScintilla::redo(); });
}

PascalEditor::~PascalEditor() { emit Closing(); }

void PascalEditor::FitStylingToLength(int length)
{
    // Colouring a unit runs from its start to what is shown. Up to a megabyte that is
    // done before each paint; a longer unit shows at once and takes its colours in the
    // background, so a jump to its end does not wait for all of it.
    FitChangeNoticesToLength(length);
    constexpr int Large = 1 << 20;
    const bool large = length > Large;
    SendScintilla(SCI_SETIDLESTYLING, large ? SC_IDLESTYLING_TOVISIBLE : SC_IDLESTYLING_NONE);
    if (large)
        FColourTimer->start();
    else
        FColourTimer->stop();
}

void PascalEditor::ColourNextPart()
{
    // About a megabyte a step: a few tens of milliseconds, so keys and paints get their
    // turn in between and the whole unit is coloured much sooner than by the editor's
    // own idle steps.
    constexpr long Part = 1 << 20;
    const long styled = SendScintilla(SCI_GETENDSTYLED);
    const long length = SendScintilla(SCI_GETLENGTH);
    if (styled >= length) {
        FColourTimer->stop();
        return;
    }
    SendScintilla(SCI_COLOURISE, styled, std::min(length, styled + Part));
}

void PascalEditor::SetMenuShortcutTest(std::function<bool(const QKeySequence&)> isMenuShortcut)
{
    FIsMenuShortcut = std::move(isMenuShortcut);
}

void PascalEditor::SetMenuChordRunner(std::function<bool(const QKeyEvent&)> run) { FRunMenuChord = std::move(run); }

void PascalEditor::SetZoom(int points)
{
    zoomTo(points);
    FNumberDigits = 0;
    FitLineNumbers();
    FBookmarks->FitMargin();
}

void PascalEditor::FitLineNumbers()
{
    int digits = 1;
    for (int n = lines(); n >= 10; n /= 10)
        ++digits;
    digits = std::max(digits, 3);
    if (digits == FNumberDigits)
        return;
    FNumberDigits = digits;
    setMarginWidth(0, QString(digits + 1, QLatin1Char('9')));
}

bool PascalEditor::event(QEvent* e)
{
    if (e->type() == QEvent::ShortcutOverride && FIsMenuShortcut) {
        auto* ke = static_cast<QKeyEvent*>(e);
        const QKeySequence seq(ke->keyCombination());
        if (FIsMenuShortcut(seq)) {
            e->ignore();
            return true;
        }
    }
    return QsciScintilla::event(e);
}

void PascalEditor::keyPressEvent(QKeyEvent* e)
{
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
        if (FRunMenuChord && FRunMenuChord(*e)) {
            e->accept();
            return;
        }
        const Qt::KeyboardModifiers chord = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        const bool back = e->key() == Qt::Key_Backspace;
        if ((e->key() == Qt::Key_Z && chord == Qt::ControlModifier) || (back && chord == Qt::AltModifier)) {
            undo();
            e->accept();
            return;
        }
        if ((e->key() == Qt::Key_Y && chord == Qt::ControlModifier)
            || (e->key() == Qt::Key_Z && chord == (Qt::ControlModifier | Qt::ShiftModifier))
            || (back && chord == (Qt::AltModifier | Qt::ShiftModifier))) {
            redo();
            e->accept();
            return;
        }
        // The editor's own commands only: without its text an unbound chord does nothing.
        QKeyEvent bare(e->type(), e->key(), e->modifiers(), e->nativeScanCode(), e->nativeVirtualKey(),
            e->nativeModifiers(), QString(), e->isAutoRepeat(), e->count());
        QsciScintilla::keyPressEvent(&bare);
        e->setAccepted(bare.isAccepted());
        return;
    }
    const QString text = e->text();
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (plain && !text.isEmpty() && !isReadOnly() && !Admits(text)) {
        e->accept();
        return;
    }
    QsciScintilla::keyPressEvent(e);
}

} // namespace app

namespace app {

void PascalEditor::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasUrls())
        e->ignore();
    else
        QsciScintilla::dragEnterEvent(e);
}

void PascalEditor::dragMoveEvent(QDragMoveEvent* e)
{
    if (e->mimeData()->hasUrls())
        e->ignore();
    else
        QsciScintilla::dragMoveEvent(e);
}

void PascalEditor::dropEvent(QDropEvent* e)
{
    if (e->mimeData()->hasUrls())
        e->ignore();
    else
        QsciScintilla::dropEvent(e);
}

} // namespace app
