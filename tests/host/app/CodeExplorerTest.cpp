// The Code Explorer as the user meets it: the unit's outline as a tree, a click or Enter
// that goes to a declaration, the item the cursor is in selected, and the tree following
// edits and the current tab.
#include "tests/host/app/AppTestSupport.h"

#include "host/app/CodeExplorer.h"

#include <QTest>
#include <QTreeWidget>

namespace {

using apptest::IdeTest;

const std::string Unit =
    "unit Shapes;\r\n"                  // 1
    "interface\r\n"                     // 2
    "type\r\n"                          // 3
    "  TShape = class\r\n"              // 4
    "  private\r\n"                     // 5
    "    FKind: Integer;\r\n"           // 6
    "  public\r\n"                      // 7
    "    procedure Paint;\r\n"          // 8
    "  end;\r\n"                        // 9
    "procedure Draw;\r\n"               // 10
    "implementation\r\n"                // 11
    "procedure TShape.Paint;\r\n"       // 12
    "begin\r\n"                         // 13
    "  FKind := 1;\r\n"                 // 14
    "end;\r\n"                          // 15
    "procedure Draw;\r\n"               // 16
    "begin\r\n"                         // 17
    "end;\r\n"                          // 18
    "end.\r\n";                         // 19

// The helpers look the explorer up through the window at each call, so Start() or StartIde() has
// to run before them.
class CodeExplorerTest : public IdeTest {
protected:
    app::CodeExplorer* Explorer() { return Window().findChild<app::CodeExplorer*>(); }
    QTreeWidget* Tree() { return Explorer()->tvwOutline; }
    // The tree as indented names.
    QStringList Shown()
    {
        QStringList out;
        // A std::function, since the lambda calls itself by name. Each level indents by two
        // spaces: TShape at depth 0 stays as it is, its field at depth 1 becomes "  FKind".
        std::function<void(QTreeWidgetItem*, int)> add = [&](QTreeWidgetItem* item, int depth) {
            out << QString(depth * 2, QLatin1Char(' ')) + item->text(0);
            for (int i = 0; i < item->childCount(); ++i)
                add(item->child(i), depth + 1);
        };
        for (int i = 0; i < Tree()->topLevelItemCount(); ++i)
            add(Tree()->topLevelItem(i), 0);
        return out;
    }
    // Searches nested items too. A name that occurs twice, such as Draw, gives just one of its
    // items; an unknown name gives null.
    QTreeWidgetItem* Item(const QString& name)
    {
        const auto found = Tree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found[0];
    }
    // An empty string stands for no current item.
    QString Current() { return Tree()->currentItem() ? Tree()->currentItem()->text(0) : QString(); }
    // Flush comes last, once the unit is open and the window active, so that a test can read the
    // tree straight away.
    std::shared_ptr<app::Document> Start()
    {
        StartIde(false);
        auto doc = OpenUnit(Unit, "Shapes.pas");
        Window().resize(1000, 700);
        ShowActive();
        Explorer()->Flush();
        return doc;
    }
};

TEST_F(CodeExplorerTest, TheTreeIsTheUnitsOutline)
{
    Start();
    ASSERT_TRUE(Explorer()->isVisible());
    // Members sit under their class, while a method's body is a top-level item with its qualified
    // name. Draw shows twice, for its declaration and its body; "private" and "public" get no
    // items.
    EXPECT_EQ(Shown(), QStringList({"Shapes", "TShape", "  FKind", "  Paint", "Draw", "TShape.Paint", "Draw"}));
    EXPECT_EQ(Item(QStringLiteral("TShape"))->text(1), QStringLiteral("class"));
    EXPECT_EQ(Item(QStringLiteral("TShape.Paint"))->text(1), QStringLiteral("procedure"));
    EXPECT_EQ(Item(QStringLiteral("FKind"))->toolTip(0), QStringLiteral("private FKind"));
}

TEST_F(CodeExplorerTest, AClickOrEnterGoesToTheDeclaration)
{
    auto doc = Start();
    QTreeWidgetItem* body = Item(QStringLiteral("TShape.Paint"));
    ASSERT_TRUE(body);
    // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
    // tree widget.
    const QRect at = Tree()->visualItemRect(body);
    QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
    EXPECT_EQ(int(doc->GetPos(0).Line), 12);
    EXPECT_EQ(doc->Editor()->selectedText(), QStringLiteral("Paint"));
    EXPECT_TRUE(doc->Editor()->hasFocus()) << "the user goes on typing there";

    Tree()->setFocus();
    Tree()->setCurrentItem(Item(QStringLiteral("FKind")));
    QTest::keyClick(Tree(), Qt::Key_Return);
    EXPECT_EQ(int(doc->GetPos(0).Line), 6);
    EXPECT_EQ(doc->Editor()->selectedText(), QStringLiteral("FKind"));
}

TEST_F(CodeExplorerTest, TheItemTheCursorIsInIsSelected)
{
    auto doc = Start();
    struct Row {
        int Line;
        const char* Item;
    };
    const Row rows[] = {{14, "TShape.Paint"}, {6, "FKind"}, {5, "TShape"}, {17, "Draw"}, {11, ""}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Line);
        doc->SetPos(0, sdk::TEditPos{3, row.Line});
        // The cursor's move reaches the explorer as the editor paints.
        doc->Editor()->viewport()->repaint();
        QCoreApplication::processEvents();
        EXPECT_EQ(Current(), QString::fromLatin1(row.Item));
    }
}

