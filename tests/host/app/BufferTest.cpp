// The host objects over a QScintilla buffer of the real window: readers see the bytes
// as they were, writers land as one undo step, positions set during a writer apply
// after it.
#include "tests/host/app/AppTestSupport.h"

#include "host/kit/HostObjects.h"

#include <QTest>

#include <cstring>

namespace {

using apptest::IdeTest;
using sdk::TRef;

class BufferTest : public IdeTest {
protected:
    // A unit on disk, opened in a tab.
    std::shared_ptr<app::Document> OpenUnit(const std::string& bytes, const std::string& name = "Unit.pas")
    {
        testing_support::WriteFile(Files.File(name), bytes);
        return Window().Open(QString::fromStdString(Files.File(name)));
    }
    TRef<sdk::TIEditorInterface> EditorOf(const app::Document& doc)
    {
        TRef<sdk::TIModuleInterface> module(FIde->Services()->GetModuleInterface(doc.FileName()));
        EXPECT_TRUE(module);
        return TRef<sdk::TIEditorInterface>(module ? module->GetEditorInterface() : nullptr);
    }
    static std::string ReadAll(sdk::TIEditReader* reader)
    {
        std::string out;
        char buf[7]; // small on purpose: many reads per text
        for (int n; (n = reader->GetText(static_cast<int>(out.size()), buf, sizeof buf)) > 0;)
            out.append(buf, static_cast<size_t>(n));
        return out;
    }
};

struct WriterCase {
    const char* Name;
    const char* Original;
    const char* Ops; // "c5" CopyTo(5), "d7" DeleteTo(7), "i:text|" Insert("text")
    const char* Expected;
};

const WriterCase WriterCases[] = {
    {"insert at start", "begin\r\nend.\r\n", "i:{ header }\r\n|", "{ header }\r\nbegin\r\nend.\r\n"},
    {"replace a word", "x := Foo;\r\n", "c5d8i:Bar|", "x := Bar;\r\n"},
    {"rest follows", "abc\r\ndef\r\nghi", "c5i:>|", "abc\r\n>def\r\nghi"},
    {"delete to end", "abc\r\ndef", "c3d99", "abc"},
    {"copy past end", "abc", "c99i:!|", "abc!"},
    {"two places", "a b c", "c1i:1|c3i:2|d4", "a1 b2c"},
    {"nothing", "keep\r\n", "", "keep\r\n"},
};

void RunOps(sdk::TIEditWriter* writer, const char* ops)
{
    for (const char* p = ops; *p;) {
        const char op = *p++;
        if (op == 'i') {
            ++p; // ':'
            const char* end = std::strchr(p, '|');
            ASSERT_TRUE(writer->Insert(std::string(p, end).c_str()));
            p = end + 1;
        } else {
            char* end = nullptr;
            const int pos = static_cast<int>(std::strtol(p, &end, 10));
            p = end;
            ASSERT_TRUE(op == 'c' ? writer->CopyTo(pos) : writer->DeleteTo(pos)) << op << pos;
        }
    }
}

TEST_F(BufferTest, WritersCopyDeleteAndInsertAndTheRestFollows)
{
    StartIde();
    for (const WriterCase& c : WriterCases) {
        SCOPED_TRACE(c.Name);
        auto doc = OpenUnit(c.Original, std::string(c.Name) + ".pas");
        ASSERT_TRUE(doc);
        auto editor = EditorOf(*doc);
        {
            TRef<sdk::TIEditWriter> writer(editor->CreateWriter());
            ASSERT_TRUE(writer);
            RunOps(writer.get(), c.Ops);
            EXPECT_EQ(doc->Text(), c.Original) << "nothing lands before the last Release";
        }
        EXPECT_EQ(doc->Text(), c.Expected);
        EXPECT_EQ(doc->Modified(), std::strcmp(c.Original, c.Expected) != 0);
    }
}

TEST_F(BufferTest, APositionBehindTheCurrentPointFails)
{
    StartIde();
    auto doc = OpenUnit("unit Unit;\r\n");
    auto editor = EditorOf(*doc);
    {
        TRef<sdk::TIEditWriter> writer(editor->CreateWriter());
        EXPECT_TRUE(writer->CopyTo(5));
        EXPECT_FALSE(writer->CopyTo(4));
        EXPECT_FALSE(writer->DeleteTo(2));
        EXPECT_EQ(writer->Position(), 5);
        EXPECT_TRUE(writer->DeleteTo(9));
        EXPECT_FALSE(writer->CopyTo(8));
        EXPECT_TRUE(writer->Insert("Demo"));
    }
    EXPECT_EQ(doc->Text(), "unit Demo;\r\n");
}

TEST_F(BufferTest, OneUndoStepUndoesAWholeCommand)
{
    StartIde();
    const std::string original = "unit Unit;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n";
    auto doc = OpenUnit(original);
    {
        auto editor = EditorOf(*doc);
        TRef<sdk::TIEditWriter> writer(editor->CreateWriter());
        writer->Insert("{ header }\r\n");
        writer->CopyTo(5);
        writer->DeleteTo(9);
        writer->Insert("Other");
        writer->CopyTo(25);
        writer->Insert("uses SysUtils;\r\n");
    }
    const std::string edited = "{ header }\r\nunit Other;\r\n\r\ninterface\r\nuses SysUtils;\r\n\r\nimplementation\r\n\r\nend.\r\n";
    ASSERT_EQ(doc->Text(), edited);
    doc->Editor()->undo();
    EXPECT_EQ(doc->Text(), original);
    EXPECT_FALSE(doc->Modified());
    EXPECT_FALSE(doc->Editor()->isUndoAvailable()) << "the command was one step, and loading is none";
    doc->Editor()->redo();
    EXPECT_EQ(doc->Text(), edited);
}

TEST_F(BufferTest, ACursorSetDuringAWriterLandsWhereTheAddInMeantIt)
{
    StartIde();
    auto doc = OpenUnit("begin\r\n  Foo;\r\nend.\r\n");
    auto editor = EditorOf(*doc);
    TRef<sdk::TIEditView> view(editor->GetView(0));
    ASSERT_TRUE(view);
    {
        TRef<sdk::TIEditWriter> writer(editor->CreateWriter());
        writer->CopyTo(9);
        writer->DeleteTo(12);
        writer->Insert("if X then\r\n  begin\r\n    \r\n  end;");
        // Line 4, column 5 of the text as it will be: inside the new block.
        EXPECT_TRUE(view->SetPos(0, sdk::TEditPos{5, 4}));
        sdk::TEditPos now;
        view->GetPos(0, now);
        EXPECT_EQ(now, (sdk::TEditPos{1, 1})) << "moved before the edits landed";
    }
    EXPECT_EQ(doc->Text(), "begin\r\n  if X then\r\n  begin\r\n    \r\n  end;;\r\nend.\r\n");
    sdk::TEditPos pos;
    ASSERT_TRUE(view->GetPos(0, pos));
    EXPECT_EQ(pos, (sdk::TEditPos{5, 4}));
    // Past the end of a line: the cursor stands in virtual space.
    view->SetPos(0, sdk::TEditPos{40, 1});
    view->GetPos(0, pos);
    EXPECT_EQ(pos, (sdk::TEditPos{40, 1}));
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    QTest::qWait(20);
    EXPECT_EQ(Window().StatusPosition(), QStringLiteral("Line 1, Col 40"));
}

TEST_F(BufferTest, TheViewsTopLineAndCursorMapBothWays)
{
    StartIde();
    auto doc = OpenUnit(testing_support::ReadFile(testing_support::SourcePath("data/samples/Shapes.pas")));
    Window().resize(900, 600);
    Window().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    auto editor = EditorOf(*doc);
    TRef<sdk::TIEditView> view(editor->GetView(0));
    sdk::TEditPos pos;
    ASSERT_TRUE(view->GetPos(1, pos));
    EXPECT_EQ(pos, (sdk::TEditPos{1, 1}));
    EXPECT_TRUE(view->SetPos(1, sdk::TEditPos{1, 120}));
    view->GetPos(1, pos);
    EXPECT_EQ(pos, (sdk::TEditPos{1, 120}));
    EXPECT_EQ(doc->Editor()->firstVisibleLine(), 119);

    // A cursor set far away brings its line into view.
    view->SetPos(0, sdk::TEditPos{3, 300});
    view->GetPos(0, pos);
    EXPECT_EQ(pos, (sdk::TEditPos{3, 300}));
    view->GetPos(1, pos);
    // A copy: the packed field itself cannot be bound to the comparison's reference.
    const int top = pos.Line;
    EXPECT_LE(top, 300);
    EXPECT_GT(top + doc->Editor()->SendScintilla(QsciScintilla::SCI_LINESONSCREEN), 300);
    // Lines beyond the end land on the last one; column 0 on column 1.
    view->SetPos(0, sdk::TEditPos{0, 99999});
    view->GetPos(0, pos);
    EXPECT_EQ(pos, (sdk::TEditPos{1, doc->LineCount()}));
    EXPECT_FALSE(view->SetPos(2, pos));
}

TEST_F(BufferTest, ReaderOffsetsCountTheCrLfOfAnLfFile)
{
    StartIde();
    auto doc = OpenUnit("abc\ndef\n\nxyz");
    auto editor = EditorOf(*doc);
    TRef<sdk::TIEditReader> reader(editor->CreateReader());
    char buf[16] = {};
    EXPECT_EQ(reader->GetText(0, buf, 5), 5);
    EXPECT_EQ(std::string(buf, 5), "abc\r\n");
    EXPECT_EQ(reader->GetText(5, buf, 3), 3);
    EXPECT_EQ(std::string(buf, 3), "def");
    EXPECT_EQ(reader->GetText(10, buf, 2), 2);
    EXPECT_EQ(std::string(buf, 2), "\r\n") << "an empty line is its CR LF";
    EXPECT_EQ(reader->GetText(12, buf, 16), 3) << "fewer at the end";
    EXPECT_EQ(std::string(buf, 3), "xyz");
    EXPECT_EQ(reader->GetText(15, buf, 4), 0);
    EXPECT_EQ(reader->GetText(99, buf, 4), 0);
    EXPECT_EQ(editor->LinesInBuffer(), 4);
}

TEST_F(BufferTest, ReadersKeepTheirTextWithoutACopyPerRead)
{
    StartIde();
    auto doc = OpenUnit("unit A;\r\nbegin\r\nend.\r\n");
    auto editor = EditorOf(*doc);
    TRef<sdk::TIEditReader> first(editor->CreateReader());
    TRef<sdk::TIEditReader> second(editor->CreateReader());
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(ReadAll(first.get()), "unit A;\r\nbegin\r\nend.\r\n");
    EXPECT_EQ(doc->SnapshotCopies(), 0) << "readers of an unchanged buffer copy nothing";

    // The user types: both readers still see the text as it was, from one copy.
    doc->Editor()->setCursorPosition(1, 0);
    doc->Editor()->insert(QStringLiteral("  "));
    EXPECT_EQ(doc->SnapshotCopies(), 1);
    EXPECT_EQ(ReadAll(first.get()), "unit A;\r\nbegin\r\nend.\r\n");
    EXPECT_EQ(ReadAll(second.get()), "unit A;\r\nbegin\r\nend.\r\n");

    TRef<sdk::TIEditReader> third(editor->CreateReader());
    EXPECT_EQ(ReadAll(third.get()), "unit A;\r\n  begin\r\nend.\r\n");
    doc->Editor()->undo();
    EXPECT_EQ(ReadAll(third.get()), "unit A;\r\n  begin\r\nend.\r\n") << "undo is a change too";
    EXPECT_EQ(doc->SnapshotCopies(), 2);
    // A writer's edits as well.
    TRef<sdk::TIEditReader> fourth(editor->CreateReader());
    {
        TRef<sdk::TIEditWriter> writer(editor->CreateWriter());
        writer->Insert("{}");
    }
    EXPECT_EQ(ReadAll(fourth.get()), "unit A;\r\nbegin\r\nend.\r\n");
    EXPECT_EQ(doc->SnapshotCopies(), 3);
}

TEST_F(BufferTest, HostObjectsOutlivingTheirTabStayUsable)
{
    StartIde();
    auto doc = OpenUnit("unit A;\r\n");
    const std::string path = doc->FileName();
    auto editor = EditorOf(*doc);
    TRef<sdk::TIEditReader> reader(editor->CreateReader());
    doc->Editor()->insert(QStringLiteral("x"));
    Script->SaveAnswers.push_back(app::Prompts::TSaveAnswer::Discard);
    ASSERT_TRUE(Window().CloseDocument(*doc));
    doc.reset();
    EXPECT_FALSE(FIde->Services()->IsFileOpen(path));
    EXPECT_EQ(ReadAll(reader.get()), "unit A;\r\n");
    TRef<sdk::TIEditReader> late(editor->CreateReader());
    EXPECT_EQ(ReadAll(late.get()), "xunit A;\r\n");
    {
        TRef<sdk::TIEditWriter> writer(editor->CreateWriter());
        writer->Insert("{}");
    }
    TRef<sdk::TIEditView> view(editor->GetView(0));
    view->SetPos(0, sdk::TEditPos{3, 1});
    sdk::TEditPos pos;
    view->GetPos(0, pos);
    EXPECT_EQ(pos, (sdk::TEditPos{3, 1}));
    EXPECT_EQ(testing_support::ReadFile(path), "unit A;\r\n") << "a closed document is not written";
}

TEST_F(BufferTest, ServicesNameTheActiveTabAndOpenFilesByPath)
{
    StartIde();
    sdk::TIToolServices* services = FIde->Services();
    EXPECT_EQ(services->GetCurrentFile(), "");
    auto a = OpenUnit("unit A;\r\n", "A.pas");
    auto b = OpenUnit("unit B;\r\n", "B.pas");
    EXPECT_EQ(services->GetCurrentFile(), Files.File("B.pas"));
    EXPECT_EQ(services->GetUnitCount(), 2);
    EXPECT_EQ(services->GetUnitName(0), Files.File("A.pas"));
    EXPECT_TRUE(services->IsFileOpen(Files.File("A.pas")));
    EXPECT_TRUE(services->IsFileOpen(Files.Path() + "/./A.pas")) << "paths compare as absolute paths";
    EXPECT_FALSE(services->IsFileOpen(Files.File("C.pas")));
    EXPECT_EQ(TRef<sdk::TIModuleInterface>(services->GetModuleInterface(Files.File("C.pas"))).get(), nullptr);

    testing_support::WriteFile(Files.File("C.pas"), "unit C;\n");
    EXPECT_TRUE(services->OpenFile(Files.File("C.pas")));
    EXPECT_EQ(services->GetCurrentFile(), Files.File("C.pas")) << "an opened file is the active one";
    EXPECT_EQ(Window().DocumentCount(), 3);
    EXPECT_TRUE(services->OpenFile(Files.File("A.pas")));
    EXPECT_EQ(Window().DocumentCount(), 3) << "an open file gets no second tab";
    EXPECT_EQ(services->GetCurrentFile(), Files.File("A.pas"));
    EXPECT_FALSE(services->OpenFile(Files.File("Missing.pas")));
    EXPECT_FALSE(services->OpenFile(Files.Path()));
    EXPECT_EQ(services->GetParentHandle(), static_cast<void*>(static_cast<QWidget*>(&Window())));
    EXPECT_EQ(testing_support::Messages(), std::vector<std::string>()) << "the host says nothing; the add-in does";
}

} // namespace
