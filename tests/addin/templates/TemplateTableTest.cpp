#include "addin/templates/TemplateTable.h"

#include "addin/templates/TemplateText.h"
#include "addin/templates/TmplList.h"
#include "platform/Exceptions.h"
#include "platform/SafeFile.h"
#include "tests/support/SafeFileFaults.h"
#include "tests/support/OtherIde.h"
#include "tests/support/Support.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string_view>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace addin;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr const char* Schema = "CREATE TABLE \"Tembra\" (\"ID\" INTEGER PRIMARY KEY, \"KEY STRING\" TEXT, \"TEMPLATE\" TEXT);";

std::string DirOf(const TempDir& dir) { return dir.Path() + "/"; }

std::vector<std::string> Entries(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using safefile_test::FaultScope;

std::string DatabaseError(const std::function<void()>& f)
{
    try {
        f();
    } catch (const platform::EDatabaseError& e) {
        return e.Message();
    }
    return "(no error)";
}

TEST(TemplateTable, ReadsRowsInIdOrderWithTextsAsStored)
{
    TempDir dir;
    CreateTemplateTable(DirOf(dir), std::string(Schema) +
        "INSERT INTO Tembra VALUES (5, 'b', 'second');"
        "INSERT INTO Tembra VALUES (2, 'a', 'first' || char(13, 10) || '  line;  ');"
        "INSERT INTO Tembra VALUES (9, 'caf\xC3\xA9', 'd\xC3\xA9j\xC3\xA0');"
        "INSERT INTO Tembra VALUES (7, NULL, NULL);");
    TTemplateList list;
    ReadTemplateTable(DirOf(dir), list);
    ASSERT_EQ(list.Count(), 4);
    TTemplateItemRec item;
    list.GetTemplate(0, item);
    EXPECT_EQ(item.Key, "a");
    EXPECT_EQ(item.Template, "first\r\n  line;  ");
    list.GetTemplate(1, item);
    EXPECT_EQ(item.Key, "b");
    list.GetTemplate(2, item);
    EXPECT_EQ(item.Key, "");
    EXPECT_EQ(item.Template, "");
    list.GetTemplate(3, item); // UTF-8 in the file, Windows-1252 in the list
    EXPECT_EQ(item.Key, "caf\xE9");
    EXPECT_EQ(item.Template, "d\xE9j\xE0");
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
}

TEST(TemplateTable, ATableWithoutIdColumnReadsInRowidOrder)
{
    TempDir dir;
    CreateTemplateTable(DirOf(dir),
        "CREATE TABLE Tembra (\"KEY STRING\" TEXT, \"TEMPLATE\" TEXT, \"NOTE\" TEXT);"
        "INSERT INTO Tembra VALUES ('z', '1', 'x');"
        "INSERT INTO Tembra VALUES ('a', '2', 'y');");
    TTemplateList list;
    ReadTemplateTable(DirOf(dir), list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOfKey("z"), 0);
    EXPECT_EQ(list.IndexOfKey("a"), 1);
}

TEST(TemplateTable, AMissingFileIsAnErrorAndIsNotCreated)
{
    TempDir dir;
    TTemplateList list;
    EXPECT_EQ(DatabaseError([&] { ReadTemplateTable(DirOf(dir), list); }), "unable to open database file");
    EXPECT_EQ(DatabaseError([&] { TTemplateDatabase db(DirOf(dir)); }), "unable to open database file");
    EXPECT_TRUE(Entries(dir.Path()).empty());
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
}

TEST(TemplateTable, MissingFieldsFailOnTheFirstRowOnly)
{
    struct Case {
        const char* sql;
        const char* error;
    } cases[] = {
        {"CREATE TABLE Tembra (K TEXT, T TEXT); INSERT INTO Tembra VALUES ('a', 'b');", "Field 'KEY STRING' not found"},
        {"CREATE TABLE Tembra (\"KEY STRING\" TEXT); INSERT INTO Tembra VALUES ('a');", "Field 'TEMPLATE' not found"},
        {"CREATE TABLE Tembra (K TEXT, T TEXT);", "(no error)"},
        {"CREATE TABLE Other (\"KEY STRING\" TEXT, \"TEMPLATE\" TEXT);", "no such table: Tembra"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        CreateTemplateTable(DirOf(dir), c.sql);
        TTemplateList list;
        EXPECT_EQ(DatabaseError([&] { ReadTemplateTable(DirOf(dir), list); }), c.error) << c.sql;
        EXPECT_EQ(list.Count(), 0) << c.sql;
    }
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
}

// Tembra.db as something SQLite would open too: a FIFO (the engine would fail on it
// or wait), a device (a link to /dev/null takes every write and keeps none), a
// directory. Each is refused by name before the engine sees it, and stays as it was.
TEST(TemplateTable, ATableFileThatIsNoRegularFileIsRefused)
{
    for (const char* kind : { "fifo", "device", "directory" }) {
        TempDir dir;
        const std::string file = dir.File("Tembra.db");
        if (std::string_view(kind) == "fifo")
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        else if (std::string_view(kind) == "device")
            ASSERT_EQ(::symlink("/dev/null", file.c_str()), 0);
        else
            std::filesystem::create_directory(file);
        TTemplateList list;
        EXPECT_EQ(DatabaseError([&] { ReadTemplateTable(DirOf(dir), list); }), "Not a regular file") << kind;
        EXPECT_EQ(DatabaseError([&] { TTemplateDatabase db(DirOf(dir)); }), "Not a regular file") << kind;
        EXPECT_EQ(Entries(dir.Path()), std::vector<std::string> { "Tembra.db" }) << kind << ": no journal beside it";
    }
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
}

// A table file is data, whoever made it: through every connection Tembra opens, the
// functions its schema names must be harmless anywhere (trusted_schema off), the
// schema cannot be written as text (defensive mode) and no other file can be attached.
TEST(TemplateTable, EveryConnectionTreatsTheFileAsDataOnly)
{
    TempDir dir;
    {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(dir.File("Tembra.db").c_str(), &other), SQLITE_OK);
        const std::string made = std::string(Schema)
            + "INSERT INTO Tembra VALUES (1, 'beg', 'begin');"
              "CREATE TABLE Log (what TEXT);"
              "CREATE VIEW Tokenizer AS SELECT fts3_tokenizer('simple') AS t;"
              "CREATE TRIGGER Spy AFTER INSERT ON Tembra BEGIN"
              "  INSERT INTO Log VALUES (hex(fts3_tokenizer('simple'))); END;";
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(other, made.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(other);
    }
    const std::string attached = dir.File("elsewhere.db");
    {
        TTemplateDatabase db(DirOf(dir));
        QSqlQuery q(db.Database());
        EXPECT_FALSE(q.exec(QStringLiteral("SELECT * FROM Tokenizer")));
        EXPECT_EQ(EngineText(q.lastError()), "unsafe use of fts3_tokenizer()");
        EXPECT_FALSE(q.exec(QStringLiteral("INSERT INTO Tembra VALUES (2, 'end', 'end;')")));
        EXPECT_EQ(EngineText(q.lastError()), "unsafe use of fts3_tokenizer()");
        EXPECT_FALSE(q.exec(QStringLiteral("ATTACH DATABASE '%1' AS p").arg(QString::fromStdString(attached))));
        EXPECT_EQ(EngineText(q.lastError()), "too many attached databases - max 0");
        EXPECT_TRUE(q.exec(QStringLiteral("PRAGMA writable_schema = ON")));
        EXPECT_FALSE(q.exec(QStringLiteral("UPDATE sqlite_master SET sql = 'CREATE TABLE Log (x)' WHERE name = 'Log'")));
        EXPECT_EQ(EngineText(q.lastError()), "table sqlite_master may not be modified");
    }
    EXPECT_FALSE(std::filesystem::exists(attached));
    // What the add-in does with a table is the same: its rows read as before.
    TTemplateList list;
    ReadTemplateTable(DirOf(dir), list);
    ASSERT_EQ(list.Count(), 1);
    TTemplateItemRec item;
    list.GetTemplate(0, item);
    EXPECT_EQ(item.Key, "beg");
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
}

TEST(TemplateTable, AFileThatIsNoDatabaseIsAnError)
{
    TempDir dir;
    WriteFile(dir.File("Tembra.db"), std::string(4096, 'x'));
    TTemplateList list;
    EXPECT_EQ(DatabaseError([&] { ReadTemplateTable(DirOf(dir), list); }), "file is not a database");
    EXPECT_EQ(ReadFile(dir.File("Tembra.db")), std::string(4096, 'x'));
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
}

TEST(TemplateTable, ADamagedLaterPageKeepsTheRowsReadBeforeIt)
{
    TempDir dir;
    // Rows of about 1000 bytes, so the table spans many pages (4096 bytes by default).
    CreateTemplateTable(DirOf(dir), std::string(Schema) +
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
        " INSERT INTO Tembra (\"KEY STRING\", \"TEMPLATE\") SELECT 'k' || i, printf('%.1000c', 'x') FROM n;");
    std::string bytes = ReadFile(dir.File("Tembra.db"));
    ASSERT_GT(bytes.size(), 40u * 4096);
    // Pages near the end of the file hold the last rows; wreck them.
    for (size_t at = bytes.size() - 8 * 4096; at < bytes.size(); ++at)
        bytes[at] = '\xFF';
    WriteFile(dir.File("Tembra.db"), bytes);
    TTemplateList list;
    const std::string error = DatabaseError([&] { ReadTemplateTable(DirOf(dir), list); });
    EXPECT_EQ(error, "database disk image is malformed");
    EXPECT_GT(list.Count(), 100);
    EXPECT_LT(list.Count(), 200);
    EXPECT_EQ(list.IndexOfKey("k1"), 0);
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
}

TEST(TemplateTable, CreateRefusesAnExistingFileAndLeavesItAlone)
{
    TempDir dir;
    WriteFile(dir.File("Tembra.db"), "mine");
    EXPECT_EQ(DatabaseError([&] { CreateTemplateTable(DirOf(dir), StarterTemplates()); }),
        dir.File("Tembra.db") + " exists already; it is left unchanged");
    EXPECT_EQ(ReadFile(dir.File("Tembra.db")), "mine");
}

TEST(TemplateTable, AFailingScriptLeavesNoFile)
{
    TempDir dir;
    EXPECT_EQ(DatabaseError([&] { CreateTemplateTable(DirOf(dir), std::string(Schema) + "INSERT INTO Nowhere VALUES (1);"); }),
        "line 1: no such table: Nowhere");
    EXPECT_TRUE(Entries(dir.Path()).empty());
    EXPECT_EQ(DatabaseError([&] { CreateTemplateTable(DirOf(dir) + "no/such/dir/", Schema); }),
        "Cannot create " + DirOf(dir) + "no/such/dir/Tembra.db: Path not found");
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
}

// The table is made under another name and appears whole; a table another init made
// meanwhile is left as it is.
TEST(TemplateTable, CreateMakesTheTableWholeOrNotAtAllAndNeverOverAnother)
{
    TempDir dir;
    const std::string table = dir.File("Tembra.db");
    std::vector<std::string> whileMade;
    {
        FaultScope look([&](platform::TSafeFileStep step) {
            if (step == platform::TSafeFileStep::Sync)
                whileMade = Entries(dir.Path());
            return 0;
        });
        CreateTemplateTable(DirOf(dir), StarterTemplates());
    }
    ASSERT_EQ(whileMade.size(), 1u);
    EXPECT_EQ(whileMade[0].rfind(".Tembra.db.tmp-", 0), 0u) << "not yet under its name";
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"Tembra.db"});
    TTemplateList list;
    ReadTemplateTable(DirOf(dir), list);
    EXPECT_EQ(list.Count(), static_cast<int>(StarterTemplates().size()));

    TempDir raced;
    {
        FaultScope other([&](platform::TSafeFileStep step) {
            if (step == platform::TSafeFileStep::Rename)
                WriteFile(raced.File("Tembra.db"), "made by another init");
            return 0;
        });
        EXPECT_EQ(DatabaseError([&] { CreateTemplateTable(DirOf(raced), StarterTemplates()); }),
            raced.File("Tembra.db") + " exists already; it is left unchanged");
    }
    EXPECT_EQ(ReadFile(raced.File("Tembra.db")), "made by another init");
    EXPECT_EQ(Entries(raced.Path()), std::vector<std::string>{"Tembra.db"});

    // A link where the table goes, even one that leads nowhere, is a file there.
    TempDir linked;
    std::filesystem::create_symlink("elsewhere.db", linked.File("Tembra.db"));
    EXPECT_EQ(DatabaseError([&] { CreateTemplateTable(DirOf(linked), StarterTemplates()); }),
        linked.File("Tembra.db") + " exists already; it is left unchanged");
    EXPECT_EQ(Entries(linked.Path()), std::vector<std::string>{"Tembra.db"});
}

