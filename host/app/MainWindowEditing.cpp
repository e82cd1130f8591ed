// The main window's editing commands beyond the basic ones: Find Previous, Replace,
// Find in Files, the Source menu; with the keys Lazarus users know, where the add-in
// leaves them free.
#include "host/app/MainWindow.h"

#include "host/app/Bookmarks.h"
#include "host/app/CodeExplorer.h"
#include "host/app/EditCommands.h"
#include "host/app/EditorSearch.h"
#include "host/app/FileSearch.h"
#include "host/app/Folding.h"
#include "host/app/PascalEditor.h"
#include "host/app/ReplaceDialog.h"
#include "host/app/SearchResultsDock.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/qt/AnsiText.h"
#include "platform/ShortCut.h"

#include <Qsci/qsciprinter.h>

#include <QDir>
#include <QFileInfo>
#include <QStatusBar>

#include <algorithm>

namespace app {

namespace {

using platform::scCtrl;
using platform::scShift;
using platform::ShortCut;
namespace vk = platform::vk;

} // namespace

// The final true marks an item that needs an open document. Find in Files goes without it, because
// FindInFilesCommand can start from the current directory when no unit is open.
void MainWindow::AddSearchItems(const std::shared_ptr<kit::MenuNode>& search)
{
    AddItem(search, "Find &Previous", "SearchFindPreviousItem", ShortCut(vk::F3, scShift),
        [this] { FindPreviousCommand(); }, true);
    AddItem(search, "&Replace...", "SearchReplaceItem", ShortCut('R', scCtrl), [this] { ReplaceCommand(); }, true);
    AddItem(search, "Find in F&iles...", "SearchFindInFilesItem", ShortCut('F', scCtrl | scShift),
        [this] { FindInFilesCommand(); });
    AddItem(search, "-", "SearchSep1", 0, nullptr);
}

void MainWindow::AddSourceMenu()
{
    auto source = AddMenu("S&ource", "SourceMenu");
    // Wraps an editor command as a menu action. The document is looked up when the item runs, not
    // when the menu is built, so the command reaches whichever tab is in front then, and does
    // nothing when there is none.
    const auto onEditor = [this](std::function<void(PascalEditor&)> command) {
        return [this, command = std::move(command)] {
            if (auto doc = CurrentDocument())
                command(*doc->Editor());
        };
    };
    AddItem(source, "Toggle &Comment", "SourceToggleCommentItem", ShortCut(vk::Oem2, scCtrl),
        onEditor([](PascalEditor& ed) { ToggleLineComment(ed); }), true);
    AddItem(source, "&Indent Block", "SourceIndentItem", ShortCut('I', scCtrl | scShift),
        onEditor([](PascalEditor& ed) { IndentLines(ed, true); }), true);
    AddItem(source, "&Unindent Block", "SourceUnindentItem", ShortCut('U', scCtrl | scShift),
        onEditor([](PascalEditor& ed) { IndentLines(ed, false); }), true);
    AddItem(source, "-", "SourceSep1", 0, nullptr);
    // These two have no action and no key of their own; they are the parents that the loop below
    // fills.
    auto toggle = AddItem(source, "Toggle &Bookmark", "SourceToggleBookmarkMenu", 0, nullptr);
    auto go = AddItem(source, "&Go to Bookmark", "SourceGoToBookmarkMenu", 0, nullptr);
    // For n = 3 this gives the caption "Bookmark &3", the name "SourceToggleBookmark3Item" and the
    // keys Ctrl+Shift+3 to toggle and Ctrl+3 to go. '0' + n is a digit only for 0 to 9, so
    // Bookmarks::Count must not pass 10. The caption and name strings die within the loop turn, so
    // AddItem must not keep their pointers.
    for (int n = 0; n < Bookmarks::Count; ++n) {
        const std::string caption = "Bookmark &" + std::to_string(n);
        AddItem(toggle, caption.c_str(), ("SourceToggleBookmark" + std::to_string(n) + "Item").c_str(),
            ShortCut('0' + n, scCtrl | scShift), onEditor([n](PascalEditor& ed) { ed.Marks().Toggle(n); }), true);
        AddItem(go, caption.c_str(), ("SourceGoToBookmark" + std::to_string(n) + "Item").c_str(), ShortCut('0' + n, scCtrl),
            onEditor([n](PascalEditor& ed) { ed.Marks().GoTo(n); }), true);
    }
}

void MainWindow::AddViewMenu()
{
    auto view = AddMenu("&View", "ViewMenu");
    // The zoom items need no document: the level belongs to the window, not to one editor.
    AddItem(view, "Zoom &In", "ViewZoomInItem", ShortCut(vk::OemPlus, scCtrl), [this] { Zoom(1); });
    AddItem(view, "Zoom &Out", "ViewZoomOutItem", ShortCut(vk::OemMinus, scCtrl), [this] { Zoom(-1); });
    // Ctrl+0 is bookmark 0's, as in Lazarus.
    AddItem(view, "&Reset Zoom", "ViewZoomResetItem", ShortCut(vk::Numpad0, scCtrl), [this] { Zoom(0); });
    AddItem(view, "-", "ViewSep1", 0, nullptr);
    const auto foldAll = [this](bool fold) {
        return [this, fold] {
            if (auto doc = CurrentDocument())
                doc->Editor()->Folding().FoldAll(fold);
        };
    };
    AddItem(view, "&Fold All", "ViewFoldAllItem", 0, foldAll(true), true);
    AddItem(view, "&Unfold All", "ViewUnfoldAllItem", 0, foldAll(false), true);
    AddItem(view, "-", "ViewSep2", 0, nullptr);
    AddItem(view, "Code &Explorer", "ViewCodeExplorerItem", 0, [this] {
        // isHidden is the dock's own flag, so the toggle does not depend on whether the main
        // window itself is showing. FExplorer is read only when the item runs, so the menu may be
        // built before SetUpCodeExplorer, but that must have run before the item is used.
        FExplorer->setVisible(FExplorer->isHidden());
        if (!FExplorer->isHidden())
            FExplorer->raise();
    });
}

QString MainWindow::ProposedSavePath(const Document& doc) const
{
    if (doc.OnDisk())
        return doc.Path();
    // A unit never saved borrows the folder of the first other tab that is on disk: with
    // /p/Main.pas open, a unit titled Unit2.pas is proposed as /p/Unit2.pas. If no other tab is on
    // disk, its own path is used.
    for (int i = 0; i < DocumentCount(); ++i) {
        auto other = DocumentAt(i);
        if (other && other.get() != &doc && other->OnDisk())
            return QFileInfo(other->Path()).absoluteDir().absoluteFilePath(doc.Title());
    }
    return doc.Path();
}

void MainWindow::SetUpCodeExplorer()
{
    FExplorer = new CodeExplorer(this);
    addDockWidget(Qt::LeftDockWidgetArea, FExplorer);
}

// Steps add up in FZoom and stop at -10 and 20: at 20, another Zoom In leaves 20. Zero is no step
// but a reset.
void MainWindow::Zoom(int points)
{
    // As far as Scintilla goes: ten points either way.
    FZoom = points == 0 ? 0 : std::clamp(FZoom + points, -10, 20);
    for (const auto& doc : FDocuments)
        if (PascalEditor* ed = doc->Editor())
            ed->SetZoom(FZoom);
}

void MainWindow::SaveAllCommand()
{
    // In tab order, taken first: a save may ask, and asking runs events.
    std::vector<std::shared_ptr<Document>> docs;
    for (int i = 0; i < DocumentCount(); ++i)
        docs.push_back(DocumentAt(i));
    // The copied pointers keep each document alive while questions run, and one that has no editor
    // by its turn is skipped. The result of a save is ignored, so a cancel or failure for one unit
    // does not stop the rest.
    for (const auto& doc : docs)
        if (doc && doc->Editor() && doc->Modified())
            SaveDocument(*doc);
}

void MainWindow::CloseAllCommand()
{
    // Each asks about its own changes; a Cancel keeps that unit and the ones after it.
    while (DocumentCount() > 0) {
        // Index 0 each time, since closing a tab moves the next one up. The loop ends only if a
        // true from CloseDocument means the tab is gone. The local pointer keeps the document
        // alive while CloseDocument works on the reference.
        auto doc = DocumentAt(0);
        if (!doc || !CloseDocument(*doc))
            return;
    }
}

void MainWindow::RevertCommand()
{
    auto doc = CurrentDocument();
    if (!doc || !doc->OnDisk())
        return;
    if (doc->Modified()
        && !FPrompts->Confirm(this, QStringLiteral("Revert"),
            QStringLiteral("Lose the changes to %1 and read it again from disk?").arg(doc->Path())))
        return;
    // The recovery copy is dropped only after the reload succeeded; when Reload throws, the
    // unsaved work keeps its copy. The tab, title and status are refreshed either way.
    try {
        // One undo step: the changes can still be had back.
        doc->Reload();
        ForgetRecovery(*doc);
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
    }
    UpdateTab(*doc);
    UpdateTitle();
    UpdateStatus();
}

void MainWindow::PrintCommand()
{
    auto doc = CurrentDocument();
    if (!doc)
        return;
    QsciPrinter printer(QPrinter::HighResolution);
    printer.setDocName(doc->Title());
    printer.setWrapMode(QsciScintilla::WrapWord);
    // A false here ends the command silently; only a failed print shows an error.
    if (!FPrompts->SetUpPrinter(this, printer))
        return;
    // Without line numbers, printRange prints the whole text, whatever is selected.
    if (!printer.printRange(doc->Editor()))
        platform::ShowError(platform::ToAnsi(QStringLiteral("Cannot print %1").arg(doc->Path())));
}

void MainWindow::ShowSearchStatus(const QString& status)
{
    // An empty status takes away the message of an earlier search instead of leaving it for the
    // rest of its five seconds.
    if (status.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(status, 5000);
}

void MainWindow::FindPreviousCommand()
{
    if (FLastFind.Text.isEmpty()) {
        FindCommand();
        return;
    }
    FindRequest back = FLastFind;
    // Flipped rather than set to true: if the last request already went backwards, this one goes
    // forwards. With nothing searched for yet, the find command runs instead.
    back.Backwards = !back.Backwards;
    FindNext(back);
}

void MainWindow::ReplaceCommand()
{
    auto doc = CurrentDocument();
    if (!doc)
        return;
    // Made once and kept, so the Searched connection is made once too. The dialog gets a function
    // rather than an editor, so it can follow the user to another tab; null means no document is
    // open.
    if (!FReplaceDialog) {
        FReplaceDialog = new ReplaceDialog(this, [this]() -> QsciScintilla* {
            auto current = CurrentDocument();
            return current ? current->Editor() : nullptr;
        });
        connect(FReplaceDialog, &ReplaceDialog::Searched, this, [this](const FindRequest& request, const QString& status) {
            // F3 goes on with what was searched for here.
            FLastFind.Text = request.Text;
            // Only the text and these options are taken over; the direction in FLastFind stays as
            // it was.
            FLastFind.MatchCase = request.MatchCase;
            FLastFind.WholeWords = request.WholeWords;
            FLastFind.Regex = request.Regex;
            ShowSearchStatus(status);
        });
    }
    QsciScintilla* ed = doc->Editor();
    FindRequest start = FLastFind;
    bool inSelection = false;
    if (ed->hasSelectedText()) {
        const QString selected = ed->selectedText();
        // A word or two picked: the text to replace; lines picked: where to replace.
        if (selected.contains(QLatin1Char('\n')) || selected.contains(QLatin1Char('\r')))
            inSelection = true;
        else
            start.Text = selected;
    }
    FReplaceDialog->Start(start, inSelection);
}

void MainWindow::FindInFilesCommand()
{
    FileSearchRequest start = FLastFileSearch;
    auto doc = CurrentDocument();
    // The folder of the last search wins; the current unit's folder counts only until one has been
    // remembered.
    if (start.Folder.isEmpty())
        start.Folder = doc ? QFileInfo(doc->Path()).absolutePath() : QDir::currentPath();
    if (doc && doc->Editor()->hasSelectedText() && !doc->Editor()->selectedText().contains(QLatin1Char('\n')))
        start.Find.Text = doc->Editor()->selectedText();
    const auto request = FPrompts->FindInFiles(this, start);
    if (!request)
        return;
    const QRegularExpression pattern = PatternOf(request->Find);
    // Checked before anything is stored or shown, so a bad pattern neither replaces the remembered
    // request nor clears the results of the search before.
    if (!pattern.isValid()) {
        platform::ShowError(platform::ToAnsi(EditorSearch::Describe(TSearchOutcome::BadPattern, request->Find)));
        return;
    }
    FLastFileSearch = *request;
    // The dock and the searcher are created together, so testing one covers both, and the signals
    // are connected only once; a second connection would list each match twice.
    if (!FResults) {
        FResults = new SearchResultsDock(this);
        addDockWidget(Qt::BottomDockWidgetArea, FResults);
        FFileSearch = new FileSearch(this);
        connect(FFileSearch, &FileSearch::Found, FResults, &SearchResultsDock::Add);
        connect(FFileSearch, &FileSearch::Progress, FResults, &SearchResultsDock::SetProgress);
        connect(FFileSearch, &FileSearch::Finished, FResults, &SearchResultsDock::End);
        connect(FResults, &SearchResultsDock::StopRequested, FFileSearch, &FileSearch::Stop);
        connect(FResults, &SearchResultsDock::OpenRequested, this, &MainWindow::OpenMatch);
    }
    // Begin comes before Start so that the dock is ready for this request before its matches
    // arrive.
    FResults->Begin(*request);
    FFileSearch->Start(request->Folder, request->Mask, pattern);
}

void MainWindow::OpenMatch(const FileMatch& match)
{
    std::shared_ptr<Document> doc;
    try {
        doc = Open(match.Path);
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
        return;
    }
    // GoToLine is given no document, so it relies on Open having brought the unit's tab forward.
    // Lines and columns of a match count from 1, those of the editor from 0.
    GoToLine(match.Line);
    QsciScintilla* ed = doc->Editor();
    const int line = match.Line - 1;
    // The match where it is now, which may not be where it was found.
    const QString text = ed->text(line);
    // For column 5 and length 3, characters 4 to 6 of the line now are compared with those of the
    // line as found. If they agree, 4 to 7 is selected; if not, the cursor goes to the line's
    // start with nothing selected.
    const int column = text.mid(match.Column - 1, match.Length) == match.Text.mid(match.Column - 1, match.Length)
        ? match.Column - 1 : 0;
    ed->setSelection(line, column, line, column + (column == match.Column - 1 ? match.Length : 0));
    ed->setFocus();
}

} // namespace app
