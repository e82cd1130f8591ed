// Find in Files: which files a folder and a mask take, what a line matches in either
// encoding, the command with its dock of results that opens a unit at its line, and a
// search the user stops.
#include "tests/host/app/AppTestSupport.h"

#include "host/app/FileSearch.h"
#include "host/app/FindInFilesDialog.h"
#include "host/app/SearchResultsDock.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <sys/stat.h>

namespace {

using apptest::IdeTest;

app::FindRequest Request(const char* text, bool matchCase = false, bool wholeWords = false, bool regex = false)
{
    return apptest::FindOf(text, matchCase, wholeWords, regex);
}

// "line:column text" of each match.
std::vector<std::string> Show(const std::vector<app::FileMatch>& matches)
{
    std::vector<std::string> out;
    for (const auto& m : matches)
        out.push_back(std::to_string(m.Line) + ":" + std::to_string(m.Column) + " " + m.Text.mid(m.Column - 1, m.Length).toStdString());
    return out;
}

TEST(FindInFiles, ALineMatchesAsTheOptionsSayInEitherEncoding)
{
    testing_support::TempDir dir;
    const QString utf8 = QString::fromStdString(dir.Write("Utf8.pas",
        "unit Utf8;\n// Count the counters\nconst Hello = 'Привет'; Counter = 1;\r\nCount := Count + 1;\r"));
    const QString ansi = QString::fromStdString(dir.Write("Ansi.pas", "const Cafe = 'Caf\xE9';\r\n  Count: Integer;\r\n"));
    struct Row {
        const char* Name;
        app::FindRequest Request;
        QString File;
        std::vector<std::string> Matches;
    };
    const Row rows[] = {
        {"any case, the first match of each line", Request("count"), utf8, {"2:4 Count", "3:25 Count", "4:1 Count"}},
        {"case", Request("count", true), utf8, {"2:14 count"}},
        {"whole words", Request("count", false, true), utf8, {"2:4 Count", "4:1 Count"}},
        {"a regular expression", Request("Count\\w+", true, false, true), utf8, {"3:25 Counter"}},
        {"a UTF-8 unit's characters", Request("Привет"), utf8, {"3:16 Привет"}},
        {"a Windows-1252 unit's characters", Request("Café", true), ansi, {"1:15 Café"}},
        {"nothing", Request("Total"), ansi, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const QRegularExpression pattern = app::PatternOf(row.Request);
        ASSERT_TRUE(pattern.isValid());
        EXPECT_EQ(Show(app::SearchFile(row.File, pattern)), row.Matches);
    }
    EXPECT_FALSE(app::PatternOf(Request("(", false, false, true)).isValid());
    EXPECT_TRUE(app::PatternOf(Request("(")).isValid()) << "plain text is no pattern";
}

TEST(FindInFiles, TheMaskTakesFilesOfEveryFolderBelow)
{
    testing_support::TempDir dir;
    dir.Write("A.pas", "");
    dir.Write("Notes.txt", "");
    ASSERT_EQ(::mkdir(dir.File("sub").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.File("sub/deeper").c_str(), 0700), 0);
    dir.Write("sub/B.inc", "");
    dir.Write("sub/deeper/C.PAS", "");
    dir.Write("sub/deeper/D.lpr", "");
    const QString folder = QString::fromStdString(dir.Path());
    const auto names = [&](const QString& mask) {
        QStringList out;
        for (const QString& f : app::FilesToSearch(folder, mask))
            out << QDir(folder).relativeFilePath(f);
        return out;
    };
    EXPECT_EQ(names(QStringLiteral("*.pas *.inc")), QStringList({"A.pas", "sub/B.inc", "sub/deeper/C.PAS"}));
    EXPECT_EQ(names(QStringLiteral("*.lpr;*.txt")), QStringList({"Notes.txt", "sub/deeper/D.lpr"}));
    EXPECT_EQ(names(app::FileSearchRequest().Mask),
        QStringList({"A.pas", "sub/B.inc", "sub/deeper/C.PAS", "sub/deeper/D.lpr"}));
}

class FindInFilesCommand : public IdeTest {
protected:
    app::FileSearch* Search() { return Window().findChild<app::FileSearch*>(); }
    app::SearchResultsDock* Dock() { return Window().findChild<app::SearchResultsDock*>(); }
};

TEST_F(FindInFilesCommand, ResultsFillTheDockAndEnterOpensTheUnitAtTheLine)
{
    StartIde(false);
    testing_support::TempDir tree;
    ASSERT_EQ(::mkdir(tree.File("lib").c_str(), 0700), 0);
    tree.Write("Main.pas", "program Main;\nuses Tools;\nbegin\n  Tools.Run;\nend.\n");
    tree.Write("lib/Tools.pas", "unit Tools;\ninterface\nprocedure Run;\nimplementation\nprocedure Run;\nbegin\nend;\nend.\n");
    tree.Write("lib/Notes.txt", "Run, run, Run\n");
    // A FIFO among the units is passed over, never waited on.
    ASSERT_EQ(::mkfifo(tree.File("lib/Pipe.pas").c_str(), 0600), 0);
    auto doc = OpenUnit("unit Here;\r\nend.\r\n");
    Window().show();

    app::FileSearchRequest request;
    request.Folder = QString::fromStdString(tree.Path());
    request.Find = Request("Run", true, true);
    Script->FileSearches.push_back(request);
    Action("SearchFindInFilesItem")->trigger();
    ASSERT_EQ(Script->FileSearchFolders.size(), 1u);
    EXPECT_EQ(Script->FileSearchFolders[0], QFileInfo(doc->Path()).absolutePath()) << "it starts in the unit's folder";
    ASSERT_TRUE(Search());
    QSignalSpy finished(Search(), &app::FileSearch::Finished);
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_EQ(finished.at(0).at(0).toBool(), false);

    app::SearchResultsDock* dock = Dock();
    ASSERT_TRUE(dock && dock->isVisible());
    QTreeWidget* list = dock->lstResults;
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Main.pas (1)"));
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("lib/Tools.pas (2)"));
    EXPECT_EQ(list->topLevelItem(1)->child(1)->text(0), QStringLiteral("    5: procedure Run;"));
    EXPECT_EQ(dock->State().toStdString().rfind("Found 3 lines in 2 files of \"Run\"", 0), 0u)
        << dock->State().toStdString();

    // The second line of Tools.pas, picked by keys, opens at its line with Run selected.
    list->setFocus();
    list->setCurrentItem(list->topLevelItem(1)->child(1));
    QTest::keyClick(list, Qt::Key_Return);
    auto opened = Window().CurrentDocument();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->Title(), QStringLiteral("Tools.pas"));
    EXPECT_EQ(int(opened->GetPos(0).Line), 5);
    EXPECT_EQ(opened->Editor()->selectedText(), QStringLiteral("Run"));
}

