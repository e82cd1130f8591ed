#include "addin/templates/TemplateImport.h"

#include "addin/templates/TemplateTable.h"
#include "platform/qt/AnsiText.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <map>
#include <set>

namespace addin {

namespace {

// SQLite's "database is locked" and "database table is locked".
bool IsLock(const QSqlError& error)
{
    return error.nativeErrorCode() == QLatin1String("5") || error.nativeErrorCode() == QLatin1String("6");
}

[[noreturn]] void Raise(const QSqlError& error)
{
    if (IsLock(error))
        throw ETemplateTableLocked(EngineText(error));
    RaiseEngineError(error);
}

// form with %T the table, %K the key field and %X the text field, quoted.
QString Statement(const char* form)
{
    QString text = QString::fromLatin1(form);
    text.replace(QLatin1String("%T"), QLatin1Char('"') + QLatin1String(TemplateTableName) + QLatin1Char('"'));
    text.replace(QLatin1String("%K"), QLatin1Char('"') + QLatin1String(TemplateKeyField) + QLatin1Char('"'));
    text.replace(QLatin1String("%X"), QLatin1Char('"') + QLatin1String(TemplateTextField) + QLatin1Char('"'));
    return text;
}

// The table's rows as rowid by key, in rowid (ID) order.
std::map<std::string, std::vector<qint64>> RowsByKey(QSqlDatabase& db)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(Statement("SELECT rowid, %K FROM %T ORDER BY rowid")))
        Raise(query.lastError());
    std::map<std::string, std::vector<qint64>> rows;
    while (query.next())
        rows[platform::ToAnsi(query.value(1).toString())].push_back(query.value(0).toLongLong());
    if (query.lastError().isValid())
        Raise(query.lastError());
    return rows;
}

void Exec(QSqlQuery& query, std::initializer_list<QVariant> values)
{
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        Raise(query.lastError());
}

void Apply(QSqlDatabase& db, const std::vector<TTemplateItemRec>& rows, TKeyConflict conflict, TImportResult& result)
{
    std::map<std::string, std::vector<qint64>> existing = RowsByKey(db);
    std::vector<std::string> clashes;
    for (const TTemplateItemRec& row : rows)
        if (existing.count(row.Key) && std::find(clashes.begin(), clashes.end(), row.Key) == clashes.end())
            clashes.push_back(row.Key);
    if (!clashes.empty() && conflict == TKeyConflict::Refuse)
        throw ETemplateKeysExist(clashes);

    QSqlQuery insert(db);
    QSqlQuery update(db);
    if (!insert.prepare(Statement("INSERT INTO %T (%K, %X) VALUES (?, ?)")))
        Raise(insert.lastError());
    if (!update.prepare(Statement("UPDATE %T SET %X = ? WHERE rowid = ?")))
        Raise(update.lastError());
    std::set<std::string> taken;
    for (const auto& [key, ids] : existing)
        taken.insert(key);
    for (const TTemplateItemRec& row : rows)
        taken.insert(row.Key);
    std::map<std::string, size_t> replacedOfKey;
    for (const TTemplateItemRec& row : rows) {
        std::string key = row.Key;
        const auto found = existing.find(key);
        if (found != existing.end()) {
            switch (conflict) {
            case TKeyConflict::Refuse:
                break;
            case TKeyConflict::Replace: {
                size_t& n = replacedOfKey[key];
                if (n < found->second.size()) {
                    Exec(update, { platform::FromAnsi(row.Template), found->second[n++] });
                    ++result.Replaced;
                    result.Notes.push_back({ key, "in the table already", "replaced" });
                    continue;
                }
                break; // more rows of this key than the table has: the rest are added
            }
            case TKeyConflict::Keep:
                ++result.Kept;
                result.Notes.push_back({ key, "in the table already", "the table's kept" });
                continue;
            case TKeyConflict::Rename: {
                int n = 2;
                while (taken.count(row.Key + std::to_string(n)))
                    ++n;
                key = row.Key + std::to_string(n);
                taken.insert(key);
                ++result.Renamed;
                result.Notes.push_back({ row.Key, "in the table already", "imported as " + key });
                break;
            }
            }
        }
        Exec(insert, { platform::FromAnsi(key), platform::FromAnsi(row.Template) });
        ++result.Added;
    }
}

std::string KeyList(const std::vector<std::string>& keys)
{
    std::string text;
    for (const std::string& key : keys)
        text += (text.empty() ? "" : ", ") + key;
    return text;
}

} // namespace

ETemplateKeysExist::ETemplateKeysExist(std::vector<std::string> keys)
    : Exception("Keys already in the table: " + KeyList(keys)), Keys(std::move(keys))
{
}

TImportResult ImportTemplates(const std::string& dir, const std::vector<TTemplateItemRec>& rows, TKeyConflict conflict)
{
    TTemplateDatabase database(dir);
    QSqlDatabase& db = database.Database();
    TImportResult result;
    {
        QSqlQuery tx(db);
        if (!tx.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(TemplateBusyTimeoutMs)))
            Raise(tx.lastError());
        // The write lock up front, as the settings dialog takes it: a transaction that
        // has to upgrade its lock midway can fail without waiting at all.
        if (!tx.exec(QStringLiteral("BEGIN IMMEDIATE")))
            Raise(tx.lastError());
    }
    try {
        Apply(db, rows, conflict, result);
        QSqlQuery commit(db);
        if (!commit.exec(QStringLiteral("COMMIT")))
            Raise(commit.lastError());
    } catch (...) {
        QSqlQuery rollback(db);
        rollback.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    return result;
}

} // namespace addin
