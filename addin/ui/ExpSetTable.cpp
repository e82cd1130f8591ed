#include "addin/ui/ExpSetTable.h"

#include "platform/Exceptions.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>
#include <QTextDocument>

#include <map>

namespace addin {

namespace {

// The table as the dialog edits it. The row indicator shows only what matters to the
// user: "*" on a row not yet applied. A changed or deleted row is written only when it
// still holds what the dialog read: another IDE may have changed or deleted it since,
// and the engine may have given its ID to a new row of theirs, which must not be
// overwritten. Such a row fails the apply, and with it the whole transaction.
class TTemplateModel : public QSqlTableModel {
public:
    using QSqlTableModel::QSqlTableModel;
    static constexpr const char* ChangedText = "Record changed by another user";

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Vertical && role == Qt::DisplayRole) {
            const QVariant mark = QSqlTableModel::headerData(section, orientation, role);
            return mark.toString() == QLatin1String("*") ? mark : QVariant(QString());
        }
        return QSqlTableModel::headerData(section, orientation, role);
    }

    // Remembers every row as read, by ID.
    void Snapshot(int idColumn)
    {
        FIdColumn = idColumn;
        FRead.clear();
        if (idColumn < 0)
            return;
        for (int row = 0; row < rowCount(); ++row)
            FRead[data(index(row, idColumn)).toLongLong()] = QSqlQueryModel::record(row);
    }

protected:
    bool updateRowInTable(int row, const QSqlRecord& values) override
    {
        if (FIdColumn < 0)
            return QSqlTableModel::updateRowInTable(row, values);
        QStringList sets;
        QVariantList binds;
        for (int i = 0; i < values.count(); ++i)
            if (values.isGenerated(i) && i != FIdColumn) {
                sets << Quoted(values.fieldName(i)) + QStringLiteral(" = ?");
                binds << values.value(i);
            }
        if (sets.isEmpty())
            return true;
        return ExecOnReadRow(QStringLiteral("UPDATE %1 SET %2").arg(Quoted(tableName()), sets.join(QLatin1String(", "))),
            binds, row);
    }

    bool deleteRowFromTable(int row) override
    {
        if (FIdColumn < 0)
            return QSqlTableModel::deleteRowFromTable(row);
        return ExecOnReadRow(QStringLiteral("DELETE FROM %1").arg(Quoted(tableName())), {}, row);
    }

private:
    static QString Quoted(const QString& name)
    {
        return QLatin1Char('"') + QString(name).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
    }

    // Runs statement on the row with the ID of model row `row`, provided every field
    // still holds what was read.
    bool ExecOnReadRow(const QString& statement, QVariantList binds, int row)
    {
        const qint64 id = data(index(row, FIdColumn)).toLongLong();
        const auto read = FRead.find(id);
        if (read == FRead.end()) {
            setLastError(QSqlError(QString::fromLatin1(ChangedText), QString::fromLatin1(ChangedText)));
            return false;
        }
        QStringList where;
        for (int i = 0; i < read->second.count(); ++i) {
            where << Quoted(read->second.fieldName(i)) + QStringLiteral(" IS ?");
            binds << read->second.value(i);
        }
        QSqlQuery query(database());
        if (!query.prepare(statement + QStringLiteral(" WHERE ") + where.join(QLatin1String(" AND ")))) {
            setLastError(query.lastError());
            return false;
        }
        for (const QVariant& value : binds)
            query.addBindValue(value);
        if (!query.exec()) {
            setLastError(query.lastError());
            return false;
        }
        if (query.numRowsAffected() != 1) {
            setLastError(QSqlError(QString::fromLatin1(ChangedText), QString::fromLatin1(ChangedText)));
            return false;
        }
        return true;
    }

    int FIdColumn = -1;
    std::map<qint64, QSqlRecord> FRead;
};

// The memo edits with "\n"; the table keeps CR LF.
QString ToMemo(const QString& text)
{
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return out;
}

