#include "addin/templates/TemplateTable.h"

#include "addin/templates/TmplList.h"
#include "platform/Ansi.h"
#include "platform/Exceptions.h"

#include <QByteArray>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace addin {

namespace {

std::string EngineText(const QSqlError& error)
{
    const QString text = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    return text.toStdString();
}

[[noreturn]] void RaiseEngineError(const QSqlError& error)
{
    throw platform::EDatabaseError(EngineText(error));
}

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

std::string ToAnsi(const QVariant& value)
{
    return platform::Utf8ToAnsi(value.toString().toUtf8().toStdString());
}

std::string FieldText(const QSqlQuery& query, const char* field)
{
    const int index = query.record().indexOf(QString::fromLatin1(field));
    if (index < 0)
        throw platform::EDatabaseError(std::string("Field '") + field + "' not found");
    return ToAnsi(query.value(index));
}

// The statements of a script, split at semicolons outside quotes and comments.
std::vector<QString> SplitStatements(const QString& script)
{
    std::vector<QString> out;
    QString current;
    enum { Code, Single, Double, Bracket, Line, Block } state = Code;
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        const QChar next = i + 1 < script.size() ? script[i + 1] : QChar();
        switch (state) {
        case Code:
            if (c == u';') {
                if (!current.trimmed().isEmpty())
                    out.push_back(current.trimmed());
                current.clear();
                continue;
            }
            if (c == u'\'')
                state = Single;
            else if (c == u'"')
                state = Double;
            else if (c == u'[')
                state = Bracket;
            else if (c == u'-' && next == u'-') {
                state = Line;
                continue;
            } else if (c == u'/' && next == u'*') {
                state = Block;
                ++i;
                continue;
            }
            break;
        case Single:
            if (c == u'\'')
                state = Code; // a doubled quote leaves and re-enters at once
            break;
        case Double:
            if (c == u'"')
                state = Code;
            break;
        case Bracket:
            if (c == u']')
                state = Code;
            break;
        case Line:
            if (c == u'\n') {
                state = Code;
                current += c;
            }
            continue;
        case Block:
            if (c == u'*' && next == u'/') {
                state = Code;
                ++i;
                current += u' ';
            }
            continue;
        }
        current += c;
    }
    if (!current.trimmed().isEmpty())
        out.push_back(current.trimmed());
    return out;
}

} // namespace

std::string TemplateFilePath(const std::string& dir) { return dir + TemplateFileName; }

TTemplateDatabase::TTemplateDatabase(const std::string& dir) : FName(NewConnectionName())
{
    FDb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
    FDb.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI"));
    FDb.setDatabaseName(OpenUri(TemplateFilePath(dir)));
    if (!FDb.open()) {
        const std::string text = EngineText(FDb.lastError());
        FDb = QSqlDatabase();
        QSqlDatabase::removeDatabase(FName);
        throw platform::EDatabaseError(text.empty() ? std::string("unable to open database file") : text);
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
    const std::string path = TemplateFilePath(dir);
    // O_EXCL makes the refusal and the creation one step: an existing table is never
    // touched, not even by a second init running at the same moment.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST)
            throw platform::EDatabaseError(path + " exists already; it is left unchanged");
        // Creating a file, a missing name can only be a missing directory.
        const int err = errno == ENOENT ? ENOTDIR : errno;
        throw platform::EDatabaseError("Cannot create " + path + ": " + platform::InOutErrorFromErrno(err).Message());
    }
    ::close(fd);
    try {
        TTemplateDatabase db(dir);
        QSqlDatabase& d = db.Database();
        if (!d.transaction())
            RaiseEngineError(d.lastError());
        {
            QSqlQuery query(d);
            for (const QString& statement : SplitStatements(QString::fromUtf8(sql.data(), static_cast<qsizetype>(sql.size())))) {
                if (!query.exec(statement)) {
                    const QSqlError error = query.lastError();
                    query.finish();
                    d.rollback();
                    RaiseEngineError(error);
                }
            }
        }
        if (!d.commit())
            RaiseEngineError(d.lastError());
    } catch (...) {
        std::remove(path.c_str());
        throw;
    }
}

} // namespace addin
