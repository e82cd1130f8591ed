// The main window's recovery copies: kept while a document has unsaved changes,
// removed once the user has saved them or let them go, offered back after a crash.
#include "host/app/MainWindow.h"

#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/qt/AnsiText.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QTimer>

namespace app {

namespace {

// The retry after a copy could not be written: often enough to catch a freed disk,
// seldom enough not to grind a full one.
constexpr int RetryDelayMs = 5 * MainWindow::RecoveryDelayMs;

TRecoveryCopy CopyOf(const Document& doc)
{
    TRecoveryCopy copy;
    copy.Path = doc.Path();
    copy.OnDisk = doc.OnDisk();
    copy.Format = doc.Format();
    copy.Kept = QDateTime::currentDateTimeUtc();
    copy.Pid = QCoreApplication::applicationPid();
    copy.DiskTime = doc.DiskTime();
    copy.DiskSize = doc.DiskSize();
    copy.Text = doc.Text();
    return copy;
}

qint64 Msecs(const QDateTime& t) { return t.isValid() ? t.toMSecsSinceEpoch() : -1; }

// When and by whom copy was kept, and how its unit stands on disk now.
QString Origin(const TRecoveryCopy& copy)
{
    QString text = QStringLiteral("(at %1, process %2).")
                       .arg(QLocale().toString(copy.Kept.toLocalTime(), QLocale::ShortFormat))
                       .arg(copy.Pid);
    const QFileInfo file(copy.Path);
    if (!copy.OnDisk)
        text += QStringLiteral(" The unit was never saved.");
    else if (!file.exists())
        text += QStringLiteral(" The file is no longer on disk.");
    else if (Msecs(file.lastModified()) != Msecs(copy.DiskTime) || file.size() != copy.DiskSize)
        text += QStringLiteral(" The file on disk has changed since.");
    return text;
}

QString Question(const std::vector<TRecoveryCopy>& copies)
{
    QString text;
    if (copies.size() == 1) {
        text = QStringLiteral("Unsaved changes to %1 were kept from a tembra-ide that ended without saving them %2")
                   .arg(copies[0].Path, Origin(copies[0]));
    } else {
        text = QStringLiteral("Unsaved changes to %1 units were kept from tembra-ides that ended without saving them:\n")
                   .arg(copies.size());
        for (const TRecoveryCopy& copy : copies)
            text += QStringLiteral("\n%1 %2").arg(copy.Path, Origin(copy));
    }
    text += copies.size() == 1
        ? QStringLiteral("\n\nRestore them? Restore puts them into the editor as unsaved changes, Discard deletes "
                         "them, Later keeps them to be offered again.")
        : QStringLiteral("\n\nRestore them? Restore opens each unit with them as unsaved changes, Discard deletes "
                         "them, Later keeps them to be offered again.");
    return text;
}

} // namespace

QString MainWindow::RecoveryProblem() const { return FRecoveryLabel->isHidden() ? QString() : FRecoveryLabel->text(); }

void MainWindow::ShowRecoveryProblem(const QString& problem)
{
    FRecoveryLabel->setText(problem);
    FRecoveryLabel->setVisible(!problem.isEmpty());
}

void MainWindow::NoteEdit(const Document& doc)
{
    if (FRecoveryClosed)
        return;
    FRecoveryDue.insert(doc.Serial());
    // Started by the first edit and not pushed back by later ones, so that steady
    // typing is kept too, never more than RecoveryDelayMs behind.
    if (!FRecoveryTimer->isActive())
        FRecoveryTimer->start(RecoveryDelayMs);
}

bool MainWindow::KeepCopy(const Document& doc)
{
    try {
        FRecovery->Keep(doc.Serial(), CopyOf(doc));
        return true;
    } catch (const platform::Exception& e) {
        ShowRecoveryProblem(QStringLiteral("No recovery copy of %1: %2").arg(doc.Title(), QString::fromStdString(e.Message())));
        FRecoveryLabel->setToolTip(QStringLiteral("Recovery copies go to %1. Save your work.").arg(FRecovery->Dir()));
        return false;
    }
}

void MainWindow::KeepRecoveryCopies()
{
    FRecoveryTimer->stop();
    if (FRecoveryClosed)
        return;
    const std::set<int> due = std::exchange(FRecoveryDue, {});
    bool failed = false;
    for (int serial : due) {
        const auto doc = DocumentBySerial(serial);
        if (!doc || !doc->Modified()) {
            FRecovery->Drop(serial);
        } else if (!KeepCopy(*doc)) {
            FRecoveryDue.insert(serial);
            failed = true;
        }
    }
    if (failed)
        FRecoveryTimer->start(RetryDelayMs);
    else if (!due.empty())
        ShowRecoveryProblem(QString());
}

void MainWindow::ForgetRecovery(const Document& doc)
{
    FRecoveryDue.erase(doc.Serial());
    FRecovery->Drop(doc.Serial());
}

void MainWindow::ForgetAllRecovery()
{
    for (const auto& doc : FDocuments)
        ForgetRecovery(*doc);
    FRecoveryClosed = true;
    FRecoveryTimer->stop();
}

void MainWindow::OfferRecovery()
{
    FRecoveryOffered = true;
    OfferRecoveryOf(nullptr);
}

void MainWindow::OfferRecoveryOf(const Document* only)
{
    std::vector<std::string> problems;
    std::vector<TRecoveryCopy> offered;
    for (TRecoveryCopy& copy : FRecovery->ClaimOrphans(only ? nullptr : &problems))
        if (!only || FindDocument(copy.Path).get() == only)
            offered.push_back(std::move(copy));
    if (!offered.empty()) {
        // One question for them all: a start after a crash of many units asks once.
        if (auto doc = FindDocument(offered.front().Path))
            Activate(*doc);
        switch (FPrompts->AskRestore(this, Question(offered))) {
        case Prompts::TRestoreAnswer::Restore:
            for (const TRecoveryCopy& copy : offered)
                RestoreCopy(copy);
            break;
        case Prompts::TRestoreAnswer::Discard:
            for (const TRecoveryCopy& copy : offered)
                FRecovery->DropOrphan(copy);
            break;
        case Prompts::TRestoreAnswer::Later:
            break;
        }
    }
    FRecovery->ReleaseOrphans();
    for (const std::string& problem : problems)
        platform::ShowError(platform::ToAnsi(QStringLiteral("Cannot read the recovery copy %1. It is left where it is.")
                .arg(QString::fromStdString(problem))));
}

void MainWindow::RestoreCopy(const TRecoveryCopy& copy)
{
    std::shared_ptr<Document> doc = FindDocument(copy.Path);
    if (!doc && copy.OnDisk && QFileInfo::exists(copy.Path)) {
        try {
            doc = AddDocument(NormalPath(copy.Path), true, std::string());
            AddRecent(doc->Path());
        } catch (const platform::Exception&) {
            // Unreadable now: the copy is all there is of it, and it comes back unsaved.
        }
    }
    if (!doc)
        doc = AddDocument(copy.Path, false, std::string());
    doc->Restore(copy.Text, copy.Format, doc->OnDisk() || copy.OnDisk);
    UpdateTab(*doc);
    UpdateTitle();
    UpdateStatus();
    // Theirs goes only once ours holds the text.
    FRecoveryDue.erase(doc->Serial());
    if (KeepCopy(*doc))
        FRecovery->DropOrphan(copy);
}

} // namespace app