TEST_F(FindInFilesCommand, TheUserStopsASearchAndNoMoreResultsCome)
{
    StartIde(false);
    testing_support::TempDir tree;
    for (int i = 0; i < 400; ++i)
        tree.Write("U" + std::to_string(i) + ".pas", "unit U;\nbegin\n  Work;\nend.\n");
    app::FileSearchRequest request;
    request.Folder = QString::fromStdString(tree.Path());
    request.Find = Request("Work");
    Script->FileSearches.push_back(request);
    Action("SearchFindInFilesItem")->trigger();
    app::SearchResultsDock* dock = Dock();
    ASSERT_TRUE(dock);
    EXPECT_TRUE(dock->btnStop->isEnabled());
    QSignalSpy finished(Search(), &app::FileSearch::Finished);
    QTest::mouseClick(dock->btnStop, Qt::LeftButton);
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toBool(), true);
    EXPECT_FALSE(dock->btnStop->isEnabled());
    EXPECT_EQ(dock->State().toStdString().rfind("Stopped: ", 0), 0u) << dock->State().toStdString();
    const int shown = dock->MatchCount();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(dock->MatchCount(), shown) << "what the stopped search found later is dropped";

    // A new search after it runs to its end.
    Script->FileSearches.push_back(request);
    Action("SearchFindInFilesItem")->trigger();
    QSignalSpy again(Search(), &app::FileSearch::Finished);
    ASSERT_TRUE(again.wait(60000));
    EXPECT_EQ(dock->MatchCount(), 400);
}

TEST_F(FindInFilesCommand, APatternThatDoesNotCompileIsToldAndNothingRuns)
{
    StartIde(false);
    app::FileSearchRequest request;
    request.Folder = QString::fromStdString(Files.Path());
    request.Find = Request("(Run", false, false, true);
    Script->FileSearches.push_back(request);
    Action("SearchFindInFilesItem")->trigger();
    EXPECT_EQ(testing_support::Messages(), std::vector<std::string>{"error:Not a valid regular expression: (Run"});
    EXPECT_EQ(Dock(), nullptr);
}

TEST(FindInFilesDialogKeys, WhatTheUserTypesIsTheRequest)
{
    testing_support::TempDir dir;
    app::FileSearchRequest last;
    last.Folder = QString::fromStdString(dir.Path());
    app::FindInFilesDialog dialog(nullptr, last);
    dialog.show();
    QTest::keyClicks(dialog.edtText, QStringLiteral("Total\\d+"));
    dialog.edtMask->selectAll();
    QTest::keyClicks(dialog.edtMask, QStringLiteral("*.inc"));
    QTest::mouseClick(dialog.Options.chkRegex, Qt::LeftButton, Qt::NoModifier, QPoint(8, dialog.Options.chkRegex->height() / 2));
    QTest::keyClick(dialog.edtText, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const app::FileSearchRequest r = dialog.Request();
    EXPECT_EQ(r.Find.Text, QStringLiteral("Total\\d+"));
    EXPECT_TRUE(r.Find.Regex);
    EXPECT_FALSE(r.Find.MatchCase);
    EXPECT_EQ(r.Mask, QStringLiteral("*.inc"));
    EXPECT_EQ(r.Folder, last.Folder);
}

} // namespace
