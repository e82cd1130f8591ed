#include "host/headless/HeadlessHost.h"
#include "host/kit/HostObjects.h"
#include "platform/Exceptions.h"
#include "tests/support/Support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HeadlessHost, MenuHasFileThenEditWithUndoAndRedo)
{
    headless::Host host;
    const auto& top = host.Menu().Root().Children();
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0]->Caption, "&File");
    EXPECT_EQ(top[1]->Name, "EditMenu");
    EXPECT_EQ(top[1]->Index(), 1);
    ASSERT_EQ(top[1]->Children().size(), 2u);
    EXPECT_EQ(top[1]->Children()[0]->Caption, "&Undo");
    EXPECT_EQ(top[1]->Children()[1]->Caption, "&Redo");

    sdk::TRef<sdk::TIMainMenuIntf> menu(host.Services()->GetMainMenu());
    sdk::TRef<sdk::TIMenuItemIntf> edit(menu->FindMenuItem("EditMenu"));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->GetIndex(), 1);
    sdk::TRef<sdk::TIMenuItemIntf> bar(menu->GetMenuItems());
    EXPECT_EQ(bar->GetItemCount(), 2);

    headless::Host bare(false);
    sdk::TRef<sdk::TIMainMenuIntf> bareMenu(bare.Services()->GetMainMenu());
    EXPECT_EQ(bareMenu->FindMenuItem("EditMenu"), nullptr);
    EXPECT_EQ(bare.Menu().Root().Children().size(), 1u);
}

TEST(HeadlessHost, OpenFileReadsFilesOnDiskAndMakesThemCurrent)
{
    testing_support::TempDir dir;
    const std::string unit = dir.File("Unit1.pas");
    testing_support::WriteFile(unit, std::string("unit Unit1;\r\n\0\x1a\xe9", 16));
    headless::Host host;
    sdk::TIToolServices* services = host.Services();
    EXPECT_FALSE(services->OpenFile(dir.File("Missing.pas")));
    EXPECT_FALSE(services->OpenFile(dir.Path())) << "a directory is no file";
    EXPECT_EQ(services->GetCurrentFile(), "");

    ASSERT_TRUE(services->OpenFile(unit));
    EXPECT_TRUE(services->IsFileOpen(unit));
    EXPECT_EQ(services->GetCurrentFile(), unit);
    EXPECT_EQ(host.Text(unit), std::string("unit Unit1;\r\n\0\x1a\xe9", 16)) << "byte for byte";

    // Saving writes the edited bytes back.
    host.OpenDocument("/elsewhere.pas", "x");
    ASSERT_TRUE(services->OpenFile(unit)); // already open: made current again
    EXPECT_EQ(services->GetCurrentFile(), unit);
    {
        sdk::TRef<sdk::TIModuleInterface> module(services->GetModuleInterface(unit));
        sdk::TRef<sdk::TIEditorInterface> editor(module->GetEditorInterface());
        {
            sdk::TRef<sdk::TIEditWriter> writer(editor->CreateWriter());
            writer->CopyTo(11);
            writer->Insert(" { saved }");
        }
        EXPECT_TRUE(module->Save(false));
        EXPECT_FALSE(editor->BufferModified());
    }
    EXPECT_EQ(testing_support::ReadFile(unit), std::string("unit Unit1; { saved }\r\n\0\x1a\xe9", 26));
}

TEST(HeadlessHost, CurrentFileNeedNotBeOpenAndClosingMovesIt)
{
    headless::Host host;
    host.OpenDocument("/a.pas", "a");
    host.OpenDocument("/b.pas", "b");
    host.SetCurrentFile("/gone.pas");
    EXPECT_EQ(host.Services()->GetCurrentFile(), "/gone.pas");
    EXPECT_FALSE(host.Services()->IsFileOpen("/gone.pas"));
    host.SetCurrentFile("/b.pas");
    host.CloseDocument("/b.pas");
    EXPECT_EQ(host.Services()->GetCurrentFile(), "/a.pas");
    host.CloseDocument("/a.pas");
    EXPECT_EQ(host.Services()->GetCurrentFile(), "");
    EXPECT_THROW(host.Text("/a.pas"), platform::Exception);
}

TEST(HeadlessHost, SnapshotsKeepTheirBytesAcrossEditsAndUndo)
{
    headless::Host host;
    host.OpenDocument("/u.pas", "one\r\ntwo\r\n");
    sdk::TRef<sdk::TIModuleInterface> module(host.Services()->GetModuleInterface("/u.pas"));
    sdk::TRef<sdk::TIEditorInterface> editor(module->GetEditorInterface());
    auto write = [&](int copyTo, int deleteTo, const char* text) {
        sdk::TRef<sdk::TIEditWriter> writer(editor->CreateWriter());
        writer->CopyTo(copyTo);
        writer->DeleteTo(deleteTo);
        writer->Insert(text);
    };
    auto read = [](sdk::TIEditReader& r) {
        char buf[64];
        return std::string(buf, static_cast<size_t>(r.GetText(0, buf, sizeof buf)));
    };
    write(0, 3, "ONE"); // no snapshot alive: edited in place
    sdk::TRef<sdk::TIEditReader> first(editor->CreateReader());
    write(5, 8, "TWO"); // a snapshot alive: copied
    sdk::TRef<sdk::TIEditReader> second(editor->CreateReader());
    write(10, 10, "three\r\n");
    EXPECT_EQ(read(*first.get()), "ONE\r\ntwo\r\n");
    EXPECT_EQ(read(*second.get()), "ONE\r\nTWO\r\n");
    EXPECT_EQ(host.Text("/u.pas"), "ONE\r\nTWO\r\nthree\r\n");
    EXPECT_EQ(host.UndoCount("/u.pas"), 3);
    host.Undo("/u.pas");
    host.Undo("/u.pas");
    EXPECT_EQ(host.Text("/u.pas"), "ONE\r\ntwo\r\n");
    EXPECT_EQ(read(*second.get()), "ONE\r\nTWO\r\n");
    host.Undo("/u.pas");
    host.Undo("/u.pas"); // nothing left to undo
    EXPECT_EQ(host.Text("/u.pas"), "one\r\ntwo\r\n");
    EXPECT_EQ(host.UndoCount("/u.pas"), 0);
    EXPECT_EQ(editor->LinesInBuffer(), 3);
}

TEST(HeadlessHost, EveryHostObjectIsCountedUntilReleased)
{
    const int before = kit::LiveHostObjects();
    {
        headless::Host host; // holds its services object
        EXPECT_EQ(kit::LiveHostObjects(), before + 1);
        host.OpenDocument("/u.pas", "x");
        sdk::TIToolServices* s = host.Services();
        sdk::TRef<sdk::TIMainMenuIntf> menu(s->GetMainMenu());
        sdk::TRef<sdk::TIMenuItemIntf> item(menu->FindMenuItem("EditMenu"));
        sdk::TRef<sdk::TIModuleInterface> module(s->GetModuleInterface("/u.pas"));
        sdk::TRef<sdk::TIEditorInterface> editor(module->GetEditorInterface());
        sdk::TRef<sdk::TIEditReader> reader(editor->CreateReader());
        sdk::TRef<sdk::TIEditWriter> writer(editor->CreateWriter());
        sdk::TRef<sdk::TIEditView> view(editor->GetView(0));
        EXPECT_EQ(kit::LiveHostObjects(), before + 8);
    }
    EXPECT_EQ(kit::LiveHostObjects(), before);
}

} // namespace
