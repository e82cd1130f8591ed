#include "host/app/MainWindow.h"

#include "host/app/CodeExplorer.h"
#include "host/app/EditorSearch.h"
#include "host/app/IdeSettings.h"
#include "host/app/MenuBarMirror.h"
#include "host/app/PascalEditor.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/qt/AnsiText.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QShortcut>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace app {

namespace {

// In the buffer's UTF-8, as a new unit is saved.
std::string NewUnitText(const QString& name)
{
    const std::string unit = QFileInfo(name).completeBaseName().toUtf8().toStdString();
    return "unit " + unit + ";\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n";
}

} // namespace

MainWindow::MainWindow(kit::MenuModel& menu, QWidget* parent)
    : QMainWindow(parent), FMenu(menu), FPrompts(std::make_unique<QtPrompts>()),
      FRecovery(std::make_unique<RecoveryStore>())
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
        auto doc = CurrentDocument();
        if (FExplorer)
            FExplorer->SetEditor(doc ? doc->Editor() : nullptr);
        if (doc)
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
    FRecoveryLabel = new QLabel(this);
    FPositionLabel->setMinimumWidth(140);
    FRecoveryLabel->hide();
    statusBar()->addPermanentWidget(FRecoveryLabel);
    statusBar()->addPermanentWidget(FPositionLabel);
    statusBar()->addPermanentWidget(FFormatLabel);
    SetUpDiskWatch();

    FRecoveryTimer = new QTimer(this);
    FRecoveryTimer->setSingleShot(true);
    connect(FRecoveryTimer, &QTimer::timeout, this, [this] { KeepRecoveryCopies(); });

    SetUpCodeExplorer();
    FMirror = std::make_unique<MenuBarMirror>(FMenu, menuBar());
    BuildMenus();
    FMirror->SetOwnItems([this](const kit::MenuNode& node) { return FOwnItems.count(&node) > 0; });
    UpdateRecentMenu();
    UpdateCommands();
    UpdateStatus();

    const IdeSettingsStore settings = IdeSettings();
    if (!restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray()))
        resize(1100, 760);
}

MainWindow::~MainWindow()
{
    // Going without the user's leave (a quit that asked nothing): the latest edits stay
    // in the copies, offered at the next start.
    if (!FRecoveryClosed)
        KeepRecoveryCopies();
    FRecoveryClosed = true;
    // The menu model outlives the window: it must stop reaching the actions first.
    FMirror.reset();
    // Editors go with the tabs; their documents keep their text for whoever holds them.
    while (FTabs->count() > 0)
        RemoveTab(0);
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
    editor->SetZoom(FZoom);
    auto doc = std::make_shared<Document>(editor, path);
    doc->SetSerial(FNextSerial++);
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
    WatchRefusals(editor);
    editor->SetMenuChordRunner([this](const QKeyEvent& event) { return RunMenuChord(event); });
    Document* raw = doc.get();
    connect(editor, &QsciScintilla::modificationChanged, this, [this, raw] {
        UpdateTab(*raw);
        UpdateTitle();
        // Also a save through the host interface: the copy then goes at the timer.
        NoteEdit(*raw);
    });
    // At once, in a large unit too (its textChanged comes when control is back in the
    // event loop).
    connect(editor, &PascalEditor::Changing, this, [this, raw] { NoteEdit(*raw); });
    // Every change, also a writer's or an undo, may change what Undo and Redo can do.
    connect(editor, &QsciScintilla::textChanged, this, [this, raw] {
        NoteEdit(*raw);
        if (CurrentDocument().get() == raw)
            UpdateCommands();
    });
    connect(editor, &QsciScintillaBase::SCN_UPDATEUI, this, [this, raw] {
        if (CurrentDocument().get() == raw)
            UpdateStatus();
    });
    doc->SetSaveHandler([this, raw] { return SaveDocument(*raw); });
    FDocuments.push_back(doc);
    const int tab = FTabs->addTab(editor, doc->Title());
    UpdateTab(*doc);
    FTabs->setCurrentIndex(tab);
    editor->setFocus();
    SyncDiskWatch();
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
    if (FRecoveryOffered)
        OfferRecoveryOf(doc.get());
    return doc;
}

std::shared_ptr<Document> MainWindow::OpenOrNew(const QString& path)
{
    if (!FindDocument(path) && !QFileInfo::exists(path)) {
        auto doc = AddDocument(NormalPath(path), false, NewUnitText(path));
        if (FRecoveryOffered)
            OfferRecoveryOf(doc.get());
        return doc;
    }
    return Open(path);
}

std::shared_ptr<Document> MainWindow::DocumentBySerial(int serial) const
{
    for (const auto& doc : FDocuments)
        if (doc->Serial() == serial)
            return doc;
    return nullptr;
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
    if (doc) {
        doc->SetSaveHandler(nullptr); // the window may go before the document
        std::erase(FDocuments, doc);
    }
    SyncDiskWatch();
    // The document keeps its text (the editor says so as it goes) for any holder left.
    delete page;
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
    ForgetRecovery(doc);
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
    const TSearchOutcome outcome = EditorSearch(*doc->Editor(), request).FindNext();
    ShowSearchStatus(EditorSearch::Describe(outcome, request));
    return outcome == TSearchOutcome::Found || outcome == TSearchOutcome::Wrapped;
}

// Presentation

void MainWindow::UpdateTab(const Document& doc)
{
    const int tab = TabOf(doc);
    if (tab < 0)
        return;
    FTabs->setTabText(tab, (doc.Modified() ? QStringLiteral("*") : QString()) + doc.Title()
            + (doc.ReadOnly() ? QStringLiteral(" [read-only]") : QString()));
    FTabs->setTabToolTip(tab, doc.OnDisk() ? doc.Path() + ReadOnlyNote(doc) : doc.Path() + QStringLiteral(" (not saved yet)"));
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
    UpdateReadOnlyStatus();
    ShowFormat(doc.get());
    if (!doc) {
        FPositionLabel->clear();
        return;
    }
    const sdk::TEditPos pos = doc->GetPos(0);
    FPositionLabel->setText(QStringLiteral("Line %1, Col %2").arg(pos.Line).arg(pos.Col));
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
    ForgetAllRecovery();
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
