#include "host/app/FindDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

FindDialog::FindDialog(QWidget* parent, const FindRequest& last) : QDialog(parent)
{
    setWindowTitle(tr("Find"));
    edtText = new QLineEdit(last.Text, this);
    edtText->setObjectName(QStringLiteral("edtText"));
    edtText->selectAll();
    chkBackwards = new QCheckBox(tr("Search &backwards"), this);
    chkBackwards->setObjectName(QStringLiteral("chkBackwards"));
    chkBackwards->setChecked(last.Backwards);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("&Find"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto enable = [this, buttons] { buttons->button(QDialogButtonBox::Ok)->setEnabled(!edtText->text().isEmpty()); };
    connect(edtText, &QLineEdit::textChanged, this, enable);
    enable();

    auto* form = new QFormLayout;
    form->addRow(tr("&Text to find:"), edtText);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    FOptions.Add(this, layout, last);
    layout->addWidget(chkBackwards);
    layout->addWidget(buttons);
    resize(380, sizeHint().height());
}

FindRequest FindDialog::Request() const
{
    FindRequest request;
    request.Text = edtText->text();
    request.Backwards = chkBackwards->isChecked();
    FOptions.Apply(request);
    return request;
}

} // namespace app
