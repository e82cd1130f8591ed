// The main window's menus: the IDE's own items in the host's menu model, their
// commands, and the recent files under File > Reopen.
#include "host/app/MainWindow.h"

#include "host/app/ExpertsDialog.h"
#include "host/app/IdeSettings.h"
#include "host/app/MenuBarMirror.h"
#include "host/app/PascalEditor.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/ShortCut.h"
#include "platform/qt/AnsiText.h"
#include "platform/qt/KeyConv.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

namespace app {

namespace {

using platform::scCtrl;
using platform::scShift;
using platform::ShortCut;

constexpr int MaxRecent = 8;

} // namespace

std::shared_ptr<kit::MenuNode> MainWindow::AddMenu(const char* caption, const char* name)
{
    kit::MenuNode fields;
    fields.Caption = caption;
    fields.Name = name;
    auto node = FMenu.Insert(FMenu.Root(), static_cast<int>(FMenu.Root().Children().size()), fields);
    FOwnItems.insert(node.get());
    return node;
}

std::shared_ptr<kit::MenuNode> MainWindow::AddItem(const std::shared_ptr<kit::MenuNode>& parent, const char* caption,
    const char* name, sdk::TShortCut shortCut, std::function<void()> action, bool needsDocument)
{
    kit::MenuNode fields;
    fields.Caption = caption;
    fields.Name = name;
    fields.ShortCut = shortCut;
    if (action)
        fields.OnClick = [action = std::move(action)](sdk::TIMenuItemIntf*) { action(); };
    auto node = FMenu.Insert(*parent, static_cast<int>(parent->Children().size()), fields);
    FOwnItems.insert(node.get());
    if (needsDocument)
        FDocumentCommands.push_back(node);
    return node;
}

void MainWindow::BuildMenus()
{
    auto withEditor = [this](void (QsciScintilla::*command)()) {
        return [this, command] {
            if (auto doc = CurrentDocument())
                (doc->Editor()->*command)();
        };
    };

    auto file = AddMenu("&File", "FileMenu");
    AddItem(file, "&New Unit", "FileNewUnitItem", ShortCut('N', scCtrl), [this] { NewUnit(); });
    AddItem(file, "&Open...", "FileOpenItem", ShortCut('O', scCtrl), [this] { OpenCommand(); });
    AddItem(file, "&Save", "FileSaveItem", ShortCut('S', scCtrl), [this] { SaveCommand(); }, true);
    AddItem(file, "Save &As...", "FileSaveAsItem", 0, [this] { SaveAsCommand(); }, true);
    AddItem(file, "Save A&ll", "FileSaveAllItem", ShortCut('S', scCtrl | scShift), [this] { SaveAllCommand(); }, true);
    AddItem(file, "Re&vert", "FileRevertItem", 0, [this] { RevertCommand(); }, true);
    AddEncodingMenus(file);
    AddItem(file, "&Close", "FileCloseItem", ShortCut('W', scCtrl), [this] { CloseCommand(); }, true);
    AddItem(file, "Clos&e All", "FileCloseAllItem", ShortCut('W', scCtrl | scShift), [this] { CloseAllCommand(); }, true);
    AddItem(file, "-", "FilePrintSep", 0, nullptr);
    AddItem(file, "&Print...", "FilePrintItem", ShortCut('P', scCtrl), [this] { PrintCommand(); }, true);
    AddItem(file, "-", "FileSep1", 0, nullptr);
    FReopen = AddItem(file, "&Reopen", "FileReopenItem", 0, nullptr);
    AddItem(file, "-", "FileSep2", 0, nullptr);
    AddItem(file, "E&xit", "FileExitItem", ShortCut('Q', scCtrl), [this] { close(); });

    auto edit = AddMenu("&Edit", "EditMenu");
    FUndo = AddItem(edit, "&Undo", "EditUndoItem", ShortCut('Z', scCtrl), withEditor(&QsciScintilla::undo), true);
    FRedo = AddItem(edit, "&Redo", "EditRedoItem", ShortCut('Z', scCtrl | scShift), withEditor(&QsciScintilla::redo), true);
    AddItem(edit, "-", "EditSep1", 0, nullptr);
    AddItem(edit, "Cu&t", "EditCutItem", ShortCut('X', scCtrl), withEditor(&QsciScintilla::cut), true);
    AddItem(edit, "&Copy", "EditCopyItem", ShortCut('C', scCtrl), withEditor(&QsciScintilla::copy), true);
    AddItem(edit, "&Paste", "EditPasteItem", ShortCut('V', scCtrl), withEditor(&QsciScintilla::paste), true);
    AddItem(edit, "-", "EditSep2", 0, nullptr);
    AddItem(edit, "Select &All", "EditSelectAllItem", ShortCut('A', scCtrl), [this] {
        if (auto doc = CurrentDocument())
            doc->Editor()->selectAll(true);
    }, true);

    auto search = AddMenu("&Search", "SearchMenu");
    AddItem(search, "&Find...", "SearchFindItem", ShortCut('F', scCtrl), [this] { FindCommand(); }, true);
    AddItem(search, "Find &Next", "SearchFindNextItem", ShortCut(platform::vk::F3, 0), [this] { FindNextCommand(); }, true);
    AddSearchItems(search);
    AddItem(search, "&Go to Line...", "SearchGoToLineItem", ShortCut('G', scCtrl), [this] { GoToLineCommand(); }, true);

    AddViewMenu();
    AddSourceMenu();

    auto help = AddMenu("&Help", "HelpMenu");
    AddItem(help, "&Loaded Experts...", "HelpLoadedExpertsItem", 0, [this] { ExpertsCommand(); });
    AddItem(help, "&About tembra-ide...", "HelpAboutItem", 0, [this] { AboutCommand(); });
}

bool MainWindow::RunMenuChord(const QKeyEvent& event)
{
    if (!FMirror)
        return false;
    // Qt names a shifted key by its character (Ctrl+Shift+1 comes as Ctrl+!), which no
    // key sequence of the menu names; the key's own value does.
    const sdk::TShortCut shortCut = platform::qt::ShortCutFromQt(event.key(), event.modifiers());
    auto node = FMirror->ItemOf(shortCut);
    // The zoom's keys as people press them: Ctrl++ is Ctrl+Shift+= on most keyboards,
    // and the keypad has a + and a - of its own.
    static const std::pair<sdk::TShortCut, sdk::TShortCut> Also[] = {
        {ShortCut(platform::vk::OemPlus, scCtrl | scShift), ShortCut(platform::vk::OemPlus, scCtrl)},
        {ShortCut(platform::vk::Add, scCtrl), ShortCut(platform::vk::OemPlus, scCtrl)},
        {ShortCut(platform::vk::Subtract, scCtrl), ShortCut(platform::vk::OemMinus, scCtrl)},
    };
    for (const auto& [key, meant] : Also)
        if (!node && shortCut == key)
            node = FMirror->ItemOf(meant);
    if (!node)
        return false;
    MenuBarMirror::Run(FMenu, node);
    return true;
}

void MainWindow::UpdateCommands()
{
    auto doc = CurrentDocument();
    for (const auto& node : FDocumentCommands) {
        bool enabled = doc != nullptr;
        if (enabled && node == FUndo)
            enabled = doc->Editor()->isUndoAvailable();
        else if (enabled && node == FRedo)
            enabled = doc->Editor()->isRedoAvailable();
        const sdk::TIMenuFlags flags = enabled ? (node->Flags | sdk::mfEnabled) : (node->Flags & ~sdk::mfEnabled);
        if (flags != node->Flags) {
            node->Flags = flags;
            FMenu.Changed(*node);
        }
    }
}

// Menu commands

void MainWindow::OpenCommand()
{
    auto doc = CurrentDocument();
    const QString dir = doc ? QFileInfo(doc->Path()).absolutePath() : QDir::currentPath();
    for (const QString& path : FPrompts->OpenFileNames(this, dir)) {
        try {
            Open(path);
        } catch (const platform::Exception& e) {
            platform::ShowError(e.Message());
        }
    }
}

void MainWindow::SaveCommand()
{
    if (auto doc = CurrentDocument())
        SaveDocument(*doc);
}

void MainWindow::SaveAsCommand()
{
    if (auto doc = CurrentDocument())
        SaveDocumentAs(*doc);
}

void MainWindow::CloseCommand()
{
    if (auto doc = CurrentDocument())
        CloseDocument(*doc);
}

void MainWindow::FindCommand()
{
    auto doc = CurrentDocument();
    if (!doc)
        return;
    FindRequest start = FLastFind;
    if (doc->Editor()->hasSelectedText() && !doc->Editor()->selectedText().contains(QLatin1Char('\n')))
        start.Text = doc->Editor()->selectedText();
    if (auto request = FPrompts->Find(this, start)) {
        FLastFind = *request;
        FindNext(FLastFind);
    }
}

void MainWindow::FindNextCommand()
{
    if (FLastFind.Text.isEmpty())
        FindCommand();
    else
        FindNext(FLastFind);
}

void MainWindow::GoToLineCommand()
{
    auto doc = CurrentDocument();
    if (!doc)
        return;
    if (auto line = FPrompts->LineNumber(this, doc->GetPos(0).Line, doc->LineCount()))
        GoToLine(*line);
}

void MainWindow::ExpertsCommand()
{
    ExpertsDialog dialog(this, FExperts ? FExperts() : std::vector<kit::LoadedExpert>());
    dialog.exec();
}

void MainWindow::AboutCommand()
{
    QMessageBox::about(this, QStringLiteral("About tembra-ide"),
        QStringLiteral("<b>tembra-ide</b> %1<p>A Pascal source editor that hosts Tembra and other experts.</p>")
            .arg(QApplication::applicationVersion()));
}

// Recent files

QStringList MainWindow::RecentFiles() const { return IdeSettings().value(QStringLiteral("recentFiles")).toStringList(); }

void MainWindow::AddRecent(const QString& path)
{
    QStringList recent = RecentFiles();
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > MaxRecent)
        recent.removeLast();
    IdeSettings().setValue(QStringLiteral("recentFiles"), recent);
    UpdateRecentMenu();
}

