// The settings dialog: the four command shortcuts, the author's name and tag, the five
// tag browser colours and the rows of the template table, in one modal dialog.
//
// ShowSettings fills the controls from a settings store of its own and the template
// table of the given directory, runs the dialog and, on OK, writes every value to the
// store and applies the table edits in one transaction (all of them or none). On Cancel
// the store and the table stay as they were. The table is open only inside
// ShowSettings.
#pragma once

#include "addin/settings/ExpReg.h"

#include <QColor>
#include <QDialog>
#include <QLabel>

#include <memory>
#include <string>

class QColorDialog;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace platform::qt {
class THotKeyEdit;
}

namespace addin {

class TTemplateTableEdit;

// Modal results of ShowSettings.
constexpr int mrOk = 1;
constexpr int mrCancel = 2;

// A panel whose background shows a colour value; it keeps the value itself, so a value
// read from the store goes back unchanged when the user does not pick another.
class TColorPanel : public QLabel {
    Q_OBJECT
public:
    TColorPanel(const QString& caption, QWidget* parent);
    TColor Color() const { return FColor; }
    void SetColor(TColor color);

private:
    TColor FColor = clWhite;
};

class TfrmExpertSettings : public QDialog {
    Q_OBJECT
public:
    // The dialog on page "Global"; owner is the parent window (the host's window).
    explicit TfrmExpertSettings(QWidget* owner);
    ~TfrmExpertSettings() override;

    // Opens the template table "Tembra.db" of databasePath (a directory), fills the
    // controls, runs the dialog and writes or drops what was edited. Returns mrOk or
    // mrCancel. A table that cannot be opened raises before the dialog shows; edits
    // that cannot be applied raise after the table is closed, the store already written.
    int ShowSettings(const std::string& databasePath);

    // Runs the colour dialog and, when confirmed, sets the panel that belongs to the
    // clicked button (by its object name).
    void SetColorClick(const QObject* sender);
    // Whether the dialog may close: posts a pending row edit into the table's cache. An
    // edit that cannot be posted is reported and keeps the dialog open, as typed, so the
    // user can correct it.
    bool FormCloseQuery();

    // Every way out asks FormCloseQuery first, as the old framework asked a form's
    // OnCloseQuery before it closed, whether by OK, Cancel, Esc or the title bar.
    void done(int result) override;

    // Components, by the names the form gives them (also their object names).
    QTabWidget* pgSettings;
    QWidget* tshtGlobal;
    QWidget* tshtTags;
    QWidget* tshtTemplates;

    QGroupBox* gbShortCuts;
    platform::qt::THotKeyEdit* hkInsHeader;
    platform::qt::THotKeyEdit* hkInsSeparator;
    platform::qt::THotKeyEdit* hkBrowseTags;
    platform::qt::THotKeyEdit* hkApplyTemplate;
    QGroupBox* gbAuthor;
    QLabel* lblAuthorTag;
    QLineEdit* edtAuthorTAG;
    QLineEdit* edtAuthor;

    QGroupBox* gbtagBrowserColors;
    TColorPanel* pnlEvent;
    TColorPanel* pnlPrivate;
    TColorPanel* pnlProtected;
    TColorPanel* pnlPublic;
    TColorPanel* pnlPublished;
    QPushButton* btnEvent;
    QPushButton* btnPrivate;
    QPushButton* btnProtected;
    QPushButton* btnPublic;
    QPushButton* btnPublished;

    QTableView* grdKeyStrings;
    QPlainTextEdit* dbmemTemplate;

    QColorDialog* dlgColor;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    void BuildGlobalPage();
    void BuildTagsPage();
    void BuildTemplatesPage();
    void FillControls(TExpRegistry& store);
    void WriteControls(TExpRegistry& store);

    std::unique_ptr<TTemplateTableEdit> tblTembra; // open only inside ShowSettings
    QColor FLastColor;
};

} // namespace addin
