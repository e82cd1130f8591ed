// The editor objects of the kit (reader, writer, view) over the headless host's buffers.
#include "host/headless/HeadlessHost.h"
#include "host/kit/HostObjects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kFile = "/src/Unit1.pas";

class EditorObjects : public ::testing::Test {
protected:
    void SetUp() override { FLiveBefore = kit::LiveHostObjects(); }
    void TearDown() override { EXPECT_EQ(kit::LiveHostObjects(), FLiveBefore) << "a host object was not released"; }

    sdk::TRef<sdk::TIEditorInterface> Editor(const std::string& path = kFile)
    {
        sdk::TRef<sdk::TIModuleInterface> module(Host.Services()->GetModuleInterface(path));
        EXPECT_TRUE(module);
        return sdk::TRef<sdk::TIEditorInterface>(module ? module->GetEditorInterface() : nullptr);
    }

    static std::string ReadAll(sdk::TIEditReader& reader)
    {
        std::string out;
        char chunk[3];
        int n;
        while ((n = reader.GetText(static_cast<int>(out.size()), chunk, sizeof chunk)) > 0)
            out.append(chunk, static_cast<size_t>(n));
        return out;
    }

    headless::Host Host;

private:
    int FLiveBefore = 0;
};

struct WriterCase {
    const char* Name;
    std::vector<std::string> Ops; // "c<n>" CopyTo, "d<n>" DeleteTo, "i<text>" Insert
    std::vector<bool> Results;
    std::string Expected;
};

TEST_F(EditorObjects, WriterKeepsDropsInsertsAndTheRestFollows)
{
    const std::vector<WriterCase> cases = {
        {"nothing written", {}, {}, "abcdef"},
        {"insert at the start", {"iX"}, {true}, "Xabcdef"},
        {"copy then insert", {"c3", "iXY"}, {true, true}, "abcXYdef"},
        {"delete a middle piece", {"c1", "d3"}, {true, true}, "adef"},
        {"delete then insert replaces", {"c2", "d4", "iZZ"}, {true, true, true}, "abZZef"},
        {"insert then delete", {"iQ", "d2"}, {true, true}, "Qcdef"},
        {"behind the current point fails", {"c4", "c2", "d3", "i!"}, {true, false, false, true}, "abcd!ef"},
        {"negative position fails", {"c-1", "d-1"}, {false, false}, "abcdef"},
        {"past the end stops at the end", {"c99", "i+"}, {true, true}, "abcdef+"},
        {"delete past the end drops the rest", {"c2", "d99"}, {true, true}, "ab"},
        {"several pieces", {"c1", "i1", "c3", "d4", "i2", "i3"}, {true, true, true, true, true, true}, "a1bc23ef"},
        {"same point again is allowed", {"c2", "c2", "d2", "i-"}, {true, true, true, true}, "ab-cdef"},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Host.OpenDocument(kFile, "abcdef");
        auto editor = Editor();
        {
            sdk::TRef<sdk::TIEditWriter> writer(editor->CreateWriter());
            ASSERT_TRUE(writer);
            for (size_t i = 0; i < c.Ops.size(); ++i) {
                const std::string& op = c.Ops[i];
                bool ok = false;
                if (op[0] == 'c')
                    ok = writer->CopyTo(std::stoi(op.substr(1)));
                else if (op[0] == 'd')
                    ok = writer->DeleteTo(std::stoi(op.substr(1)));
                else
                    ok = writer->Insert(op.c_str() + 1);
                EXPECT_EQ(ok, c.Results[i]) << "op " << op;
            }
            EXPECT_EQ(Host.Text(kFile), "abcdef") << "edits land only on release";
        }
        EXPECT_EQ(Host.Text(kFile), c.Expected);
        EXPECT_EQ(Host.UndoCount(kFile), c.Expected == "abcdef" ? 0 : 1);
        EXPECT_EQ(editor->BufferModified(), c.Expected != "abcdef");
    }
}

TEST_F(EditorObjects, WriterLandsAsOneUndoStep)
{
    Host.OpenDocument(kFile, "unit A;\r\nend.\r\n");
    auto editor = Editor();
    {
        sdk::TRef<sdk::TIEditWriter> writer(editor->CreateWriter());
        EXPECT_TRUE(writer->Insert("{ head }\r\n"));
        EXPECT_TRUE(writer->CopyTo(9));
        EXPECT_EQ(writer->Position(), 9);
        EXPECT_TRUE(writer->Insert("begin\r\n"));
        EXPECT_TRUE(writer->DeleteTo(11));
        EXPECT_TRUE(writer->Insert("en"));
    }
    EXPECT_EQ(Host.Text(kFile), "{ head }\r\nunit A;\r\nbegin\r\nend.\r\n");
    EXPECT_EQ(editor->LinesInBuffer(), 5);
    EXPECT_EQ(Host.UndoCount(kFile), 1);
    Host.Undo(kFile);
    EXPECT_EQ(Host.Text(kFile), "unit A;\r\nend.\r\n");
    EXPECT_EQ(editor->LinesInBuffer(), 3);
    EXPECT_EQ(Host.UndoCount(kFile), 0);
}

