// The tag browser window on a real unit file and a headless editor: preselection,
// incremental search, the keys, tracking, references and the chosen lines.
#include "addin/analysis/TagPrsr.h"
#include "addin/settings/ExpReg.h"
#include "addin/ui/TagBrws.h"
#include "addin/ui/TagBrwsList.h"
#include "host/headless/HeadlessHost.h"
#include "host/kit/HostObjects.h"
#include "platform/Exceptions.h"
#include "tests/addin/ui/BrowserTestSupport.h"
#include "tests/support/Support.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>

using browser_test::ModalScript;
using browser_test::WithCrLf;

namespace {

using namespace addin;

// Rows of fixtures/Shapes.pas as the scanner lists them.
enum Row {
    rClass = 0, // TShape = class(TObject), line 6
    rSetSize = 1, // private, line 9, body 37
    rPaint = 2, // protected, line 11, body 43, mentioned on 40 and 63
    rCreate = 3,
    rDestroy = 4,
    rLoad = 5, // line 15, body 52 (LoadAll's body 47 comes first), mentioned on 30 and 49
    rLoadAll = 6, // line 16, body 47
    rArea = 7,
    rSize = 8, // property, line 18
    rDraw = 9, // published, line 20, body 61
    rHelper = 10, // line 23, body 66, no mentions
    rUnused = 11, // line 24, no body
};

class TagBrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FStartObjects = kit::LiveHostObjects();
        FPath = FDir.File("Shapes.pas");
        FSource = testing_support::ReadFile(testing_support::SourcePath("tests/addin/ui/fixtures/Shapes.pas"));
        testing_support::WriteFile(FPath, FSource);
        FHost.OpenDocument(FPath, WithCrLf(FSource));
        FModule.reset(FHost.Services()->GetModuleInterface(FPath));
        ASSERT_TRUE(FModule);
        FEditor.reset(FModule->GetEditorInterface());
        ASSERT_TRUE(FEditor);
        analysis::ParseDeclarations(FPath, FTags, FBodies);
        ASSERT_EQ(FTags.Count(), 12);
        testing_support::ClearMessages();
        LastSearch.clear();
    }

    void TearDown() override
    {
        FForm.reset();
        FEditor.reset();
        FModule.reset();
        EXPECT_EQ(kit::LiveHostObjects(), FStartObjects);
    }

    // Browses the unit with word preselected, running script once the window is up.
    int Browse(const std::string& word, std::function<void(TFrmTagBrowser&)> script)
    {
        // A new window for every browse, as the command makes it.
        FForm = std::make_unique<TFrmTagBrowser>(nullptr);
        ModalScript modal(std::move(script));
        const int line = FForm->Browse(FEditor.get(), FPath, FTags, FBodies, word);
        EXPECT_TRUE(modal.Ran);
        EXPECT_EQ(FForm->EditorIntf, nullptr);
        return line;
    }

    static int Selected(TFrmTagBrowser& form) { return form.lbxTags->SelectedRow(); }
    static void Key(QWidget* list, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyClick(list, key, mods);
    }
    static void Type(QWidget* list, const char* letters) { QTest::keyClicks(list, QString::fromLatin1(letters)); }
    static void Click(TBrowserListView* list, int row)
    {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }
    static int ReferenceRows(TFrmTagBrowser& form) { return form.lbxReferences->model()->rowCount(); }

    testing_support::TempDir FDir;
    headless::Host FHost;
    std::string FPath;
    std::string FSource;
    sdk::TRef<sdk::TIModuleInterface> FModule;
    sdk::TRef<sdk::TIEditorInterface> FEditor;
    analysis::TTagList FTags;
    analysis::TTagList FBodies;
    std::unique_ptr<TFrmTagBrowser> FForm;
    int FStartObjects = 0;
};

