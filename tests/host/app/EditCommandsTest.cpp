// The editing commands by their keys: the line comment, block indent and unindent (also
// Tab and Shift+Tab on a selection), and the ten bookmarks with their margin.
#include "tests/host/app/AppTestSupport.h"

#include "host/app/Bookmarks.h"

#include <QTest>

namespace {

using apptest::IdeTest;
using Sci = QsciScintillaBase;

// Fixture for tests that drive an editor through key events. Open() starts the IDE anew on each
// call, Select() marks the text and Key() sends the command, after which the tests compare the
// document's text or the editor's markers.
class EditCommandsTest : public IdeTest {
protected:
    std::shared_ptr<app::Document> Open(const std::string& text)
    {
        StartIde(false);
        auto doc = OpenUnit(text);
        ShowActive();
        return doc;
    }
    // Key and text are given separately because a keyboard may report a shifted digit as another
    // key: Ctrl+Shift+1 can arrive as Key_Exclam with "!". Both events are delivered
    // synchronously, so the result can be checked straight after the call.
    static void Key(QWidget* w, int key, Qt::KeyboardModifiers modifiers, const char* text = "")
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, QString::fromLatin1(text));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString::fromLatin1(text));
        QApplication::sendEvent(w, &release);
    }
    // The editor counts from 0, so Select(doc, 2, 1, 3, 5) becomes setSelection(1, 0, 2, 4). The
    // end lies before the character at colTo.
    static void Select(app::Document& doc, int lineFrom, int colFrom, int lineTo, int colTo) // 1-based
    {
        doc.Editor()->setSelection(lineFrom - 1, colFrom - 1, lineTo - 1, colTo - 1);
    }
};