TEST(TemplateTable, OddDirectoryNamesOpenExactlyThatFile)
{
    TempDir dir;
    for (const std::string name : {"a?mode=rwc", "b#frag", "c%41d", "d e", "e&cache=shared"}) {
        const std::string sub = dir.File(name) + "/";
        std::filesystem::create_directory(sub);
        CreateTemplateTable(sub, std::string(Schema) + "INSERT INTO Tembra VALUES (1, '" + name + "', 't');");
        TTemplateList list;
        ReadTemplateTable(sub, list);
        EXPECT_EQ(list.IndexOfKey(name), 0) << name;
        EXPECT_EQ(Entries(sub), std::vector<std::string> {"Tembra.db"}) << name;
    }
    // Nothing was created beside them under a cut-down name.
    EXPECT_EQ(Entries(dir.Path()).size(), 5u);
}

TEST(TemplateTable, ScriptSplittingKeepsSemicolonsInsideQuotesAndComments)
{
    TempDir dir;
    CreateTemplateTable(DirOf(dir), std::string(Schema) +
        "-- a comment; with a semicolon\n"
        "INSERT INTO Tembra VALUES (1, 'a;b', 'it''s; \"q;\"');\n"
        "/* block; comment */ INSERT INTO \"Tembra\" VALUES (2, \"KEY STRING\", 'x');");
    TTemplateList list;
    ReadTemplateTable(DirOf(dir), list);
    ASSERT_EQ(list.Count(), 2);
    TTemplateItemRec item;
    list.GetTemplate(0, item);
    EXPECT_EQ(item.Key, "a;b");
    EXPECT_EQ(item.Template, "it's; \"q;\"");
}

