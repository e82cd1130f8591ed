#include "host/app/Prompts.h"

#include "host/app/FindDialog.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace app {

namespace {
const QString UnitFilter = QStringLiteral("Pascal units (*.pas *.pp *.dpr *.inc);;All files (*)");
}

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

bool QtPrompts::Confirm(QWidget* parent, const QString& title, const QString& text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes)
        == QMessageBox::Yes;
}

QStringList QtPrompts::OpenFileNames(QWidget* parent, const QString& dir)
{
    return QFileDialog::getOpenFileNames(parent, QStringLiteral("Open"), dir, UnitFilter);
}

QString QtPrompts::SaveFileName(QWidget* parent, const QString& path)
{
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Save As"), path, UnitFilter);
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

} // namespace app