TEST_F(EditCommandsTest, CtrlSlashPutsInOrTakesOutALineComment)
{
    struct Row {
        const char* Name;
        const char* Text;
        int From, To;   // lines selected (the second up to its end); 0: only the cursor's line (From)
        const char* After;
    };
    // When only some lines are comments, the ones that already are get a second pair of slashes:
    // "// a;" becomes "//// a;". Using the command again then gives back the original text. Taking
    // a comment out removes just the two slashes, so "  // a;" keeps all three of its spaces.
    const Row rows[] = {
        {"the cursor's line", "a;\r\nb;\r\n", 1, 0, "//a;\r\nb;\r\n"},
        {"each line, an empty one left alone", "  a;\r\n\r\n  b;\r\nc;\r\n", 1, 3, "//  a;\r\n\r\n//  b;\r\nc;\r\n"},
        {"lines that all are comments lose one", "  // a;\r\n//b;\r\n", 1, 2, "   a;\r\nb;\r\n"},
        {"some comments: all become comments", "// a;\r\nb;\r\n", 1, 2, "//// a;\r\n//b;\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        auto doc = Open(row.Text);
        if (row.To == 0)
            doc->SetPos(0, sdk::TEditPos{2, row.From});
        else
            Select(*doc, row.From, 1, row.To, static_cast<int>(doc->Editor()->text(row.To - 1).size()));
        Key(doc->Editor(), Qt::Key_Slash, Qt::ControlModifier, "/");
        EXPECT_EQ(doc->Text(), row.After);
        // A single undo must restore all lines, so the command has to make its changes as one undo
        // action however many lines it touches.
        QTest::keyClick(doc->Editor(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(doc->Text(), row.Text) << "one undo step";
        // The next row calls Open(), which starts another IDE, so this one is torn down first.
        FIde.reset();
    }
}

TEST_F(EditCommandsTest, ASelectionEndingAtALinesStartLeavesThatLineOut)
{
    auto doc = Open("a;\r\nb;\r\nc;\r\n");
    Select(*doc, 1, 1, 3, 1);
    Key(doc->Editor(), Qt::Key_Slash, Qt::ControlModifier, "/");
    EXPECT_EQ(doc->Text(), "//a;\r\n//b;\r\nc;\r\n");
    EXPECT_EQ(doc->Editor()->selectedText().toStdString(), "//a;\r\n//b;\r\n") << "the lines stay selected";
}

TEST_F(EditCommandsTest, BlocksIndentAndUnindentByKeys)
{
    const std::string text = "begin\r\n  A;\r\n  B;\r\nend;\r\n";
    auto doc = Open(text);
    QsciScintilla* ed = doc->Editor();
    Select(*doc, 2, 1, 3, 5);
    Key(ed, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier, "I");
    // One step is two columns: the indent goes from 2 to 4, and the two unindents below take it to
    // 2 and then to 0.
    EXPECT_EQ(doc->Text(), "begin\r\n    A;\r\n    B;\r\nend;\r\n");
    Key(ed, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier, "U");
    Key(ed, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier, "U");
    EXPECT_EQ(doc->Text(), "begin\r\nA;\r\nB;\r\nend;\r\n");
    Key(ed, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier, "U");
    EXPECT_EQ(doc->Text(), "begin\r\nA;\r\nB;\r\nend;\r\n") << "nothing left to take";

    // Tab and Shift+Tab do the same to a selection of lines, and replace nothing.
    Select(*doc, 2, 1, 3, 3);
    Key(ed, Qt::Key_Tab, Qt::NoModifier, "\t");
    EXPECT_EQ(doc->Text(), "begin\r\n  A;\r\n  B;\r\nend;\r\n");
    // Qt reports Shift+Tab as a key of its own, Key_Backtab.
    Key(ed, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(doc->Text(), "begin\r\nA;\r\nB;\r\nend;\r\n");
    // The undo takes back only the Shift+Tab, so the two spaces put in by Tab return.
    QTest::keyClick(ed, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc->Text(), "begin\r\n  A;\r\n  B;\r\nend;\r\n");
}

TEST_F(EditCommandsTest, BookmarksAreSetShownMovedAndGoneTo)
{
    auto doc = Open("unit Marks;\r\ninterface\r\nimplementation\r\nprocedure Run;\r\nbegin\r\nend;\r\nend.\r\n");
    QsciScintilla* ed = doc->Editor();
    // The cast is unchecked and relies on the document's editor being a PascalEditor.
    auto& marks = static_cast<app::PascalEditor*>(ed)->Marks();
    EXPECT_GT(ed->SendScintilla(Sci::SCI_GETMARGINWIDTHN, app::Bookmarks::Margin), 0);
    for (int n = 0; n < app::Bookmarks::Count; ++n)
        EXPECT_EQ(ed->SendScintilla(Sci::SCI_MARKERSYMBOLDEFINED, app::Bookmarks::FirstMarker + n),
            Sci::SC_MARK_CHARACTER + '0' + n) << "bookmark " << n << " shows its digit";

    // Ctrl+Shift+1 as a keyboard sends it (Ctrl+Shift+!), and Ctrl+Shift+3 by its key.
    doc->SetPos(0, sdk::TEditPos{6, 4});
    Key(ed, Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, "!");
    doc->SetPos(0, sdk::TEditPos{1, 6});
    Key(ed, Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier, "#");
    EXPECT_EQ(marks.LineOf(1), 3);
    EXPECT_EQ(marks.LineOf(3), 5);
    // SCI_MARKERGET returns a bit mask with one bit for each marker number on the line, so the bit
    // for bookmark 1 is picked out.
    EXPECT_EQ(ed->SendScintilla(Sci::SCI_MARKERGET, 3) & (1 << (app::Bookmarks::FirstMarker + 1)),
        1 << (app::Bookmarks::FirstMarker + 1)) << "the marker is in the margin's line";
    EXPECT_EQ(doc->Text().find('!'), std::string::npos) << "nothing typed";

    // Lines come above: the bookmarks go with their lines.
    doc->SetPos(0, sdk::TEditPos{1, 2});
    QTest::keyClicks(ed, QStringLiteral("uses A;"));
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_EQ(marks.LineOf(1), 4);

    doc->SetPos(0, sdk::TEditPos{1, 1});
    Key(ed, Qt::Key_1, Qt::ControlModifier, "1");
    EXPECT_EQ(int(doc->GetPos(0).Line), 5);
    EXPECT_EQ(int(doc->GetPos(0).Col), 6) << "at the column it was set at";
    Key(ed, Qt::Key_2, Qt::ControlModifier, "2");
    EXPECT_EQ(int(doc->GetPos(0).Line), 5) << "bookmark 2 is not set: nothing moves";

    // On its own line the key takes it away; on another it moves there.
    Key(ed, Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, "!");
    EXPECT_EQ(marks.LineOf(1), -1);
    EXPECT_EQ(ed->SendScintilla(Sci::SCI_MARKERGET, 4), 0);
    doc->SetPos(0, sdk::TEditPos{1, 1});
    Key(ed, Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier, "#");
    EXPECT_EQ(marks.LineOf(3), 0);
    EXPECT_EQ(ed->SendScintilla(Sci::SCI_MARKERGET, 6), 0) << "it left its old line";
}

} // namespace
