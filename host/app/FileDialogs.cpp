/*
 * Builds Qt's file dialog for opening or saving units and runs it. MakeUnitDialog sets the mode,
 * filters and starting place, then fits the columns and the size; the two Choose functions run the
 * result modally and turn a cancelled dialog into an empty list or string.
 */
#include "host/app/FileDialogs.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QTreeView>

#include <algorithm>

namespace app {

namespace {

// Columns of the detail view: name, size, type, date modified.
void FitColumns(QFileDialog& dialog)
{
    // This is the name Qt gives the detail view inside its own dialog. Where no such child is
    // found the columns keep their widths.
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    QHeaderView* header = view->header();
    // With the last section stretching as well, the date column would take space meant for the
    // name, which gets all that the other columns leave.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

// As wide as a long name, a size, a type and a date take in the dialog's font, as high
// as thirty rows, but never more than the screen has room for.
void FitSize(QFileDialog& dialog)
{
    const QFontMetrics fm = dialog.fontMetrics();
    // A date and time with two digits in each part, so the width measured suits the longer ones in
    // the user's locale.
    const QString date = QLocale().toString(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)), QLocale::ShortFormat);
    const int columns = fm.horizontalAdvance(QString(40, QLatin1Char('n'))) + fm.horizontalAdvance(QStringLiteral("999.9 KiB"))
        + fm.horizontalAdvance(QStringLiteral("Folder Folder")) + fm.horizontalAdvance(date) + fm.height() * 8;
    const int sidebar = fm.horizontalAdvance(QString(18, QLatin1Char('n')));
    QSize size(sidebar + columns, fm.height() * 34);
    if (const QScreen* screen = dialog.screen()) {
        // Nine tenths of the area free of panels: 1920 x 1080 allows 1728 x 972. boundedTo limits
        // width and height separately, so a dialog too high keeps its width.
        const QSize room = screen->availableGeometry().size() * 9 / 10;
        size = size.boundedTo(room);
    }
    dialog.resize(size);
}

} // namespace

QStringList UnitFilters()
{
    return {QStringLiteral("Pascal units (*.pas *.pp *.inc *.lpr *.dpr *.lpk)"), QStringLiteral("All files (*)")};
}

std::unique_ptr<QFileDialog> MakeUnitDialog(QWidget* parent, QFileDialog::AcceptMode mode, const QString& where)
{
    const bool save = mode == QFileDialog::AcceptSave;
    auto dialog = std::make_unique<QFileDialog>(parent, save ? QStringLiteral("Save As") : QStringLiteral("Open"));
    dialog->setObjectName(save ? QStringLiteral("SaveUnitDialog") : QStringLiteral("OpenUnitDialog"));
    // Qt's own dialog: the one whose columns are sized here.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(mode);
    // Saving must accept a name that does not exist yet; opening takes one or more files that do.
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFiles);
    dialog->setViewMode(QFileDialog::Detail);
    dialog->setNameFilters(UnitFilters());
    const QFileInfo info(where);
    // where is a file's path when saving but a folder when opening. The directory is set before
    // the bare file name is selected, so that the name is taken in that folder.
    if (save) {
        dialog->setDirectory(info.absolutePath());
        dialog->selectFile(info.fileName());
    } else {
        dialog->setDirectory(where);
    }
    // Comes after DontUseNativeDialog is set, as the view it looks for belongs to Qt's own dialog.
    FitColumns(*dialog);
    FitSize(*dialog);
    return dialog;
}

QStringList ChooseUnitsToOpen(QWidget* parent, const QString& folder)
{
    auto dialog = MakeUnitDialog(parent, QFileDialog::AcceptOpen, folder);
    return dialog->exec() == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
}

QString ChooseUnitToSave(QWidget* parent, const QString& path)
{
    auto dialog = MakeUnitDialog(parent, QFileDialog::AcceptSave, path);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return QString();
    return dialog->selectedFiles().first();
}

} // namespace app