TEST_F(TagBrowserTest, WindowHasTheDesignedComponentsAndStartState)
{
    Browse("", [](TFrmTagBrowser& form) {
        EXPECT_EQ(form.windowTitle(), "Tag Browser");
        const Qt::WindowFlags flags = form.windowFlags();
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
        EXPECT_TRUE(form.lbxReferences->isHidden());
        EXPECT_TRUE(form.pnlSearch->isHidden());
        EXPECT_EQ(form.lbxReferences->height(), 111);
        EXPECT_EQ(form.pnlSearch->height(), 29);
        EXPECT_EQ(form.lbxTags->font().pixelSize(), 17);
        // "Courier New" is seldom installed: the font of its widths stands in.
        for (QWidget* w : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.lbxTags),
                 static_cast<QWidget*>(form.lbxReferences), static_cast<QWidget*>(form.pnlSearch)})
            EXPECT_EQ(QFontInfo(w->font()).family().toStdString(), "Liberation Mono") << w->objectName().toStdString();
        EXPECT_EQ(form.font().pixelSize(), 13);
        EXPECT_TRUE(form.lbxTags->hasFocus());
        EXPECT_TRUE(form.TrackEditor);
        EXPECT_EQ(form.ChosenAction, 0);
        EXPECT_EQ(form.lbxTags->model()->rowCount(), 12);
        EXPECT_EQ(form.lbxTags->model()->index(rLoad, 0).data().toString(), "Load;");
        // Placed at the screen's right edge, 10 pixels from top, right and bottom.
        const QRect screen = form.screen()->geometry();
        const QRect frame = form.frameGeometry();
        EXPECT_EQ(frame.top(), screen.top() + 10);
        EXPECT_EQ(frame.right(), screen.right() - 10);
        EXPECT_EQ(frame.height(), screen.height() - 20);
        form.reject();
    });
}

// A class of many routines, longer than the window: the preselected row is shown, and
// the list scrolls no further than that needs, so the rows above it stay in view.
TEST_F(TagBrowserTest, PreselectionScrollsOnlyAsFarAsTheRowNeeds)
{
    std::string unit = "unit Long;\r\ninterface\r\ntype\r\n  TLong = class(TObject)\r\n  public\r\n";
    for (int i = 0; i < 150; ++i)
        unit += "    procedure Step" + std::to_string(1000 + i) + ";\r\n";
    unit += "  end;\r\nimplementation\r\nend.\r\n";
    const std::string path = FDir.File("Long.pas");
    testing_support::WriteFile(path, unit);
    analysis::TTagList tags, bodies;
    analysis::ParseDeclarations(path, tags, bodies);
    ASSERT_EQ(tags.Count(), 151);

    for (const char* word : {"Step1000", "Step1006", "Step1140"}) {
        SCOPED_TRACE(word);
        TFrmTagBrowser form(nullptr);
        ModalScript modal([&](TFrmTagBrowser& f) {
            TBrowserListView& list = *f.lbxTags;
            const int row = Selected(f);
            const int height = list.viewport()->height();
            const QRect selected = list.visualRect(list.model()->index(row, 0));
            EXPECT_GE(selected.top(), 0);
            EXPECT_LE(selected.bottom(), height);
            const QRect below = list.visualRect(list.model()->index(row + 1, 0));
            if (list.verticalScrollBar()->value() > 0) {
                // Scrolled: the selected row is the last one wholly shown.
                EXPECT_GT(below.bottom(), height);
            } else {
                // Not scrolled: the row could be seen from the top.
                EXPECT_EQ(list.indexAt(QPoint(2, 2)).row(), 0);
            }
            f.reject();
        });
        form.Browse(FEditor.get(), path, tags, bodies, word);
        ASSERT_TRUE(modal.Ran);
        const bool seenFromTheTop = std::string(word) != "Step1140";
        EXPECT_EQ(form.lbxTags->verticalScrollBar()->value() == 0, seenFromTheTop)
            << form.lbxTags->verticalScrollBar()->value();
    }
}

TEST_F(TagBrowserTest, PreselectsTheFirstTagBeginningWithTheWordWithoutCase)
{
    struct Case {
        const char* word;
        int row;
    };
    const Case cases[] = {
        {"Load", rLoad}, // "Load;" comes before "LoadAll;"
        {"LOADA", rLoadAll},
        {"s", rSetSize}, // not the property Size, which comes later
        {"Size", rSize},
        {"tshape", rClass},
        {"", rClass},
        {"Missing", rClass}, // no match: the first row
    };
    for (const Case& c : cases) {
        TFrmTagBrowser form(nullptr);
        ModalScript modal([&](TFrmTagBrowser& f) {
            EXPECT_EQ(Selected(f), c.row) << c.word;
            f.reject();
        });
        EXPECT_EQ(form.Browse(FEditor.get(), FPath, FTags, FBodies, c.word), -1) << c.word;
    }
}

