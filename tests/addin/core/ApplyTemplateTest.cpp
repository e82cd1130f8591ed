#include "tests/addin/core/CommandFixture.h"

#include "platform/Exceptions.h"

namespace {

using namespace addin;
using sdk::TEditPos;

class ApplyTemplateTest : public CommandTest {
protected:
    // A unit of 12 lines whose line 10 is `line10`, with the cursor at col of line 10.
    void OpenWithLine10(const std::string& line10, int16_t col, const std::string& path = "/src/Unit1.pas")
    {
        FPath = path;
        std::string text;
        for (int i = 1; i <= 12; ++i)
            text += (i == 10 ? line10 : "line " + std::to_string(i)) + (i < 12 ? "\r\n" : "");
        Host->OpenDocument(path, text);
        Host->SetCursor(path, TEditPos {col, 10});
    }
    void Apply()
    {
        Run([&] { Expert().ApplyTemplateClick(); });
    }
    // Lines 10 onwards of the buffer, without the two fixed lines at its end.
    std::string FromLine10() const
    {
        const std::string text = Host->Text(FPath);
        size_t at = 0;
        for (int i = 1; i < 10; ++i)
            at = text.find("\r\n", at) + 2;
        const std::string tail = "\r\nline 11\r\nline 12";
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
        return text.substr(at, text.size() - tail.size() - at);
    }
    TEditPos Cursor() const { return Host->Cursor(FPath); }

