#include "addin/editor/EdReader.h"

#include "tests/addin/core/CommandFixture.h"

#include "platform/Exceptions.h"

namespace {

using namespace addin;
using sdk::TEditPos;
using sdk::TRef;

// An editor on a document of the headless host, and a reader made on it.
struct OpenUnit {
    OpenUnit(headless::Host& host, const std::string& path, const std::string& bytes)
    {
        host.OpenDocument(path, bytes);
        Module.reset(host.Services()->GetModuleInterface(path));
        Editor.reset(Module->GetEditorInterface());
        Reader.reset(Editor->CreateReader());
    }
    TRef<sdk::TIModuleInterface> Module;
    TRef<sdk::TIEditorInterface> Editor;
    TRef<sdk::TIEditReader> Reader;
};

const std::string UnitPath = "/src/Unit1.pas";

// A reader over a string that hands out at most maxChunk bytes a call and raises for
// any read that reaches failAt.
class StringReader : public sdk::TIEditReader {
public:
    StringReader(std::string text, int maxChunk, int failAt = -1) : FText(std::move(text)), FMax(maxChunk), FFailAt(failAt) {}
    ~StringReader() override = default;
    int GetText(int position, char* buffer, int count) override
    {
        if (FFailAt >= 0 && position + count > FFailAt)
            throw platform::Exception("read failed");
        if (position < 0 || position >= static_cast<int>(FText.size()))
            return 0;
        const int n = std::min({count, FMax, static_cast<int>(FText.size()) - position});
        FText.copy(buffer, static_cast<size_t>(n), static_cast<size_t>(position));
        return n;
    }

private:
    std::string FText;
    int FMax;
    int FFailAt;
};

struct LineStartCase {
    int line;
    bool found;
    int32_t offset;
};

// Line feeds at offsets 4, 9, 11 and 16.
const std::string FourLines = "abc\r\n" "def\r\n" "\r\n" "ghi\r\n" "jk";
const LineStartCase FourLineStarts[] = {
    {1, true, 0}, {2, true, 5}, {3, true, 10}, {4, true, 12}, {5, true, 17}, {6, false, 0}, {0, false, 0}, {-3, false, 0},
};

using EdReaderTest = CommandTest;

TEST_F(EdReaderTest, FindLineStartAcrossCrLfAndEmptyLines)
{
    OpenUnit unit(*Host, UnitPath, FourLines);
    for (const auto& c : FourLineStarts) {
        int32_t offset = -1;
        EXPECT_EQ(FindLineStart(unit.Reader.get(), TEditPos {7, c.line}, offset), c.found) << c.line;
        EXPECT_EQ(offset, c.offset) << c.line;
    }
}

TEST_F(EdReaderTest, FindLineStartOfLineOneReadsNothing)
{
    OpenUnit unit(*Host, UnitPath, FourLines);
    const long before = Host->ReadCalls(UnitPath);
    int32_t offset = -1;
    EXPECT_TRUE(FindLineStart(unit.Reader.get(), TEditPos {5, 1}, offset));
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(Host->ReadCalls(UnitPath), before);
}

TEST_F(EdReaderTest, FindLineStartScansInBlocksNotCharacters)
{
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += "    writeln('a line of forty characters');\r\n";
    text += "last";
    OpenUnit unit(*Host, UnitPath, text);
    const long before = Host->ReadCalls(UnitPath);
    int32_t offset = 0;
    ASSERT_TRUE(FindLineStart(unit.Reader.get(), TEditPos {1, 100001}, offset));
    EXPECT_EQ(offset, static_cast<int32_t>(text.size() - 4));
    EXPECT_LT(Host->ReadCalls(UnitPath) - before, 10);
}

TEST_F(EdReaderTest, FindLineStartWithShortReadsFindsTheSameStarts)
{
    for (int chunk : {1, 2, 3, 7}) {
        StringReader reader(FourLines, chunk);
        for (const auto& c : FourLineStarts) {
            int32_t offset = -1;
            EXPECT_EQ(FindLineStart(&reader, TEditPos {1, c.line}, offset), c.found) << chunk << " " << c.line;
            EXPECT_EQ(offset, c.offset) << chunk << " " << c.line;
        }
    }
}

TEST_F(EdReaderTest, FindLineStartTreatsARaisingReadAsTheEnd)
{
    // Reading one character at a time, the read of offset 11 is the first to raise.
    StringReader reader(FourLines, 1 << 30, 11);
    const LineStartCase cases[] = {{2, true, 5}, {3, true, 10}, {4, false, 0}, {5, false, 0}};
    for (const auto& c : cases) {
        int32_t offset = -1;
        EXPECT_NO_THROW(EXPECT_EQ(FindLineStart(&reader, TEditPos {1, c.line}, offset), c.found)) << c.line;
        EXPECT_EQ(offset, c.offset) << c.line;
    }
    StringReader failing(FourLines, 1 << 30, 0);
    int32_t offset = -1;
    EXPECT_FALSE(FindLineStart(&failing, TEditPos {1, 2}, offset));
}

struct WordCase {
    const char* line; // line 2 of "first\r\n<line>\r\nlast"
    int16_t col;
    const char* word;
    int16_t wordCol;
};

TEST_F(EdReaderTest, WordBeforeCursor)
{
    const WordCase cases[] = {
        {"  x := Foo", 11, "Foo", 8},    // the CR read with the line is trimmed
        {"abc", 3, "abc", 1},
        {"  a\tb", 6, "a\tb", 3},        // only blanks separate words
        {"x :=\tFoo", 9, ":=\tFoo", 3},
        {"ab cd", 4, "c", 4},            // the character at the cursor is read with it
        {"ab cd", 3, "ab", 1},
        {"", 1, "", 1},
        {"    ", 5, "", 1},
        {"    ", 3, "", 1},
        {"beg", 40, "beg", 1},           // past the end: cut at the line feed
        {"  beg  ", 8, "beg", 3},
        {"x", 0, "", 1},
    };
    for (const auto& c : cases) {
        OpenUnit unit(*Host, UnitPath, std::string("first\r\n") + c.line + "\r\nlast");
        int16_t col = c.col;
        std::string word = "stale";
        GetWordBeforeCursor(unit.Reader.get(), col, 7, word);
        EXPECT_EQ(word, c.word) << '"' << c.line << "\" col " << c.col;
        EXPECT_EQ(col, c.wordCol) << '"' << c.line << "\" col " << c.col;
    }
}

TEST_F(EdReaderTest, WordBeforeCursorOnTheLastLineAndFarRightOnALongLine)
{
    OpenUnit last(*Host, UnitPath, "first\r\n  beg");
    int16_t col = 6;
    std::string word;
    GetWordBeforeCursor(last.Reader.get(), col, 7, word);
    EXPECT_EQ(word, "beg");
    EXPECT_EQ(col, 3);

    // The whole line is read, so a cursor at column 5000 finds its own word.
    const std::string line = std::string(4990, 'x') + " tryf";
    OpenUnit wide(*Host, "/src/Wide.pas", line + "\r\nnext");
    col = 4996;
    GetWordBeforeCursor(wide.Reader.get(), col, 0, word);
    EXPECT_EQ(word, "tryf");
    EXPECT_EQ(col, 4992);
}

struct IdentifierCase {
    const char* line;
    int16_t col;
    const char* identifier;
    int16_t identifierCol;
};

TEST_F(EdReaderTest, IdentifierAt)
{
    const IdentifierCase cases[] = {
        {"Foo.Bar(Baz)", 6, "Bar", 5},
        {"Foo.Bar(Baz)", 4, "Foo", 1},  // on the full stop: the identifier to its left
        {"Foo.Bar(Baz)", 1, "Foo", 1},
        {"Foo.Bar(Baz)", 10, "Baz", 9},
        {"Foo.Bar(Baz)", 12, "Baz", 9},
        {"x:=y+1", 4, "=y+1", 3},       // = and + are identifier characters
        {"a\tb c", 2, "a\tb", 1},
        {"  List[i]", 5, "List", 3},
        {"Foo.Bar", 40, "Bar", 5},      // past the end: from the CR leftwards
        {"", 1, "", 1},                 // an empty line holds only its CR
        {"", 9, "", 1},
        {"a;b", 0, "a", 1},
    };
    for (const auto& c : cases) {
        OpenUnit unit(*Host, UnitPath, std::string("first\r\n") + c.line + "\r\nlast");
        int16_t col = c.col;
        std::string identifier = "stale";
        GetIdentifierAt(unit.Reader.get(), col, 7, identifier);
        EXPECT_EQ(identifier, c.identifier) << '"' << c.line << "\" col " << c.col;
        EXPECT_EQ(col, c.identifierCol) << '"' << c.line << "\" col " << c.col;
        // The same rule on the line held as text, with or without its line end.
        for (const std::string& held : {std::string(c.line), std::string(c.line) + "\r"}) {
            int heldCol = c.col;
            GetIdentifierInLine(held, heldCol, identifier);
            EXPECT_EQ(identifier, c.identifier) << '"' << c.line << "\" col " << c.col;
            EXPECT_EQ(heldCol, c.identifierCol) << '"' << c.line << "\" col " << c.col;
        }
    }
}

TEST_F(EdReaderTest, IdentifierOnTheLastLineAnEmptyEndAndALongLine)
{
    OpenUnit unit(*Host, UnitPath, "abc\r\nfoo.bar\r\n");
    int16_t col = 6;
    std::string identifier;
    GetIdentifierAt(unit.Reader.get(), col, 5, identifier);
    EXPECT_EQ(identifier, "bar"); // up to the CR
    EXPECT_EQ(col, 5);

    OpenUnit noEnd(*Host, "/src/NoEnd.pas", "abc\r\nfoo.barbaz");
    col = 7;
    GetIdentifierAt(noEnd.Reader.get(), col, 5, identifier);
    EXPECT_EQ(identifier, "barbaz");
    EXPECT_EQ(col, 5);

    col = 3; // the empty line after the last line end
    GetIdentifierAt(unit.Reader.get(), col, 14, identifier);
    EXPECT_EQ(identifier, "");
    EXPECT_EQ(col, 1);

    const std::string line = std::string(3000, ' ') + std::string(2000, 'y') + ".Target(x)";
    OpenUnit wide(*Host, "/src/Wide.pas", "first\r\n" + line + "\r\nnext");
    col = 5004;
    GetIdentifierAt(wide.Reader.get(), col, 7, identifier);
    EXPECT_EQ(identifier, "Target");
    EXPECT_EQ(col, 5002);
}

TEST_F(EdReaderTest, IdentifierAtCursor)
{
    OpenUnit unit(*Host, UnitPath, "unit A;\r\nx := Foo.Bar;\r\n");
    TEditPos pos {11, 2};
    std::string identifier;
    GetIdentifierAtCursor(unit.Reader.get(), pos, identifier);
    EXPECT_EQ(identifier, "Bar");
    EXPECT_EQ(pos, (TEditPos {10, 2}));

    pos = TEditPos {4, 9}; // no such line
    identifier = "stale";
    GetIdentifierAtCursor(unit.Reader.get(), pos, identifier);
    EXPECT_EQ(identifier, "");
    EXPECT_EQ(pos, (TEditPos {4, 9}));
}

TEST_F(EdReaderTest, CursorAndTopLineOfViewZero)
{
    OpenUnit unit(*Host, UnitPath, Lines(50));
    Host->SetCursor(UnitPath, TEditPos {3, 17});
    Host->SetTop(UnitPath, TEditPos {1, 12});
    TEditPos pos;
    GetCursorPos(unit.Editor.get(), pos);
    EXPECT_EQ(pos, (TEditPos {3, 17}));
    GetTopPos(unit.Editor.get(), pos);
    EXPECT_EQ(pos, (TEditPos {1, 12}));

    SetCursorPos(unit.Editor.get(), TEditPos {90, 20}); // past the line's end is allowed
    SetTopPos(unit.Editor.get(), TEditPos {1, 5});
    EXPECT_EQ(Host->Cursor(UnitPath), (TEditPos {90, 20}));
    EXPECT_EQ(Host->Top(UnitPath), (TEditPos {1, 5}));
}

} // namespace
