// Scripts run as SQLite splits them, not at every ";".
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

} // namespace
