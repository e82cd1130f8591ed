// The Open and Save As dialogs for units: Qt's own file dialog, alike on every desktop,
// in the detail view, sized so its columns show whole names, sizes, types and dates in
// the dialog's font at any scale (within the screen), starting in the given folder,
// with a filter for Pascal sources and one for all files.
#pragma once

#include <QFileDialog>
#include <QStringList>

#include <memory>

namespace app {

// "Pascal units (*.pas *.pp *.inc *.lpr *.dpr *.lpk)" and "All files (*)".
QStringList UnitFilters();

// A dialog to open units in folder, or to save one as path (in its folder).
std::unique_ptr<QFileDialog> MakeUnitDialog(QWidget* parent, QFileDialog::AcceptMode mode, const QString& where);

// Runs the dialog: the files chosen, none when cancelled.
QStringList ChooseUnitsToOpen(QWidget* parent, const QString& folder);
QString ChooseUnitToSave(QWidget* parent, const QString& path);

} // namespace app
