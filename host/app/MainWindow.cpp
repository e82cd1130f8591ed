#include "host/app/MainWindow.h"

#include "host/app/AnsiText.h"
#include "host/app/ExpertsDialog.h"
#include "host/app/MenuBarMirror.h"
#include "host/app/PascalEditor.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/ShortCut.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QShortcut>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace app {

namespace {

using platform::scCtrl;
using platform::scShift;
using platform::ShortCut;

constexpr int MaxRecent = 8;

QSettings IdeSettings() { return QSettings(QStringLiteral("tembra"), QStringLiteral("tembra-ide")); }

std::string NewUnitText(const QString& name)
{
    const std::string unit = ToAnsi(QFileInfo(name).completeBaseName());
    return "unit " + unit + ";\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n";
}

void ShowError(const QString& text) { platform::ShowError(ToAnsi(text)); }

} // namespace

MainWindow::MainWindow(kit::MenuModel& menu, QWidget* parent)
    : QMainWindow(parent), FMenu(menu), FPrompts(std::make_unique<QtPrompts>())
{
    setWindowTitle(QStringLiteral("tembra-ide"));
    FTabs = new QTabWidget(this);
    FTabs->setTabsClosable(true);
    FTabs->setMovable(true);
    FTabs->setDocumentMode(true);
    FTabs->setUsesScrollButtons(true);
    FTabs->tabBar()->setExpanding(false);
    setCentralWidget(FTabs);
    connect(FTabs, &QTabWidget::tabCloseRequested, this, [this](int index) {
        if (auto doc = DocumentAt(index))
            CloseDocument(*doc);
    });
    connect(FTabs, &QTabWidget::currentChanged, this, [this] {
        UpdateTitle();
        UpdateStatus();
        UpdateCommands();
        if (auto doc = CurrentDocument())
            doc->Editor()->setFocus();
    });

    // Ctrl+Tab and Ctrl+Shift+Tab walk the tabs.
    auto* next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(next, &QShortcut::activated, this, [this] {
        if (FTabs->count() > 1)
            FTabs->setCurrentIndex((FTabs->currentIndex() + 1) % FTabs->count());
    });
    auto* previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this);
    connect(previous, &QShortcut::activated, this, [this] {
        if (FTabs->count() > 1)
            FTabs->setCurrentIndex((FTabs->currentIndex() + FTabs->count() - 1) % FTabs->count());
    });
    setAcceptDrops(true);

    FPositionLabel = new QLabel(this);
    FFormatLabel = new QLabel(this);
    FPositionLabel->setMinimumWidth(140);
    statusBar()->addPermanentWidget(FPositionLabel);
    statusBar()->addPermanentWidget(FFormatLabel);

    FMirror = std::make_unique<MenuBarMirror>(FMenu, menuBar());
    BuildMenus();
    UpdateRecentMenu();
    UpdateCommands();
    UpdateStatus();

    QSettings settings = IdeSettings();
    if (!restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray()))
        resize(1100, 760);
}

MainWindow::~MainWindow()
{
    // The menu model outlives the window: it must stop reaching the actions first.
    FMirror.reset();
    // Editors go with the tabs; their documents keep their text for whoever holds them.
    while (FTabs->count() > 0)
        RemoveTab(0);
}

