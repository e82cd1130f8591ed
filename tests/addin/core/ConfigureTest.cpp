// Configure through the expert in the headless host: after OK the menu items get their
// shortcuts back from the store and the template list is reloaded; after Cancel or a
// failure they stay as they were.
#include "addin/core/AExpert.h"
#include "addin/settings/ExpReg.h"
#include "addin/templates/TmplList.h"
#include "addin/ui/ExpSetTable.h"
#include "host/headless/HeadlessHost.h"
#include "platform/Exceptions.h"
#include "platform/Registry.h"
#include "platform/ShortCut.h"
#include "platform/qt/HotKeyEdit.h"
#include "tests/addin/ui/SettingsTestSupport.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace settings_test;
using platform::ShortCut;
using platform::scAlt;
using platform::scCtrl;
using platform::scShift;
using testing_support::ReadFile;

namespace {

using namespace addin;

const char* const kItems[] = { "InsHeaderItem", "InsSeparatorItem", "TagListItem", "EditKeyExtenderItem" };

class Configure : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeTable(FExeDir.Path(), SeedRows());
        testing_support::SetExeDir(FExeDir.Path());
        testing_support::ClearMessages();
        {
            TExpRegistry s;
            for (int n = 1; n <= 4; ++n)
                s.WriteShortCut(n, ShortCut('A' + n, scCtrl));
            s.WriteAuthor("Ann");
        }
        ToolServices = FHost.Services();
        FExpert = new TEditHeaderExpert();
        ASSERT_EQ(FExpert->Templates->Count(), 4);
    }

    void TearDown() override
    {
        FExpert->Release();
        ToolServices = nullptr;
        EXPECT_EQ(testing_support::Messages(), std::vector<std::string>());
    }

    sdk::TShortCut MenuShortCut(const char* name) { return FHost.Menu().Find(name)->ShortCut; }
    std::vector<sdk::TShortCut> MenuShortCuts()
    {
        std::vector<sdk::TShortCut> out;
        for (const char* name : kItems)
            out.push_back(MenuShortCut(name));
        return out;
    }
    std::vector<std::string> TemplateKeys()
    {
        std::vector<std::string> keys;
        for (int i = 0; i < FExpert->Templates->Count(); ++i) {
            TTemplateItemRec item;
            FExpert->Templates->GetTemplate(i, item);
            keys.push_back(item.Key + "=" + item.Template);
        }
        return keys;
    }

    // Clicks the configure item and runs steps in the dialog once it shows.
    void ClickConfigure(std::function<void(QDialog&)> steps)
    {
        WhenModal(QStringLiteral("frmExpertSettings"), [steps](QWidget* w) { steps(*static_cast<QDialog*>(w)); });
        FHost.Menu().Click(*FHost.Menu().Find("EditShortCut"));
    }

    template <class W>
    static W* Child(QDialog& d, const char* name)
    {
        W* w = d.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    std::string TableFile() const { return FExeDir.File("Tembra.db"); }

    PrivateStore FStore;
    testing_support::TempDir FExeDir;
    headless::Host FHost;
    TEditHeaderExpert* FExpert = nullptr;
};

// OK without a change writes all eleven values, gives all four items the shortcuts read
// back from the store (here changed behind the expert's back) and reloads the list.
TEST_F(Configure, OkWithoutChangesReappliesShortcutsAndReloadsTemplates)
{
    const std::vector<sdk::TShortCut> fresh { ShortCut('H', scCtrl | scShift), ShortCut('S', scAlt),
        ShortCut(platform::vk::F1 + 7, scCtrl), ShortCut('J', scCtrl | scAlt) };
    {
        TExpRegistry s;
        for (int n = 1; n <= 4; ++n)
            s.WriteShortCut(n, fresh[n - 1]);
    }
    ExecSql(FExeDir.Path(), { "INSERT INTO Tembra (\"KEY STRING\", TEMPLATE) VALUES ('added', 'behind')" });
    ASSERT_NE(MenuShortCuts(), fresh);

    ClickConfigure([](QDialog& d) { Child<QPushButton>(d, "btnOk")->click(); });

    EXPECT_EQ(MenuShortCuts(), fresh);
    EXPECT_EQ(MenuShortCut("EditShortCut"), 0);
    platform::TRegistry raw;
    raw.SetRootKey(platform::HKEY_USERS);
    ASSERT_TRUE(raw.OpenKey(TExpRegistry::KeyPath, false));
    for (const char* name : { "ShortCut1", "ShortCut2", "ShortCut3", "ShortCut4", "Author", "AuthorTAG", "Color1",
             "Color2", "Color3", "Color4", "Color5" })
        EXPECT_TRUE(raw.ValueExists(name)) << name;
    EXPECT_EQ(raw.ReadString("ShortCut1"), "Shift+Ctrl+H");
    EXPECT_EQ(FExpert->Templates->Count(), 5);
    EXPECT_EQ(FExpert->Templates->IndexOfKey("added"), 4);
}