// The memo's text as it stands: its plain text would turn a no-break space (0xA0) into
// a blank. Paragraphs and the line breaks Shift+Enter puts in both end a line.
QString FromMemo(const QPlainTextEdit& memo)
{
    QString out = memo.document()->toRawText();
    out.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    out.replace(QChar::LineSeparator, QLatin1String("\r\n"));
    return out;
}

} // namespace

TTemplateTableEdit::TTemplateTableEdit(const std::string& dir) : FDb(dir)
{
    {
        // Another IDE applying at the same moment holds the file's lock for a short
        // while; wait for it rather than fail at once.
        QSqlQuery pragma(FDb.Database());
        if (!pragma.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(BusyTimeoutMs)))
            RaiseEngineError(pragma.lastError());
    }
    FModel = std::make_unique<TTemplateModel>(nullptr, FDb.Database());
    FModel->setTable(QString::fromLatin1(TemplateTableName));
    FModel->setEditStrategy(QSqlTableModel::OnManualSubmit);
    if (FModel->record().isEmpty()) {
        // setTable found no such table; the engine says why.
        QSqlQuery probe(FDb.Database());
        if (!probe.exec(QStringLiteral("SELECT * FROM \"%1\" LIMIT 0").arg(QLatin1String(TemplateTableName))))
            RaiseEngineError(probe.lastError());
    }
    FIdColumn = FModel->fieldIndex(QString::fromLatin1(TemplateIdField));
    FKeyColumn = FModel->fieldIndex(QString::fromLatin1(TemplateKeyField));
    FTextColumn = FModel->fieldIndex(QString::fromLatin1(TemplateTextField));
    if (FKeyColumn < 0)
        throw platform::EDatabaseError(std::string("Field '") + TemplateKeyField + "' not found");
    if (FTextColumn < 0)
        throw platform::EDatabaseError(std::string("Field '") + TemplateTextField + "' not found");
    if (FIdColumn >= 0)
        FModel->setSort(FIdColumn, Qt::AscendingOrder);
    if (!FModel->select())
        RaiseEngineError(FModel->lastError());
    // Read every row now: a half-read result would hold a read lock on the file for as
    // long as the dialog is open, and another IDE could never apply its edits.
    while (FModel->canFetchMore())
        FModel->fetchMore();
    if (FModel->lastError().isValid())
        RaiseEngineError(FModel->lastError());
    static_cast<TTemplateModel*>(FModel.get())->Snapshot(FIdColumn);

    // New rows start with empty texts rather than NULL; the ID is left to the engine.
    connect(FModel.get(), &QSqlTableModel::primeInsert, this, [this](int, QSqlRecord& record) {
        record.setValue(FKeyColumn, QString(QLatin1String("")));
        record.setValue(FTextColumn, QString(QLatin1String("")));
    });
}

TTemplateTableEdit::~TTemplateTableEdit()
{
    Detach();
    FModel.reset();
}

void TTemplateTableEdit::Attach(QTableView* grid, QPlainTextEdit* memo)
{
    FGrid = grid;
    FMemo = memo;
    grid->setModel(FModel.get());
    for (int column = 0; column < FModel->columnCount(); ++column)
        grid->setColumnHidden(column, column != FKeyColumn);
    FModel->setHeaderData(FKeyColumn, Qt::Horizontal, QStringLiteral("Key"));
    grid->setColumnWidth(FKeyColumn, 136);
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        &TTemplateTableEdit::CurrentRowChanged);
    grid->installEventFilter(this);
    if (FModel->rowCount() > 0)
        SelectRow(0);
    else
        LoadMemo(QModelIndex());
}

void TTemplateTableEdit::Detach()
{
    if (FGrid) {
        FGrid->removeEventFilter(this);
        if (FGrid->selectionModel())
            disconnect(FGrid->selectionModel(), nullptr, this, nullptr);
        FGrid->setModel(nullptr);
        FGrid = nullptr;
    }
    FMemo = nullptr;
    FMemoRow = QPersistentModelIndex();
    FInsertedRow = QPersistentModelIndex();
}

