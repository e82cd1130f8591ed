#include "host/app/Folding.h"

#include <Qsci/qsciscintilla.h>

#include <QColor>
#include <QTimer>

#include <algorithm>

namespace app {

namespace {

using Sci = QsciScintillaBase;

// An edit of more lines than this is a new text: read whole, from one pointer, rather
// than line by line.
constexpr int WholeReadLines = 2000;

void DefineMarker(QsciScintilla* ed, int number, int symbol)
{
    ed->SendScintilla(Sci::SCI_MARKERDEFINE, number, symbol);
    ed->SendScintilla(Sci::SCI_MARKERSETFORE, number, QColor(Qt::white));
    ed->SendScintilla(Sci::SCI_MARKERSETBACK, number, QColor(0x80, 0x80, 0x80));
}

} // namespace

BlockFolding::BlockFolding(QsciScintilla* editor) : QObject(editor), FEditor(editor), FTimer(new QTimer(this))
{
    FTimer->setSingleShot(true);
    FTimer->setInterval(0);
    connect(FTimer, &QTimer::timeout, this, &BlockFolding::Flush);

    // The lexer's own folding knows neither routines nor repeat/until, and stops at a
    // {$region}: the levels are set here alone.
    editor->SendScintilla(Sci::SCI_SETPROPERTY, "fold", "0");
    editor->SendScintilla(Sci::SCI_SETMARGINTYPEN, Margin, Sci::SC_MARGIN_SYMBOL);
    editor->SendScintilla(Sci::SCI_SETMARGINMASKN, Margin, Sci::SC_MASK_FOLDERS);
    editor->SendScintilla(Sci::SCI_SETMARGINSENSITIVEN, Margin, 1L);
    editor->SendScintilla(Sci::SCI_SETMARGINWIDTHN, Margin, 16L);
    editor->SendScintilla(Sci::SCI_SETFOLDMARGINCOLOUR, 1L, QColor(0xF3, 0xF3, 0xF3));
    editor->SendScintilla(Sci::SCI_SETFOLDMARGINHICOLOUR, 1L, QColor(0xF3, 0xF3, 0xF3));
    DefineMarker(editor, Sci::SC_MARKNUM_FOLDEROPEN, Sci::SC_MARK_BOXMINUS);
    DefineMarker(editor, Sci::SC_MARKNUM_FOLDER, Sci::SC_MARK_BOXPLUS);
    DefineMarker(editor, Sci::SC_MARKNUM_FOLDERSUB, Sci::SC_MARK_VLINE);
    DefineMarker(editor, Sci::SC_MARKNUM_FOLDERTAIL, Sci::SC_MARK_LCORNER);
    DefineMarker(editor, Sci::SC_MARKNUM_FOLDEREND, Sci::SC_MARK_BOXPLUSCONNECTED);
    DefineMarker(editor, Sci::SC_MARKNUM_FOLDEROPENMID, Sci::SC_MARK_BOXMINUSCONNECTED);
    DefineMarker(editor, Sci::SC_MARKNUM_FOLDERMIDTAIL, Sci::SC_MARK_TCORNER);
    // Clicks fold, a lost head unfolds its lines, a jump into a fold opens it.
    editor->SendScintilla(Sci::SCI_SETAUTOMATICFOLD,
        Sci::SC_AUTOMATICFOLD_SHOW | Sci::SC_AUTOMATICFOLD_CLICK | Sci::SC_AUTOMATICFOLD_CHANGE);
    editor->SendScintilla(Sci::SCI_SETFOLDFLAGS, Sci::SC_FOLDFLAG_LINEAFTER_CONTRACTED);

    editor->SendScintilla(Sci::SCI_INDICSETSTYLE, PairIndicator, Sci::INDIC_STRAIGHTBOX);
    editor->SendScintilla(Sci::SCI_INDICSETFORE, PairIndicator, QColor(0x30, 0x80, 0xD0));
    editor->SendScintilla(Sci::SCI_INDICSETALPHA, PairIndicator, 60L);
    editor->SendScintilla(Sci::SCI_INDICSETOUTLINEALPHA, PairIndicator, 200L);
    editor->SendScintilla(Sci::SCI_INDICSETUNDER, PairIndicator, 1L);

    const long mask = editor->SendScintilla(Sci::SCI_GETMODEVENTMASK);
    editor->SendScintilla(Sci::SCI_SETMODEVENTMASK, mask | Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE);
    connect(editor, &QsciScintillaBase::SCN_MODIFIED, this,
        [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
            if (!(type & (Sci::SC_MOD_BEFOREINSERT | Sci::SC_MOD_BEFOREDELETE)))
                return;
            if (!FChanged.Any())
                FLinesBefore = FEditor->SendScintilla(Sci::SCI_GETLINECOUNT);
            FChanged.Note(type, position, length);
            FPairDue = true;
            // Not now: the editor is about to change.
            Schedule();
        });
    connect(editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if (updated & (Sci::SC_UPDATE_CONTENT | Sci::SC_UPDATE_SELECTION)) {
            FPairDue = true;
            Schedule();
        }
    });
    // The text first, then its folds: a large unit's take a moment.
    connect(editor, &QsciScintillaBase::SCN_PAINTED, this, [this] {
        if (!FShown) {
            FShown = true;
            Schedule();
        }
    }, Qt::QueuedConnection);
}