// Cancel after rows were added, changed and deleted and a hot key changed: the store,
// the table file, the menu shortcuts and the template list stay exactly as they were.
TEST_F(Configure, CancelChangesNothing)
{
    // A row added behind the list's back shows that Cancel reloads nothing.
    ExecSql(FExeDir.Path(), { "INSERT INTO Tembra (\"KEY STRING\", TEMPLATE) VALUES ('added', 'behind')" });
    const std::string store = ReadFile(FStore.FileName());
    const std::string table = ReadFile(TableFile());
    const std::vector<sdk::TShortCut> shortCuts = MenuShortCuts();
    const std::vector<std::string> templates = TemplateKeys();

    ClickConfigure([](QDialog& d) {
        Child<platform::qt::THotKeyEdit>(d, "hkInsHeader")->SetHotKey(ShortCut('Z', scCtrl));
        Child<QLineEdit>(d, "edtAuthor")->setText(QStringLiteral("Someone else"));
        auto* grid = Child<QTableView>(d, "grdKeyStrings");
        const int key = 1; // "KEY STRING" comes after the hidden ID
        grid->setCurrentIndex(grid->model()->index(0, key));
        grid->edit(grid->currentIndex());
        QTest::keyClicks(grid->indexWidget(grid->currentIndex()), QStringLiteral("x"));
        QTest::keyClick(grid->indexWidget(grid->currentIndex()), Qt::Key_Return);
        QCoreApplication::processEvents();
        WhenModal(QString::fromLatin1(TTemplateTableEdit::ConfirmDeleteName),
            [](QWidget* box) { static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click(); });
        grid->setCurrentIndex(grid->model()->index(1, key));
        QTest::keyClick(grid, Qt::Key_Delete, Qt::ControlModifier);
        QTest::keyClick(grid, Qt::Key_Insert);
        grid->edit(grid->currentIndex());
        QTest::keyClicks(grid->indexWidget(grid->currentIndex()), QStringLiteral("new"));
        Child<QPushButton>(d, "btnCancel")->click();
    });

    EXPECT_EQ(ReadFile(FStore.FileName()), store);
    EXPECT_EQ(ReadFile(TableFile()), table);
    EXPECT_EQ(MenuShortCuts(), shortCuts);
    EXPECT_EQ(TemplateKeys(), templates);
}

TEST_F(Configure, ClearedHotKeyRemovesTheItemsShortcut)
{
    ASSERT_EQ(MenuShortCut("TagListItem"), ShortCut('D', scCtrl));
    ClickConfigure([](QDialog& d) {
        auto* hk = Child<platform::qt::THotKeyEdit>(d, "hkBrowseTags");
        QTest::keyClick(hk, Qt::Key_Backspace);
        EXPECT_EQ(hk->text(), QString());
        Child<QPushButton>(d, "btnOk")->click();
    });
    EXPECT_EQ(MenuShortCut("TagListItem"), 0);
    EXPECT_EQ(MenuShortCut("InsHeaderItem"), ShortCut('B', scCtrl));
    platform::TRegistry raw;
    raw.SetRootKey(platform::HKEY_USERS);
    ASSERT_TRUE(raw.OpenKey(TExpRegistry::KeyPath, false));
    EXPECT_EQ(raw.ReadString("ShortCut3"), "");
    EXPECT_EQ(FExpert->Settings->ReadShortCut(3), 0);
}

