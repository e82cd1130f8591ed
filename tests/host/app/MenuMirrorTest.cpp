// The menu bar follows the host's menu model: what an add-in inserts, changes or
// removes through the host interface shows in the real window's menus.
#include "tests/host/app/AppTestSupport.h"

#include "platform/ShortCut.h"

#include <QMenuBar>

namespace {

using apptest::IdeTest;
using sdk::TRef;

class MenuMirrorTest : public IdeTest {
protected:
    TRef<sdk::TIMenuItemIntf> EditMenu()
    {
        TRef<sdk::TIMainMenuIntf> mainMenu(FIde->Services()->GetMainMenu());
        return TRef<sdk::TIMenuItemIntf>(mainMenu->FindMenuItem("EditMenu"));
    }
};

TEST_F(MenuMirrorTest, TheBarHoldsTheIdesMenus)
{
    StartIde(false);
    EXPECT_EQ(Names(Window().menuBar()->actions()),
        QStringList({"FileMenu", "EditMenu", "SearchMenu", "ViewMenu", "SourceMenu", "HelpMenu"}));
    QStringList captions;
    for (QAction* a : Window().menuBar()->actions())
        captions << a->text();
    EXPECT_EQ(captions, QStringList({"&File", "&Edit", "&Search", "&View", "S&ource", "&Help"}));
    EXPECT_EQ(Names(Menu("FileMenu")->actions()),
        QStringList({"FileNewUnitItem", "FileOpenItem", "FileSaveItem", "FileSaveAsItem", "FileSaveAllItem",
            "FileRevertItem", "FileReopenEncodingItem", "FileSaveEncodingItem", "FileCloseItem", "FileCloseAllItem",
            "FilePrintSep", "FilePrintItem", "FileSep1", "FileReopenItem", "FileSep2", "FileExitItem"}));
    EXPECT_EQ(Names(Menu("EditMenu")->actions()),
        QStringList({"EditUndoItem", "EditRedoItem", "EditSep1", "EditCutItem", "EditCopyItem", "EditPasteItem",
            "EditSep2", "EditSelectAllItem"}));
    EXPECT_EQ(Names(Menu("SearchMenu")->actions()),
        QStringList({"SearchFindItem", "SearchFindNextItem", "SearchFindPreviousItem", "SearchReplaceItem",
            "SearchFindInFilesItem", "SearchSep1", "SearchGoToLineItem"}));
    EXPECT_EQ(Names(Menu("ViewMenu")->actions()),
        QStringList({"ViewZoomInItem", "ViewZoomOutItem", "ViewZoomResetItem", "ViewSep1", "ViewFoldAllItem",
            "ViewUnfoldAllItem", "ViewSep2", "ViewCodeExplorerItem"}));
    EXPECT_EQ(Names(Menu("SourceMenu")->actions()),
        QStringList({"SourceToggleCommentItem", "SourceIndentItem", "SourceUnindentItem", "SourceSep1",
            "SourceToggleBookmarkMenu", "SourceGoToBookmarkMenu"}));
    EXPECT_EQ(Menu("SourceGoToBookmarkMenu")->actions().size(), 10);
    EXPECT_EQ(Action("SourceToggleBookmark7Item")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+7")));
    EXPECT_EQ(Names(Menu("HelpMenu")->actions()), QStringList({"HelpLoadedExpertsItem", "HelpAboutItem"}));
    EXPECT_EQ(Action("EditUndoItem")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    EXPECT_EQ(Action("SearchFindNextItem")->shortcut(), QKeySequence(QStringLiteral("F3")));
    EXPECT_FALSE(Action("FileSaveItem")->isEnabled()) << "no document, nothing to save";
    EXPECT_TRUE(Action("FileNewUnitItem")->isEnabled());
    auto doc = Window().NewUnit();
    EXPECT_TRUE(Action("FileSaveItem")->isEnabled());

    // Undo and Redo follow what the buffer can undo and redo.
    EXPECT_FALSE(Action("EditUndoItem")->isEnabled());
    EXPECT_FALSE(Action("EditRedoItem")->isEnabled());
    doc->Editor()->insert(QStringLiteral("x"));
    EXPECT_TRUE(Action("EditUndoItem")->isEnabled());
    Action("EditUndoItem")->trigger();
    EXPECT_FALSE(Action("EditUndoItem")->isEnabled());
    EXPECT_TRUE(Action("EditRedoItem")->isEnabled());
    Action("EditRedoItem")->trigger();
    EXPECT_EQ(doc->Text().substr(0, 5), "xunit");
    EXPECT_FALSE(Action("EditRedoItem")->isEnabled());
}

TEST_F(MenuMirrorTest, AnInsertedItemShowsAtItsIndexAndLivesWithTheModel)
{
    StartIde(false);
    auto edit = EditMenu();
    ASSERT_TRUE(edit);
    std::vector<std::string> clicks;
    TRef<sdk::TIMenuItemIntf> item(edit->InsertItem(1, "&Mine", "MineItem", "my hint",
        platform::ShortCut('M', platform::scCtrl | platform::scAlt), 0, 0, sdk::mfEnabled | sdk::mfVisible,
        [&clicks](sdk::TIMenuItemIntf* sender) { clicks.push_back(sender->GetName()); }));
    TRef<sdk::TIMenuItemIntf> separator(edit->InsertItem(2, "-", "MineSepa", "", 0, 0, 0, sdk::mfVisible, nullptr));
    ASSERT_TRUE(item && separator);

    QMenu* menu = Menu("EditMenu");
    ASSERT_EQ(menu->actions().size(), 10);
    QAction* mine = menu->actions()[1];
    EXPECT_EQ(mine->objectName(), QStringLiteral("MineItem"));
    EXPECT_EQ(mine->text(), QStringLiteral("&Mine"));
    EXPECT_EQ(mine->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+M")));
    EXPECT_EQ(mine->statusTip(), QStringLiteral("my hint"));
    EXPECT_TRUE(mine->isEnabled());
    EXPECT_TRUE(menu->actions()[2]->isSeparator());

    mine->trigger();
    EXPECT_EQ(clicks, std::vector<std::string>{"MineItem"}) << "the handler gets its own item";

    EXPECT_TRUE(item->SetShortCut(platform::ShortCut(platform::vk::F1 + 8, 0)));
    EXPECT_EQ(mine->shortcut(), QKeySequence(QStringLiteral("F9")));
    EXPECT_TRUE(item->SetShortCut(0));
    EXPECT_TRUE(mine->shortcut().isEmpty());
    EXPECT_TRUE(item->SetCaption("M&ine too"));
    EXPECT_EQ(mine->text(), QStringLiteral("M&ine too"));
    EXPECT_TRUE(item->SetFlags(sdk::mfEnabled, 0));
    EXPECT_FALSE(mine->isEnabled());
    EXPECT_TRUE(item->SetFlags(sdk::mfVisible, 0));
    EXPECT_FALSE(mine->isVisible());

    // A child makes the item a submenu in the same place.
    TRef<sdk::TIMenuItemIntf> child(item->InsertItem(5, "Sub", "SubItem", "", 0, 0, 0, 6,
        [&clicks](sdk::TIMenuItemIntf* sender) { clicks.push_back(sender->GetName()); }));
    QMenu* sub = Menu("MineItem");
    ASSERT_TRUE(sub);
    EXPECT_EQ(menu->actions()[1], sub->menuAction());
    EXPECT_EQ(sub->menuAction()->text(), QStringLiteral("M&ine too"));
    ASSERT_EQ(sub->actions().size(), 1);
    sub->actions()[0]->trigger();
    EXPECT_EQ(clicks.back(), "SubItem");

    EXPECT_TRUE(separator->DestroyMenuItem());
    EXPECT_EQ(Names(menu->actions()).indexOf(QStringLiteral("MineSepa")), -1);
    EXPECT_EQ(menu->actions().size(), 9);
}

TEST_F(MenuMirrorTest, WhatAHandlerThrowsIsShownAndTheIdeGoesOn)
{
    StartIde();
    const std::string path = Files.File("Unit.pas");
    testing_support::WriteFile(path, "unit A;\n");
    auto doc = Window().Open(QString::fromStdString(path));
    auto edit = EditMenu();
    // A command that edits and then fails: its edit stays, as the handler left it.
    TRef<sdk::TIMenuItemIntf> failing(edit->InsertItem(99, "Fail", "FailItem", "", 0, 0, 0, 6,
        [this, path](sdk::TIMenuItemIntf*) {
            TRef<sdk::TIModuleInterface> module(FIde->Services()->GetModuleInterface(path));
            TRef<sdk::TIEditorInterface> editor(module->GetEditorInterface());
            TRef<sdk::TIEditWriter> writer(editor->CreateWriter());
            writer->Insert("{ done }");
            throw platform::EInOutError(2, "File not found");
        }));
    TRef<sdk::TIMenuItemIntf> odd(edit->InsertItem(99, "Odd", "OddItem", "", 0, 0, 0, 6,
        [](sdk::TIMenuItemIntf*) { throw 42; }));

    Action("FailItem")->trigger();
    EXPECT_EQ(testing_support::Messages(), std::vector<std::string>{"error:File not found"});
    EXPECT_EQ(doc->Text(), "{ done }unit A;\r\n");
    testing_support::ClearMessages();
    Action("OddItem")->trigger();
    EXPECT_EQ(testing_support::Messages(),
        std::vector<std::string>{"error:The command failed with an unknown error"});

    // Still a working editor: the next command and undo run as ever.
    Action("EditUndoItem")->trigger();
    EXPECT_EQ(doc->Text(), "unit A;\r\n");
    Action("FailItem")->trigger();
    EXPECT_EQ(doc->Text(), "{ done }unit A;\r\n");
}

} // namespace
