// The settings dialog's template table: the rows of Tembra.db with cached updates,
// shown in a key grid and a template memo.
//
// Inserts, changes and deletions stay in the cache until ApplyUpdates writes them in
// one transaction (all or none) or CancelUpdates drops them. The grid edits the key in
// place; Insert adds a row before the current one, Down on the last row appends one,
// Ctrl+Delete deletes the current row after a confirmation. A new row left untouched is
// dropped when the user leaves it. The memo shows and edits the current row's template,
// with the table's CR LF line ends.
#pragma once

#include "addin/templates/TemplateTable.h"

#include <QObject>
#include <QPersistentModelIndex>

#include <memory>
#include <string>

class QPlainTextEdit;
class QSqlTableModel;
class QTableView;

namespace addin {

class TTemplateTableEdit : public QObject {
    Q_OBJECT
public:
    // How long applying waits for another connection's lock before it fails.
    static constexpr int BusyTimeoutMs = TemplateBusyTimeoutMs;
    // The confirmation shown before a row is deleted (its object name and text).
    static constexpr const char* ConfirmDeleteName = "dlgConfirmDelete";
    static constexpr const char* ConfirmDeleteText = "Delete record?";

    // Opens dir's table and reads all its rows; raises EDatabaseError when the file is
    // missing, the engine refuses it or a field is missing.
    explicit TTemplateTableEdit(const std::string& dir);
    // Detaches the views and closes the table, dropping anything not applied.
    ~TTemplateTableEdit() override;

    // Shows the table in the grid (one column on "KEY STRING") and the memo ("TEMPLATE").
    void Attach(QTableView* grid, QPlainTextEdit* memo);

    // Posts a pending edit (an open key editor, a changed memo) into the cache and drops
    // a new row left untouched.
    void Post();
    // Writes the cached updates to the file in one transaction; on failure nothing is
    // written and EDatabaseError carries the engine's text.
    void ApplyUpdates();
    void CancelUpdates();

    // Row operations the grid's keys run; also used by tests.
    void InsertRow(int row);
    // Asks first; true when the row was deleted.
    bool DeleteRow(int row);

    QSqlTableModel* Model() const { return FModel.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CurrentRowChanged(const QModelIndex& current);
    void PostMemo();
    void LoadMemo(const QModelIndex& index);
    void DropUntouchedInsert(const QModelIndex& except);
    bool RowIsEmpty(int row) const;
    void SelectRow(int row);
    void CommitGridEditor();
    void Detach();

    TTemplateDatabase FDb;
    std::unique_ptr<QSqlTableModel> FModel;
    int FIdColumn = -1;
    int FKeyColumn = -1;
    int FTextColumn = -1;
    QTableView* FGrid = nullptr;
    QPlainTextEdit* FMemo = nullptr;
    // Persistent, so that rows inserted or dropped above them keep them right.
    QPersistentModelIndex FMemoRow;    // the row whose template the memo shows
    QPersistentModelIndex FInsertedRow; // a row inserted and not yet left
    bool FChangingRow = false;
};

} // namespace addin
