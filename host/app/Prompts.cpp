#include "host/app/Prompts.h"

#include "host/app/FileDialogs.h"
#include "host/app/FindDialog.h"
#include "host/app/FindInFilesDialog.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace app {

Prompts::TSaveAnswer QtPrompts::AskSave(QWidget* parent, const QString& text)
{
    switch (QMessageBox::question(parent, QStringLiteral("Save changes"), text,
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save)) {
    case QMessageBox::Save:
        return TSaveAnswer::Save;
    case QMessageBox::Discard:
        return TSaveAnswer::Discard;
    default:
        return TSaveAnswer::Cancel;
    }
}

Prompts::TRestoreAnswer QtPrompts::AskRestore(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Unsaved changes found"), text, QMessageBox::NoButton, parent);
    QPushButton* restore = box.addButton(QStringLiteral("&Restore"), QMessageBox::AcceptRole);
    QPushButton* discard = box.addButton(QStringLiteral("&Discard"), QMessageBox::DestructiveRole);
    // Esc and closing the box keep the copy: nothing is lost by not deciding.
    QPushButton* later = box.addButton(QStringLiteral("&Later"), QMessageBox::RejectRole);
    box.setDefaultButton(restore);
    box.setEscapeButton(later);
    box.exec();
    if (box.clickedButton() == restore)
        return TRestoreAnswer::Restore;
    if (box.clickedButton() == discard)
        return TRestoreAnswer::Discard;
    return TRestoreAnswer::Later;
}

bool QtPrompts::Confirm(QWidget* parent, const QString& title, const QString& text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes;
}

int QtPrompts::Choose(QWidget* parent, const QString& title, const QString& text, const QStringList& answers)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("ChooseBox"));
    std::vector<QPushButton*> buttons;
    for (const QString& answer : answers)
        buttons.push_back(box.addButton(answer, buttons.size() + 1 == size_t(answers.size()) ? QMessageBox::RejectRole
                                                                                             : QMessageBox::AcceptRole));
    if (buttons.empty())
        return -1;
    box.setDefaultButton(buttons.front());
    box.setEscapeButton(buttons.back());
    box.exec();
    const auto chosen = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    return chosen == buttons.end() ? int(buttons.size()) - 1 : int(chosen - buttons.begin());
}

QStringList QtPrompts::OpenFileNames(QWidget* parent, const QString& dir)
{
    return ChooseUnitsToOpen(parent, dir);
}

QString QtPrompts::SaveFileName(QWidget* parent, const QString& path)
{
    return ChooseUnitToSave(parent, path);
}

std::optional<int> QtPrompts::LineNumber(QWidget* parent, int current, int lineCount)
{
    bool ok = false;
    const int line = QInputDialog::getInt(parent, QStringLiteral("Go to Line"),
        QStringLiteral("Line number (1 - %1):").arg(lineCount), current, 1, lineCount, 1, &ok);
    return ok ? std::optional<int>(line) : std::nullopt;
}

std::optional<FindRequest> QtPrompts::Find(QWidget* parent, const FindRequest& last)
{
    FindDialog dialog(parent, last);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Request();
}

std::optional<FileSearchRequest> QtPrompts::FindInFiles(QWidget* parent, const FileSearchRequest& last)
{
    FindInFilesDialog dialog(parent, last);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Request();
}

bool QtPrompts::SetUpPrinter(QWidget* parent, QPrinter& printer)
{
    // Qt's own dialog: it offers a PDF file beside the printers.
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

QString UnattendedPrompts::Ask(const QString& kind, const QString& text, const char* unattendedAnswer)
{
    if (FAsker)
        return FAsker(kind, text);
    std::fprintf(stderr, "%s\n(unattended: %s)\n", qPrintable(text), unattendedAnswer);
    std::fflush(stderr);
    return QString();
}

Prompts::TSaveAnswer UnattendedPrompts::AskSave(QWidget*, const QString& text)
{
    const QString answer = Ask(QStringLiteral("save"), text, "not closed");
    if (answer == QLatin1String("save"))
        return TSaveAnswer::Save;
    if (answer == QLatin1String("discard"))
        return TSaveAnswer::Discard;
    return TSaveAnswer::Cancel;
}

Prompts::TRestoreAnswer UnattendedPrompts::AskRestore(QWidget*, const QString& text)
{
    const QString answer = Ask(QStringLiteral("restore"), text, "kept for later");
    if (answer == QLatin1String("restore"))
        return TRestoreAnswer::Restore;
    if (answer == QLatin1String("discard"))
        return TRestoreAnswer::Discard;
    return TRestoreAnswer::Later;
}

bool UnattendedPrompts::Confirm(QWidget*, const QString& title, const QString& text)
{
    return Ask(QStringLiteral("confirm"), title + QStringLiteral(": ") + text, "no") == QLatin1String("yes");
}

int UnattendedPrompts::Choose(QWidget*, const QString& title, const QString& text, const QStringList& answers)
{
    QStringList words;
    for (QString answer : answers)
        words << answer.remove(QLatin1Char('&')).remove(QStringLiteral("...")).trimmed().toLower();
    if (words.isEmpty())
        return -1;
    const QString answer = Ask(QStringLiteral("choose"),
        QStringLiteral("%1: %2 (%3)").arg(title, text, words.join(QStringLiteral(", "))), words.back().toUtf8().constData());
    const qsizetype chosen = words.indexOf(answer.trimmed().toLower());
    return chosen < 0 ? int(words.size()) - 1 : int(chosen);
}

QStringList UnattendedPrompts::OpenFileNames(QWidget*, const QString& dir)
{
    const QString answer = Ask(QStringLiteral("file"), QStringLiteral("Open a file in %1").arg(dir), "none");
    return answer.isEmpty() ? QStringList() : QStringList {answer};
}

QString UnattendedPrompts::SaveFileName(QWidget*, const QString& path)
{
    return Ask(QStringLiteral("file"), QStringLiteral("Save %1 as").arg(path), "not saved");
}

std::optional<int> UnattendedPrompts::LineNumber(QWidget*, int, int) { return std::nullopt; }

std::optional<FindRequest> UnattendedPrompts::Find(QWidget*, const FindRequest&) { return std::nullopt; }

std::optional<FileSearchRequest> UnattendedPrompts::FindInFiles(QWidget*, const FileSearchRequest&)
{
    return std::nullopt;
}

bool UnattendedPrompts::SetUpPrinter(QWidget*, QPrinter&) { return false; }

} // namespace app