void TTemplateTableEdit::SelectRow(int row)
{
    if (FGrid)
        FGrid->setCurrentIndex(FModel->index(row, FKeyColumn));
}

void TTemplateTableEdit::LoadMemo(const QModelIndex& index)
{
    if (!FMemo)
        return;
    FMemoRow = index.isValid() ? FModel->index(index.row(), FTextColumn) : QModelIndex();
    FMemo->setPlainText(FMemoRow.isValid() ? ToMemo(FModel->data(FMemoRow).toString()) : QString());
    FMemo->setReadOnly(!FMemoRow.isValid());
    FMemo->document()->setModified(false);
}

void TTemplateTableEdit::PostMemo()
{
    if (!FMemo || !FMemoRow.isValid() || !FMemo->document()->isModified())
        return;
    if (!FModel->setData(FMemoRow, FromMemo(*FMemo)))
        RaiseEngineError(FModel->lastError());
    FMemo->document()->setModified(false);
}

bool TTemplateTableEdit::RowIsEmpty(int row) const
{
    return FModel->data(FModel->index(row, FKeyColumn)).toString().isEmpty()
        && FModel->data(FModel->index(row, FTextColumn)).toString().isEmpty();
}

void TTemplateTableEdit::DropUntouchedInsert(const QModelIndex& except)
{
    if (!FInsertedRow.isValid() || (except.isValid() && except.row() == FInsertedRow.row()))
        return;
    const int row = FInsertedRow.row();
    FInsertedRow = QPersistentModelIndex();
    if (RowIsEmpty(row))
        FModel->revertRow(row);
}

