// The Open and Save As dialogs: whole names, sizes, types and dates in their columns, at
// 100% and at 200% (QT_SCALE_FACTOR=2, a run of this program of its own), within the
// screen; the unit filters; and the folder each one starts in.
#include "tests/host/app/AppTestSupport.h"

#include "host/app/FileDialogs.h"

#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <chrono>

namespace {

using apptest::IdeTest;

// Until the dialog's list holds the folder's rows: the model reads the folder on a thread.
bool WaitForRows(QTreeView* view, int rows)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (view->model()->rowCount(view->rootIndex()) < rows && std::chrono::steady_clock::now() < until)
        QTest::qWait(20);
    // The columns take their contents' widths as the rows come.
    QTest::qWait(50);
    return view->model()->rowCount(view->rootIndex()) >= rows;
}

TEST(FileDialogs, ColumnsShowWholeNamesSizesTypesAndDates)
{
    testing_support::TempDir dir;
    dir.Write("AccountsReceivableLedgerReconciliation.pas", std::string(761, 'x'));
    dir.Write("Demo.lpr", "program Demo;\nbegin\nend.\n");
    dir.Write("Notes.txt", "");
    const QString folder = QString::fromStdString(dir.Path());
    for (const auto mode : {QFileDialog::AcceptOpen, QFileDialog::AcceptSave}) {
        SCOPED_TRACE(mode == QFileDialog::AcceptOpen ? "Open" : "Save As");
        auto dialog = app::MakeUnitDialog(nullptr, mode,
            mode == QFileDialog::AcceptOpen ? folder : folder + QStringLiteral("/Unit1.pas"));
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        if (qEnvironmentVariableIsSet("TEMBRA_TEST_SCALE")) {
            EXPECT_EQ(dialog->devicePixelRatioF(), qEnvironmentVariable("TEMBRA_TEST_SCALE").toDouble());
        }
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(folder).canonicalPath());
        EXPECT_EQ(dialog->nameFilters(), app::UnitFilters());
        EXPECT_EQ(app::UnitFilters()[0], QStringLiteral("Pascal units (*.pas *.pp *.inc *.lpr *.dpr *.lpk)"));
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_TRUE(view);
        ASSERT_TRUE(view->isVisible()) << "the detail view, with sizes and dates";
        // The unit filter shows the .pas and the .lpr, not the .txt.
        ASSERT_TRUE(WaitForRows(view, 2));
        EXPECT_EQ(view->model()->rowCount(view->rootIndex()), 2);
        QHeaderView* header = view->header();
        for (int column = 0; column < 4; ++column) {
            SCOPED_TRACE(column);
            EXPECT_FALSE(header->isSectionHidden(column));
            int needed = 0;
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row)
                needed = std::max(needed,
                    view->sizeHintForIndex(view->model()->index(row, column, view->rootIndex())).width());
            EXPECT_GT(needed, 0);
            EXPECT_GE(header->sectionSize(column), needed) << "the entries fit";
            EXPECT_GE(header->sectionSize(column), header->sectionSizeHint(column)) << "the heading fits";
        }
        const QRect room = dialog->screen()->availableGeometry();
        EXPECT_LE(dialog->frameGeometry().width(), room.width());
        EXPECT_LE(dialog->frameGeometry().height(), room.height());
        if (mode == QFileDialog::AcceptSave) {
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(name);
            EXPECT_EQ(name->text(), QStringLiteral("Unit1.pas"));
        }
    }
}

// The same at twice the scale, on a screen of 1920 by 1080 pixels: 960 by 540 to lay out in.
TEST(FileDialogs, AtTwiceTheScaleToo)
{
    if (qEnvironmentVariableIsSet("TEMBRA_TEST_SCALE"))
        GTEST_SKIP() << "run by the test itself";
    EXPECT_TRUE(apptest::RunAtTwiceTheScale("FileDialogs.ColumnsShowWholeNamesSizesTypesAndDates", 1920, 1080));
}

class DialogFolders : public IdeTest {};

TEST_F(DialogFolders, OpenAndSaveAsStartWhereTheUnitsAre)
{
    StartIde(false);
    testing_support::TempDir project;
    testing_support::WriteFile(project.File("Main.pas"), "unit Main;\nend.\n");
    auto main = Window().Open(QString::fromStdString(project.File("Main.pas")));
    Action("FileOpenItem")->trigger();
    ASSERT_EQ(Script->OpenFolders.size(), 1u);
    EXPECT_EQ(Script->OpenFolders[0], QFileInfo(main->Path()).absolutePath());

    Action("FileSaveAsItem")->trigger();
    auto fresh = Window().NewUnit();
    Action("FileSaveAsItem")->trigger();
    ASSERT_EQ(Script->SaveProposals.size(), 2u);
    EXPECT_EQ(Script->SaveProposals[0], main->Path()) << "a unit on disk: its own path";
    EXPECT_EQ(Script->SaveProposals[1], QFileInfo(main->Path()).absoluteDir().absoluteFilePath(fresh->Title()))
        << "a new unit: beside the unit the user works on, not in the process's folder";
}

} // namespace
