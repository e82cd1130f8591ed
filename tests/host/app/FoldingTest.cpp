// Folding in the editor as the user meets it: the fold margin's heads on the lines the
// unit's blocks open, a click that folds a routine, levels that follow typing without a
// full read, and the begin/end pair marked while the cursor is on one of its words.
#include "tests/host/app/AppTestSupport.h"

#include "host/app/Folding.h"
#include "index/scan/LineBlocks.h"

#include <QTest>

namespace {

using apptest::IdeTest;
using Sci = QsciScintillaBase;

const std::string Unit =
    "unit Folds;\r\n"                 // 1
    "\r\n"                            // 2
    "interface\r\n"                   // 3
    "\r\n"                            // 4
    "implementation\r\n"              // 5
    "\r\n"                            // 6
    "{$region 'Steps'}\r\n"           // 7
    "procedure Run;\r\n"              // 8
    "var\r\n"                         // 9
    "  I: Integer;\r\n"               // 10
    "begin\r\n"                       // 11
    "  repeat\r\n"                    // 12
    "    Inc(I);\r\n"                 // 13
    "  until I > 9;\r\n"              // 14
    "end;\r\n"                        // 15
    "{$endregion}\r\n"                // 16
    "\r\n"                            // 17
    "end.\r\n";                       // 18

class FoldingTest : public IdeTest {
protected:
    // What the event loop does after a key: the editor paints (and tells what changed),
    // then the levels and the marked pair follow (the first ones after its first paint).
    static void Settle(QsciScintilla* ed)
    {
        QCoreApplication::processEvents();
        ed->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    static long Level(QsciScintilla* ed, int line) // 1-based line; the level without flags
    {
        return (ed->SendScintilla(Sci::SCI_GETFOLDLEVEL, line - 1) & Sci::SC_FOLDLEVELNUMBERMASK)
            - Sci::SC_FOLDLEVELBASE;
    }
    static bool Head(QsciScintilla* ed, int line)
    {
        return ed->SendScintilla(Sci::SCI_GETFOLDLEVEL, line - 1) & Sci::SC_FOLDLEVELHEADERFLAG;
    }
    static bool Visible(QsciScintilla* ed, int line) { return ed->SendScintilla(Sci::SCI_GETLINEVISIBLE, line - 1) != 0; }
    // The editor's levels are those a full read of its text gives.
    static void ExpectLevelsOfAFullRead(QsciScintilla* ed)
    {
        tagindex::TBlockStructure full;
        full.Reset(ed->text().toStdString());
        ASSERT_EQ(full.LineCount(), ed->lines());
        for (int i = 0; i < full.LineCount(); ++i) {
            ASSERT_EQ(Level(ed, i + 1), full.Level(i)) << "line " << i + 1;
            ASSERT_EQ(Head(ed, i + 1), full.Header(i)) << "line " << i + 1;
        }
    }
    static bool Marked(QsciScintilla* ed, int line, int column)
    {
        const long at = ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, line - 1) + column - 1;
        return ed->SendScintilla(Sci::SCI_INDICATORVALUEAT, app::BlockFolding::PairIndicator, at) != 0;
    }
};

TEST_F(FoldingTest, TheMarginHasAHeadOnEachLineThatOpensABlock)
{
    StartIde(false);
    auto doc = OpenUnit(Unit);
    Window().show();
    QsciScintilla* ed = doc->Editor();
    Settle(ed);
    EXPECT_GT(ed->SendScintilla(Sci::SCI_GETMARGINWIDTHN, app::BlockFolding::Margin), 0);
    // The region, the routine, its body and the repeat: each a head, nested in that order
    // (the lexer's own folding loses the blocks inside a region and knows no routines).
    const int heads[] = {7, 8, 11, 12};
    for (int line = 1; line <= 18; ++line) {
        SCOPED_TRACE(line);
        EXPECT_EQ(Head(ed, line), std::find(std::begin(heads), std::end(heads), line) != std::end(heads));
    }
    EXPECT_EQ(Level(ed, 7), 0);
    EXPECT_EQ(Level(ed, 8), 1);
    EXPECT_EQ(Level(ed, 11), 2);
    EXPECT_EQ(Level(ed, 13), 4);
    EXPECT_EQ(Level(ed, 15), 3) << "the end line folds with its block";
    EXPECT_EQ(Level(ed, 17), 0);

    // A lexer set again (it turns its own folding on) changes none of it.
    ed->setLexer(ed->lexer());
    doc->SetPos(0, sdk::TEditPos{1, 13});
    QTest::keyClick(ed, Qt::Key_Space);
    Settle(ed);
    EXPECT_TRUE(Head(ed, 11));
    EXPECT_EQ(Level(ed, 13), 4);
    EXPECT_TRUE(Head(ed, 7)) << "the region is still a head";
}

TEST_F(FoldingTest, AClickOnAHeadFoldsTheRoutineAndASecondUnfoldsIt)
{
    StartIde(false);
    auto doc = OpenUnit(Unit);
    Window().resize(800, 600);
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    QsciScintilla* ed = doc->Editor();
    Settle(ed);
    int x = 0;
    for (int m = 0; m < app::BlockFolding::Margin; ++m)
        x += static_cast<int>(ed->SendScintilla(Sci::SCI_GETMARGINWIDTHN, m));
    x += static_cast<int>(ed->SendScintilla(Sci::SCI_GETMARGINWIDTHN, app::BlockFolding::Margin)) / 2;
    const long headAt = ed->SendScintilla(Sci::SCI_POSITIONFROMLINE, 8 - 1);
    const int y = static_cast<int>(ed->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, headAt))
        + static_cast<int>(ed->SendScintilla(Sci::SCI_TEXTHEIGHT, 7L)) / 2;