std::shared_ptr<kit::MenuNode> MainWindow::AddMenu(const char* caption, const char* name)
{
    kit::MenuNode fields;
    fields.Caption = caption;
    fields.Name = name;
    return FMenu.Insert(FMenu.Root(), static_cast<int>(FMenu.Root().Children().size()), fields);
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
    AddItem(file, "Save &As...", "FileSaveAsItem", ShortCut('S', scCtrl | scShift), [this] { SaveAsCommand(); }, true);
    AddItem(file, "&Close", "FileCloseItem", ShortCut('W', scCtrl), [this] { CloseCommand(); }, true);
    AddItem(file, "-", "FileSep1", 0, nullptr);
    FReopen = AddItem(file, "&Reopen", "FileReopenItem", 0, nullptr);
    AddItem(file, "-", "FileSep2", 0, nullptr);
    AddItem(file, "E&xit", "FileExitItem", ShortCut('Q', scCtrl), [this] { close(); });

    auto edit = AddMenu("&Edit", "EditMenu");
    AddItem(edit, "&Undo", "EditUndoItem", ShortCut('Z', scCtrl), withEditor(&QsciScintilla::undo), true);
    AddItem(edit, "&Redo", "EditRedoItem", ShortCut('Z', scCtrl | scShift), withEditor(&QsciScintilla::redo), true);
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
    AddItem(search, "&Go to Line...", "SearchGoToLineItem", ShortCut('G', scCtrl), [this] { GoToLineCommand(); }, true);

    auto help = AddMenu("&Help", "HelpMenu");
    AddItem(help, "&Loaded Experts...", "HelpLoadedExpertsItem", 0, [this] { ExpertsCommand(); });
    AddItem(help, "&About tembra-ide...", "HelpAboutItem", 0, [this] { AboutCommand(); });
}

void MainWindow::UpdateCommands()
{
    const bool any = CurrentDocument() != nullptr;
    for (const auto& node : FDocumentCommands) {
        const sdk::TIMenuFlags flags = any ? (node->Flags | sdk::mfEnabled) : (node->Flags & ~sdk::mfEnabled);
        if (flags != node->Flags) {
            node->Flags = flags;
            FMenu.Changed(*node);
        }
    }
}

// Documents

int MainWindow::DocumentCount() const { return FTabs->count(); }

std::shared_ptr<Document> MainWindow::DocumentAt(int index) const
{
    QWidget* page = FTabs->widget(index);
    if (!page)
        return nullptr;
    for (const auto& doc : FDocuments)
        if (doc->Editor() == page)
            return doc;
    return nullptr;
}

std::shared_ptr<Document> MainWindow::CurrentDocument() const { return DocumentAt(FTabs->currentIndex()); }

std::shared_ptr<Document> MainWindow::FindDocument(const QString& path) const
{
    if (path.isEmpty())
        return nullptr;
    const QString want = NormalPath(path);
    for (const auto& doc : FDocuments)
        if (doc->Path() == want)
            return doc;
    return nullptr;
}

int MainWindow::TabOf(const Document& doc) const { return doc.Editor() ? FTabs->indexOf(doc.Editor()) : -1; }

void MainWindow::Activate(const Document& doc)
{
    const int tab = TabOf(doc);
    if (tab >= 0)
        FTabs->setCurrentIndex(tab);
}

QString MainWindow::NormalPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

std::shared_ptr<Document> MainWindow::AddDocument(const QString& path, bool load, const std::string& text)
{
    auto* editor = new PascalEditor;
    auto doc = std::make_shared<Document>(editor, path);
    try {
        if (load)
            doc->Load();
        else
            doc->LoadText(text);
    } catch (...) {
        delete editor;
        throw;
    }
    editor->SetMenuShortcutTest([this](const QKeySequence& seq) { return FMirror && FMirror->IsMenuShortcut(seq); });
    Document* raw = doc.get();
    connect(editor, &QsciScintilla::modificationChanged, this, [this, raw] {
        UpdateTab(*raw);
        UpdateTitle();
    });
    connect(editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this, raw] {
        if (CurrentDocument().get() == raw)
            UpdateStatus();
    });
    FDocuments.push_back(doc);
    const int tab = FTabs->addTab(editor, doc->Title());
    UpdateTab(*doc);
    FTabs->setCurrentIndex(tab);
    editor->setFocus();
    return doc;
}

std::shared_ptr<Document> MainWindow::Open(const QString& path)
{
    if (auto open = FindDocument(path)) {
        Activate(*open);
        return open;
    }
    auto doc = AddDocument(NormalPath(path), true, std::string());
    AddRecent(doc->Path());
    return doc;
}

std::shared_ptr<Document> MainWindow::OpenOrNew(const QString& path)
{
    if (!FindDocument(path) && !QFileInfo::exists(path))
        return AddDocument(NormalPath(path), false, NewUnitText(path));
    return Open(path);
}