void BlockFolding::Schedule()
{
    if (FShown && !FTimer->isActive())
        FTimer->start();
}

void BlockFolding::TakeChanges()
{
    if (!FChanged.Any())
        return;
    const long lines = FEditor->SendScintilla(Sci::SCI_GETLINECOUNT);
    const int first = static_cast<int>(FEditor->SendScintilla(Sci::SCI_LINEFROMPOSITION, FChanged.First()));
    const int last = static_cast<int>(FEditor->SendScintilla(Sci::SCI_LINEFROMPOSITION, FChanged.Last()));
    const int added = last - first + 1;
    LinesReplaced(first, added - static_cast<int>(lines - FLinesBefore), added);
    FChanged.Clear();
}

void BlockFolding::LinesReplaced(int line, int removed, int added)
{
    if (FWhole)
        return;
    if (removed < 1 || std::max(removed, added) > WholeReadLines)
        FWhole = true;
    else
        FBlocks.Replaced(line, removed, added);
}

void BlockFolding::Flush()
{
    FTimer->stop();
    UpdateLevels();
    if (FPairDue)
        UpdatePair();
}

void BlockFolding::FoldAll(bool fold)
{
    Flush();
    FEditor->SendScintilla(Sci::SCI_FOLDALL, fold ? Sci::SC_FOLDACTION_CONTRACT : Sci::SC_FOLDACTION_EXPAND);
}

tagindex::TLineReader BlockFolding::Reader() const
{
    QsciScintilla* ed = FEditor;
    return [ed](int line) {
        const long start = ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, line);
        const long end = ed->SendScintilla(Sci::SCI_GETLINEENDPOSITION, line);
        const auto* bytes = reinterpret_cast<const char*>(ed->SendScintilla(Sci::SCI_GETRANGEPOINTER, start, end - start));
        return bytes ? std::string_view(bytes, static_cast<size_t>(end - start)) : std::string_view();
    };
}