TEST_F(Configure, TemplateTypedThenOkIsSavedAndLoaded)
{
    ClickConfigure([](QDialog& d) {
        auto* grid = Child<QTableView>(d, "grdKeyStrings");
        grid->setCurrentIndex(grid->model()->index(1, 1));
        auto* memo = Child<QPlainTextEdit>(d, "dbmemTemplate");
        memo->selectAll();
        QTest::keyClicks(memo, QStringLiteral("if ~ then"));
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, QStringLiteral("  x;"));
        Child<QPushButton>(d, "btnOk")->click();
    });
    TTemplateItemRec item;
    FExpert->Templates->GetTemplate(FExpert->Templates->IndexOfKey("if"), item);
    EXPECT_EQ(item.Template, "if ~ then\r\n  x;");
}

// A table that cannot be opened raises out of the command before the dialog shows; the
// store, the menu and the list are untouched.
TEST_F(Configure, MissingTableRaisesBeforeTheDialogShows)
{
    ASSERT_TRUE(QDir(QString::fromStdString(FExeDir.Path())).remove(QStringLiteral("Tembra.db")));
    const std::string store = ReadFile(FStore.FileName());
    const std::vector<sdk::TShortCut> shortCuts = MenuShortCuts();
    const std::vector<std::string> templates = TemplateKeys();
    bool shown = false;
    QPointer<QTimer> watch = WhenModal(QStringLiteral("frmExpertSettings"), [&shown](QWidget* w) {
        shown = true;
        static_cast<QDialog*>(w)->reject();
    });
    EXPECT_THROW(FHost.Menu().Click(*FHost.Menu().Find("EditShortCut")), platform::EDatabaseError);
    QTest::qWait(30);
    delete watch.data();
    EXPECT_FALSE(shown);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(TableFile())));
    EXPECT_EQ(ReadFile(FStore.FileName()), store);
    EXPECT_EQ(MenuShortCuts(), shortCuts);
    EXPECT_EQ(TemplateKeys(), templates);
}

// Edits that cannot be applied: the error leaves the command after the table was closed;
// the store holds the new values, the menu keeps its shortcuts, the list is not reloaded.
TEST_F(Configure, FailedApplyKeepsMenuAndList)
{
    ExecSql(FExeDir.Path(), { "UPDATE Tembra SET TEMPLATE = 'changed behind' WHERE ID = 2",
                                "CREATE TRIGGER refuse BEFORE INSERT ON Tembra BEGIN SELECT RAISE(ABORT, 'no new rows'); END" });
    const std::string table = ReadFile(TableFile());
    const std::vector<sdk::TShortCut> shortCuts = MenuShortCuts();
    const std::vector<std::string> templates = TemplateKeys();
    try {
        ClickConfigure([](QDialog& d) {
            Child<platform::qt::THotKeyEdit>(d, "hkInsHeader")->SetHotKey(ShortCut('Z', scCtrl));
            Child<QLineEdit>(d, "edtAuthor")->setText(QStringLiteral("New Author"));
            auto* grid = Child<QTableView>(d, "grdKeyStrings");
            grid->setCurrentIndex(grid->model()->index(0, 1));
            QTest::keyClick(grid, Qt::Key_Insert);
            grid->edit(grid->currentIndex());
            QTest::keyClicks(grid->indexWidget(grid->currentIndex()), QStringLiteral("new"));
            Child<QPushButton>(d, "btnOk")->click();
        });
        ADD_FAILURE() << "no error";
    } catch (const platform::EDatabaseError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("no new rows"));
    }
    EXPECT_EQ(ReadFile(TableFile()), table);
    EXPECT_EQ(TExpRegistry().ReadAuthor(), "New Author");
    EXPECT_EQ(TExpRegistry().ReadShortCut(1), ShortCut('Z', scCtrl));
    EXPECT_EQ(MenuShortCuts(), shortCuts);
    EXPECT_EQ(TemplateKeys(), templates);
    // The table is closed again: the next load reads it without trouble.
    FExpert->LoadTemplates(*FExpert->Templates);
    EXPECT_EQ(FExpert->Templates->Count(), 4);
}

} // namespace