TEST_F(CodeExplorerTest, TheTreeFollowsEditsAndTheCurrentTab)
{
    auto doc = Start();
    QsciScintilla* ed = doc->Editor();
    // Lines above: the same tree, its items going to the lines as they are now.
    doc->SetPos(0, sdk::TEditPos{1, 11});
    QTest::keyClick(ed, Qt::Key_Return);
    QTest::keyClick(ed, Qt::Key_Return);
    // Taken before the flush, so that the comparison after it tells an updated tree from a rebuilt
    // one.
    QTreeWidgetItem* paint = Item(QStringLiteral("TShape.Paint"));
    Explorer()->Flush();
    EXPECT_EQ(Item(QStringLiteral("TShape.Paint")), paint) << "the items stay";
    Tree()->setCurrentItem(paint);
    QTest::keyClick(Tree(), Qt::Key_Return);
    EXPECT_EQ(int(doc->GetPos(0).Line), 14);

    // A new routine typed in.
    doc->SetPos(0, sdk::TEditPos{1, 12});
    QTest::keyClicks(ed, QStringLiteral("procedure Extra; begin end;"));
    Explorer()->Flush();
    EXPECT_EQ(Shown(), QStringList({"Shapes", "TShape", "  FKind", "  Paint", "Draw", "Extra", "TShape.Paint", "Draw"}));

    // Another tab, another outline; back, the first again.
    auto other = OpenUnit("program Tool;\r\nprocedure Run;\r\nbegin\r\nend;\r\nbegin\r\nend.\r\n", "Tool.lpr");
    Explorer()->Flush();
    EXPECT_EQ(Shown(), QStringList({"Tool", "Run"}));
    Window().Activate(*doc);
    Explorer()->Flush();
    // The seven first items and Extra; the other unit's outline has two.
    EXPECT_EQ(Shown().size(), 8);

    // Closed from the View menu, and back.
    Action("ViewCodeExplorerItem")->trigger();
    EXPECT_FALSE(Explorer()->isVisible());
    Action("ViewCodeExplorerItem")->trigger();
    EXPECT_TRUE(Explorer()->isVisible());
}

// A unit of a megabyte is read on a thread of its own: the editor goes on at once, and
// the tree comes when the read is done.
TEST_F(CodeExplorerTest, ALongUnitIsReadOffTheEditorsThread)
{
    std::string unit = "unit Long;\r\ninterface\r\nimplementation\r\n";
    // A routine takes 146 to 149 bytes for numbers of up to four digits, so 7000 of them come to
    // about 1.04 million bytes. The count checked below therefore depends on BackgroundBytes: a
    // lower limit makes fewer routines.
    for (int i = 0; unit.size() < static_cast<size_t>(app::CodeExplorer::BackgroundBytes) + 1000; ++i)
        unit += "procedure Step" + std::to_string(i) + ";\r\n{ " + std::string(100, '-') + " }\r\nbegin\r\n  Work;\r\nend;\r\n";
    unit += "end.\r\n";
    StartIde(false);
    auto doc = OpenUnit(unit, "Long.pas");
    ShowActive();
    // Past the limit Flush returns without the outline, so the check follows at once, before any
    // wait that could let the read finish.
    Explorer()->Flush();
    EXPECT_EQ(Tree()->topLevelItemCount(), 0) << "nothing yet: the read is on its way";
    // Waits at most about 60 seconds (3000 times 20 ms) and stops at the first item. qWait keeps
    // events running meanwhile.
    for (int i = 0; i < 3000 && Tree()->topLevelItemCount() == 0; ++i)
        QTest::qWait(20);
    ASSERT_GT(Tree()->topLevelItemCount(), 0);
    EXPECT_EQ(Tree()->topLevelItem(0)->text(0), QStringLiteral("Long"));
    EXPECT_TRUE(Item(QStringLiteral("Step0")));
    // Less one for the unit's own item, "Long". The routines count from 0, so the last is steps -
    // 1, and finding it shows that the outline reaches the unit's end.
    const int steps = Tree()->topLevelItemCount() - 1;
    EXPECT_GT(steps, 7000);
    EXPECT_TRUE(Item(QStringLiteral("Step%1").arg(steps - 1)));
}

} // namespace
