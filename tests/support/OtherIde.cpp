#include "tests/support/OtherIde.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <atomic>
#include <chrono>

namespace testing_support {

TOtherIde::TOtherIde(const std::string& file, int holdMs, std::vector<std::string> statements, std::string begin)
{
    static std::atomic<int> counter { 0 };
    const QString name = QStringLiteral("other-ide-%1").arg(++counter);
    std::atomic<bool> locked { false };
    FThread = std::thread([=, &locked] {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QString::fromStdString(file));
            db.open();
            QSqlQuery q(db);
            q.exec(QString::fromStdString(begin));
            for (const std::string& statement : statements)
                q.exec(QString::fromStdString(statement));
            locked = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            q.exec(QStringLiteral("COMMIT"));
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    });
    while (!locked)
        std::this_thread::yield();
}

} // namespace testing_support
