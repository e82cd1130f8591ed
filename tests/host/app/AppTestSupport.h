// What the IDE's tests share: answers in place of the user, a directory "of the IDE"
// with its template table, shortcuts to the window's parts, units opened and typed into.
#pragma once

#include "host/app/Ide.h"
#include "host/app/MenuBarMirror.h"
#include "host/app/PascalEditor.h"
#include "host/app/Prompts.h"
#include "platform/Exceptions.h"
#include "tests/support/Support.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPrinter>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace apptest {

// A search as the Find dialog's boxes make it.
inline app::FindRequest FindOf(const char* text, bool matchCase = false, bool wholeWords = false, bool regex = false)
{
    app::FindRequest r;
    r.Text = QString::fromUtf8(text);
    r.MatchCase = matchCase;
    r.WholeWords = wholeWords;
    r.Regex = regex;
    return r;
}

// Runs the tests of this program that filter names again, in a process of their own at
// twice the scale (QT_SCALE_FACTOR=2, TEMBRA_TEST_SCALE=2), on an offscreen screen of
// width by height pixels; a failure carries what the run printed.
inline testing::AssertionResult RunAtTwiceTheScale(const char* filter, int width, int height)
{
    testing_support::TempDir config;
    const std::string screens = config.Write("screens.json",
        "{\"screens\": [{\"name\": \"Big\", \"x\": 0, \"y\": 0, \"width\": " + std::to_string(width)
            + ", \"height\": " + std::to_string(height) + ", \"logicalDpi\": 96, \"logicalBaseDpi\": 96}]}");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + QString::fromStdString(screens));
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    env.insert(QStringLiteral("TEMBRA_TEST_SCALE"), QStringLiteral("2"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QString::fromLatin1(filter)});
    if (!child.waitForFinished(120000))
        return testing::AssertionFailure() << "the run at twice the scale did not end";
    const std::string out = QString::fromLocal8Bit(child.readAll()).toStdString();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0
        || out.find("[  PASSED  ]") == std::string::npos || out.find("[  FAILED  ]") != std::string::npos)
        return testing::AssertionFailure() << out;
    return testing::AssertionSuccess();
}

// Answers the IDE's questions from queues and records what was asked. An empty queue
// answers Cancel, no, Later, a choice's last answer, or nothing.
class ScriptedPrompts : public app::Prompts {
public:
    struct Script {
        std::deque<TSaveAnswer> SaveAnswers;
        std::deque<TRestoreAnswer> RestoreAnswers;
        std::deque<bool> ConfirmAnswers;
        std::deque<QString> ChooseAnswers; // the answer's text as its button shows it
        std::deque<QString> SavePaths;
        std::vector<QString> SaveProposals; // the path each Save As started from
        std::vector<QString> OpenFolders;   // the folder each Open started in
        std::deque<QStringList> OpenPaths;
        std::deque<int> Lines;
        std::deque<app::FindRequest> Finds;
        std::deque<app::FileSearchRequest> FileSearches;
        std::deque<QString> PrintFiles; // each print goes to this PDF file
        std::vector<QString> FileSearchFolders; // the folder each Find in Files proposed
        std::vector<QString> Asked;
    };
    explicit ScriptedPrompts(std::shared_ptr<Script> script) : FScript(std::move(script)) {}

    TSaveAnswer AskSave(QWidget*, const QString& text) override
    {
        FScript->Asked.push_back(text);
        return Take(FScript->SaveAnswers, TSaveAnswer::Cancel);
    }
    TRestoreAnswer AskRestore(QWidget*, const QString& text) override
    {
        FScript->Asked.push_back(text);
        return Take(FScript->RestoreAnswers, TRestoreAnswer::Later);
    }
    bool Confirm(QWidget*, const QString&, const QString& text) override
    {
        FScript->Asked.push_back(text);
        return Take(FScript->ConfirmAnswers, false);
    }
    int Choose(QWidget*, const QString&, const QString& text, const QStringList& answers) override
    {
        FScript->Asked.push_back(text);
        const qsizetype chosen = answers.indexOf(Take(FScript->ChooseAnswers, answers.value(answers.size() - 1)));
        EXPECT_GE(chosen, 0) << "no such answer among " << answers.join(QStringLiteral(", ")).toStdString();
        return chosen < 0 ? int(answers.size()) - 1 : int(chosen);
    }
    QStringList OpenFileNames(QWidget*, const QString& dir) override
    {
        FScript->OpenFolders.push_back(dir);
        return Take(FScript->OpenPaths, QStringList());
    }
    QString SaveFileName(QWidget*, const QString& path) override
    {
        FScript->SaveProposals.push_back(path);
        return Take(FScript->SavePaths, QString());
    }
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
    bool SetUpPrinter(QWidget*, QPrinter& printer) override
    {
        if (FScript->PrintFiles.empty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(Take(FScript->PrintFiles, QString()));
        return true;
    }
    std::optional<app::FileSearchRequest> FindInFiles(QWidget*, const app::FileSearchRequest& last) override
    {
        FScript->FileSearchFolders.push_back(last.Folder);
        if (FScript->FileSearches.empty())
            return std::nullopt;
        return Take(FScript->FileSearches, app::FileSearchRequest());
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
// add-in shows nothing; its own recovery directory; no messages left from before.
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
        ::setenv("XDG_STATE_HOME", State.Path().c_str(), 1);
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

    std::shared_ptr<app::Document> OpenUnit(const std::string& bytes, const std::string& name = "Unit.pas")
    {
        testing_support::WriteFile(Files.File(name), bytes);
        return Window().Open(QString::fromStdString(Files.File(name)));
    }
    QString TabText(const app::Document& doc)
    {
        auto* tabs = Window().findChild<QTabWidget*>();
        return tabs->tabText(tabs->indexOf(doc.Editor()));
    }
    // Types as the user does, at line `line`, column 1, a key event per character.
    static void TypeAt(app::Document& doc, int line, const QString& text)
    {
        doc.SetPos(0, sdk::TEditPos{1, line});
        TypeHere(doc, text);
    }
    // The same at the cursor.
    static void TypeHere(app::Document& doc, const QString& text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, c.unicode() < 128 ? c.toUpper().unicode() : 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(doc.Editor(), &press);
        }
    }
    // The cursor to the end of line `line`, by the End key.
    static void GoToEnd(app::Document& doc, int line)
    {
        doc.SetPos(0, sdk::TEditPos{1, line});
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
        QApplication::sendEvent(doc.Editor(), &end);
    }
    void Save() { Action("FileSaveItem")->trigger(); }
    // The window shown and active, as shortcuts need it, its current editor focused. The
    // add-in's splash, active while its second lasts, goes first.
    void ShowActive()
    {
        Window().show();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("frmExpertSplash"))
                w->close();
        Window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
        if (auto doc = Window().CurrentDocument())
            doc->Editor()->setFocus();
    }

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
    testing_support::TempDir State; // XDG_STATE_HOME
    std::shared_ptr<ScriptedPrompts::Script> Script = std::make_shared<ScriptedPrompts::Script>();
    std::vector<std::string> LoadErrors;
    std::unique_ptr<app::Ide> FIde;
};

} // namespace apptest
