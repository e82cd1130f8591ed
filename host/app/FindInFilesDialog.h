// The Find in Files dialog: the text or regular expression, the folder whose files (its
// subfolders' too) are searched, which names, and how to match.
#pragma once

#include "host/app/Prompts.h"
#include "host/app/SearchOptions.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace app {

class FindInFilesDialog : public QDialog {
    Q_OBJECT
public:
    FindInFilesDialog(QWidget* parent, const FileSearchRequest& last);
    FileSearchRequest Request() const;

    QLineEdit* edtText;
    QLineEdit* edtFolder;
    QLineEdit* edtMask;
    QPushButton* btnBrowse;
    SearchOptions Options;
};

} // namespace app
