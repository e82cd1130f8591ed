// Scripts run as SQLite splits them, not at every ";".
#include "addin/templates/SqlScript.h"
#include "addin/templates/TemplateTable.h"

#include "platform/Exceptions.h"
#include "tests/support/Support.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <gtest/gtest.h>

#include <filesystem>

using namespace addin;

namespace {

using testing_support::TempDir;

std::vector<std::string> Column(const std::string& dir, const QString& select)
{
    std::vector<std::string> out;
    {
        TTemplateDatabase db(dir);
        QSqlQuery q(db.Database());
        EXPECT_TRUE(q.exec(select));
        while (q.next())
            out.push_back(q.value(0).toString().toStdString());
    }
    return out;
}

TEST(SqlScript, TriggersQuotedNamesAndCommentsHoldingSemicolons)
{
    TempDir dir;
    CreateTemplateTable(dir.Path() + "/", std::string(TemplateTableSchema) + R"(
-- a comment; with a semicolon
CREATE TABLE "log;book" ("what;" TEXT);
CREATE TABLE `tick;s` (n INTEGER);
CREATE TABLE [brack;et] (n INTEGER);
/* a block comment; also with one */
CREATE TRIGGER "keep;track" AFTER INSERT ON "Tembra"
BEGIN
  INSERT INTO "log;book" VALUES ('added; ' || NEW."KEY STRING");
  INSERT INTO `tick;s` VALUES (1);
  INSERT INTO [brack;et] VALUES (2);
  UPDATE "Tembra" SET "TEMPLATE" = NEW."TEMPLATE" || ';' WHERE "ID" = NEW."ID";
END;
INSERT INTO Tembra ("KEY STRING", "TEMPLATE") VALUES ('a;b', 'it''s; "q;"');
INSERT INTO Tembra ("KEY STRING", "TEMPLATE") VALUES ('beg', 'begin');
)");
    const std::string d = dir.Path() + "/";
    EXPECT_EQ(Column(d, QStringLiteral("SELECT \"KEY STRING\" || '=' || TEMPLATE FROM Tembra ORDER BY ID")),
        (std::vector<std::string> { "a;b=it's; \"q;\";", "beg=begin;" }));
    EXPECT_EQ(Column(d, QStringLiteral("SELECT \"what;\" FROM \"log;book\"")),
        (std::vector<std::string> { "added; a;b", "added; beg" }));
    EXPECT_EQ(Column(d, QStringLiteral("SELECT count(*) FROM `tick;s` JOIN [brack;et]")), (std::vector<std::string> { "4" }));
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
}

TEST(SqlScript, AFailureNamesTheLineAndLeavesNoFile)
{
    const std::pair<std::string, std::string> cases[] = {
        { std::string(TemplateTableSchema) + "\n\n-- three\nINSERT INTO Nowhere VALUES (1);", "line 4: no such table: Nowhere" },
        { "CREATE TABLE t (a);\nCREATE TABLE t (a);", "line 2: table t already exists" },
        { "CREATE TABLE t (a);\n  SELEKT 1;", "line 2: near \"SELEKT\": syntax error" },
        { "CREATE TABLE t (a UNIQUE);\nINSERT INTO t VALUES (1);\n\n  /* x */ INSERT INTO t VALUES (1);",
            "line 4: UNIQUE constraint failed: t.a" },
        { "CREATE TABLE t (a);\nBEGIN;", "line 2: cannot start a transaction within a transaction" },
    };
    for (const auto& [script, error] : cases) {
        TempDir dir;
        try {
            CreateTemplateTable(dir.Path() + "/", script);
            ADD_FAILURE() << "no error for " << script;
        } catch (const platform::EDatabaseError& e) {
            EXPECT_EQ(e.Message(), error);
        }
        EXPECT_FALSE(std::filesystem::exists(dir.File("Tembra.db"))) << script;
    }
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
}

TEST(SqlScript, AnEmptyScriptOrOneOfCommentsMakesAnEmptyFile)
{
    for (const char* script : { "", "  \n", "-- nothing\n/* at all */;;" }) {
        TempDir dir;
        CreateTemplateTable(dir.Path() + "/", script);
        EXPECT_TRUE(std::filesystem::exists(dir.File("Tembra.db")));
    }
}

// A script runs only into its own new file. What could reach past it, or change how
// the engine treats the file, is refused with the statement's line before it runs, and
// nothing is left anywhere: not the table, not the file an ATTACH would have made.
TEST(SqlScript, AScriptWritesOnlyIntoItsOwnFile)
{
    TempDir elsewhere;
    const std::string target = elsewhere.File("authorized_keys");
    const std::string why = " (it makes and fills the tables, indexes and triggers of its own database only)";
    const std::pair<std::string, std::string> cases[] = {
        { std::string(TemplateTableSchema) + "\nATTACH DATABASE '" + target + "' AS p;\nCREATE TABLE p.t(x);\n"
            "INSERT INTO p.t VALUES ('ssh-ed25519 AAAA');",
            "line 2: a table script may not attach the database file '" + target + "'" + why },
        // In the script's transaction VACUUM cannot run; outside it, below, it is refused.
        { "CREATE TABLE t (x);\n\n  VACUUM INTO '" + target + "';", "line 3: cannot VACUUM from within a transaction" },
        { "PRAGMA writable_schema = ON;", "line 1: a table script may not run PRAGMA writable_schema" + why },
        { "PRAGMA foreign_keys = OFF;", "line 1: a table script may not run PRAGMA foreign_keys" + why },
        { "CREATE TEMP TABLE t (x);", "line 1: a table script may not use the temporary database" + why },
        { "CREATE TABLE temp.t (x);", "line 1: a table script may not use the temporary database" + why },
        { "CREATE VIEW v AS SELECT 1;", "line 1: a table script may not make the view v" + why },
        { "CREATE VIRTUAL TABLE f USING fts4(x);", "line 1: a table script may not make the virtual table f" + why },
        { "CREATE TABLE t (x);\nALTER TABLE t ADD COLUMN y;", "line 2: a table script may not alter the table t" + why },
        { "SELECT load_extension('/tmp/evil.so');", "line 1: a table script may not call load_extension" + why },
        { "DETACH DATABASE temp;", "line 1: a table script may not detach temp" + why },
    };
    for (const auto& [script, error] : cases) {
        SCOPED_TRACE(script);
        TempDir dir;
        try {
            CreateTemplateTable(dir.Path() + "/", script);
            ADD_FAILURE() << "no error";
        } catch (const platform::EDatabaseError& e) {
            EXPECT_EQ(e.Message(), error);
        }
        EXPECT_TRUE(testing_support::Entries(dir.Path()).empty());
        EXPECT_TRUE(testing_support::Entries(elsewhere.Path()).empty());
    }
    {
        TempDir dir;
        CreateTemplateTable(dir.Path() + "/", TemplateTableSchema);
        TTemplateDatabase db(dir.Path() + "/");
        try {
            RunSqlScript(db.Database(), "\nVACUUM INTO '" + target + "';");
            ADD_FAILURE() << "VACUUM INTO ran";
        } catch (const platform::EDatabaseError& e) {
            EXPECT_EQ(e.Message(), "line 2: a table script may not attach the database file '" + target + "'" + why);
        }
        // The guard goes with the script: the connection works as before.
        QSqlQuery q(db.Database());
        EXPECT_TRUE(q.exec(QStringLiteral("SELECT count(*) FROM pragma_table_info('Tembra')")));
    }
    EXPECT_TRUE(testing_support::Entries(elsewhere.Path()).empty());
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
}

// What a table script needs it may do: drop what an earlier run made, make tables,
// indexes and triggers, fill them (with a recursive query too) and mark savepoints.
TEST(SqlScript, WhatATableScriptNeedsRuns)
{
    TempDir dir;
    CreateTemplateTable(dir.Path() + "/", std::string(R"(
DROP TABLE IF EXISTS Tembra;
DROP INDEX IF EXISTS ByKey;
DROP TRIGGER IF EXISTS Stamp;
)") + TemplateTableSchema + R"(
CREATE INDEX ByKey ON Tembra ("KEY STRING");
CREATE TABLE Counts (n INTEGER);
CREATE TRIGGER Stamp AFTER INSERT ON Tembra BEGIN INSERT INTO Counts VALUES (NEW."ID"); END;
SAVEPOINT fill;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3)
  INSERT INTO Tembra ("KEY STRING", "TEMPLATE") SELECT 'k' || i, upper('t') || char(13, 10) FROM n;
RELEASE fill;
SELECT count(*) FROM sqlite_master;
)");
    const std::string d = dir.Path() + "/";
    EXPECT_EQ(Column(d, QStringLiteral("SELECT \"KEY STRING\" FROM Tembra ORDER BY ID")),
        (std::vector<std::string> { "k1", "k2", "k3" }));
    EXPECT_EQ(Column(d, QStringLiteral("SELECT sum(n) FROM Counts")), (std::vector<std::string> { "6" }));
    EXPECT_EQ(Column(d, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index'")),
        (std::vector<std::string> { "1" }));
}

} // namespace
