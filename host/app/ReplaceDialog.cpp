/*
 * Runs find and replace commands from a window that stays open, asking the FEditor callback for
 * the editor each time, so a command follows whichever editor is current and does nothing when
 * there is none. Each command builds a fresh request from the fields, runs it through a
 * short-lived EditorSearch and hands the outcome to Report, which shows it and emits Searched.
 * Start fills the fields for a new search.
 */
#include "host/app/ReplaceDialog.h"

#include "host/app/EditorSearch.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

ReplaceDialog::ReplaceDialog(QWidget* parent, std::function<QsciScintilla*()> editor)
    : QDialog(parent), FEditor(std::move(editor))
{
    setObjectName(QStringLiteral("ReplaceDialog"));
    setWindowTitle(tr("Replace"));
    edtText = new QLineEdit(this);
    edtText->setObjectName(QStringLiteral("edtText"));
    edtReplace = new QLineEdit(this);
    edtReplace->setObjectName(QStringLiteral("edtReplace"));
    chkInSelection = new QCheckBox(tr("In &selection"), this);
    chkInSelection->setObjectName(QStringLiteral("chkInSelection"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);

    auto* buttons = new QDialogButtonBox(this);
    // The action role keeps the dialog open after a click; only Close has a reject role, which
    // leads to reject and so to hideEvent.
    btnFindNext = buttons->addButton(tr("&Find Next"), QDialogButtonBox::ActionRole);
    btnReplace = buttons->addButton(tr("Re&place"), QDialogButtonBox::ActionRole);
    btnReplaceAll = buttons->addButton(tr("Replace &All"), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close);
    btnFindNext->setDefault(true);
    connect(btnFindNext, &QPushButton::clicked, this, &ReplaceDialog::FindNext);
    connect(btnReplace, &QPushButton::clicked, this, &ReplaceDialog::ReplaceOne);
    connect(btnReplaceAll, &QPushButton::clicked, this, &ReplaceDialog::ReplaceAll);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // An empty search text disables all three commands. It is called once by hand below, because
    // textChanged comes only when the text changes.
    auto enable = [this] {
        const bool any = !edtText->text().isEmpty();
        btnFindNext->setEnabled(any);
        btnReplace->setEnabled(any);
        btnReplaceAll->setEnabled(any);
    };
    connect(edtText, &QLineEdit::textChanged, this, enable);
    enable();

    auto* form = new QFormLayout;
    form->addRow(tr("&Text to find:"), edtText);
    form->addRow(tr("Replace wit&h:"), edtReplace);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    Options.Add(this, layout, FindRequest());
    layout->addWidget(chkInSelection);
    layout->addWidget(lblStatus);
    layout->addWidget(buttons);
    // Wide enough for a long identifier or pattern, as many characters as it has.
    edtText->setMinimumWidth(edtText->fontMetrics().averageCharWidth() * 40);
}

// Also serves a dialog that is already open, hence raise and activateWindow after show. The
// replacement text is left as it was, and the search text is selected so that typing replaces it.
void ReplaceDialog::Start(const FindRequest& request, bool inSelection)
{
    edtText->setText(request.Text);
    edtText->selectAll();
    Options.chkMatchCase->setChecked(request.MatchCase);
    Options.chkWholeWords->setChecked(request.WholeWords);
    Options.chkRegex->setChecked(request.Regex);
    chkInSelection->setChecked(inSelection);
    lblStatus->clear();
    show();
    raise();
    activateWindow();
    edtText->setFocus();
}

// Leaves out the selection box, which is no part of the request: ReplaceAll reads it itself, and
// the other two commands do not use it.
FindRequest ReplaceDialog::Request() const
{
    FindRequest request;
    request.Text = edtText->text();
    Options.Apply(request);
    return request;
}

QString ReplaceDialog::Status() const { return lblStatus->text(); }

void ReplaceDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (QWidget* owner = parentWidget())
        owner->activateWindow();
    // Asked for only now, so the focus goes to the editor that is current when the dialog hides;
    // there may be none.
    if (QsciScintilla* ed = FEditor())
        ed->setFocus();
}

void ReplaceDialog::Report(const FindRequest& request, const QString& status)
{
    lblStatus->setText(status);
    emit Searched(request, status);
}

void ReplaceDialog::FindNext()
{
    QsciScintilla* ed = FEditor();
    if (!ed)
        return;
    const FindRequest request = Request();
    Report(request, EditorSearch::Describe(EditorSearch(*ed, request).FindNext(), request));
}

// In a read-only editor this returns without a status or a signal, as ReplaceAll does; FindNext
// has no such test, since it only searches.
void ReplaceDialog::ReplaceOne()
{
    QsciScintilla* ed = FEditor();
    if (!ed || ed->isReadOnly())
        return;
    const FindRequest request = Request();
    EditorSearch search(*ed, request);
    Report(request, EditorSearch::Describe(search.ReplaceAndFindNext(edtReplace->text()), request, edtReplace->text()));
}

void ReplaceDialog::ReplaceAll()
{
    QsciScintilla* ed = FEditor();
    if (!ed || ed->isReadOnly())
        return;
    const FindRequest request = Request();
    TSearchOutcome outcome = TSearchOutcome::NotFound;
    const int count = EditorSearch(*ed, request).ReplaceAll(edtReplace->text(), chkInSelection->isChecked(), &outcome);
    QString status;
    // The outcome matters only when nothing was replaced, for it then says why; otherwise the
    // count is the message, such as "1 replaced" or "3 replaced".
    if (count == 0)
        status = EditorSearch::Describe(outcome, request, edtReplace->text());
    else
        status = count == 1 ? tr("1 replaced") : tr("%1 replaced").arg(count);
    Report(request, status);
}

} // namespace app