void MainWindow::UpdateRecentMenu()
{
    while (!FReopen->Children().empty())
        FMenu.Remove(*FReopen->Children().back());
    const QStringList recent = RecentFiles();
    for (int i = 0; i < recent.size(); ++i) {
        const QString path = recent[i];
        QString shown = path;
        shown.replace(QLatin1String("&"), QLatin1String("&&"));
        const QString caption = QStringLiteral("&%1 %2").arg(i + 1).arg(shown);
        kit::MenuNode fields;
        fields.Caption = platform::ToAnsi(caption);
        fields.Name = "FileReopen" + std::to_string(i + 1) + "Item";
        fields.OnClick = [this, path](sdk::TIMenuItemIntf*) {
            if (!QFileInfo::exists(path)) {
                QStringList left = RecentFiles();
                left.removeAll(path);
                IdeSettings().setValue(QStringLiteral("recentFiles"), left);
                // Later: this handler's own menu item goes with the rebuild.
                QTimer::singleShot(0, this, [this] { UpdateRecentMenu(); });
            }
            Open(path);
        };
        FMenu.Insert(*FReopen, i, fields);
    }
    const sdk::TIMenuFlags flags = recent.isEmpty() ? sdk::mfVisible : (sdk::mfVisible | sdk::mfEnabled);
    if (flags != FReopen->Flags) {
        FReopen->Flags = flags;
        FMenu.Changed(*FReopen);
    }
}

} // namespace app