TEST_F(TagBrowserTest, EnterTakesTheBodyLineOfARoutineElseTheTagsOwnLine)
{
    struct Case {
        int row;
        int line;
    };
    const Case cases[] = {
        {rLoad, 52}, // its own body, not LoadAll's body that comes first
        {rLoadAll, 47},
        {rSetSize, 37},
        {rUnused, 24}, // no body: its own line
        {rSize, 18}, // a property has no body
        {rClass, 6},
    };
    for (const Case& c : cases) {
        TFrmTagBrowser form(nullptr);
        ModalScript modal([&](TFrmTagBrowser& f) {
            Click(f.lbxTags, c.row);
            Key(f.lbxTags, Qt::Key_Return);
        });
        EXPECT_EQ(form.Browse(FEditor.get(), FPath, FTags, FBodies, ""), c.line) << c.row;
        EXPECT_EQ(form.ChosenAction, 1);
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    // The keypad's Enter is Enter too.
    EXPECT_EQ(Browse("Draw", [](TFrmTagBrowser& f) { Key(f.lbxTags, Qt::Key_Enter, Qt::KeypadModifier); }), 61);
}

TEST_F(TagBrowserTest, SpaceTakesTheTagsOwnLineAndSetsLastSearchToItsName)
{
    EXPECT_EQ(Browse("Load", [](TFrmTagBrowser& f) { Key(f.lbxTags, Qt::Key_Space); }), 15);
    EXPECT_EQ(FForm->ChosenAction, 0);
    EXPECT_EQ(LastSearch, "Load"); // word 1 of "Load;"
}

TEST_F(TagBrowserTest, EscAndTheCloseBoxCancel)
{
    LastSearch = "kept";
    EXPECT_EQ(Browse("Load", [](TFrmTagBrowser& f) { Key(f.lbxTags, Qt::Key_Escape); }), -1);
    EXPECT_EQ(LastSearch, "kept");
    TFrmTagBrowser form(nullptr);
    ModalScript modal([](TFrmTagBrowser& f) { f.close(); });
    EXPECT_EQ(form.Browse(FEditor.get(), FPath, FTags, FBodies, "Load"), -1);
}

TEST_F(TagBrowserTest, TypingSearchesFromTheSelectedRowAndEnterKeepsTheText)
{
    const int line = Browse("Load", [](TFrmTagBrowser& f) {
        Type(f.lbxTags, "l"); // the selected row still matches: it stays
        EXPECT_EQ(Selected(f), rLoad);
        Type(f.lbxTags, "oada"); // moves on to LoadAll
        EXPECT_EQ(Selected(f), rLoadAll);
        EXPECT_FALSE(f.pnlSearch->isHidden());
        EXPECT_EQ(f.pnlSearch->text(), "loada");
        EXPECT_EQ(f.SearchText(), "loada");
        Key(f.lbxTags, Qt::Key_Return);
    });
    EXPECT_EQ(line, 47);
    EXPECT_EQ(LastSearch, "loada"); // as typed
}

TEST_F(TagBrowserTest, TypingWhatMatchesNothingLeavesNoRowAndEnterChoosesNothing)
{
    LastSearch = "kept";
    const int line = Browse("", [](TFrmTagBrowser& f) {
        Type(f.lbxTags, "Zq");
        EXPECT_EQ(Selected(f), -1);
        EXPECT_EQ(f.pnlSearch->text(), "Zq");
        EXPECT_FALSE(f.pnlSearch->isHidden());
        Key(f.lbxTags, Qt::Key_Return);
    });
    EXPECT_EQ(line, -1);
    EXPECT_EQ(LastSearch, "kept");
}

TEST_F(TagBrowserTest, OtherCharactersNeitherSearchNorMoveTheSelection)
{
    Browse("Area", [](TFrmTagBrowser& f) {
        Type(f.lbxTags, "1_(");
        EXPECT_EQ(Selected(f), rArea);
        EXPECT_EQ(f.SearchText(), "");
        EXPECT_TRUE(f.pnlSearch->isHidden());
        // The list's own type-ahead would jump to "Destroy; override;" here.
        f.lbxTags->keyboardSearch("D");
        EXPECT_EQ(Selected(f), rArea);
        // A letter of the code page beyond A-Z searches too.
        QTest::sendKeyEvent(QTest::Click, f.lbxTags, Qt::Key_Eacute, QString::fromUtf8("\xC3\xA9"), Qt::NoModifier);
        EXPECT_EQ(f.SearchText(), "\xE9");
        EXPECT_EQ(f.pnlSearch->text(), QString::fromUtf8("\xC3\xA9"));
        EXPECT_EQ(Selected(f), -1);
        f.reject();
    });
}

TEST_F(TagBrowserTest, BackspaceAndDeleteTakeBackOneLetterAndSearchFromTheTop)
{
    Browse("Area", [](TFrmTagBrowser& f) {
        Type(f.lbxTags, "d");
        EXPECT_EQ(Selected(f), rDraw); // from the selected Area on
        Type(f.lbxTags, "e");
        EXPECT_EQ(Selected(f), -1); // Destroy lies before the start: no wrapping
        Key(f.lbxTags, Qt::Key_Backspace);
        EXPECT_EQ(f.SearchText(), "d");
        EXPECT_EQ(Selected(f), rDestroy); // the first "d" from row 0
        Key(f.lbxTags, Qt::Key_Delete);
        EXPECT_EQ(f.SearchText(), "");
        EXPECT_TRUE(f.pnlSearch->isHidden());
        EXPECT_EQ(Selected(f), rClass);
        Key(f.lbxTags, Qt::Key_Backspace); // an empty text stays empty
        EXPECT_EQ(f.SearchText(), "");
        EXPECT_EQ(Selected(f), rClass);
        f.reject();
    });
}

TEST_F(TagBrowserTest, NavigationKeysEmptyTheSearchAndMoveAsUsual)
{
    Browse("", [](TFrmTagBrowser& f) {
        Type(f.lbxTags, "ar");
        EXPECT_EQ(Selected(f), rArea);
        Key(f.lbxTags, Qt::Key_Down);
        EXPECT_EQ(f.SearchText(), "");
        EXPECT_TRUE(f.pnlSearch->isHidden());
        EXPECT_EQ(Selected(f), rSize);
        Type(f.lbxTags, "s");
        Key(f.lbxTags, Qt::Key_PageDown); // leaves the text alone
        EXPECT_EQ(f.SearchText(), "s");
        Key(f.lbxTags, Qt::Key_End);
        EXPECT_EQ(f.SearchText(), "");
        EXPECT_EQ(Selected(f), rUnused);
        f.reject();
    });
}

TEST_F(TagBrowserTest, KeypadStarRecallsTheLastSearch)
{
    Browse("Area", [](TFrmTagBrowser& f) {
        // Nothing searched yet: the first row, the panel stays hidden.
        Key(f.lbxTags, Qt::Key_Asterisk, Qt::KeypadModifier);
        EXPECT_EQ(Selected(f), rClass);
        EXPECT_TRUE(f.pnlSearch->isHidden());
        Type(f.lbxTags, "dra");
        Key(f.lbxTags, Qt::Key_Space);
    });
    EXPECT_EQ(LastSearch, "dra");
    Browse("", [](TFrmTagBrowser& f) {
        // The main keyboard's '*' is no keypad key.
        Key(f.lbxTags, Qt::Key_Asterisk);
        EXPECT_EQ(f.SearchText(), "");
        Key(f.lbxTags, Qt::Key_Asterisk, Qt::KeypadModifier);
        EXPECT_EQ(f.SearchText(), "dra");
        EXPECT_FALSE(f.pnlSearch->isHidden());
        EXPECT_EQ(Selected(f), rDraw);
        f.reject();
    });
}

TEST_F(TagBrowserTest, F3FindsTheNextMatchAndWrapsFromTheLastRow)
{
    Browse("", [](TFrmTagBrowser& f) {
        Type(f.lbxTags, "load");
        EXPECT_EQ(Selected(f), rLoad);
        Key(f.lbxTags, Qt::Key_F3);
        EXPECT_EQ(Selected(f), rLoadAll);
        Key(f.lbxTags, Qt::Key_F3); // no later match
        EXPECT_EQ(Selected(f), -1);
        Key(f.lbxTags, Qt::Key_F3); // from no selection: the first row on
        EXPECT_EQ(Selected(f), rLoad);
        Key(f.lbxTags, Qt::Key_End);
        EXPECT_EQ(Selected(f), rUnused);
        Key(f.lbxTags, Qt::Key_F3); // past the last row: from the first row
        EXPECT_EQ(Selected(f), rClass);
        f.reject();
    });
}

TEST_F(TagBrowserTest, KeypadPlusListsTheReferencesOfARoutine)
{
    const int line = Browse("Load", [](TFrmTagBrowser& f) {
        Key(f.lbxTags, Qt::Key_Plus, Qt::KeypadModifier);
        EXPECT_FALSE(f.lbxReferences->isHidden());
        ASSERT_EQ(ReferenceRows(f), 2);
        EXPECT_EQ(f.lbxReferences->model()->index(0, 0).data().toString(), "  30 Load;");
        EXPECT_EQ(f.lbxReferences->model()->index(1, 0).data().toString(), "  49 Load;");
        EXPECT_EQ(f.lbxReferences->SelectedRow(), 0);
        EXPECT_TRUE(f.lbxReferences->hasFocus());
        Key(f.lbxReferences, Qt::Key_Down);
        Key(f.lbxReferences, Qt::Key_Return);
    });
    EXPECT_EQ(line, 49);
    EXPECT_EQ(FForm->ChosenAction, 2);
    EXPECT_EQ(LastSearch, "Load");
}

TEST_F(TagBrowserTest, KeypadPlusDoesNothingOnAClassLineAndShowsNoMentionsEmpty)
{
    Browse("TShape", [](TFrmTagBrowser& f) {
        Key(f.lbxTags, Qt::Key_Plus, Qt::KeypadModifier);
        EXPECT_TRUE(f.lbxReferences->isHidden());
        Key(f.lbxTags, Qt::Key_Plus); // the main keyboard's '+' is no keypad key
        EXPECT_TRUE(f.lbxReferences->isHidden());
        Type(f.lbxTags, "helper");
        Key(f.lbxTags, Qt::Key_Plus, Qt::KeypadModifier);
        EXPECT_FALSE(f.lbxReferences->isHidden());
        EXPECT_EQ(ReferenceRows(f), 0);
        EXPECT_TRUE(f.lbxTags->hasFocus());
        f.reject();
    });
}

TEST_F(TagBrowserTest, EscAndKeypadMinusHideTheReferencesAndKeepTheWindowOpen)
{
    Browse("Paint", [](TFrmTagBrowser& f) {
        Key(f.lbxTags, Qt::Key_Plus, Qt::KeypadModifier);
        ASSERT_TRUE(f.lbxReferences->hasFocus());
        Key(f.lbxReferences, Qt::Key_Escape);
        EXPECT_TRUE(f.isVisible());
        EXPECT_TRUE(f.lbxReferences->isHidden());
        EXPECT_EQ(f.RefItems.Count(), 0);
        EXPECT_TRUE(f.lbxTags->hasFocus());
        Key(f.lbxTags, Qt::Key_Plus, Qt::KeypadModifier);
        Key(f.lbxReferences, Qt::Key_Minus, Qt::KeypadModifier);
        EXPECT_TRUE(f.lbxReferences->isHidden());
        Key(f.lbxTags, Qt::Key_Plus, Qt::KeypadModifier);
        Key(f.lbxTags, Qt::Key_Minus, Qt::KeypadModifier);
        EXPECT_TRUE(f.lbxReferences->isHidden());
        EXPECT_TRUE(f.lbxTags->hasFocus());
        f.reject();
    });
}

TEST_F(TagBrowserTest, EnterOrSpaceInTheReferencesWithoutOneSelected)
{
    // Space there takes the tag's own line.
    EXPECT_EQ(Browse("Paint", [](TFrmTagBrowser& f) {
        Key(f.lbxTags, Qt::Key_Plus, Qt::KeypadModifier);
        Key(f.lbxReferences, Qt::Key_Space);
    }), 11);
    // Enter with no reference selected falls back to the tag's own line.
    EXPECT_EQ(Browse("Paint", [](TFrmTagBrowser& f) {
        Key(f.lbxTags, Qt::Key_Plus, Qt::KeypadModifier);
        f.lbxReferences->clearSelection();
        Key(f.lbxReferences, Qt::Key_Return);
    }), 11);
}

TEST_F(TagBrowserTest, ClickingARoutineWhileReferencesShowRefreshesThemWithoutMovingFocus)
{
    Browse("Load", [](TFrmTagBrowser& f) {
        Key(f.lbxTags, Qt::Key_Plus, Qt::KeypadModifier);
        ASSERT_TRUE(f.lbxReferences->hasFocus());
        Click(f.lbxTags, rPaint);
        ASSERT_EQ(ReferenceRows(f), 2);
        EXPECT_EQ(f.lbxReferences->model()->index(0, 0).data().toString(), "  40 Paint;");
        EXPECT_EQ(f.lbxReferences->model()->index(1, 0).data().toString(), "  63 Paint;");
        EXPECT_EQ(f.lbxReferences->SelectedRow(), 0);
        // The click put the focus in the tags list; the refresh leaves it there.
        EXPECT_TRUE(f.lbxTags->hasFocus());
        Click(f.lbxTags, rDraw); // mentioned nowhere
        EXPECT_EQ(ReferenceRows(f), 0);
        EXPECT_FALSE(f.lbxReferences->isHidden());
        // The list's own navigation keys are clicks too; a property keeps the list.
        Key(f.lbxTags, Qt::Key_Up);
        EXPECT_EQ(Selected(f), rSize);
        EXPECT_EQ(ReferenceRows(f), 0);
        for (int i = 0; i < 3; ++i)
            Key(f.lbxTags, Qt::Key_Up);
        EXPECT_EQ(Selected(f), rLoad);
        ASSERT_EQ(ReferenceRows(f), 2);
        EXPECT_EQ(f.lbxReferences->model()->index(0, 0).data().toString(), "  30 Load;");
        EXPECT_TRUE(f.lbxTags->hasFocus());
        // Selecting by typing does not refresh them.
        Type(f.lbxTags, "paint");
        EXPECT_EQ(Selected(f), rPaint);
        EXPECT_EQ(f.lbxReferences->model()->index(0, 0).data().toString(), "  30 Load;");
        f.reject();
    });
}

TEST_F(TagBrowserTest, ClickingBelowTheLastRowKeepsTheSelection)
{
    EXPECT_EQ(Browse("Area", [](TFrmTagBrowser& f) {
        const QRect last = f.lbxTags->visualRect(f.lbxTags->model()->index(rUnused, 0));
        ASSERT_LT(last.bottom() + 30, f.lbxTags->viewport()->height());
        QTest::mouseClick(f.lbxTags->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, last.bottom() + 20));
        EXPECT_EQ(Selected(f), rArea);
        Key(f.lbxTags, Qt::Key_Space);
    }), 17);
}

