// What the IDE's tests share: answers in place of the user, a directory "of the IDE"
// with its template table, and shortcuts to the window's parts.
#pragma once

#include "host/app/Ide.h"
#include "host/app/MenuBarMirror.h"
#include "host/app/PascalEditor.h"
#include "host/app/Prompts.h"
#include "platform/Exceptions.h"
#include "tests/support/Support.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace apptest {

// Answers the IDE's questions from queues and records what was asked. An empty queue
// answers Cancel, no, or nothing.
class ScriptedPrompts : public app::Prompts {
public:
    struct Script {
        std::deque<TSaveAnswer> SaveAnswers;
        std::deque<bool> ConfirmAnswers;
        std::deque<QString> SavePaths;
        std::deque<QStringList> OpenPaths;
        std::deque<int> Lines;
        std::deque<app::FindRequest> Finds;
        std::vector<QString> Asked;
    };
    explicit ScriptedPrompts(std::shared_ptr<Script> script) : FScript(std::move(script)) {}

    TSaveAnswer AskSave(QWidget*, const QString& text) override
    {
        FScript->Asked.push_back(text);
        return Take(FScript->SaveAnswers, TSaveAnswer::Cancel);
    }
    bool Confirm(QWidget*, const QString&, const QString& text) override
    {
        FScript->Asked.push_back(text);
        return Take(FScript->ConfirmAnswers, false);
    }
    QStringList OpenFileNames(QWidget*, const QString&) override { return Take(FScript->OpenPaths, QStringList()); }
    QString SaveFileName(QWidget*, const QString&) override { return Take(FScript->SavePaths, QString()); }
    std::optional<int> LineNumber(QWidget*, int, int) override
    {
        if (FScript->Lines.empty())
            return std::nullopt;
        return Take(FScript->Lines, 1);
    }
    std::optional<app::FindRequest> Find(QWidget*, const app::FindRequest&) override
    {
        if (FScript->Finds.empty())
            return std::nullopt;
        return Take(FScript->Finds, app::FindRequest());
    }

private:
    template <class T>
    static T Take(std::deque<T>& queue, T otherwise)
    {
        if (queue.empty())
            return otherwise;
        T value = queue.front();
        queue.pop_front();
        return value;
    }
    std::shared_ptr<Script> FScript;
};

// Each test: a directory "of the IDE" with a template table of one row, so loading the
// add-in shows nothing; no messages left from before.
class IdeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("app-seed"));
            db.setDatabaseName(QString::fromStdString(ExeDir.File("Tembra.db")));
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QStringLiteral(
                R"(CREATE TABLE Tembra ("ID" INTEGER PRIMARY KEY, "KEY STRING" TEXT, "TEMPLATE" TEXT))")));
            ASSERT_TRUE(q.exec(QStringLiteral(R"(INSERT INTO Tembra ("KEY STRING", "TEMPLATE") VALUES ('beg', 'begin'))")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("app-seed"));
        testing_support::SetExeDir(ExeDir.Path());
        testing_support::ClearMessages();
    }

    void TearDown() override { FIde.reset(); }

    // The IDE, with TEMBRA.so from the build unless told otherwise; its questions are
    // answered by Script.
    app::Ide& StartIde(bool withTembra = true, const QStringList& experts = {})
    {
        app::IdeOptions options;
        options.LibraryDir = QString::fromStdString(testing_support::BinDir());
        options.LoadDefaultExpert = withTembra;
        options.Experts = experts;
        FIde = std::make_unique<app::Ide>(options);
        FIde->Window().SetPrompts(std::make_unique<ScriptedPrompts>(Script));
        LoadErrors = FIde->LoadExperts();
        return *FIde;
    }

    app::MainWindow& Window() { return FIde->Window(); }

    QAction* Action(const std::string& name)
    {
        auto node = FIde->Menu().Find(name);
        return node ? app::MenuBarMirror::ActionOf(*node) : nullptr;
    }
    QMenu* Menu(const std::string& name)
    {
        QAction* action = Action(name);
        return action ? action->menu<QMenu*>() : nullptr;
    }
    static QStringList Names(const QList<QAction*>& actions)
    {
        QStringList names;
        for (QAction* a : actions)
            names << a->objectName();
        return names;
    }

    testing_support::TempDir ExeDir;
    testing_support::TempDir Files;
    std::shared_ptr<ScriptedPrompts::Script> Script = std::make_shared<ScriptedPrompts::Script>();
    std::vector<std::string> LoadErrors;
    std::unique_ptr<app::Ide> FIde;
};

} // namespace apptest
