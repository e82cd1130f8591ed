#include "tests/addin/core/CommandFixture.h"

#include "addin/templates/TemplateTable.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

#include <filesystem>

namespace {

using namespace addin;
using testing_support::Messages;

constexpr const char* Schema = "CREATE TABLE \"Tembra\" (\"ID\" INTEGER PRIMARY KEY, \"KEY STRING\" TEXT, \"TEMPLATE\" TEXT);";

class LoadTemplatesTest : public CommandTest {
protected:
    std::string TableDir() const { return Dir.Path() + "/"; }
    void MakeTable(const std::string& sql) { CreateTemplateTable(TableDir(), sql); }
    // A fresh expert's list, loaded at its creation, and the messages of that load.
    TTemplateList& Loaded()
    {
        testing_support::ClearMessages();
        FExpert = new TEditHeaderExpert();
        return *FExpert->Templates;
    }
    void TearDown() override
    {
        if (FExpert)
            FExpert->Release();
        CommandTest::TearDown();
    }
    std::string KeyAt(int i)
    {
        TTemplateItemRec item;
        FExpert->Templates->GetTemplate(i, item);
        return item.Key;
    }

    TEditHeaderExpert* FExpert = nullptr;
};

TEST_F(LoadTemplatesTest, TheExpertLoadsTheTableBesideTheExecutable)
{
    MakeTable(std::string(Schema) +
        "INSERT INTO Tembra VALUES (3, 'beg', 'begin' || char(13, 10) || '  ~' || char(13, 10) || 'end;  ');"
        "INSERT INTO Tembra VALUES (1, 'Beg', 'BEGIN');"
        "INSERT INTO Tembra VALUES (7, 'beg', 'second');"
        "INSERT INTO Tembra VALUES (9, 'a b', 'blank');");
    TTemplateList& list = Loaded();
    EXPECT_TRUE(Messages().empty());
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(KeyAt(0), "Beg"); // ID order
    EXPECT_EQ(list.IndexOfKey("Beg"), 0);
    EXPECT_EQ(list.IndexOfKey("beg"), 1); // the first of the two wins
    EXPECT_EQ(list.IndexOfKey("a b"), 3);
    TTemplateItemRec item;
    list.GetTemplate(1, item);
    EXPECT_EQ(item.Template, "begin\r\n  ~\r\nend;  ");
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
}

TEST_F(LoadTemplatesTest, AnEmptyTableGivesAnEmptyListSilently)
{
    MakeTable(Schema);
    EXPECT_EQ(Loaded().Count(), 0);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(LoadTemplatesTest, AMissingFileIsToldOnceAndNotCreated)
{
    EXPECT_EQ(Loaded().Count(), 0);
    EXPECT_EQ(Messages(), (std::vector<std::string> {"plain:TEMBRA.DLL: unable to open database file"}));
    EXPECT_FALSE(std::filesystem::exists(Dir.File("Tembra.db")));
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
}

TEST_F(LoadTemplatesTest, BrokenTablesAreToldWithTheEngineText)
{
    struct Case {
        const char* name;
        std::string sql;
        std::vector<std::string> messages;
    } cases[] = {
        {"rows without the fields", "CREATE TABLE Tembra (K TEXT, T TEXT); INSERT INTO Tembra VALUES ('a', 'b');",
            {"plain:TEMBRA.DLL: Field 'KEY STRING' not found"}},
        {"rows without the template field", "CREATE TABLE Tembra (\"KEY STRING\" TEXT); INSERT INTO Tembra VALUES ('a');",
            {"plain:TEMBRA.DLL: Field 'TEMPLATE' not found"}},
        {"no rows and no fields", "CREATE TABLE Tembra (K TEXT, T TEXT);", {}},
        {"no table", "CREATE TABLE Other (K TEXT);", {"plain:TEMBRA.DLL: no such table: Tembra"}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(Dir.File("Tembra.db"));
        MakeTable(c.sql);
        if (FExpert)
            FExpert->Release();
        EXPECT_EQ(Loaded().Count(), 0) << c.name;
        EXPECT_EQ(Messages(), c.messages) << c.name;
    }
}

TEST_F(LoadTemplatesTest, ADamagedFileIsTold)
{
    testing_support::WriteFile(Dir.File("Tembra.db"), std::string(8192, '\x5A'));
    EXPECT_EQ(Loaded().Count(), 0);
    EXPECT_EQ(Messages(), (std::vector<std::string> {"plain:TEMBRA.DLL: file is not a database"}));
    EXPECT_EQ(testing_support::ReadFile(Dir.File("Tembra.db")), std::string(8192, '\x5A'));
}

TEST_F(LoadTemplatesTest, ReloadingReplacesTheWholeList)
{
    MakeTable(std::string(Schema) + "INSERT INTO Tembra VALUES (1, 'old', 'x');");
    TTemplateList& list = Loaded();
    ASSERT_EQ(list.IndexOfKey("old"), 0);
    {
        TTemplateDatabase db(TableDir());
        db.Database().exec("UPDATE Tembra SET \"KEY STRING\" = 'new'");
    }
    FExpert->LoadTemplates(list);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.IndexOfKey("old"), -1);
    EXPECT_EQ(list.IndexOfKey("new"), 0);

    std::filesystem::remove(Dir.File("Tembra.db"));
    FExpert->LoadTemplates(list); // a failed load leaves nothing of the last one
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(Messages(), (std::vector<std::string> {"plain:TEMBRA.DLL: unable to open database file"}));
}

TEST_F(LoadTemplatesTest, TheShippedTableBesideTheIdeLoads)
{
    testing_support::SetExeDir(testing_support::BinDir());
    TTemplateList& list = Loaded();
    EXPECT_TRUE(Messages().empty());
    EXPECT_GE(list.Count(), 13);
    EXPECT_GE(list.IndexOfKey("beg"), 0);
    const int ver = list.IndexOfKey("ver");
    ASSERT_GE(ver, 0);
    TTemplateItemRec item;
    list.GetTemplate(ver, item);
    EXPECT_EQ(item.Template, "VERSION");
}

// The five bytes Windows-1252 leaves out make a key that can be found, and a template
// of every byte reaches the buffer as it is in the table.
TEST_F(LoadTemplatesTest, EveryByteOfAKeyAndATemplateReachesTheBuffer)
{
    std::string all;
    for (int c = 0x20; c <= 0xFF; ++c)
        if (c != '~')
            all += static_cast<char>(c);
    const std::string key = "\x81\x8D\x8F\x90\x9D";
    CreateTemplateTable(TableDir(), std::vector<TTemplateItemRec> { { "other", "x" }, { key, all + "\r\n" + all + "~" } });
    TTemplateList& list = Loaded();
    EXPECT_TRUE(Messages().empty());
    ASSERT_EQ(list.IndexOfKey(key), 1);

    const std::string path = "/src/Unit1.pas";
    Host->OpenDocument(path, "begin\r\n  " + key + "\r\nend.");
    Host->SetCursor(path, sdk::TEditPos { static_cast<int16_t>(3 + key.size()), 2 });
    const int before = kit::LiveHostObjects();
    FExpert->ApplyTemplateClick();
    EXPECT_EQ(kit::LiveHostObjects(), before);
    EXPECT_EQ(Host->Text(path), "begin\r\n  " + all + "\r\n  " + all + "\r\nend.");
}

} // namespace