// A single-selection list box keeps its row under a Ctrl+click; only a search can leave
// no row selected.
TEST_F(TagBrowserTest, ACtrlClickOnTheSelectedRowKeepsIt)
{
    EXPECT_EQ(Browse("Paint", [](TFrmTagBrowser& f) {
        const auto ctrlClick = [](TBrowserListView* list, int row) {
            const QRect rect = list->visualRect(list->model()->index(row, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
        };
        ctrlClick(f.lbxTags, rPaint);
        EXPECT_EQ(Selected(f), rPaint);
        ctrlClick(f.lbxTags, rLoad); // another row: selected as by a plain click
        EXPECT_EQ(Selected(f), rLoad);
        Key(f.lbxTags, Qt::Key_Plus, Qt::KeypadModifier);
        ASSERT_EQ(ReferenceRows(f), 2);
        ctrlClick(f.lbxReferences, 0);
        EXPECT_EQ(f.lbxReferences->SelectedRow(), 0);
        Key(f.lbxReferences, Qt::Key_Return);
    }), 30);
}

TEST_F(TagBrowserTest, TrackingScrollsTheEditorToTheBodyAndKeypadSlashStopsIt)
{
    FHost.SetTop(FPath, {1, 3});
    FHost.SetCursor(FPath, {5, 30});
    Browse("Load", [this](TFrmTagBrowser& f) {
        EXPECT_EQ(FHost.Top(FPath), (sdk::TEditPos{1, 3})); // preselection is no click
        Key(f.lbxTags, Qt::Key_Down); // LoadAll
        EXPECT_EQ(FHost.Top(FPath), (sdk::TEditPos{1, 47}));
        Click(f.lbxTags, rSetSize);
        EXPECT_EQ(FHost.Top(FPath), (sdk::TEditPos{1, 37}));
        Click(f.lbxTags, rSize); // a property scrolls nothing
        EXPECT_EQ(FHost.Top(FPath), (sdk::TEditPos{1, 37}));
        Click(f.lbxTags, rUnused); // nor does a routine without a body
        EXPECT_EQ(FHost.Top(FPath), (sdk::TEditPos{1, 37}));
        Type(f.lbxTags, "dr"); // nor does a search
        EXPECT_EQ(FHost.Top(FPath), (sdk::TEditPos{1, 37}));
        Key(f.lbxTags, Qt::Key_Slash, Qt::KeypadModifier);
        EXPECT_FALSE(f.TrackEditor);
        Click(f.lbxTags, rPaint);
        EXPECT_EQ(FHost.Top(FPath), (sdk::TEditPos{1, 37}));
        Key(f.lbxTags, Qt::Key_Slash, Qt::KeypadModifier);
        EXPECT_TRUE(f.TrackEditor);
        Click(f.lbxTags, rDraw);
        EXPECT_EQ(FHost.Top(FPath), (sdk::TEditPos{1, 61}));
        Click(f.lbxTags, rPaint);
        EXPECT_EQ(FHost.Top(FPath), (sdk::TEditPos{1, 43}));
        // A click in the references list scrolls to the reference.
        Key(f.lbxTags, Qt::Key_Plus, Qt::KeypadModifier);
        EXPECT_EQ(FHost.Top(FPath), (sdk::TEditPos{1, 43})); // the list's first row is no click
        Click(f.lbxReferences, 1);
        EXPECT_EQ(FHost.Top(FPath), (sdk::TEditPos{1, 63}));
        f.reject();
    });
    EXPECT_EQ(FHost.Cursor(FPath), (sdk::TEditPos{5, 30})); // tracking never moves the cursor
}

TEST_F(TagBrowserTest, ReferencesOfAFileGoneAreReportedAndTheWindowStaysOpen)
{
    Browse("Load", [this](TFrmTagBrowser& f) {
        Key(f.lbxTags, Qt::Key_Plus, Qt::KeypadModifier);
        ASSERT_EQ(ReferenceRows(f), 2);
        std::remove(FPath.c_str());
        Click(f.lbxTags, rPaint);
        EXPECT_EQ(testing_support::Messages(), std::vector<std::string>{"error:File not found"});
        EXPECT_TRUE(f.isVisible());
        EXPECT_FALSE(f.lbxReferences->isHidden());
        EXPECT_EQ(ReferenceRows(f), 2); // the old rows stay
        EXPECT_EQ(f.RefItems.Count(), 0);
        EXPECT_EQ(f.SelectedReferenceLine(), -1);
        f.lbxTags->setFocus();
        Key(f.lbxTags, Qt::Key_Plus, Qt::KeypadModifier);
        EXPECT_EQ(testing_support::Messages().size(), 2u);
        EXPECT_THROW(f.ShowReferences(), platform::EInOutError);
        f.reject();
    });
}

TEST_F(TagBrowserTest, SelectedLinesWithoutASelection)
{
    Browse("", [](TFrmTagBrowser& f) {
        f.lbxTags->clearSelection();
        EXPECT_EQ(f.SelectedTagLine(), -1);
        EXPECT_EQ(f.SelectedBodyLine(), -1);
        EXPECT_EQ(f.SelectedReferenceLine(), -1);
        f.ShowReferences(); // nothing to do, no error
        EXPECT_TRUE(f.lbxReferences->isHidden());
        f.reject();
    });
}

TEST_F(TagBrowserTest, AnEmptyUnitSelectsNothingAndChoosesNothing)
{
    const analysis::TTagList none;
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        TFrmTagBrowser form(nullptr);
        ModalScript modal([key](TFrmTagBrowser& f) {
            EXPECT_EQ(f.lbxTags->model()->rowCount(), 0);
            EXPECT_EQ(Selected(f), -1);
            Type(f.lbxTags, "a");
            Key(f.lbxTags, Qt::Key_F3);
            Key(f.lbxTags, Qt::Key_Plus, Qt::KeypadModifier);
            Key(f.lbxTags, key);
        });
        EXPECT_EQ(form.Browse(FEditor.get(), FPath, none, none, "Load"), -1);
        EXPECT_TRUE(testing_support::Messages().empty());
    }
}

TEST_F(TagBrowserTest, LinesAreThoseOfTheSavedFile)
{
    // The buffer gained two lines since the save; the browser still lists the file.
    FHost.OpenDocument(FPath, WithCrLf("{ new }\n{ lines }\n" + FSource));
    EXPECT_EQ(Browse("Load", [](TFrmTagBrowser& f) { Key(f.lbxTags, Qt::Key_Space); }), 15);
}

// Without a keypad: Ctrl with the same key of the main keyboard does what the keypad's
// key does, as a keyboard sends it (Ctrl+* and Ctrl++ come shifted on most layouts).
TEST_F(TagBrowserTest, ChordsDoWhatTheKeypadKeysDoOnAKeyboardWithoutThem)
{
    LastSearch = "dra";
    Browse("Load", [](TFrmTagBrowser& f) {
        Key(f.lbxTags, Qt::Key_Asterisk, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(f.SearchText(), "dra");
        EXPECT_FALSE(f.pnlSearch->isHidden());
        EXPECT_EQ(Selected(f), rDraw);
        Key(f.lbxTags, Qt::Key_Home);
        Key(f.lbxTags, Qt::Key_Down);
        Key(f.lbxTags, Qt::Key_Down);
        EXPECT_EQ(Selected(f), rPaint);

        // Ctrl++ and Ctrl+= (the same key unshifted) list the references; Ctrl+- hides
        // them, from either list.
        Key(f.lbxTags, Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_FALSE(f.lbxReferences->isHidden());
        EXPECT_EQ(ReferenceRows(f), 2);
        EXPECT_TRUE(f.lbxReferences->hasFocus());
        Key(f.lbxReferences, Qt::Key_Minus, Qt::ControlModifier);
        EXPECT_TRUE(f.lbxReferences->isHidden());
        EXPECT_TRUE(f.lbxTags->hasFocus());
        Key(f.lbxTags, Qt::Key_Equal, Qt::ControlModifier);
        EXPECT_FALSE(f.lbxReferences->isHidden());
        Key(f.lbxTags, Qt::Key_Minus, Qt::ControlModifier);
        EXPECT_TRUE(f.lbxReferences->isHidden());

        // Ctrl+/ turns tracking off and on.
        Key(f.lbxTags, Qt::Key_Slash, Qt::ControlModifier);
        EXPECT_FALSE(f.TrackEditor);
        Key(f.lbxTags, Qt::Key_Slash, Qt::ControlModifier);
        EXPECT_TRUE(f.TrackEditor);

        // The main keyboard's keys without Ctrl still do nothing.
        for (const Qt::Key key : {Qt::Key_Plus, Qt::Key_Minus, Qt::Key_Asterisk, Qt::Key_Slash})
            Key(f.lbxTags, key);
        EXPECT_TRUE(f.lbxReferences->isHidden());
        EXPECT_TRUE(f.TrackEditor);
        EXPECT_EQ(f.SearchText(), "");
        EXPECT_EQ(Selected(f), rPaint);
        f.reject();
    });
}

TEST_F(TagBrowserTest, TheWindowNamesTheChordsAtItsFoot)
{
    Browse("", [](TFrmTagBrowser& f) {
        ASSERT_TRUE(f.lblKeys);
        EXPECT_TRUE(f.lblKeys->isVisible());
        const QString text = f.lblKeys->text();
        for (const char* chord : {"Ctrl+* last search", "Ctrl++ references", "Ctrl+- hide", "Ctrl+/ tracking"})
            EXPECT_TRUE(text.contains(QString::fromLatin1(chord))) << chord;
        // Below the lists and the search panel, and whole within the window.
        EXPECT_GE(f.lblKeys->geometry().top(), f.lbxTags->geometry().bottom());
        EXPECT_LE(f.lblKeys->geometry().bottom(), f.rect().bottom());
        EXPECT_GE(f.lblKeys->height(), f.lblKeys->heightForWidth(f.lblKeys->width()));
        EXPECT_EQ(f.lblKeys->focusPolicy(), Qt::NoFocus);
        f.reject();
    });
}

TEST_F(TagBrowserTest, ScreenshotWithTheReferencesShown)
{
    const char* dir = std::getenv("TEMBRA_SCREENSHOT_DIR");
    if (!dir)
        GTEST_SKIP() << "TEMBRA_SCREENSHOT_DIR is not set";
    // Colours a user might pick, so the sections show.
    const int32_t colours[] = {0x00C0FFFF, 0x00C0E0FF, 0x00D0D0FF, 0x00D0FFD0, 0x00FFE0C0}; // settings 1..5
    {
        TExpRegistry settings;
        for (int n = 1; n <= 5; ++n)
            settings.WriteColor(n, colours[n - 1]);
    }
    QImage shot;
    Browse("Paint", [&shot](TFrmTagBrowser& f) {
        Key(f.lbxTags, Qt::Key_Plus, Qt::KeypadModifier);
        Type(f.lbxTags, "pa");
        QApplication::processEvents();
        shot = f.grab().toImage();
        f.reject();
    });
    {
        TExpRegistry settings;
        for (int n = 1; n <= 5; ++n)
            settings.WriteColor(n, clWhite);
    }
    const QString path = QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("browser.png"));
    ASSERT_TRUE(shot.save(path));
}

} // namespace
