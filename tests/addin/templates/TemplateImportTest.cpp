// Adding imported rows to a table: keys it has already, one transaction, a table that
// is not there, another program's lock.
#include "addin/templates/TemplateImport.h"

#include "addin/templates/TemplateTable.h"
#include "tests/support/OtherIde.h"
#include "tests/support/Support.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace addin;

namespace {

using testing_support::TempDir;

struct Row {
    std::string Key, Template;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Row& r) { return out << "{" << r.Key << ", " << r.Template << "}"; }

class TemplateImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateTemplateTable(Dir(), { { "beg", "begin" }, { "if", "if ~ then" }, { "beg2", "taken" }, { "beg", "second" } });
    }
    std::string Dir() const { return FDir.Path() + "/"; }
    std::vector<Row> Table() const
    {
        TTemplateList list;
        ReadTemplateTable(Dir(), list);
        std::vector<Row> rows;
        for (const TTemplateItemRec& item : TemplateRows(list))
            rows.push_back({ item.Key, item.Template });
        return rows;
    }
    TempDir FDir;
};

const std::vector<TTemplateItemRec> Imported { { "new", "fresh" }, { "beg", "mine" }, { "if", "mine too" },
    { "beg", "mine again" }, { "beg", "and a third" } };

TEST_F(TemplateImport, KeysTheTableHasAreRefusedUnlessToldWhatToDo)
{
    try {
        ImportTemplates(Dir(), Imported, TKeyConflict::Refuse);
        ADD_FAILURE() << "no error";
    } catch (const ETemplateKeysExist& e) {
        EXPECT_EQ(e.Keys, (std::vector<std::string> { "beg", "if" }));
        EXPECT_EQ(e.Message(), "Keys already in the table: beg, if");
    }
    EXPECT_EQ(Table(), (std::vector<Row> { { "beg", "begin" }, { "if", "if ~ then" }, { "beg2", "taken" }, { "beg", "second" } }));
}

TEST_F(TemplateImport, ReplaceKeepAndRename)
{
    const struct {
        TKeyConflict Conflict;
        std::vector<Row> Table;
        int Added, Replaced, Kept, Renamed;
    } cases[] = {
        // The n-th imported row of a key takes the place of the table's n-th.
        { TKeyConflict::Replace,
            { { "beg", "mine" }, { "if", "mine too" }, { "beg2", "taken" }, { "beg", "mine again" }, { "new", "fresh" },
                { "beg", "and a third" } },
            2, 3, 0, 0 },
        { TKeyConflict::Keep,
            { { "beg", "begin" }, { "if", "if ~ then" }, { "beg2", "taken" }, { "beg", "second" }, { "new", "fresh" } },
            1, 0, 4, 0 },
        // beg2 is taken, so the first free names are beg3, beg4, beg5.
        { TKeyConflict::Rename,
            { { "beg", "begin" }, { "if", "if ~ then" }, { "beg2", "taken" }, { "beg", "second" }, { "new", "fresh" },
                { "beg3", "mine" }, { "if2", "mine too" }, { "beg4", "mine again" }, { "beg5", "and a third" } },
            5, 0, 0, 4 },
    };
    for (const auto& c : cases) {
        std::filesystem::remove(FDir.File("Tembra.db"));
        SetUp();
        const TImportResult result = ImportTemplates(Dir(), Imported, c.Conflict);
        EXPECT_EQ(Table(), c.Table) << int(c.Conflict);
        EXPECT_EQ(result.Added, c.Added);
        EXPECT_EQ(result.Replaced, c.Replaced);
        EXPECT_EQ(result.Kept, c.Kept);
        EXPECT_EQ(result.Renamed, c.Renamed);
        EXPECT_EQ(result.Notes.size(), size_t(c.Replaced + c.Kept + c.Renamed));
    }
}

TEST_F(TemplateImport, ImportingATablesOwnRowsWithReplaceChangesNothing)
{
    TTemplateList list;
    ReadTemplateTable(Dir(), list);
    const std::vector<Row> before = Table();
    const TImportResult result = ImportTemplates(Dir(), TemplateRows(list), TKeyConflict::Replace);
    EXPECT_EQ(Table(), before);
    EXPECT_EQ(result.Added, 0);
    EXPECT_EQ(result.Replaced, 4);
}

TEST_F(TemplateImport, AFailureRollsBackEverything)
{
    // The table refuses one of the rows; the rows before it must not stay.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("trigger"));
    db.setDatabaseName(QString::fromStdString(FDir.File("Tembra.db")));
    ASSERT_TRUE(db.open());
    QSqlQuery(db).exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Tembra WHEN NEW.\"KEY STRING\" = 'bad'"
                                      " BEGIN SELECT RAISE(ABORT, 'no bad keys; really'); END"));
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("trigger"));
    const std::vector<Row> before = Table();
    for (const TKeyConflict conflict : { TKeyConflict::Replace, TKeyConflict::Rename }) {
        try {
            ImportTemplates(Dir(), { { "beg", "changed" }, { "good", "x" }, { "bad", "y" }, { "after", "z" } }, conflict);
            ADD_FAILURE() << "no error";
        } catch (const platform::EDatabaseError& e) {
            EXPECT_EQ(e.Message(), "no bad keys; really");
        }
        EXPECT_EQ(Table(), before);
    }
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
}

TEST(TemplateImportWithoutTable, NeverMakesOne)
{
    TempDir dir;
    EXPECT_THROW(ImportTemplates(dir.Path() + "/", { { "a", "b" } }, TKeyConflict::Refuse), platform::EDatabaseError);
    EXPECT_FALSE(std::filesystem::exists(dir.File("Tembra.db")));
}

// Another IDE applying its settings holds the write lock: an import waits for it, and
// when it is held too long, says so and writes nothing.
TEST_F(TemplateImport, AnotherProgramsLockIsWaitedForThenReported)
{
    for (const int holdMs : { 300, TemplateBusyTimeoutMs + 1500 }) {
        SCOPED_TRACE(holdMs);
        const size_t before = Table().size();
        testing_support::TOtherIde otherIde(FDir.File("Tembra.db"), holdMs,
            { "UPDATE Tembra SET TEMPLATE = 'theirs' WHERE \"KEY STRING\" = 'if'" });
        std::string error = "(none)";
        try {
            ImportTemplates(Dir(), { { "mine", "x" } }, TKeyConflict::Refuse);
        } catch (const ETemplateTableLocked& e) {
            error = e.Message();
        } catch (const platform::Exception& e) {
            error = "not a lock error: " + e.Message();
        }
        otherIde.Join();
        const std::vector<Row> rows = Table();
        EXPECT_EQ(rows[1], (Row { "if", "theirs" }));
        if (holdMs < TemplateBusyTimeoutMs) {
            EXPECT_EQ(error, "(none)");
            EXPECT_EQ(rows.back(), (Row { "mine", "x" }));
        } else {
            EXPECT_EQ(error, "database is locked");
            EXPECT_EQ(rows.size(), before);
        }
    }
}

} // namespace
