// The main window's editing commands beyond the basic ones: Find Previous, Replace,
// Find in Files; with the keys Lazarus users know, where the add-in leaves them free.
#include "host/app/MainWindow.h"

#include "host/app/EditorSearch.h"
#include "host/app/PascalEditor.h"
#include "host/app/ReplaceDialog.h"
#include "platform/ShortCut.h"

#include <QStatusBar>

namespace app {

namespace {

using platform::scCtrl;
using platform::scShift;
using platform::ShortCut;
namespace vk = platform::vk;

} // namespace

void MainWindow::AddSearchItems(const std::shared_ptr<kit::MenuNode>& search)
{
    AddItem(search, "Find &Previous", "SearchFindPreviousItem", ShortCut(vk::F3, scShift),
        [this] { FindPreviousCommand(); }, true);
    AddItem(search, "&Replace...", "SearchReplaceItem", ShortCut('R', scCtrl), [this] { ReplaceCommand(); }, true);
    AddItem(search, "-", "SearchSep1", 0, nullptr);
}

void MainWindow::ShowSearchStatus(const QString& status)
{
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
    back.Backwards = !back.Backwards;
    FindNext(back);
}

void MainWindow::ReplaceCommand()
{
    auto doc = CurrentDocument();
    if (!doc)
        return;
    if (!FReplaceDialog) {
        FReplaceDialog = new ReplaceDialog(this, [this]() -> QsciScintilla* {
            auto current = CurrentDocument();
            return current ? current->Editor() : nullptr;
        });
        connect(FReplaceDialog, &ReplaceDialog::Searched, this, [this](const FindRequest& request, const QString& status) {
            // F3 goes on with what was searched for here.
            FLastFind.Text = request.Text;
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

} // namespace app
