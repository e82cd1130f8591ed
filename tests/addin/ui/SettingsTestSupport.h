// Shared pieces of the settings dialog tests: a private settings store per test, a
// template table with known rows, and driving modal windows from a timer.
#pragma once

#include "tests/support/Support.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace settings_test {

struct Row {
    qint64 Id;
    std::string Key;
    std::string Template;
    bool operator==(const Row&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Row& r)
{
    return out << "{" << r.Id << ", \"" << r.Key << "\", \"" << r.Template << "\"}";
}

// A fresh settings store for one test: XDG_CONFIG_HOME points at a directory of its own.
class PrivateStore {
public:
    PrivateStore()
    {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            FOld = old;
        ::setenv("XDG_CONFIG_HOME", FDir.Path().c_str(), 1);
    }
    ~PrivateStore()
    {
        if (FOld)
            ::setenv("XDG_CONFIG_HOME", FOld->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    std::string FileName() const { return FDir.Path() + "/tembra/registry.reg"; }

private:
    testing_support::TempDir FDir;
    std::optional<std::string> FOld;
};

// Runs sql on dir's Tembra.db (created when missing) through a connection of its own.
inline void ExecSql(const std::string& dir, const std::vector<std::string>& statements)
{
    static int counter = 0;
    const QString name = QStringLiteral("settings-test-%1").arg(++counter);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QString::fromStdString(dir + "/Tembra.db"));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        for (const std::string& s : statements)
            ASSERT_TRUE(q.exec(QString::fromStdString(s))) << s << ": " << q.lastError().text().toStdString();
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

inline const char* kCreateTable
    = "CREATE TABLE Tembra (\"ID\" INTEGER PRIMARY KEY, \"KEY STRING\" TEXT, \"TEMPLATE\" TEXT)";

// The rows every table test starts from: two identical rows (3 and 4) show that the grid
// changes and deletes one row, not every row that looks the same.
inline std::vector<Row> SeedRows()
{
    return {
        { 1, "beg", "begin\r\n  ~\r\nend;" },
        { 2, "if", "if ~ then" },
        { 3, "dup", "same" },
        { 4, "dup", "same" },
    };
}

inline void MakeTable(const std::string& dir, const std::vector<Row>& rows)
{
    std::vector<std::string> sql { kCreateTable };
    for (const Row& r : rows) {
        QString t = QString::fromStdString(r.Template);
        t.replace(QLatin1String("'"), QLatin1String("''"));
        sql.push_back("INSERT INTO Tembra VALUES (" + std::to_string(r.Id) + ", '" + r.Key + "', '"
            + t.toStdString() + "')");
    }
    ExecSql(dir, sql);
}

inline std::vector<Row> ReadRows(const std::string& dir)
{
    static int counter = 0;
    const QString name = QStringLiteral("settings-test-read-%1").arg(++counter);
    std::vector<Row> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QString::fromStdString(dir + "/Tembra.db"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT ID, \"KEY STRING\", TEMPLATE FROM Tembra ORDER BY ID")));
        while (q.next())
            rows.push_back({ q.value(0).toLongLong(), q.value(1).toString().toStdString(),
                q.value(2).toString().toStdString() });
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// Runs action on the modal window named name as soon as it is the active modal window.
// No test may hang on a window: one that never shows fails the test, and one still open
// long after its action is closed.
// Returns the watching timer, which the caller may delete when the window is not to come.
inline QPointer<QTimer> WhenModal(const QString& name, std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer;
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, name, action, clock] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && modal->objectName() == name) {
            timer->stop();
            timer->deleteLater();
            action(modal);
            QPointer<QWidget> left(modal);
            QTimer::singleShot(20000, [left, name] {
                if (left && left->isVisible()) {
                    ADD_FAILURE() << name.toStdString() << " still open";
                    if (auto* d = qobject_cast<QDialog*>(left.data()))
                        d->reject();
                }
            });
            return;
        }
        if (clock->elapsed() > 20000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << name.toStdString() << " never showed";
            if (auto* d = qobject_cast<QDialog*>(modal))
                d->reject();
        }
    });
    timer->start(5);
    return timer;
}

} // namespace settings_test