    std::string FPath;
};

struct ExpansionCase {
    const char* name;
    const char* templateText;
    const char* line10;  // with the key "k1" typed at column 5
    int16_t cursorCol;   // the cursor when the command runs
    const char* result;  // line 10 and what the template added after it
    TEditPos cursor;     // where the cursor ends
};

TEST_F(ApplyTemplateTest, Expansions)
{
    const ExpansionCase cases[] = {
        {"one line of five", "abcde", "    k1", 7, "    abcde", {9, 10}},
        {"three lines, marker in the middle", "begin\r\n  ~\r\nend;", "    k1", 7,
            "    begin\r\n      \r\n    end;", {7, 11}},
        {"marker on the first line", "if ~ then", "    k1", 7, "    if  then", {8, 10}},
        {"ends with CR LF", "abc\r\n", "    k1", 7, "    abc\r\n", {1, 11}},
        {"ends with CR LF, text after the key", "abc\r\n", "    k1 x", 7, "    abc\r\n x", {1, 11}},
        {"ends with the marker", "abc~", "    k1", 7, "    abc", {8, 10}},
        {"ends with the marker on a later line", "ab\r\ncd~", "    k1", 7, "    ab\r\n    cd", {7, 11}},
        {"blanks around the marker", "a ~ b", "    k1", 7, "    a  b", {7, 10}},
        {"text after the key follows", "X~Y", "    k1 := rest;", 7, "    XY := rest;", {6, 10}},
        {"cursor standing on the key's last letter", "X~Y", "    k1 := rest;", 6, "    XY := rest;", {6, 10}},
        {"no marker, last line indented", "for\r\nend", "    k1", 7, "    for\r\n    end", {7, 11}},
        {"several markers: the first wins", "a~b\r\nc~d", "    k1", 7, "    ab\r\n    cd", {6, 10}},
        {"empty template: the key goes", "", "    k1 tail", 7, "     tail", {5, 10}},
        {"a lone LF is ordinary text", "a\nb", "    k1", 7, "    a\nb", {7, 10}},
        {"key at column 1", "xy\r\nz~", "k1", 3, "xy\r\nz", {2, 11}},
    };
    for (const auto& c : cases) {
        SetTemplates({{"k", "wrong"}, {"k1", c.templateText}, {"k1", "second"}});
        OpenWithLine10(c.line10, c.cursorCol);
        Apply();
        EXPECT_EQ(FromLine10(), c.result) << c.name;
        EXPECT_EQ(Cursor(), c.cursor) << c.name;
        EXPECT_EQ(Host->UndoCount(FPath), 1) << c.name;
        Host->Undo(FPath);
        EXPECT_EQ(FromLine10(), c.line10) << c.name;
    }
    EXPECT_TRUE(testing_support::Messages().empty());
}

TEST_F(ApplyTemplateTest, NoMatchingKeyChangesNothing)
{
    SetTemplates({{"K1", "upper"}, {"k", "short"}, {"k12", "long"}});
    OpenWithLine10("    k1", 7);
    Apply();
    EXPECT_EQ(FromLine10(), "    k1");
    EXPECT_EQ(Cursor(), (TEditPos {7, 10}));
    EXPECT_EQ(Host->UndoCount(FPath), 0);
    EXPECT_TRUE(testing_support::Messages().empty());
}

TEST_F(ApplyTemplateTest, BlanksBeforeTheCursorGiveTheEmptyKey)
{
    SetTemplates({{"k1", "x"}});
    OpenWithLine10("    ", 5);
    Apply();
    EXPECT_EQ(FromLine10(), "    ");
    EXPECT_EQ(Host->UndoCount(FPath), 0);

    SetTemplates({{"k1", "x"}, {"", "XY"}});
    OpenWithLine10("    ", 5);
    Apply();
    EXPECT_EQ(FromLine10(), "XY    "); // at column 1, before the blanks
    EXPECT_EQ(Cursor(), (TEditPos {2, 10}));
}

TEST_F(ApplyTemplateTest, VersionStampWithoutHistory)
{
    SetAuthor("Jane Doe", "JDO");
    const std::string path = Dir.File("Unit1.pas");
    testing_support::WriteFile(path, "unit Unit1;\r\ninterface\r\nend.\r\n");
    SetTemplates({{"ver", "VERSION"}});
    OpenWithLine10("  { ver", 8, path);
    Apply();
    EXPECT_EQ(FromLine10(), "  { V0JDO ");
    EXPECT_EQ(Cursor(), (TEditPos {10, 10})); // between the tag and the blank
}

TEST_F(ApplyTemplateTest, VersionStampFromTheSavedHistory)
{
    SetAuthor("Jane Doe", "JDO");
    const std::string path = Dir.File("Unit1.pas");
    testing_support::WriteFile(path,
        "{*  $History:: Unit1.pas $\r\n"
        "* Version control: none here\r\n"
        "* *****************  Version 7  *****************\r\n"
        "* *****************  Version 6  *****************\r\n");
    SetTemplates({{"ver", "VERSION"}, {"v2", "VERSION "}});
    OpenWithLine10("ver", 4, path);
    Apply();
    EXPECT_EQ(FromLine10(), "V8JDO ");

    OpenWithLine10("v2", 3, path); // not exactly VERSION: inserted as it stands
    Apply();
    EXPECT_EQ(FromLine10(), "VERSION ");
}

TEST_F(ApplyTemplateTest, AnUnsavedUnitLeavesTheBufferUnchangedAndTheErrorReachesTheHost)
{
    SetTemplates({{"ver", "VERSION"}});
    OpenWithLine10("    ver", 8, Dir.File("Never saved.pas"));
    try {
        Apply();
        FAIL() << "no error";
    } catch (const platform::EInOutError& e) {
        EXPECT_EQ(e.Message(), "File not found");
    }
    EXPECT_EQ(FromLine10(), "    ver");
    EXPECT_EQ(Host->UndoCount(FPath), 0);
    EXPECT_EQ(Cursor(), (TEditPos {8, 10}));
}

TEST_F(ApplyTemplateTest, AnUnreadableTagLeavesTheBufferUnchanged)
{
    const std::string path = Dir.File("Unit1.pas");
    testing_support::WriteFile(path, "unit Unit1;\r\n");
    StoreWrongType("AuthorTAG");
    SetTemplates({{"ver", "VERSION"}});
    OpenWithLine10("    ver", 8, path);
    try {
        Apply();
        ADD_FAILURE() << "no error";
    } catch (const platform::ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Invalid data type for 'AuthorTAG'");
    }
    DropValue("AuthorTAG");
    EXPECT_EQ(FromLine10(), "    ver");
    EXPECT_EQ(Host->UndoCount(FPath), 0);
}

TEST_F(ApplyTemplateTest, AProjectFileOrNoHostDoNothing)
{
    SetTemplates({{"k1", "x"}});
    OpenWithLine10("    k1", 7, "/src/Project1.dpr");
    Apply();
    EXPECT_EQ(FromLine10(), "    k1");
    EXPECT_EQ(testing_support::Messages(), (std::vector<std::string> {"plain:Pascal source must have focus"}));

    testing_support::ClearMessages();
    OpenWithLine10("    k1", 7);
    ToolServices = nullptr;
    Expert().ApplyTemplateClick();
    ToolServices = Host->Services();
    EXPECT_EQ(FromLine10(), "    k1");
    EXPECT_TRUE(testing_support::Messages().empty());
}

TEST_F(ApplyTemplateTest, ACursorBelowTheBufferChangesNothing)
{
    SetTemplates({{"", "x"}});
    OpenWithLine10("    k1", 7);
    Host->SetCursor(FPath, TEditPos {1, 40});
    Apply();
    EXPECT_EQ(FromLine10(), "    k1");
    EXPECT_EQ(Host->UndoCount(FPath), 0);
}

TEST_F(ApplyTemplateTest, AKeyFarRightOnALongLine)
{
    SetTemplates({{"beg", "begin\r\n~\r\nend;"}});
    OpenWithLine10(std::string(3000, ' ') + "beg", 3004);
    Apply();
    const std::string indent(3000, ' ');
    EXPECT_EQ(FromLine10(), indent + "begin\r\n" + indent + "\r\n" + indent + "end;");
    EXPECT_EQ(Cursor(), (TEditPos {3001, 11}));
}

} // namespace
