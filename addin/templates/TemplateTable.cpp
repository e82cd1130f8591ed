#include "addin/templates/TemplateTable.h"

#include "addin/templates/SqlScript.h"
#include "addin/templates/TmplList.h"
#include "platform/Exceptions.h"
#include "platform/SafeFile.h"
#include "platform/qt/AnsiText.h"

#include <QByteArray>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <functional>
#include <memory>

namespace addin {

namespace {

QString NewConnectionName()
{
    static std::atomic<unsigned> counter { 0 };
    return QStringLiteral("tembra-templates-%1").arg(++counter);
}

// A URI keeps the file from being created (mode=rw); the path is percent-encoded so
// that "?", "#" or "%" in a directory name cannot change what is opened.
QString OpenUri(const std::string& path)
{
    const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
    return QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(bytes, "/"))
        + QStringLiteral("?mode=rw");
}

std::string FieldText(const QSqlQuery& query, const char* field)
{
    const int index = query.record().indexOf(QString::fromLatin1(field));
    if (index < 0)
        throw platform::EDatabaseError(std::string("Field '") + field + "' not found");
    return platform::ToAnsi(query.value(index).toString());
}

// Makes dir's Tembra.db and fills it with fill(database) in one transaction, under a
// temporary name beside it: the table appears whole or not at all, and only where the
// name is free, so an existing table is never touched, not even by a second init
// running at the same moment.
void CreateTable(const std::string& dir, const std::function<void(QSqlDatabase&)>& fill)
{
    const std::string path = TemplateFilePath(dir);
    std::unique_ptr<platform::TSafeFileWriter> file;
    try {
        file = std::make_unique<platform::TSafeFileWriter>(path, platform::TSafeFileOptions{false, true});
    } catch (const platform::EInOutError& e) {
        if (e.ErrorCode == EEXIST)
            throw platform::EDatabaseError(path + " exists already; it is left unchanged");
        // Creating a file, a missing name can only be a missing directory.
        const int err = e.ErrorCode == ENOENT ? ENOTDIR : e.ErrorCode;
        throw platform::EDatabaseError("Cannot create " + path + ": " + platform::InOutErrorFromErrno(err).Message());
    }
    {
        TTemplateDatabase db(file->TempName(), TTemplateDatabase::TAt::File);
        QSqlDatabase& d = db.Database();
        if (!d.transaction())
            RaiseEngineError(d.lastError());
        try {
            fill(d);
        } catch (...) {
            d.rollback();
            throw;
        }
        if (!d.commit())
            RaiseEngineError(d.lastError());
    }
    try {
        file->Commit();
    } catch (const platform::EInOutError& e) {
        if (e.ErrorCode == EEXIST)
            throw platform::EDatabaseError(path + " exists already; it is left unchanged");
        throw platform::EDatabaseError("Cannot create " + path + ": " + e.Message());
    }
}

} // namespace

std::string EngineText(const QSqlError& error)
{
    const QString text = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    return text.toStdString();
}

void RaiseEngineError(const QSqlError& error) { throw platform::EDatabaseError(EngineText(error)); }

std::string TemplateFilePath(const std::string& dir) { return dir + TemplateFileName; }

sqlite3* SqliteHandle(QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw platform::EDatabaseError("The template table's connection is not an SQLite one");
    sqlite3* result = *static_cast<sqlite3* const*>(handle.constData());
    if (!result)
        throw platform::EDatabaseError("The template table is not open");
    return result;
}

TTemplateDatabase::TTemplateDatabase(const std::string& where, TAt at) : FName(NewConnectionName())
{
    const std::string path = at == TAt::Dir ? TemplateFilePath(where) : where;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        throw platform::EDatabaseError(platform::NotRegularFileError().Message());
    FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
    FDb.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    FDb.setDatabaseName(OpenUri(path));
    std::string failure;
    if (!FDb.open()) {
        failure = EngineText(FDb.lastError());
        if (failure.empty())
            failure = "unable to open database file";
    } else {
        sqlite3* handle = SqliteHandle(FDb);
        int trusted = -1, defensive = -1;
        const bool guarded = sqlite3_db_config(handle, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, &trusted) == SQLITE_OK
            && sqlite3_db_config(handle, SQLITE_DBCONFIG_DEFENSIVE, 1, &defensive) == SQLITE_OK && trusted == 0
            && defensive == 1;
        sqlite3_limit(handle, SQLITE_LIMIT_ATTACHED, 0);
        if (!guarded)
            failure = "The template table's engine cannot be made to distrust its schema";
    }
    if (!failure.empty()) {
        FDb.close();
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
        throw platform::EDatabaseError(failure);
    }
}

TTemplateDatabase::~TTemplateDatabase()
{
    FDb.close();
    FDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(FName);
}

void ReadTemplateTable(const std::string& dir, TTemplateList& list)
{
    TTemplateDatabase db(dir);
    QSqlQuery query(db.Database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(QLatin1String(TemplateTableName))))
        RaiseEngineError(query.lastError());
    while (query.next()) {
        TTemplateItemRec item;
        item.Key = FieldText(query, TemplateKeyField);
        item.Template = FieldText(query, TemplateTextField);
        list.AddTemplate(item);
    }
    // next() is false both at the end and on a damaged page; only the error says which.
    if (query.lastError().isValid())
        RaiseEngineError(query.lastError());
}

void CreateTemplateTable(const std::string& dir, const std::string& sql)
{
    CreateTable(dir, [&sql](QSqlDatabase& db) { RunSqlScript(db, sql); });
}

void CreateTemplateTable(const std::string& dir, const std::vector<TTemplateItemRec>& rows)
{
    CreateTable(dir, [&rows](QSqlDatabase& db) {
        RunSqlScript(db, TemplateTableSchema);
        QSqlQuery insert(db);
        if (!insert.prepare(QStringLiteral("INSERT INTO \"%1\" (\"%2\", \"%3\") VALUES (?, ?)")
                                .arg(QLatin1String(TemplateTableName), QLatin1String(TemplateKeyField),
                                    QLatin1String(TemplateTextField))))
            RaiseEngineError(insert.lastError());
        for (const TTemplateItemRec& row : rows) {
            insert.addBindValue(platform::FromAnsi(row.Key));
            insert.addBindValue(platform::FromAnsi(row.Template));
            if (!insert.exec())
                RaiseEngineError(insert.lastError());
        }
    });
}

} // namespace addin