TEST_F(EditorObjects, OneWriterAtATimeAndNullTextRefused)
{
    Host.OpenDocument(kFile, "abc");
    auto editor = Editor();
    {
        sdk::TRef<sdk::TIEditWriter> first(editor->CreateWriter());
        ASSERT_TRUE(first);
        EXPECT_EQ(editor->CreateWriter(), nullptr) << "a second writer would rewrite a stale original";
        EXPECT_FALSE(first->Insert(nullptr));
        EXPECT_TRUE(first->Insert(""));
    }
    EXPECT_EQ(Host.UndoCount(kFile), 0) << "an empty insert is no edit";
    sdk::TRef<sdk::TIEditWriter> again(editor->CreateWriter());
    EXPECT_TRUE(again);
}

TEST_F(EditorObjects, ReaderSeesTheBufferAsItWasWhenMade)
{
    Host.OpenDocument(kFile, "first text");
    auto editor = Editor();
    sdk::TRef<sdk::TIEditReader> before(editor->CreateReader());
    {
        sdk::TRef<sdk::TIEditWriter> writer(editor->CreateWriter());
        writer->DeleteTo(5);
        writer->Insert("second");
    }
    sdk::TRef<sdk::TIEditReader> after(editor->CreateReader());
    const long callsBefore = Host.ReadCalls(kFile);
    EXPECT_EQ(ReadAll(*before.get()), "first text");
    EXPECT_EQ(ReadAll(*after.get()), "second text");
    EXPECT_EQ(Host.ReadCalls(kFile), callsBefore + 4 + 1 + 4 + 1);

    char buf[8] = {};
    EXPECT_EQ(after->GetText(9, buf, 8), 2); // fewer at the end
    EXPECT_EQ(std::string(buf, 2), "xt");
    EXPECT_EQ(after->GetText(11, buf, 8), 0);
    EXPECT_EQ(after->GetText(500, buf, 8), 0);
    EXPECT_EQ(after->GetText(-1, buf, 8), 0);
    EXPECT_EQ(after->GetText(0, buf, 0), 0);
    EXPECT_EQ(after->GetText(0, nullptr, 8), 0);
}

TEST_F(EditorObjects, PositionSetDuringAWriterLandsAfterIt)
{
    Host.OpenDocument(kFile, "a\r\nb\r\n");
    auto editor = Editor();
    EXPECT_EQ(editor->GetViewCount(), 1);
    EXPECT_EQ(editor->GetView(1), nullptr);
    sdk::TRef<sdk::TIEditView> view(editor->GetView(0));
    ASSERT_TRUE(view);
    sdk::TEditPos pos;
    EXPECT_TRUE(view->GetPos(0, pos));
    EXPECT_EQ(pos, (sdk::TEditPos{1, 1}));
    EXPECT_FALSE(view->GetPos(2, pos));
    EXPECT_FALSE(view->SetPos(2, sdk::TEditPos{1, 1}));

    // No writer open: at once, past a line's end allowed.
    EXPECT_TRUE(view->SetPos(0, sdk::TEditPos{40, 2}));
    EXPECT_EQ(Host.Cursor(kFile), (sdk::TEditPos{40, 2}));

    {
        sdk::TRef<sdk::TIEditWriter> writer(editor->CreateWriter());
        writer->Insert("x\r\ny\r\n");
        EXPECT_TRUE(view->SetPos(0, sdk::TEditPos{1, 4}));
        EXPECT_TRUE(view->SetPos(1, sdk::TEditPos{1, 3}));
        EXPECT_EQ(Host.Cursor(kFile), (sdk::TEditPos{40, 2})) << "waits for the writer";
        EXPECT_EQ(Host.Top(kFile), (sdk::TEditPos{1, 1}));
    }
    EXPECT_EQ(Host.Text(kFile), "x\r\ny\r\na\r\nb\r\n");
    EXPECT_EQ(Host.Cursor(kFile), (sdk::TEditPos{1, 4}));
    EXPECT_EQ(Host.Top(kFile), (sdk::TEditPos{1, 3}));

    // Once landed, a later writer starts with nothing waiting.
    Host.SetCursor(kFile, sdk::TEditPos{2, 2});
    {
        sdk::TRef<sdk::TIEditWriter> writer(editor->CreateWriter());
    }
    EXPECT_EQ(Host.Cursor(kFile), (sdk::TEditPos{2, 2}));
}

TEST_F(EditorObjects, ServicesFindModulesOfOpenFilesOnly)
{
    sdk::TIToolServices* services = Host.Services();
    EXPECT_EQ(services->GetCurrentFile(), "");
    EXPECT_EQ(services->GetModuleInterface(kFile), nullptr);
    Host.OpenDocument(kFile, "x");
    Host.OpenDocument("/src/Other.pas", "y");
    EXPECT_EQ(services->GetCurrentFile(), "/src/Other.pas");
    EXPECT_TRUE(services->IsFileOpen(kFile));
    EXPECT_FALSE(services->IsFileOpen("/src/unit1.pas")) << "paths compare exactly";
    EXPECT_EQ(services->GetUnitCount(), 2);
    EXPECT_EQ(services->GetUnitName(0), kFile);
    EXPECT_EQ(services->GetUnitName(2), "");
    EXPECT_EQ(services->GetParentHandle(), nullptr);
    auto editor = Editor();
    EXPECT_EQ(editor->FileName(), kFile);

    // A module whose document was closed stays usable.
    Host.CloseDocument(kFile);
    EXPECT_EQ(services->GetModuleInterface(kFile), nullptr);
    sdk::TRef<sdk::TIEditReader> reader(editor->CreateReader());
    EXPECT_EQ(ReadAll(*reader.get()), "x");
}

} // namespace