void TTemplateTableEdit::CommitGridEditor()
{
    if (!FGrid)
        return;
    const QModelIndex current = FGrid->currentIndex();
    if (QWidget* editor = FGrid->indexWidget(current)) {
        QAbstractItemDelegate* delegate = FGrid->itemDelegateForIndex(current);
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void TTemplateTableEdit::CurrentRowChanged(const QModelIndex& current)
{
    if (FChangingRow)
        return;
    FChangingRow = true;
    try {
        PostMemo();
        DropUntouchedInsert(current);
    } catch (...) {
        FChangingRow = false;
        throw;
    }
    FChangingRow = false;
    // Dropping a row may have moved the current one.
    LoadMemo(FGrid ? FGrid->currentIndex() : QModelIndex());
}

void TTemplateTableEdit::Post()
{
    CommitGridEditor();
    PostMemo();
    DropUntouchedInsert(QModelIndex());
}

void TTemplateTableEdit::InsertRow(int row)
{
    CommitGridEditor();
    PostMemo();
    DropUntouchedInsert(QModelIndex());
    row = std::clamp(row, 0, FModel->rowCount());
    if (!FModel->insertRow(row))
        RaiseEngineError(FModel->lastError());
    FInsertedRow = FModel->index(row, FKeyColumn);
    SelectRow(row);
    LoadMemo(FModel->index(row, FKeyColumn));
}

bool TTemplateTableEdit::DeleteRow(int row)
{
    if (row < 0 || row >= FModel->rowCount() || (FGrid && FGrid->isRowHidden(row)))
        return false;
    CommitGridEditor();
    QMessageBox confirm(QMessageBox::Question, QApplication::applicationDisplayName(),
        QString::fromLatin1(ConfirmDeleteText), QMessageBox::Ok | QMessageBox::Cancel, FGrid ? FGrid->window() : nullptr);
    confirm.setObjectName(QString::fromLatin1(ConfirmDeleteName));
    confirm.setDefaultButton(QMessageBox::Ok);
    if (confirm.exec() != QMessageBox::Ok)
        return false;

    if (FInsertedRow.isValid() && FInsertedRow.row() == row)
        FInsertedRow = QPersistentModelIndex();
    // The memo's text belongs to the row going away.
    if (FMemo && FMemoRow.isValid() && FMemoRow.row() == row)
        FMemo->document()->setModified(false);
    const int before = FModel->rowCount();
    if (!FModel->removeRow(row))
        RaiseEngineError(FModel->lastError());
    // A row read from the file stays in the cache, marked, until the updates are applied
    // or cancelled; the user sees it gone.
    if (FGrid && FModel->rowCount() == before)
        FGrid->setRowHidden(row, true);

    int next = -1;
    for (int r = row; r < FModel->rowCount() && next < 0; ++r)
        if (!FGrid || !FGrid->isRowHidden(r))
            next = r;
    for (int r = std::min(row, FModel->rowCount()) - 1; r >= 0 && next < 0; --r)
        if (!FGrid || !FGrid->isRowHidden(r))
            next = r;
    if (next >= 0)
        SelectRow(next);
    else if (FGrid)
        FGrid->setCurrentIndex(QModelIndex());
    LoadMemo(next >= 0 ? FModel->index(next, FKeyColumn) : QModelIndex());
    return true;
}

bool TTemplateTableEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != FGrid)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const QModelIndex current = FGrid->currentIndex();
        // Enter in a cell editor confirms the cell (the editor commits it); it does not
        // press the dialog's default button as well.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && FGrid->indexWidget(current))
            return true;
        if (key->key() == Qt::Key_Insert && modifiers == Qt::NoModifier) {
            InsertRow(current.isValid() ? current.row() : 0);
            return true;
        }
        if (key->key() == Qt::Key_Delete && modifiers == Qt::ControlModifier) {
            if (current.isValid())
                DeleteRow(current.row());
            return true;
        }
        if (key->key() == Qt::Key_Down && modifiers == Qt::NoModifier) {
            int last = FModel->rowCount() - 1;
            while (last >= 0 && FGrid->isRowHidden(last))
                --last;
            if (!current.isValid() || current.row() >= last) {
                // Down past the last row appends one, unless it is a new row still empty.
                const bool onEmptyNew = current.isValid() && FInsertedRow.isValid()
                    && FInsertedRow.row() == current.row() && RowIsEmpty(current.row());
                if (!onEmptyNew)
                    InsertRow(FModel->rowCount());
                return true;
            }
        }
    } else if (event->type() == QEvent::FocusOut) {
        // Leaving the grid for another control leaves a new row too, except for the memo,
        // which edits the same row, and the grid's own cell editor.
        QWidget* to = QApplication::focusWidget();
        if (to && to != FMemo && !FGrid->isAncestorOf(to) && to->window() == FGrid->window()) {
            PostMemo();
            DropUntouchedInsert(QModelIndex());
            LoadMemo(FGrid->currentIndex());
        }
    }
    return QObject::eventFilter(watched, event);
}

void TTemplateTableEdit::ApplyUpdates()
{
    QSqlDatabase& db = FDb.Database();
    QSqlQuery tx(db);
    // Take the write lock up front: a deferred transaction that has to upgrade its lock
    // midway can fail without waiting at all.
    if (!tx.exec(QStringLiteral("BEGIN IMMEDIATE")))
        RaiseEngineError(tx.lastError());
    QSqlError error;
    if (!FModel->submitAll())
        error = FModel->lastError();
    else if (!tx.exec(QStringLiteral("COMMIT")))
        error = tx.lastError();
    else
        return;
    QSqlQuery rollback(db);
    rollback.exec(QStringLiteral("ROLLBACK"));
    RaiseEngineError(error);
}

void TTemplateTableEdit::CancelUpdates()
{
    if (FMemo)
        FMemo->document()->setModified(false);
    FInsertedRow = QPersistentModelIndex();
    FModel->revertAll();
}

} // namespace addin
