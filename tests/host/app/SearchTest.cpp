// Find, Find Next, Find Previous and Replace as a user drives them: the options, the
// message when a search goes on from the other end, and Replace All as one undo step,
// in the whole unit or in the selection.
#include "tests/host/app/AppTestSupport.h"

#include "host/app/EditorSearch.h"
#include "host/app/FindDialog.h"
#include "host/app/Folding.h"
#include "host/app/ReplaceDialog.h"
#include "index/scan/LineBlocks.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

namespace {

using apptest::IdeTest;

const std::string Unit =
    "unit Finds;\r\n"                       // 1
    "// Alpha alpha alphabet\r\n"           // 2
    "var Alpha2: Integer = alpha;\r\n"      // 3
    "end.\r\n";                             // 4

class SearchTest : public IdeTest {
protected:
    // Where the selection starts, as "line:column", and what it holds.
    static std::string Selection(app::Document& doc)
    {
        int lineFrom, indexFrom, lineTo, indexTo;
        doc.Editor()->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
        if (doc.Editor()->selectedText().isEmpty())
            return "none";
        return std::to_string(lineFrom + 1) + ":" + std::to_string(indexFrom + 1) + " "
            + doc.Editor()->selectedText().toStdString();
    }
    std::string Status() { return Window().statusBar()->currentMessage().toStdString(); }
    static app::FindRequest Request(const char* text, bool matchCase = false, bool wholeWords = false, bool regex = false)
    {
        return apptest::FindOf(text, matchCase, wholeWords, regex);
    }
    // A click on a check box's box, which a box stretched wide has at its start.
    static void Toggle(QCheckBox* box)
    {
        const bool was = box->isChecked();
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
        ASSERT_NE(box->isChecked(), was);
    }
    app::ReplaceDialog* OpenReplace(app::Document& doc)
    {
        QTest::keyClick(doc.Editor(), Qt::Key_R, Qt::ControlModifier);
        return Window().findChild<app::ReplaceDialog*>(QStringLiteral("ReplaceDialog"));
    }
};

TEST_F(SearchTest, FindMatchesAsItsOptionsSay)
{
    StartIde(false);
    auto doc = OpenUnit(Unit);
    ShowActive();
    struct Row {
        const char* Name;
        app::FindRequest Request;
        const char* Found; // the selection afterwards
        const char* Status;
    };
    const Row rows[] = {
        {"plain text, any case", Request("alpha"), "2:4 Alpha", ""},
        {"case", Request("alpha", true), "2:10 alpha", ""},
        {"whole words: alphab is no word of the unit", Request("alphab", false, true), "none",
            "Cannot find \"alphab\""},
        {"a regular expression", Request("alpha\\w+", true, false, true), "2:16 alphabet", ""},
        {"a regular expression's classes", Request("Alpha[0-9]", true, false, true), "3:5 Alpha2", ""},
        {"a regular expression without case", Request("ALPHA\\d", false, false, true), "3:5 Alpha2", ""},
        {"no regular expression", Request("(", false, false, true), "none", "Not a valid regular expression: ("},
        {"the same text, plain", Request("("), "none", "Cannot find \"(\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        doc->SetPos(0, sdk::TEditPos{1, 1});
        Script->Finds.push_back(row.Request);
        QTest::keyClick(doc->Editor(), Qt::Key_F, Qt::ControlModifier);
        EXPECT_EQ(Selection(*doc), row.Found);
        EXPECT_EQ(Status(), row.Status);
    }
    EXPECT_EQ(doc->Text(), Unit);
}

TEST_F(SearchTest, FindNextAndPreviousGoOnFromTheOtherEndAndSaySo)
{
    StartIde(false);
    auto doc = OpenUnit(Unit);
    ShowActive();
    doc->SetPos(0, sdk::TEditPos{1, 1});
    Script->Finds.push_back(Request("alpha", false, true));
    QTest::keyClick(doc->Editor(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(Selection(*doc), "2:4 Alpha");
    EXPECT_EQ(Status(), "");
    QTest::keyClick(doc->Editor(), Qt::Key_F3);
    EXPECT_EQ(Selection(*doc), "2:10 alpha");
    QTest::keyClick(doc->Editor(), Qt::Key_F3);
    EXPECT_EQ(Selection(*doc), "3:23 alpha");
    EXPECT_EQ(Status(), "");
    QTest::keyClick(doc->Editor(), Qt::Key_F3);
    EXPECT_EQ(Selection(*doc), "2:4 Alpha");
    EXPECT_EQ(Status(), "Passed the end of the unit; went on from the start");

    QTest::keyClick(doc->Editor(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(Selection(*doc), "3:23 alpha");
    EXPECT_EQ(Status(), "Passed the start of the unit; went on from the end");
    QTest::keyClick(doc->Editor(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(Selection(*doc), "2:10 alpha");
    EXPECT_EQ(Status(), "");
}

TEST_F(SearchTest, ReplaceOneByOneThenAllAsOneUndoStep)
{
    StartIde(false);
    const std::string unit = "begin\r\n  Count := Count + 1;\r\n  Total := Count * 2;\r\n  Counter := 0;\r\nend.\r\n";
    auto doc = OpenUnit(unit);
    ShowActive();
    doc->SetPos(0, sdk::TEditPos{3, 2});
    // The word at the cursor, selected, is the text to replace.
    doc->Editor()->setSelection(1, 2, 1, 7);
    app::ReplaceDialog* dialog = OpenReplace(*doc);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal()) << "the dialog stays beside the editor";
    EXPECT_EQ(dialog->edtText->text(), QStringLiteral("Count"));
    Toggle(dialog->Options.chkWholeWords);
    QTest::keyClicks(dialog->edtReplace, QStringLiteral("Amount"));

    // Enter finds the next one; Replace replaces the selected match and goes on.
    QTest::keyClick(dialog->edtText, Qt::Key_Return);
    EXPECT_EQ(Selection(*doc), "2:12 Count");
    QTest::mouseClick(dialog->btnReplace, Qt::LeftButton);
    EXPECT_EQ(doc->Editor()->text(1).toStdString(), "  Count := Amount + 1;\r\n");
    EXPECT_EQ(Selection(*doc), "3:12 Count") << "Counter is no whole word Count";
    QTest::mouseClick(dialog->btnReplace, Qt::LeftButton);
    EXPECT_EQ(doc->Editor()->text(2).toStdString(), "  Total := Amount * 2;\r\n");

    const std::string before = doc->Text();
    QTest::mouseClick(dialog->btnReplaceAll, Qt::LeftButton);
    EXPECT_EQ(dialog->Status(), QStringLiteral("1 replaced"));
    EXPECT_EQ(doc->Text(), "begin\r\n  Amount := Amount + 1;\r\n  Total := Amount * 2;\r\n  Counter := 0;\r\nend.\r\n");
    QTest::keyClick(doc->Editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc->Text(), before);

    // Without whole words, all four, still one step.
    Toggle(dialog->Options.chkWholeWords);
    QTest::mouseClick(dialog->btnReplaceAll, Qt::LeftButton);
    EXPECT_EQ(dialog->Status(), QStringLiteral("2 replaced"));
    EXPECT_EQ(doc->Editor()->text(3).toStdString(), "  Amounter := 0;\r\n");
    QTest::keyClick(doc->Editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc->Text(), before);
}

TEST_F(SearchTest, ReplaceAllInTheSelectionWithTheGroupsOfARegularExpression)
{
    StartIde(false);
    const std::string unit = "  A := B;\r\n  C := D;\r\n  E := F;\r\n  G := H;\r\n";
    auto doc = OpenUnit(unit);
    ShowActive();
    // Lines 2 and 3 picked: the replacing stays inside them.
    doc->Editor()->setSelection(1, 0, 3, 0);
    app::ReplaceDialog* dialog = OpenReplace(*doc);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->chkInSelection->isChecked()) << "lines were selected";
    QTest::keyClicks(dialog->edtText, QStringLiteral("(\\w) := (\\w)"));
    QTest::keyClicks(dialog->edtReplace, QStringLiteral("\\2 := \\1"));
    Toggle(dialog->Options.chkRegex);
    QTest::mouseClick(dialog->btnReplaceAll, Qt::LeftButton);
    EXPECT_EQ(dialog->Status(), QStringLiteral("2 replaced"));
    EXPECT_EQ(doc->Text(), "  A := B;\r\n  D := C;\r\n  F := E;\r\n  G := H;\r\n");
    EXPECT_EQ(Selection(*doc), "2:1   D := C;\r\n  F := E;\r\n") << "the replaced lines stay selected";

    // Again on the same selection: the groups swap back.
    QTest::mouseClick(dialog->btnReplaceAll, Qt::LeftButton);
    EXPECT_EQ(doc->Text(), unit);
    QTest::keyClick(doc->Editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(doc->Text(), "  A := B;\r\n  D := C;\r\n  F := E;\r\n  G := H;\r\n");

    // A pattern that matches nothing, and one that is no pattern.
    dialog->edtText->setText(QStringLiteral("Z := "));
    QTest::mouseClick(dialog->btnReplaceAll, Qt::LeftButton);
    EXPECT_EQ(dialog->Status(), QStringLiteral("Cannot find \"Z := \""));
    dialog->edtText->setText(QStringLiteral("(\\w"));
    QTest::mouseClick(dialog->btnReplaceAll, Qt::LeftButton);
    EXPECT_EQ(dialog->Status(), QStringLiteral("Not a valid regular expression: (\\w"));
}

// Replace All runs without the editor's notice of each change; what listens to the text
// must still learn of it: a reader made before keeps the old text, the folds and the
// line numbers follow, Undo becomes possible, and one undo takes it all back.
TEST_F(SearchTest, ReplaceAllTellsWhatListensToTheText)
{
    StartIde(false);
    std::string unit = "unit Many;\r\ninterface\r\nimplementation\r\n";
    for (int i = 0; i < 50; ++i)
        unit += "procedure P" + std::to_string(i) + "; begin X; Y; end;\r\n";
    unit += "end.\r\n";
    auto doc = OpenUnit(unit);
    ShowActive();
    auto* ed = doc->Editor();
    QCoreApplication::processEvents();
    const auto before = doc->Snapshot();
    EXPECT_FALSE(Action("EditUndoItem")->isEnabled());

    // Each statement on a line of its own: 100 more lines, and each routine folds.
    app::FindRequest request;
    request.Text = QStringLiteral("; ");
    EXPECT_EQ(app::EditorSearch(*ed, request).ReplaceAll(QStringLiteral(";\r\n  "), false), 150);
    QCoreApplication::processEvents();
    EXPECT_EQ(doc->LineCount(), 5 + 50 * 4);
    EXPECT_TRUE(Action("EditUndoItem")->isEnabled());
    EXPECT_TRUE(doc->Modified());
    std::string old(static_cast<size_t>(before->Length()), '\0');
    before->Read(0, old.data(), before->Length());
    EXPECT_EQ(old, unit) << "the reader's text is the one it was made on";
    ed->Folding().Flush();
    tagindex::TBlockStructure full;
    full.Reset(ed->text().toStdString());
    for (int i = 0; i < full.LineCount(); ++i) {
        const long level = ed->SendScintilla(QsciScintilla::SCI_GETFOLDLEVEL, i);
        ASSERT_EQ((level & QsciScintilla::SC_FOLDLEVELNUMBERMASK) - QsciScintilla::SC_FOLDLEVELBASE, full.Level(i)) << i;
        ASSERT_EQ((level & QsciScintilla::SC_FOLDLEVELHEADERFLAG) != 0, full.Header(i)) << i;
    }
    EXPECT_GE(ed->marginWidth(0), ed->fontMetrics().horizontalAdvance(QStringLiteral("999"))) << "room for 205";

    QTest::keyClick(ed, Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(doc->Text(), unit);
    EXPECT_FALSE(doc->Modified());
    ed->Folding().Flush();
    EXPECT_FALSE(ed->SendScintilla(QsciScintilla::SCI_GETFOLDLEVEL, 4) & QsciScintilla::SC_FOLDLEVELHEADERFLAG)
        << "a one-line routine again";
}

// A Windows-1252 unit cannot hold every character: a replacement with one it lacks is
// refused and says so, never written as other bytes.
TEST_F(SearchTest, AReplacementTheUnitsEncodingCannotHoldIsRefused)
{
    StartIde(false);
    const std::string unit = "const Name = 'Caf\xE9'; Other = 'Caf\xE9';\r\n";
    auto doc = OpenUnit(unit);
    ShowActive();
    doc->SetPos(0, sdk::TEditPos{1, 1});
    app::ReplaceDialog* dialog = OpenReplace(*doc);
    ASSERT_TRUE(dialog);
    QTest::keyClicks(dialog->edtText, QStringLiteral("Caf"));
    // Typed as a keyboard of that script sends it: each key's text.
    for (const QChar c : QStringLiteral("Кафе")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(dialog->edtReplace, &press);
    }
    ASSERT_EQ(dialog->edtReplace->text(), QStringLiteral("Кафе"));
    QTest::mouseClick(dialog->btnReplaceAll, Qt::LeftButton);
    EXPECT_EQ(dialog->Status(), QStringLiteral("The unit's encoding cannot hold \"Кафе\"; nothing was replaced"));
    QTest::keyClick(dialog->edtText, Qt::Key_Return); // finds the first
    QTest::mouseClick(dialog->btnReplace, Qt::LeftButton);
    EXPECT_EQ(dialog->Status(), QStringLiteral("The unit's encoding cannot hold \"Кафе\"; nothing was replaced"));
    EXPECT_EQ(doc->Editor()->text(), QStringLiteral("const Name = 'Café'; Other = 'Café';\r\n"));
    EXPECT_FALSE(doc->Modified());

    // What it can hold goes in, and is saved as the unit's own bytes.
    dialog->edtReplace->setText(QStringLiteral("Thé"));
    QTest::mouseClick(dialog->btnReplaceAll, Qt::LeftButton);
    EXPECT_EQ(dialog->Status(), QStringLiteral("2 replaced"));
    EXPECT_EQ(doc->Editor()->text(), QStringLiteral("const Name = 'Théé'; Other = 'Théé';\r\n"));
    ASSERT_TRUE(Window().SaveDocument(*doc));
    EXPECT_EQ(testing_support::ReadFile(doc->FileName()), "const Name = 'Th\xE9\xE9'; Other = 'Th\xE9\xE9';\r\n");
}

// The Find dialog as the user fills it: the text, the regular expression box, the way.
TEST(FindDialogKeys, WhatTheUserPicksIsTheRequest)
{
    app::FindRequest last;
    last.Text = QStringLiteral("old");
    last.MatchCase = true;
    app::FindDialog dialog(nullptr, last);
    dialog.show();
    auto* text = dialog.findChild<QLineEdit*>(QStringLiteral("edtText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->selectedText(), QStringLiteral("old")) << "typing replaces the last text";
    QTest::keyClicks(text, QStringLiteral("Count\\d+"));
    for (const char* name : {"chkRegex", "chkBackwards", "chkMatchCase"}) {
        auto* box = dialog.findChild<QCheckBox*>(QString::fromLatin1(name));
        ASSERT_TRUE(box) << name;
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
    }
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const app::FindRequest r = dialog.Request();
    EXPECT_EQ(r.Text, QStringLiteral("Count\\d+"));
    EXPECT_TRUE(r.Regex);
    EXPECT_TRUE(r.Backwards);
    EXPECT_FALSE(r.MatchCase);
    EXPECT_FALSE(r.WholeWords);
}

} // namespace
