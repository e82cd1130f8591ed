// The Browse Tags command end to end on the headless host: where the editor ends up,
// what happens for units it cannot browse, and that every host object is released.
#include "addin/core/AExpert.h"
#include "addin/settings/ExpReg.h"
#include "addin/templates/TemplateTable.h"
#include "addin/ui/TagBrws.h"
#include "addin/ui/TagBrwsList.h"
#include "host/headless/HeadlessHost.h"
#include "host/kit/HostObjects.h"
#include "platform/Exceptions.h"
#include "tests/addin/ui/BrowserTestSupport.h"
#include "tests/support/Support.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using browser_test::ModalScript;
using browser_test::WithCrLf;

namespace {

using namespace addin;

const std::string TemplateSchema
    = R"(CREATE TABLE Tembra ("ID" INTEGER PRIMARY KEY, "KEY STRING" TEXT, "TEMPLATE" TEXT);)";

bool BrowserExists()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TFrmTagBrowser*>(w))
            return true;
    return false;
}

class BrowseTagsClickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FStartObjects = kit::LiveHostObjects();
        testing_support::SetExeDir(FDir.Path());
        CreateTemplateTable(FDir.Path() + "/", TemplateSchema);
        ToolServices = FHost.Services();
        FExpert = new TEditHeaderExpert();
        FPath = FDir.File("Shapes.pas");
        FSource = testing_support::ReadFile(testing_support::SourcePath("tests/addin/ui/fixtures/Shapes.pas"));
        testing_support::WriteFile(FPath, FSource);
        FHost.OpenDocument(FPath, WithCrLf(FSource));
        // The cursor inside "Load" on line 30 ("  Load;"), the view scrolled to line 20.
        FHost.SetCursor(FPath, {5, 30});
        FHost.SetTop(FPath, {1, 20});
        testing_support::ClearMessages();
        LastSearch.clear();
    }

    void TearDown() override
    {
        FExpert->Release();
        ToolServices = nullptr;
        EXPECT_FALSE(BrowserExists());
        EXPECT_EQ(kit::LiveHostObjects(), FStartObjects);
    }

    void Run(std::function<void(TFrmTagBrowser&)> script)
    {
        ModalScript modal(std::move(script));
        FExpert->BrowseTagsClick();
        EXPECT_TRUE(modal.Ran);
    }

    testing_support::TempDir FDir;
    headless::Host FHost;
    TEditHeaderExpert* FExpert = nullptr;
    std::string FPath;
    std::string FSource;
    int FStartObjects = 0;
};

TEST_F(BrowseTagsClickTest, AChosenLineBecomesTheTopAndCursorLineAtColumnOne)
{
    Run([](TFrmTagBrowser& f) {
        EXPECT_EQ(f.lbxTags->SelectedRow(), 5); // "Load;", the identifier under the cursor
        EXPECT_NE(f.EditorIntf, nullptr);
        QTest::keyClick(f.lbxTags, Qt::Key_Return);
    });
    EXPECT_EQ(FHost.Top(FPath), (sdk::TEditPos{1, 52}));
    EXPECT_EQ(FHost.Cursor(FPath), (sdk::TEditPos{1, 52}));
    EXPECT_EQ(LastSearch, "Load");
}

TEST_F(BrowseTagsClickTest, EscAfterTrackingRestoresTheTopAndPutsTheCursorAtTheIdentifier)
{
    Run([this](TFrmTagBrowser& f) {
        QTest::keyClick(f.lbxTags, Qt::Key_Down); // LoadAll: the editor follows
        EXPECT_EQ(FHost.Top(FPath), (sdk::TEditPos{1, 47}));
        EXPECT_EQ(FHost.Cursor(FPath), (sdk::TEditPos{5, 30}));
        QTest::keyClick(f.lbxTags, Qt::Key_Escape);
    });
    EXPECT_EQ(FHost.Top(FPath), (sdk::TEditPos{1, 20}));
    EXPECT_EQ(FHost.Cursor(FPath), (sdk::TEditPos{3, 30})); // the start of "Load"
}

TEST_F(BrowseTagsClickTest, AnEmptyUnitClosesWithNothingChosenAndTheEditorRestored)
{
    testing_support::WriteFile(FPath, "unit Empty;\n\nend.\n");
    FHost.OpenDocument(FPath, WithCrLf("unit Empty;\n\nend.\n"));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        FHost.SetCursor(FPath, {9, 1});
        FHost.SetTop(FPath, {1, 2});
        Run([key](TFrmTagBrowser& f) {
            EXPECT_EQ(f.lbxTags->model()->rowCount(), 0);
            QTest::keyClick(f.lbxTags, key);
        });
        EXPECT_EQ(FHost.Top(FPath), (sdk::TEditPos{1, 2}));
        EXPECT_EQ(FHost.Cursor(FPath), (sdk::TEditPos{6, 1})); // the start of "Empty;"
    }
}

TEST_F(BrowseTagsClickTest, AUnitNeverSavedRaisesAndOpensNoWindow)
{
    const std::string unsaved = FDir.File("Unsaved.pas");
    FHost.OpenDocument(unsaved, WithCrLf("unit Unsaved;\n"));
    FHost.SetCursor(unsaved, {3, 1});
    // A window that opened anyway would be closed here and fail the test.
    ModalScript never([](TFrmTagBrowser& f) {
        ADD_FAILURE() << "a window opened";
        f.reject();
    });
    try {
        FExpert->BrowseTagsClick();
        ADD_FAILURE() << "no error";
    } catch (const platform::EInOutError& e) {
        EXPECT_STREQ(e.what(), "File not found");
    }
    EXPECT_EQ(FHost.Cursor(unsaved), (sdk::TEditPos{3, 1}));
    EXPECT_FALSE(never.Ran);
}

TEST_F(BrowseTagsClickTest, AColourSettingOfTheWrongTypeEndsTheCommandBeforeAnyWindow)
{
    {
        TExpRegistry settings;
        ASSERT_TRUE(settings.OpenKey(TExpRegistry::KeyPath, true));
        settings.WriteString("Color3", "red");
    }
    try {
        FExpert->BrowseTagsClick();
        ADD_FAILURE() << "no error";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Invalid data type for 'Color3'");
    }
    EXPECT_EQ(FHost.Top(FPath), (sdk::TEditPos{1, 20}));
    EXPECT_EQ(FHost.Cursor(FPath), (sdk::TEditPos{5, 30}));
    {
        TExpRegistry settings;
        ASSERT_TRUE(settings.OpenKey(TExpRegistry::KeyPath, true));
        settings.WriteInteger("Color3", clWhite);
    }
}

TEST_F(BrowseTagsClickTest, NothingHappensForAFileThatIsNoUnitOrWithoutServices)
{
    const std::string project = FDir.File("Project1.dpr");
    testing_support::WriteFile(project, "program Project1;\n");
    FHost.OpenDocument(project, WithCrLf("program Project1;\n"));
    FExpert->BrowseTagsClick();
    EXPECT_EQ(testing_support::Messages(), std::vector<std::string>{"plain:Pascal source must have focus"});
    EXPECT_FALSE(BrowserExists());

    FHost.SetCurrentFile(FPath);
    ToolServices = nullptr;
    FExpert->BrowseTagsClick();
    EXPECT_EQ(testing_support::Messages().size(), 1u);
    EXPECT_EQ(FHost.Top(FPath), (sdk::TEditPos{1, 20}));
    ToolServices = FHost.Services();
}

} // namespace
