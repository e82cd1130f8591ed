// The Find dialog: the text to look for and how to match it.
#pragma once

#include "host/app/Prompts.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace app {

class FindDialog : public QDialog {
    Q_OBJECT
public:
    FindDialog(QWidget* parent, const FindRequest& last);
    FindRequest Request() const;

private:
    QLineEdit* edtText;
    QCheckBox* chkMatchCase;
    QCheckBox* chkWholeWords;
    QCheckBox* chkBackwards;
};

} // namespace app