std::shared_ptr<Document> MainWindow::NewUnit()
{
    const QDir dir = QDir::current();
    for (int n = 1;; ++n) {
        const QString path = dir.absoluteFilePath(QStringLiteral("Unit%1.pas").arg(n));
        if (!FindDocument(path) && !QFileInfo::exists(path))
            return AddDocument(path, false, NewUnitText(path));
    }
}

void MainWindow::RemoveTab(int index)
{
    QWidget* page = FTabs->widget(index);
    auto doc = DocumentAt(index);
    FTabs->removeTab(index);
    if (doc)
        std::erase(FDocuments, doc);
    // The document keeps its text (the editor says so as it goes) for any holder left.
    delete page;
}

bool MainWindow::SaveDocument(Document& doc)
{
    if (!doc.OnDisk())
        return SaveDocumentAs(doc);
    try {
        doc.SaveTo(doc.Path());
        return true;
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
        return false;
    }
}

bool MainWindow::SaveDocumentAs(Document& doc)
{
    const QString chosen = FPrompts->SaveFileName(this, doc.Path());
    if (chosen.isEmpty())
        return false;
    const QString path = NormalPath(chosen);
    auto other = FindDocument(path);
    if (other && other.get() != &doc) {
        ShowError(QStringLiteral("%1 is open in another tab; close it first.").arg(path));
        return false;
    }
    try {
        doc.SaveTo(path);
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
        return false;
    }
    UpdateTab(doc);
    UpdateTitle();
    UpdateStatus();
    AddRecent(path);
    return true;
}

bool MainWindow::CloseDocument(Document& doc)
{
    if (doc.Modified()) {
        Activate(doc);
        switch (FPrompts->AskSave(this, QStringLiteral("Save changes to %1?").arg(doc.Path()))) {
        case Prompts::TSaveAnswer::Cancel:
            return false;
        case Prompts::TSaveAnswer::Save:
            if (!SaveDocument(doc))
                return false;
            break;
        case Prompts::TSaveAnswer::Discard:
            break;
        }
    }
    const int tab = TabOf(doc);
    if (tab >= 0)
        RemoveTab(tab);
    UpdateTitle();
    UpdateStatus();
    UpdateCommands();
    return true;
}

bool MainWindow::ConfirmCloseAll()
{
    for (int i = 0; i < DocumentCount(); ++i) {
        auto doc = DocumentAt(i);
        if (!doc || !doc->Modified())
            continue;
        Activate(*doc);
        switch (FPrompts->AskSave(this, QStringLiteral("Save changes to %1?").arg(doc->Path()))) {
        case Prompts::TSaveAnswer::Cancel:
            return false;
        case Prompts::TSaveAnswer::Save:
            if (!SaveDocument(*doc))
                return false;
            break;
        case Prompts::TSaveAnswer::Discard:
            break;
        }
    }
    return true;
}

void MainWindow::CheckDiskChanges()
{
    if (FCheckingDisk)
        return;
    FCheckingDisk = true;
    // A copy: answering may close nothing, but dialogs run events.
    const auto docs = FDocuments;
    for (const auto& doc : docs) {
        if (!doc->Editor() || !doc->ChangedOnDisk())
            continue;
        doc->NoteDiskState();
        if (!QFileInfo::exists(doc->Path())) {
            platform::ShowMessage(ToAnsi(QStringLiteral("%1 was removed from disk. Save it to keep it.").arg(doc->Path())));
            continue;
        }
        Activate(*doc);
        const QString text = doc->Modified()
            ? QStringLiteral("%1 was changed on disk, and it has unsaved changes here.\n"
                             "Reload it and lose those changes?").arg(doc->Path())
            : QStringLiteral("%1 was changed on disk.\nReload it?").arg(doc->Path());
        if (!FPrompts->Confirm(this, QStringLiteral("File changed on disk"), text))
            continue;
        try {
            doc->Reload();
        } catch (const platform::Exception& e) {
            platform::ShowError(e.Message());
        }
        UpdateTab(*doc);
        UpdateStatus();
    }
    FCheckingDisk = false;
}

