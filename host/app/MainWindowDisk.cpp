// The main window and the files behind its tabs: a save asks first where it would write
// over a change made elsewhere or a file the user may not write; the open units are
// watched, so that a change made elsewhere shows at once; read-only units are marked.
#include "host/app/MainWindow.h"

#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/SafeFile.h"
#include "platform/qt/AnsiText.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QScopeGuard>
#include <QSet>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <utility>
#include <vector>

namespace app {

namespace {

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString UserName(uid_t uid)
{
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

QString GroupName(gid_t gid)
{
    std::vector<char> buf(16384);
    struct group gr {};
    struct group* found = nullptr;
    if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

// Why a save over target asks first.
QString ReadOnlyReason(const QString& path, const platform::TSaveTarget& target)
{
    if (target.TakenOver)
        return QStringLiteral("%1 belongs to %2 (group %3), and you may not write it. Saving it anyway replaces it "
                              "with a new file that belongs to you.")
            .arg(path, UserName(target.Owner), GroupName(target.Group));
    return QStringLiteral("%1 is read-only.").arg(path);
}

} // namespace

void MainWindow::SetUpDiskWatch()
{
    FReadOnlyLabel = new QLabel(QStringLiteral("Read-only"), this);
    FReadOnlyLabel->setObjectName(QStringLiteral("ReadOnlyLabel"));
    FReadOnlyLabel->hide();
    statusBar()->addPermanentWidget(FReadOnlyLabel);

    // A watch on a file hears of its replacement by a rename too (the old file goes);
    // a unit that went is looked for by a watch on its directory, till it is back.
    FDiskWatch = new QFileSystemWatcher(this);
    FDiskTimer = new QTimer(this);
    FDiskTimer->setSingleShot(true);
    FDiskTimer->setInterval(DiskSettleMs);
    const auto changed = [this] {
        // Not pushed back by further events: a file written steadily is still looked at.
        if (!FDiskTimer->isActive())
            FDiskTimer->start();
    };
    connect(FDiskWatch, &QFileSystemWatcher::fileChanged, this, changed);
    connect(FDiskWatch, &QFileSystemWatcher::directoryChanged, this, changed);
    connect(FDiskTimer, &QTimer::timeout, this, [this] { CheckDiskChanges(); });
    connect(FTabs, &QTabWidget::currentChanged, this, [this] {
        QTimer::singleShot(0, this, [this] { CheckDiskChanges(); });
    });
}

void MainWindow::SyncDiskWatch()
{
    if (!FDiskWatch)
        return;
    QSet<QString> wanted;
    for (const auto& doc : FDocuments) {
        if (!doc->OnDisk())
            continue;
        // Not the directory of every unit: the kernel marks each entry of a directory
        // that is watched, which costs time in a large one.
        const QFileInfo file(doc->Path());
        if (file.exists())
            wanted.insert(doc->Path());
        else if (QFileInfo::exists(file.absolutePath()))
            wanted.insert(file.absolutePath());
    }
    QStringList gone;
    QSet<QString> watched;
    for (const QString& path : FDiskWatch->files() + FDiskWatch->directories()) {
        watched.insert(path);
        if (!wanted.contains(path))
            gone << path;
    }
    if (!gone.isEmpty())
        FDiskWatch->removePaths(gone);
    QStringList added;
    for (const QString& path : wanted)
        if (!watched.contains(path))
            added << path;
    if (!added.isEmpty())
        FDiskWatch->addPaths(added); // one that cannot be watched is looked at on activation
}

bool MainWindow::SaveDocument(Document& doc)
{
    if (!doc.OnDisk())
        return SaveDocumentAs(doc);
    return SaveTo(doc, doc.Path());
}

bool MainWindow::SaveDocumentAs(Document& doc)
{
    const QString chosen = FPrompts->SaveFileName(this, ProposedSavePath(doc));
    if (chosen.isEmpty())
        return false;
    const QString path = NormalPath(chosen);
    auto other = FindDocument(path);
    if (other && other.get() != &doc) {
        platform::ShowError(platform::ToAnsi(QStringLiteral("%1 is open in another tab; close it first.").arg(path)));
        return false;
    }
    return SaveTo(doc, path);
}

bool MainWindow::SaveTo(Document& doc, const QString& path)
{
    const bool own = doc.OnDisk() && path == doc.Path();
    // While a question waits, the watch must not ask about the same file on top of it.
    const bool checking = std::exchange(FCheckingDisk, true);
    const auto asked = qScopeGuard([this, checking] { FCheckingDisk = checking; });
    // A removed file is only put back, and what took a file's place is refused by the
    // save; a file changed since it was read is not written over unasked.
    if (own && doc.ChangedSinceRead() && QFileInfo(path).isFile()) {
        Activate(doc);
        const QString text = QStringLiteral("%1 was changed on disk since it was read here.\n\n"
                                            "Overwrite that change with the text here, reload the file (losing the "
                                            "changes made here), or cancel the save?")
                                 .arg(path);
        const int answer = FPrompts->Choose(this, QStringLiteral("File changed on disk"), text,
            {QStringLiteral("&Overwrite"), QStringLiteral("&Reload"), QStringLiteral("Cancel")});
        if (answer == 1) {
            ReloadDocument(doc);
            return false;
        }
        // The watch need not tell of it again; a later save asks again.
        doc.NoteDiskState();
        if (answer != 0)
            return false;
    }
    platform::TSafeFileOptions options;
    const platform::TSaveTarget target = platform::InspectSaveTarget(Native(path));
    if (target.ReadOnly) {
        Activate(doc);
        const QString text = ReadOnlyReason(path, target)
            + QStringLiteral("\n\nSave it anyway, or save the text under another name?");
        switch (FPrompts->Choose(this, QStringLiteral("Read-only file"), text,
            {QStringLiteral("Save &Anyway"), QStringLiteral("Save &As..."), QStringLiteral("Cancel")})) {
        case 0:
            options.Overrule = true;
            break;
        case 1:
            return SaveDocumentAs(doc);
        default:
            return false;
        }
    }
    try {
        doc.SaveTo(path, options);
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
        return false;
    }
    ForgetRecovery(doc);
    UpdateTab(doc);
    UpdateTitle();
    UpdateStatus();
    if (!own)
        AddRecent(path);
    SyncDiskWatch();
    return true;
}

void MainWindow::ReloadDocument(Document& doc)
{
    try {
        doc.Reload();
        ForgetRecovery(doc);
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
    }
    UpdateTab(doc);
    UpdateTitle();
    UpdateStatus();
    SyncDiskWatch();
}

void MainWindow::CheckDiskChanges()
{
    if (FCheckingDisk) {
        // A question is waiting: what changed meanwhile is looked at once it is answered.
        if (FDiskTimer)
            FDiskTimer->start();
        return;
    }
    FCheckingDisk = true;
    // A copy: answering may close nothing, but dialogs run events.
    const auto docs = FDocuments;
    for (const auto& doc : docs) {
        if (!doc->Editor())
            continue;
        if (doc->LookAtSaveTarget())
            UpdateTab(*doc);
        if (!doc->ChangedOnDisk())
            continue;
        doc->NoteDiskState();
        if (!QFileInfo::exists(doc->Path())) {
            // The buffer is all that is left of the unit: quitting must ask.
            doc->MarkGoneFromDisk();
            UpdateTab(*doc);
            UpdateTitle();
            NoteEdit(*doc);
            platform::ShowMessage(platform::ToAnsi(QStringLiteral("%1 was removed from disk. Save it to keep it.").arg(doc->Path())));
            continue;
        }
        if (!doc->Modified()) {
            // Nothing of the user's is lost: the buffer follows the file (one undo away).
            ReloadDocument(*doc);
            statusBar()->showMessage(QStringLiteral("%1 was changed on disk and reloaded").arg(doc->Title()), 5000);
            continue;
        }
        Activate(*doc);
        const QString text = QStringLiteral("%1 was changed on disk, and it has unsaved changes here.\n"
                                            "Reload it and lose those changes?")
                                 .arg(doc->Path());
        if (FPrompts->Confirm(this, QStringLiteral("File changed on disk"), text))
            ReloadDocument(*doc);
    }
    FCheckingDisk = false;
    SyncDiskWatch();
    UpdateReadOnlyStatus();
}

QString MainWindow::ReadOnlyNote(const Document& doc)
{
    if (!doc.ReadOnly())
        return QString();
    return doc.SaveTarget().TakenOver
        ? QStringLiteral(" (read-only: it belongs to %1)").arg(UserName(doc.SaveTarget().Owner))
        : QStringLiteral(" (read-only)");
}

void MainWindow::UpdateReadOnlyStatus()
{
    if (!FReadOnlyLabel)
        return;
    const auto doc = CurrentDocument();
    FReadOnlyLabel->setVisible(doc && doc->ReadOnly());
    FReadOnlyLabel->setToolTip(doc ? ReadOnlyNote(*doc).trimmed() : QString());
}

} // namespace app
