// The Replace dialog: a text (or regular expression) and what to put in its place,
// found and replaced one by one or all at once (one undo step), in the whole unit or
// in the selection. It stays open beside the editor while the user works.
#pragma once

#include "host/app/Prompts.h"
#include "host/app/SearchOptions.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QsciScintilla;

namespace app {

class ReplaceDialog : public QDialog {
    Q_OBJECT
public:
    // editor: the editor the commands work in when they run (null: none).
    ReplaceDialog(QWidget* parent, std::function<QsciScintilla*()> editor);

    // Shows the dialog for a new search starting from request, in the selection when
    // inSelection.
    void Start(const FindRequest& request, bool inSelection);
    FindRequest Request() const;
    // What the last command found or did, as the dialog shows it.
    QString Status() const;

    QLineEdit* edtText;
    QLineEdit* edtReplace;
    SearchOptions Options;
    QCheckBox* chkInSelection;
    QPushButton* btnFindNext;
    QPushButton* btnReplace;
    QPushButton* btnReplaceAll;

protected:
    // Closed, it hands the keyboard back to the editor it worked in.
    void hideEvent(QHideEvent* event) override;

signals:
    // A command ran with request; status is what it says ("" when a match was found).
    void Searched(const FindRequest& request, const QString& status);

private:
    void FindNext();
    void ReplaceOne();
    void ReplaceAll();
    void Report(const FindRequest& request, const QString& status);

    std::function<QsciScintilla*()> FEditor;
    QLabel* lblStatus;
};

} // namespace app
