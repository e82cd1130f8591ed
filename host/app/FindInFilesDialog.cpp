/*
 * Asks what to find, in which folder and in files of which names. The constructor fills the
 * controls from the last request and keeps the Find button in step with the text and folder
 * fields; Request collects the values, with Options handling the matching options in both
 * directions.
 */
#include "host/app/FindInFilesDialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

FindInFilesDialog::FindInFilesDialog(QWidget* parent, const FileSearchRequest& last) : QDialog(parent)
{
    setObjectName(QStringLiteral("FindInFilesDialog"));
    setWindowTitle(tr("Find in Files"));
    edtText = new QLineEdit(last.Find.Text, this);
    edtText->setObjectName(QStringLiteral("edtText"));
    edtText->selectAll();
    edtFolder = new QLineEdit(last.Folder, this);
    edtFolder->setObjectName(QStringLiteral("edtFolder"));
    edtMask = new QLineEdit(last.Mask, this);
    edtMask->setObjectName(QStringLiteral("edtMask"));
    btnBrowse = new QPushButton(tr("B&rowse..."), this);
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, tr("Folder to search"), edtFolder->text());
        // A cancelled folder dialog returns an empty string, and the folder typed before stays.
        if (!folder.isEmpty())
            edtFolder->setText(folder);
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("&Find"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The folder has to exist when the button is enabled, and an empty field does not count as
    // one. This is looked at only when a field changes, so a folder removed later goes unnoticed
    // here.
    auto enable = [this, buttons] {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(
            !edtText->text().isEmpty() && QFileInfo(edtFolder->text()).isDir());
    };
    connect(edtText, &QLineEdit::textChanged, this, enable);
    connect(edtFolder, &QLineEdit::textChanged, this, enable);
    // The fields got their first texts before the signals were connected, so the button's state is
    // set once by hand.
    enable();

    auto* folder = new QHBoxLayout;
    folder->addWidget(edtFolder, 1);
    folder->addWidget(btnBrowse);
    auto* form = new QFormLayout;
    form->addRow(tr("&Text to find:"), edtText);
    form->addRow(tr("In &folder:"), folder);
    form->addRow(tr("File &names:"), edtMask);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    Options.Add(this, layout, last.Find);
    layout->addWidget(buttons);
    // A folder's path is long: room for about sixty characters of it.
    edtFolder->setMinimumWidth(edtFolder->fontMetrics().averageCharWidth() * 60);
}

// The mask is passed on as typed, even when blank, which FilesToSearch takes as all names. There
// is no control for the direction, so Find.Backwards keeps the value a new request has.
FileSearchRequest FindInFilesDialog::Request() const
{
    FileSearchRequest request;
    request.Folder = edtFolder->text();
    request.Mask = edtMask->text();
    request.Find.Text = edtText->text();
    Options.Apply(request.Find);
    return request;
}

} // namespace app
