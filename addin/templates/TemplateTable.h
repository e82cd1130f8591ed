// The template table: table "Tembra" of the SQLite file Tembra.db in a directory, with
// "ID" INTEGER PRIMARY KEY (a row's identity and its order) and the text columns
// "KEY STRING" and "TEMPLATE". Texts are stored as UTF-8 and read as Windows-1252.
//
// The file is opened read-write and never created by opening it, so a missing file is
// an error. Each use opens a connection of its own under a unique name and removes it
// when the use ends. Engine failures raise platform::EDatabaseError with the engine's
// own text.
#pragma once

#include "addin/templates/TmplList.h"

#include <QSqlDatabase>
#include <QString>

#include <string>
#include <vector>

class QSqlError;
struct sqlite3;

namespace addin {

class TTemplateList;

inline constexpr const char* TemplateFileName = "Tembra.db";
inline constexpr const char* TemplateTableName = "Tembra";
inline constexpr const char* TemplateIdField = "ID";
inline constexpr const char* TemplateKeyField = "KEY STRING";
inline constexpr const char* TemplateTextField = "TEMPLATE";

// The table as `tembra templates init` makes it.
inline constexpr const char* TemplateTableSchema =
    "CREATE TABLE \"Tembra\" (\"ID\" INTEGER PRIMARY KEY, \"KEY STRING\" TEXT, \"TEMPLATE\" TEXT);";

// How long a write waits for another connection's lock (a running IDE applying its
// settings holds it for a moment) before it fails with "database is locked".
inline constexpr int TemplateBusyTimeoutMs = 2000;

// The engine's own text of an error, and that text raised as EDatabaseError.
std::string EngineText(const QSqlError& error);
[[noreturn]] void RaiseEngineError(const QSqlError& error);

// dir + "Tembra.db"; dir ends with "/", or is empty for the working directory.
std::string TemplateFilePath(const std::string& dir);

// The engine's own handle of an open QSQLITE connection; EDatabaseError for another.
sqlite3* SqliteHandle(QSqlDatabase& db);

// One open connection to the template table of a directory, for the holder's lifetime.
// The table is data, never code: the connection runs nothing its schema names but
// functions that are harmless anywhere (trusted_schema off), refuses the writes that
// can corrupt a file (defensive mode) and attaches no other database.
class TTemplateDatabase {
public:
    // Where a table is: a directory holding Tembra.db, or (for one being made under
    // another name) the SQLite file itself.
    enum class TAt { Dir, File };
    // Raises EDatabaseError when where holds no Tembra.db (where is no file) or the
    // engine cannot open it, and "Not a regular file" when the table's file is a
    // directory, a FIFO, a device or a link to one (which the engine would open too: a
    // FIFO can keep it waiting, a device swallow the table's writes).
    explicit TTemplateDatabase(const std::string& where, TAt at = TAt::Dir);
    // Closes and removes the connection. Every model and query made on Database() must
    // be gone by then.
    ~TTemplateDatabase();
    TTemplateDatabase(const TTemplateDatabase&) = delete;
    TTemplateDatabase& operator=(const TTemplateDatabase&) = delete;

    QSqlDatabase& Database() { return FDb; }
    const QString& ConnectionName() const { return FName; }

private:
    QString FName;
    QSqlDatabase FDb;
};

// Appends every row of dir's table to list, in ID (rowid) order, finding both fields by
// name in each row. A row without one of them raises "Field 'KEY STRING' not found"
// (or 'TEMPLATE'); an empty table needs neither. Rows read before an error stay in
// list. The connection is closed however the reading ends.
void ReadTemplateTable(const std::string& dir, TTemplateList& list);

// Makes dir's Tembra.db by running the SQL script sql in one transaction (see
// RunSqlScript). Refuses, leaving the file untouched, when one exists already; when
// the script fails no file is left behind.
void CreateTemplateTable(const std::string& dir, const std::string& sql);
// The same with TemplateTableSchema holding rows, in their order (IDs 1, 2, ...).
void CreateTemplateTable(const std::string& dir, const std::vector<TTemplateItemRec>& rows);

} // namespace addin