void MainWindow::GoToLine(int line)
{
    auto doc = CurrentDocument();
    if (!doc)
        return;
    QsciScintilla* ed = doc->Editor();
    const int lines = doc->LineCount();
    line = std::clamp(line, 1, lines);
    // Centred, as a jump lands the eye in the middle of the page.
    const long onScreen = ed->SendScintilla(QsciScintilla::SCI_LINESONSCREEN);
    const long top = std::max<long>(0, line - 1 - onScreen / 2);
    ed->SendScintilla(QsciScintilla::SCI_SETFIRSTVISIBLELINE, ed->SendScintilla(QsciScintilla::SCI_VISIBLEFROMDOCLINE, top));
    doc->SetPos(0, sdk::TEditPos { 1, line });
    ed->setFocus();
}

bool MainWindow::FindNext(const FindRequest& request)
{
    auto doc = CurrentDocument();
    if (!doc || request.Text.isEmpty())
        return false;
    QsciScintilla* ed = doc->Editor();
    int lineFrom, indexFrom, lineTo, indexTo;
    ed->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    int line, index;
    if (lineFrom < 0)
        ed->getCursorPosition(&line, &index);
    else if (request.Backwards)
        line = lineFrom, index = indexFrom;
    else
        line = lineTo, index = indexTo;
    const bool found = ed->findFirst(request.Text, false, request.MatchCase, request.WholeWords, true,
        !request.Backwards, line, index, true);
    if (!found)
        statusBar()->showMessage(QStringLiteral("Cannot find \"%1\"").arg(request.Text), 5000);
    else
        statusBar()->clearMessage();
    return found;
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

// Presentation

void MainWindow::UpdateTab(const Document& doc)
{
    const int tab = TabOf(doc);
    if (tab < 0)
        return;
    FTabs->setTabText(tab, (doc.Modified() ? QStringLiteral("*") : QString()) + doc.Title());
    FTabs->setTabToolTip(tab, doc.OnDisk() ? doc.Path() : doc.Path() + QStringLiteral(" (not saved yet)"));
}

void MainWindow::UpdateTitle()
{
    auto doc = CurrentDocument();
    if (!doc) {
        setWindowTitle(QStringLiteral("tembra-ide"));
        setWindowModified(false);
        return;
    }
    setWindowTitle(QStringLiteral("%1[*] - %2 - tembra-ide").arg(doc->Title(), QFileInfo(doc->Path()).absolutePath()));
    setWindowModified(doc->Modified());
}

QString MainWindow::StatusPosition() const { return FPositionLabel->text(); }

void MainWindow::UpdateStatus()
{
    auto doc = CurrentDocument();
    if (!doc) {
        FPositionLabel->clear();
        FFormatLabel->clear();
        return;
    }
    const sdk::TEditPos pos = doc->GetPos(0);
    FPositionLabel->setText(QStringLiteral("Line %1, Col %2").arg(pos.Line).arg(pos.Col));
    FFormatLabel->setText(QStringLiteral("%1  %2").arg(QLatin1String(EncodingName(doc->Format())),
        QLatin1String(LineEndName(doc->Format().LineEnd))));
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
        fields.Caption = ToAnsi(caption);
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

// Window events

void MainWindow::SetPrompts(std::unique_ptr<Prompts> prompts) { FPrompts = std::move(prompts); }

void MainWindow::SetExpertList(std::function<std::vector<kit::LoadedExpert>()> experts)
{
    FExperts = std::move(experts);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!ConfirmCloseAll()) {
        event->ignore();
        return;
    }
    IdeSettings().setValue(QStringLiteral("geometry"), saveGeometry());
    event->accept();
    emit Closed();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile())
            continue;
        try {
            Open(url.toLocalFile());
        } catch (const platform::Exception& e) {
            platform::ShowError(e.Message());
        }
    }
    event->acceptProposedAction();
}

void MainWindow::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Coming back to the window is when a user expects to hear about edits made elsewhere.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        QTimer::singleShot(0, this, [this] { CheckDiskChanges(); });
}

} // namespace app