    QTest::mouseClick(ed->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    EXPECT_TRUE(Visible(ed, 8));
    for (int line = 9; line <= 15; ++line)
        EXPECT_FALSE(Visible(ed, line)) << line;
    EXPECT_TRUE(Visible(ed, 16)) << "the region's end is outside the routine";
    EXPECT_EQ(doc->Text(), Unit) << "folding changes no text";

    QTest::mouseClick(ed->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    for (int line = 9; line <= 15; ++line)
        EXPECT_TRUE(Visible(ed, line)) << line;
}

TEST_F(FoldingTest, TypingKeepsTheLevelsWithoutReadingTheWholeUnit)
{
    StartIde(false);
    std::string unit = Unit;
    // A long tail, so that a full read would show in the count of lines read.
    for (int i = 0; i < 300; ++i)
        unit.insert(unit.size() - 6, "procedure P" + std::to_string(i) + ";\r\nbegin\r\nend;\r\n");
    auto doc = OpenUnit(unit);
    Window().show();
    QsciScintilla* ed = doc->Editor();
    Settle(ed);
    auto& folding = static_cast<app::PascalEditor*>(ed)->Folding();
    const long afterOpen = folding.LinesRead();

    // A new statement in the routine's body, typed key by key: its line and the next.
    doc->SetPos(0, sdk::TEditPos{12, 13}); // after "Inc(I);"
    QTest::keyClick(ed, Qt::Key_Return);
    QTest::keyClicks(ed, QStringLiteral("Dec(I);"));
    Settle(ed);
    EXPECT_LT(folding.LinesRead() - afterOpen, 20) << "only the lines near the edit were read again";
    ExpectLevelsOfAFullRead(ed);

    // A try block: until it is closed, everything after it lies inside it.
    QTest::keyClick(ed, Qt::Key_Return);
    QTest::keyClicks(ed, QStringLiteral("try"));
    Settle(ed);
    EXPECT_TRUE(Head(ed, 15)) << "the try opens a block: " << ed->text(14).toStdString();
    ExpectLevelsOfAFullRead(ed);
    QTest::keyClick(ed, Qt::Key_Return);
    QTest::keyClicks(ed, QStringLiteral("finally end;"));
    Settle(ed);
    ExpectLevelsOfAFullRead(ed);

    // Undo brings the old levels back too.
    while (ed->isUndoAvailable())
        ed->undo();
    Settle(ed);
    EXPECT_EQ(doc->Text(), unit);
    ExpectLevelsOfAFullRead(ed);
}

// An editor may tell of no insertion or deletion after the fact (of a large unit, its
// text notices are cut for speed): the notices before each change are enough.
TEST_F(FoldingTest, TheLevelsFollowFromTheNoticesBeforeEachChange)
{
    StartIde(false);
    auto doc = OpenUnit(Unit);
    Window().show();
    QsciScintilla* ed = doc->Editor();
    Settle(ed);
    const long all = ed->SendScintilla(Sci::SCI_GETMODEVENTMASK);
    ed->SendScintilla(Sci::SCI_SETMODEVENTMASK, all & ~(Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT));
    doc->SetPos(0, sdk::TEditPos{12, 13}); // after "Inc(I);"
    QTest::keyClick(ed, Qt::Key_Return);
    QTest::keyClicks(ed, QStringLiteral("try"));
    Settle(ed);
    EXPECT_TRUE(Head(ed, 14));
    ExpectLevelsOfAFullRead(ed);
    // Lines taken away: a selection over three lines deleted.
    ed->setSelection(12, 0, 15, 0);
    QTest::keyClick(ed, Qt::Key_Delete);
    Settle(ed);
    ExpectLevelsOfAFullRead(ed);
    ed->SendScintilla(Sci::SCI_SETMODEVENTMASK, all);
}

TEST_F(FoldingTest, TheCursorOnABlockWordMarksItsPartner)
{
    StartIde(false);
    auto doc = OpenUnit(Unit);
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    QsciScintilla* ed = doc->Editor();
    Settle(ed);
    struct Row {
        int Line, Column;     // the cursor
        int OpenLine, OpenColumn, CloseLine, CloseColumn; // 0: nothing marked
    };
    const Row rows[] = {
        {11, 1, 11, 1, 15, 1},  // on begin
        {15, 4, 11, 1, 15, 1},  // right after end
        {14, 3, 12, 3, 14, 3},  // on until
        {12, 5, 12, 3, 14, 3},  // inside repeat
        {13, 5, 0, 0, 0, 0},    // Inc is no block word
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.Line << ":" << row.Column);
        doc->SetPos(0, sdk::TEditPos{static_cast<int16_t>(row.Column), row.Line});
        Settle(ed);
        const auto& pair = static_cast<app::PascalEditor*>(ed)->Folding().MarkedPair();
        if (row.OpenLine == 0) {
            EXPECT_FALSE(pair.has_value());
            EXPECT_FALSE(Marked(ed, 11, 1));
            EXPECT_FALSE(Marked(ed, 12, 3));
            continue;
        }
        EXPECT_TRUE(Marked(ed, row.OpenLine, row.OpenColumn));
        EXPECT_TRUE(Marked(ed, row.CloseLine, row.CloseColumn));
        EXPECT_FALSE(Marked(ed, 13, 5)) << "nothing between them";
    }
}

} // namespace
