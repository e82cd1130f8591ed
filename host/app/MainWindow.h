// The IDE's main window: one tab per open unit, the menu bar mirrored from the host's
// menu model (File, Edit, Search, Help; add-ins insert their items into the model),
// and a status bar with the cursor's line and column, the file's encoding and whether
// the unit is read-only.
#pragma once

#include "host/app/Document.h"
#include "host/app/Prompts.h"
#include "host/app/RecoveryStore.h"
#include "host/kit/ExpertLoader.h"
#include "host/kit/MenuModel.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class QFileSystemWatcher;
class QKeyEvent;
class QLabel;
class QTabWidget;
class QTimer;

namespace app {

class MenuBarMirror;
class PascalEditor;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Puts the IDE's own menus into menu and shows whatever menu holds.
    explicit MainWindow(kit::MenuModel& menu, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Documents in tab order.
    int DocumentCount() const;
    std::shared_ptr<Document> DocumentAt(int index) const;
    std::shared_ptr<Document> CurrentDocument() const;
    // The open document of path (compared as an absolute path), or null.
    std::shared_ptr<Document> FindDocument(const QString& path) const;
    void Activate(const Document& doc);

    // Opens path in a new tab, or brings its tab forward when it is open already.
    // Throws platform::Exception when the file cannot be read.
    std::shared_ptr<Document> Open(const QString& path);
    // The same, but a file that does not exist yet opens as a new empty document.
    std::shared_ptr<Document> OpenOrNew(const QString& path);
    // "Unit1.pas" (then Unit2...) in the current directory, not yet on disk.
    std::shared_ptr<Document> NewUnit();

    // Each tells the user why it failed and returns false; a cancelled dialog is false
    // too. A file changed on disk since it was read is written over only when the user
    // says so (Overwrite, Reload, Cancel); a read-only one, or another user's that
    // would become the user's, only when the user says so (Save Anyway, Save As, Cancel).
    bool SaveDocument(Document& doc);
    bool SaveDocumentAs(Document& doc);
    // Asks first when doc is modified; false when it stays open.
    bool CloseDocument(Document& doc);
    // Asks about every modified document; false when the user wants to stay.
    bool ConfirmCloseAll();

    // Reloads each unmodified document whose file was changed by someone else, and
    // offers to reload the modified ones; says which went from disk, and marks which
    // became read-only or writable. Runs by itself soon after the file system tells of
    // a change to an open unit, when another tab is chosen and when the window is
    // activated again.
    void CheckDiskChanges();
    // How long the window lets a burst of changes on disk settle before it looks.
    static constexpr int DiskSettleMs = 100;
    void GoToLine(int line);
    // Searches the current document from the cursor; false when nothing was found.
    bool FindNext(const FindRequest& request);

    void SetPrompts(std::unique_ptr<Prompts> prompts);
    void SetExpertList(std::function<std::vector<kit::LoadedExpert>()> experts);
    QStringList RecentFiles() const;
    QString StatusPosition() const;
    // The encoding and line ends the status bar shows ("UTF-8  LF").
    QString StatusFormat() const;

    // File > Reopen with Encoding: the current unit read again as encoding, after asking
    // when that loses unsaved changes. File > Save with Encoding: the current unit saved
    // in encoding from now on (refused, saying why, when the encoding lacks a character
    // of it); false when it was not saved. MainWindowEncoding.cpp.
    void ReopenWithEncoding(TEncoding encoding, bool bom);
    bool SaveWithEncoding(TEncoding encoding, bool bom);

    // Absolute and clean; symbolic links resolved when the file exists.
    static QString NormalPath(const QString& path);

    // Unsaved work outlives the process: while a document is modified, a recovery copy
    // of it is written RecoveryDelayMs after an edit (the timer runs from the first
    // edit, so steady typing is kept every RecoveryDelayMs too); a save, a reload, a
    // close the user agreed to or an undo back to the saved text removes it.
    static constexpr int RecoveryDelayMs = 1000;
    // Offers the work that IDEs which are gone left unsaved, one copy per unit, in one
    // question for them all; Restore opens each unit with its copy's text. From then on
    // every unit opened is offered its own (a copy kept for later).
    void OfferRecovery();
    // Writes the recovery copies that are due now rather than at the timer.
    void KeepRecoveryCopies();
    const RecoveryStore& Recovery() const { return *FRecovery; }
    // Why the last recovery copy could not be written; empty when all is well.
    QString RecoveryProblem() const;

signals:
    // The user closed the window and agreed to what that loses.
    void Closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    std::shared_ptr<kit::MenuNode> AddMenu(const char* caption, const char* name);
    std::shared_ptr<kit::MenuNode> AddItem(const std::shared_ptr<kit::MenuNode>& parent, const char* caption,
        const char* name, sdk::TShortCut shortCut, std::function<void()> action, bool needsDocument = false);
    void BuildMenus();
    // A chord the editor got and no shortcut took: the menu item it stands for runs.
    bool RunMenuChord(const QKeyEvent& event);
    void UpdateCommands();
    void UpdateTab(const Document& doc);
    void UpdateTitle();
    void UpdateStatus();
    void UpdateRecentMenu();
    void AddRecent(const QString& path);
    // MainWindowEncoding.cpp
    void AddEncodingMenus(const std::shared_ptr<kit::MenuNode>& file);
    void ShowFormat(const Document* doc);
    void WatchRefusals(PascalEditor* editor);

    std::shared_ptr<Document> AddDocument(const QString& path, bool load, const std::string& text);
    std::shared_ptr<Document> DocumentBySerial(int serial) const;
    int TabOf(const Document& doc) const;
    void RemoveTab(int index);

    void OpenCommand();
    void SaveCommand();
    void SaveAsCommand();
    void CloseCommand();
    void FindCommand();
    void FindNextCommand();
    void GoToLineCommand();
    void ExpertsCommand();
    void AboutCommand();

    // MainWindowDisk.cpp
    void SetUpDiskWatch();
    void SyncDiskWatch();
    bool SaveTo(Document& doc, const QString& path);
    void ReloadDocument(Document& doc);
    void UpdateReadOnlyStatus();
    static QString ReadOnlyNote(const Document& doc);
    // MainWindowEditing.cpp: the editing commands beyond the basic ones.
    void AddSearchItems(const std::shared_ptr<kit::MenuNode>& search);
    // Lazarus' Source menu: the line comment, block indent, bookmarks. The Edit menu
    // stays as add-ins know it.
    void AddSourceMenu();
    void AddViewMenu();
    void SaveAllCommand();
    void CloseAllCommand();
    void RevertCommand();
    void PrintCommand();
    void Zoom(int points); // to FZoom + points; 0 with points 0 (the font's own size)
    void SetUpCodeExplorer();
    // Where Save As starts: the unit's own path; for a unit never saved, its name in the
    // folder of the units the user works on.
    QString ProposedSavePath(const Document& doc) const;
    void FindPreviousCommand();
    void ReplaceCommand();
    void FindInFilesCommand();
    void OpenMatch(const struct FileMatch& match);
    // Shows what a search found or not in the status bar.
    void ShowSearchStatus(const QString& status);

    // MainWindowRecovery.cpp
    void NoteEdit(const Document& doc);
    void ForgetRecovery(const Document& doc);
    void ForgetAllRecovery();
    bool KeepCopy(const Document& doc);
    void OfferRecoveryOf(const Document* only);
    void RestoreCopy(const TRecoveryCopy& copy);
    void ShowRecoveryProblem(const QString& problem);

    kit::MenuModel& FMenu;
    std::unique_ptr<MenuBarMirror> FMirror;
    std::unique_ptr<Prompts> FPrompts;
    std::function<std::vector<kit::LoadedExpert>()> FExperts;
    QTabWidget* FTabs;
    QLabel* FPositionLabel;
    QLabel* FFormatLabel;
    std::vector<std::shared_ptr<Document>> FDocuments; // any order; tabs give the order
    std::vector<std::shared_ptr<kit::MenuNode>> FDocumentCommands;
    std::set<const kit::MenuNode*> FOwnItems; // the window's own items, which yield their keys to add-ins
    std::shared_ptr<kit::MenuNode> FReopen;
    std::shared_ptr<kit::MenuNode> FUndo, FRedo; // enabled while there is something to undo, redo
    FindRequest FLastFind;
    class ReplaceDialog* FReplaceDialog = nullptr;
    FileSearchRequest FLastFileSearch;
    class FileSearch* FFileSearch = nullptr;
    class SearchResultsDock* FResults = nullptr;
    int FZoom = 0; // every editor's
    class CodeExplorer* FExplorer = nullptr;
    bool FCheckingDisk = false;
    QFileSystemWatcher* FDiskWatch = nullptr;
    QTimer* FDiskTimer = nullptr;
    QLabel* FReadOnlyLabel = nullptr;

    std::unique_ptr<RecoveryStore> FRecovery;
    QTimer* FRecoveryTimer;
    QLabel* FRecoveryLabel;
    std::set<int> FRecoveryDue; // serials of documents edited since their copy was written
    int FNextSerial = 1;
    bool FRecoveryOffered = false;
    bool FRecoveryClosed = false; // the user took leave of every document: keep nothing more
};

} // namespace app