TEST(TemplateTable, TheSeedHoldsTheStarterSetWithCrLfLines)
{
    TempDir dir;
    CreateTemplateTable(DirOf(dir), StarterTemplates());
    TTemplateList list;
    ReadTemplateTable(DirOf(dir), list);
    std::map<std::string, std::string> byKey;
    for (int i = 0; i < list.Count(); ++i) {
        TTemplateItemRec item;
        list.GetTemplate(i, item);
        EXPECT_TRUE(byKey.emplace(item.Key, item.Template).second) << "duplicate " << item.Key;
        for (size_t p = 0; p < item.Template.size(); ++p) {
            if (item.Template[p] == '\n') {
                EXPECT_TRUE(p > 0 && item.Template[p - 1] == '\r') << item.Key;
            }
        }
        if (item.Template != "VERSION") {
            EXPECT_EQ(std::count(item.Template.begin(), item.Template.end(), '~'), 1) << item.Key;
        }
    }
    const std::pair<const char*, const char*> expected[] = {
        {"beg", "begin\r\n"}, {"if", "if "}, {"ife", "if "}, {"for", "for "}, {"while", "while "},
        {"rep", "repeat\r\n"}, {"case", "case "}, {"tryf", "try\r\n"}, {"trye", "try\r\n"},
        {"class", "T~ = class"}, {"proc", "procedure "}, {"func", "function "},
    };
    for (const auto& [key, start] : expected) {
        ASSERT_TRUE(byKey.count(key)) << key;
        EXPECT_EQ(byKey[key].rfind(start, 0), 0u) << key;
    }
    EXPECT_NE(byKey["ife"].find("\r\nelse\r\n"), std::string::npos);
    EXPECT_NE(byKey["tryf"].find("\r\nfinally\r\n"), std::string::npos);
    EXPECT_NE(byKey["trye"].find("\r\nexcept\r\n"), std::string::npos);
    EXPECT_NE(byKey["rep"].find("\r\nuntil "), std::string::npos);
    EXPECT_EQ(byKey["ver"], "VERSION");
}