void BlockFolding::UpdateLevels()
{
    // Setting a lexer turns its folding on again; its levels would then be mixed in.
    if (FEditor->SendScintilla(Sci::SCI_GETPROPERTYINT, "fold", 0L) != 0) {
        FEditor->SendScintilla(Sci::SCI_SETPROPERTY, "fold", "0");
        FWhole = true;
    }
    TakeChanges();
    const int lines = static_cast<int>(FEditor->SendScintilla(Sci::SCI_GETLINECOUNT));
    if (FWhole || FBlocks.LineCount() != lines) {
        const auto* text = reinterpret_cast<const char*>(FEditor->SendScintilla(Sci::SCI_GETCHARACTERPOINTER));
        const long length = FEditor->SendScintilla(Sci::SCI_GETLENGTH);
        FBlocks.Reset(std::string_view(text ? text : "", static_cast<size_t>(text ? length : 0)));
        FWhole = false;
        FLinesRead += lines;
        SetLevels(0, FBlocks.LineCount());
        return;
    }
    if (!FBlocks.Pending())
        return;
    const auto [first, last] = FBlocks.Update(Reader());
    FLinesRead += last - first;
    SetLevels(first, last);
}

void BlockFolding::SetLevels(int first, int last)
{
    constexpr int MostLevels = Sci::SC_FOLDLEVELNUMBERMASK - Sci::SC_FOLDLEVELBASE;
    constexpr long Automatic = Sci::SC_AUTOMATICFOLD_SHOW | Sci::SC_AUTOMATICFOLD_CLICK;
    // The editor opens each new head's block as the head comes (a lost head must not
    // leave its lines hidden), and to find the block's end it colours the text up to it:
    // for a whole unit that is most of the time. With every line shown there is nothing
    // to open, so many lines are set without it.
    const bool quick = last - first > 64 && FEditor->SendScintilla(Sci::SCI_GETALLLINESVISIBLE);
    if (quick)
        FEditor->SendScintilla(Sci::SCI_SETAUTOMATICFOLD, Automatic);
    // No notice of each level to the editor's listeners either: none of them folds.
    const long mask = FEditor->SendScintilla(Sci::SCI_GETMODEVENTMASK);
    FEditor->SendScintilla(Sci::SCI_SETMODEVENTMASK, mask & ~Sci::SC_MOD_CHANGEFOLD);
    for (int line = first; line < last; ++line) {
        int level = Sci::SC_FOLDLEVELBASE + std::min(FBlocks.Level(line), MostLevels);
        if (FBlocks.Header(line))
            level |= Sci::SC_FOLDLEVELHEADERFLAG;
        FEditor->SendScintilla(Sci::SCI_SETFOLDLEVEL, line, level);
    }
    FEditor->SendScintilla(Sci::SCI_SETMODEVENTMASK, mask);
    if (quick)
        FEditor->SendScintilla(Sci::SCI_SETAUTOMATICFOLD, Automatic | Sci::SC_AUTOMATICFOLD_CHANGE);
}

void BlockFolding::UpdatePair()
{
    FPairDue = false;
    const long length = FEditor->SendScintilla(Sci::SCI_GETLENGTH);
    FEditor->SendScintilla(Sci::SCI_SETINDICATORCURRENT, PairIndicator);
    if (FMarked)
        FEditor->SendScintilla(Sci::SCI_INDICATORCLEARRANGE, 0L, length);
    FMarked.reset();
    const long pos = FEditor->SendScintilla(Sci::SCI_GETCURRENTPOS);
    const int line = static_cast<int>(FEditor->SendScintilla(Sci::SCI_LINEFROMPOSITION, pos));
    const long lineStart = FEditor->SendScintilla(Sci::SCI_POSITIONFROMLINE, line);
    const auto pair = FBlocks.PairAt(line, static_cast<int>(pos - lineStart) + 1, Reader());
    if (!pair)
        return;
    const auto mark = [&](int atLine, int column, int wordLength) {
        const long at = FEditor->SendScintilla(Sci::SCI_POSITIONFROMLINE, atLine) + column - 1;
        FEditor->SendScintilla(Sci::SCI_INDICATORFILLRANGE, at, wordLength);
    };
    mark(pair->OpenLine, pair->OpenColumn, pair->OpenLength);
    mark(pair->CloseLine, pair->CloseColumn, pair->CloseLength);
    FMarked = pair;
}

} // namespace app
