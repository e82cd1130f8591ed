#include "host/headless/HeadlessHost.h"
#include "host/kit/HostObjects.h"
#include "platform/Exceptions.h"
#include "platform/TextFile.h"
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

// A UTF-8 unit: the host objects show the add-in the Windows-1252 view of it, and
// what a writer puts in becomes UTF-8 between the characters it meant.
TEST(HeadlessHost, AUtf8UnitIsSeenInTheWindows1252ViewAndWrittenAsUtf8)
{
    headless::Host host;
    // 'Привет' and 'Café': six characters the code page lacks, then one it has.
    const std::string unit = "x := '\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 Caf\xC3\xA9';\r\nend.\r\n";
    host.OpenDocument("/u.pas", unit, kit::TTextEncoding::Utf8);
    sdk::TRef<sdk::TIModuleInterface> module(host.Services()->GetModuleInterface("/u.pas"));
    sdk::TRef<sdk::TIEditorInterface> editor(module->GetEditorInterface());
    auto read = [&editor] {
        sdk::TRef<sdk::TIEditReader> reader(editor->CreateReader());
        std::string out;
        char buf[5];
        for (int n; (n = reader->GetText(static_cast<int>(out.size()), buf, sizeof buf)) > 0;)
            out.append(buf, static_cast<size_t>(n));
        return out;
    };
    EXPECT_EQ(read(), "x := '?????? Caf\xE9';\r\nend.\r\n");
    EXPECT_EQ(editor->LinesInBuffer(), 3);
    {
        sdk::TRef<sdk::TIEditWriter> writer(editor->CreateWriter());
        ASSERT_TRUE(writer->CopyTo(13));  // after the six characters and a blank
        ASSERT_TRUE(writer->DeleteTo(17)); // "Caf\xE9", four characters
        ASSERT_TRUE(writer->Insert("\x80\xA9"));
        ASSERT_TRUE(writer->CopyTo(21));
        ASSERT_TRUE(writer->Insert("{ \xFC }"));
    }
    EXPECT_EQ(host.Text("/u.pas"),
        "x := '\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x82\xAC\xC2\xA9';\r\n{ \xC3\xBC }end.\r\n");
    EXPECT_EQ(read(), "x := '?????? \x80\xA9';\r\n{ \xFC }end.\r\n");
    host.Undo("/u.pas");
    EXPECT_EQ(host.Text("/u.pas"), unit) << "one undo step gives the bytes back";

    // The same edits in a Windows-1252 unit land as its own bytes.
    host.OpenDocument("/w.pas", "x := '?????? Caf\xE9';\r\nend.\r\n");
    sdk::TRef<sdk::TIModuleInterface> wmodule(host.Services()->GetModuleInterface("/w.pas"));
    sdk::TRef<sdk::TIEditorInterface> weditor(wmodule->GetEditorInterface());
    {
        sdk::TRef<sdk::TIEditWriter> writer(weditor->CreateWriter());
        writer->CopyTo(13);
        writer->DeleteTo(17);
        writer->Insert("\x80\xA9");
    }
    EXPECT_EQ(host.Text("/w.pas"), "x := '?????? \x80\xA9';\r\nend.\r\n");
}

// The add-in reads a unit's file for its tags, references and version: a UTF-8 unit's
// file is read in the same view as its buffer, while the host lives.
TEST(HeadlessHost, TheFileOfAUtf8UnitIsReadInTheSameView)
{
    testing_support::TempDir dir;
    const std::string utf8 = dir.Write("Utf8.pas", "\xEF\xBB\xBFunit Utf8; { \xE6\xBC\xA2 \xC3\xA9 }\n");
    const std::string ansi = dir.Write("Ansi.pas", "unit Ansi; { \xC3\xA9 }\n");
    auto firstLine = [](const std::string& path) {
        platform::TTextFileReader reader(path);
        std::string line;
        reader.ReadLine(line);
        return line;
    };
    {
        headless::Host host;
        host.OpenDocument(utf8, "unit Utf8; { \xE6\xBC\xA2 \xC3\xA9 }\r\n", kit::TTextEncoding::Utf8);
        host.OpenDocument(ansi, "unit Ansi; { \xC3\xA9 }\r\n");
        EXPECT_EQ(firstLine(utf8), "unit Utf8; { ? \xE9 }") << "its mark left out, each character one byte";
        EXPECT_EQ(firstLine(ansi), "unit Ansi; { \xC3\xA9 }") << "a Windows-1252 unit's file is its bytes";
        host.CloseDocument(utf8);
        EXPECT_EQ(firstLine(utf8), "\xEF\xBB\xBFunit Utf8; { \xE6\xBC\xA2 \xC3\xA9 }") << "a file not open is its bytes";
        host.OpenDocument(utf8, "", kit::TTextEncoding::Utf8);
    }
    EXPECT_EQ(firstLine(utf8), "\xEF\xBB\xBFunit Utf8; { \xE6\xBC\xA2 \xC3\xA9 }") << "once the host is gone";
}

} // namespace