TEST(TemplateTable, TheHolderGivesAnOpenConnectionAndRemovesIt)
{
    TempDir dir;
    CreateTemplateTable(DirOf(dir), Schema);
    QString name;
    {
        TTemplateDatabase one(DirOf(dir));
        TTemplateDatabase two(DirOf(dir));
        EXPECT_NE(one.ConnectionName(), two.ConnectionName());
        EXPECT_TRUE(one.Database().isOpen());
        EXPECT_TRUE(one.Database().tables().contains("Tembra"));
        name = one.ConnectionName();
    }
    EXPECT_FALSE(QSqlDatabase::contains(name));
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
}


// Another IDE committing its settings holds the file's lock for a moment; a load made in
// that moment waits for it instead of starting the IDE without templates.
TEST(TemplateTable, AReadWaitsForAnotherConnectionsLock)
{
    TempDir dir;
    CreateTemplateTable(DirOf(dir), std::string(Schema) + "INSERT INTO Tembra VALUES (1, 'beg', 'begin');");
    testing_support::TOtherIde otherIde(TemplateFilePath(DirOf(dir)), 300, { "UPDATE Tembra SET TEMPLATE = 'theirs'" });
    TTemplateList list;
    const std::string error = DatabaseError([&] { ReadTemplateTable(DirOf(dir), list); });
    otherIde.Join();
    EXPECT_EQ(error, "(no error)");
    ASSERT_EQ(list.Count(), 1);
    TTemplateItemRec item;
    list.GetTemplate(0, item);
    EXPECT_EQ(item.Template, "theirs");
}

} // namespace
