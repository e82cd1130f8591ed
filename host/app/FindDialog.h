// The Find dialog: the text to look for, how to match it and which way to go.
#pragma once

#include "host/app/Prompts.h"
#include "host/app/SearchOptions.h"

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
    SearchOptions FOptions;
    QCheckBox* chkBackwards;
};

} // namespace app
