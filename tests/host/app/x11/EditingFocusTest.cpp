// Where the keyboard's focus goes with the editing tools, on the X server of this test
// program (its main starts one): the Replace dialog takes the typing and gives the
// focus back when it closes, and the Code Explorer and the search results hand it to
// the editor they move.
#include "host/app/CodeExplorer.h"
#include "host/app/FileSearch.h"
#include "host/app/Ide.h"
#include "host/app/PascalEditor.h"
#include "host/app/ReplaceDialog.h"
#include "host/app/SearchResultsDock.h"
#include "host/app/MenuBarMirror.h"
#include "tests/host/app/AppTestSupport.h"
#include "tests/support/Support.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Until the application takes w for its active window, which comes an event after the
// X server's word.
bool Active(QWidget* w)
{
    if (!QTest::qWaitForWindowActive(w, 10000))
        return false;
    for (int i = 0; i < 500 && QApplication::activeWindow() != w; ++i)
        QTest::qWait(20);
    return QApplication::activeWindow() == w;
}

class EditingFocus : public ::testing::Test {
protected:
    void SetUp() override
    {
        app::IdeOptions options;
        options.LoadDefaultExpert = false;
        FIde = std::make_unique<app::Ide>(options);
        FIde->Window().SetPrompts(std::make_unique<apptest::ScriptedPrompts>(FScript));
        FIde->LoadExperts();
        const std::string path = FDir.Write("Focus.pas",
            "unit Focus;\ninterface\nprocedure Run;\nimplementation\nprocedure Run;\nbegin\n  Run;\nend;\nend.\n");
        FDoc = FIde->Window().Open(QString::fromStdString(path));
        FIde->Window().resize(900, 600);
        FIde->Window().show();
        // No window manager here: the window asks for the focus itself, as one would give it.
        FIde->Window().activateWindow();
        ASSERT_TRUE(Active(&FIde->Window()));
        FDoc->Editor()->setFocus();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        FDoc.reset();
        FIde.reset();
    }
    QAction* Action(const char* name) { return app::MenuBarMirror::ActionOf(*FIde->Menu().Find(name)); }

    testing_support::TempDir FDir;
    std::shared_ptr<apptest::ScriptedPrompts::Script> FScript = std::make_shared<apptest::ScriptedPrompts::Script>();
    std::unique_ptr<app::Ide> FIde;
    std::shared_ptr<app::Document> FDoc;
};

TEST_F(EditingFocus, TheReplaceDialogTakesTheTypingAndGivesTheFocusBack)
{
    ASSERT_EQ(QApplication::focusWidget(), FDoc->Editor());
    QTest::keyClick(FDoc->Editor(), Qt::Key_R, Qt::ControlModifier);
    auto* dialog = FIde->Window().findChild<app::ReplaceDialog*>();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(Active(dialog));
    EXPECT_EQ(QApplication::focusWidget(), dialog->edtText);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Run"));
    EXPECT_EQ(dialog->edtText->text(), QStringLiteral("Run"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(FDoc->Editor()->selectedText(), QStringLiteral("Run")) << "found in the editor behind";
    EXPECT_EQ(QApplication::activeWindow(), dialog) << "the dialog stays in front for the next one";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_TRUE(Active(&FIde->Window()));
    EXPECT_EQ(QApplication::focusWidget(), FDoc->Editor());
}

TEST_F(EditingFocus, TheExplorerAndTheResultsHandTheFocusToTheEditor)
{
    auto* explorer = FIde->Window().findChild<app::CodeExplorer*>();
    ASSERT_TRUE(explorer);
    explorer->Flush();
    auto found = explorer->tvwOutline->findItems(QStringLiteral("Run"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 2);
    explorer->tvwOutline->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), explorer->tvwOutline);
    QTest::mouseClick(explorer->tvwOutline->viewport(), Qt::LeftButton, Qt::NoModifier,
        explorer->tvwOutline->visualItemRect(found[1]).center());
    EXPECT_EQ(QApplication::focusWidget(), FDoc->Editor());
    EXPECT_EQ(int(FDoc->GetPos(0).Line), 5);

    // A result picked by keys in the dock: the unit's editor takes the keys that follow.
    app::FileSearchRequest request;
    request.Folder = QString::fromStdString(FDir.Path());
    request.Find.Text = QStringLiteral("Run");
    request.Find.WholeWords = true;
    FScript->FileSearches.push_back(request);
    Action("SearchFindInFilesItem")->trigger();
    auto* search = FIde->Window().findChild<app::FileSearch*>();
    ASSERT_TRUE(search);
    QSignalSpy finished(search, &app::FileSearch::Finished);
    ASSERT_TRUE(finished.wait(60000));
    auto* dock = FIde->Window().findChild<app::SearchResultsDock*>();
    ASSERT_TRUE(dock);
    ASSERT_EQ(dock->MatchCount(), 3);
    FDoc->Editor()->setFocus();
    dock->lstResults->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), dock->lstResults);
    dock->lstResults->setCurrentItem(dock->lstResults->topLevelItem(0)->child(2));
    QTest::keyClick(dock->lstResults, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), FDoc->Editor());
    EXPECT_EQ(int(FDoc->GetPos(0).Line), 7);
}

} // namespace
