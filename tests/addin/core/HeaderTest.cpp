#include "tests/addin/core/CommandFixture.h"

#include "platform/Ansi.h"
#include "platform/Exceptions.h"

#include <QDate>
#include <QLocale>

#include <vector>

namespace {

using namespace addin;
using sdk::TEditPos;

const std::string UnitPath = "/src/Unit1.pas";
const std::string Separator = "//----------------------------------------------------------------------//";

std::vector<std::string> SplitCrLf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2)
        lines.push_back(text.substr(from, at - from));
    lines.push_back(text.substr(from));
    return lines;
}

std::string Today()
{
    const QDate d = QDate::currentDate();
    return QString::asprintf("%02d ", d.day()).toStdString()
        + platform::Utf8ToAnsi(QLocale::system().monthName(d.month()).toStdString()) + " "
        + std::to_string(d.year());
}

class HeaderTest : public CommandTest {
protected:
    void Click(sdk::TIMenuItemIntf* item)
    {
        Run([&] { Expert().InsertHeaderClick(item); });
    }
    void InsertHeader() { Click(Expert().HeaderItem); }
    void InsertSeparator() { Click(Expert().SeparatorItem); }
};

TEST_F(HeaderTest, IntoAnEmptyUnitExactlyTheFifteenLines)
{
    SetAuthor("Jane Doe", "JDO");
    Host->OpenDocument(UnitPath, "");
    InsertHeader();
    const std::string stars(74, '*');
    const std::string empty = "*" + std::string(71, ' ') + "$ *";
    auto padded = [](const std::string& value) { return value + std::string(56 - value.size(), ' ') + " $ *"; };
    const std::vector<std::string> expected = {
        "{" + stars,
        empty,
        "* Copyright \xA9 ZAF Systems" + std::string(47, ' ') + "$ *",
        empty,
        "* Project....:                                                          $ *",
        "* File.......: " + padded("Unit1.pas"),
        "* Author.....: " + padded("Jane Doe"),
        "* Date.......: " + padded(Today()),
        "* Description:                                                          $ *",
        empty,
        "*  $Archive::                                                           $ *",
        empty,
        "*  $History::                                                           $ *",
        empty,
        stars + "}",
        "", // after the last CR LF: the unit was empty
    };
    const std::vector<std::string> lines = SplitCrLf(Host->Text(UnitPath));
    EXPECT_EQ(lines, expected);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 75u) << "line " << i + 1;
    EXPECT_EQ(Host->UndoCount(UnitPath), 1);
    EXPECT_TRUE(testing_support::Messages().empty());
}

TEST_F(HeaderTest, GoesBeforeLineOneWhereverTheCursorIs)
{
    SetAuthor("", "");
    const std::string original = Lines(9);
    Host->OpenDocument(UnitPath, original);
    Host->SetCursor(UnitPath, TEditPos {4, 6});
    InsertHeader();
    const std::string text = Host->Text(UnitPath);
    ASSERT_GE(text.size(), original.size());
    EXPECT_EQ(text.substr(text.size() - original.size()), original);
    const std::vector<std::string> lines = SplitCrLf(text);
    ASSERT_EQ(lines.size(), 15u + 9u);
    EXPECT_EQ(lines[0], "{" + std::string(74, '*'));
    EXPECT_EQ(lines[14], std::string(74, '*') + "}");
    EXPECT_EQ(lines[15], "line 1");
    EXPECT_EQ(Host->Cursor(UnitPath), (TEditPos {4, 6})); // the header moves no cursor
    Host->Undo(UnitPath);
    EXPECT_EQ(Host->Text(UnitPath), original);
}

TEST_F(HeaderTest, NoAuthorGivesFiftySixBlanks)
{
    SetAuthor("", "");
    Host->OpenDocument(UnitPath, "unit Unit1;\r\n");
    InsertHeader();
    EXPECT_EQ(SplitCrLf(Host->Text(UnitPath))[6], "* Author.....: " + std::string(56, ' ') + " $ *");
}

TEST_F(HeaderTest, LongValuesAreWrittenWhole)
{
    SetAuthor(std::string(70, 'A'), "");
    const std::string name = std::string(56, 'n') + ".pas"; // 60 characters
    Host->OpenDocument("/src/" + name, "");
    InsertHeader();
    const std::vector<std::string> lines = SplitCrLf(Host->Text("/src/" + name));
    EXPECT_EQ(lines[5], "* File.......: " + name + " $ *");
    EXPECT_EQ(lines[5].size(), 79u);
    EXPECT_EQ(lines[6], "* Author.....: " + std::string(70, 'A') + " $ *");
}

TEST_F(HeaderTest, AnUnreadableAuthorLeavesTheUnitUnchangedAndReachesTheHost)
{
    StoreWrongType("Author");
    Host->OpenDocument(UnitPath, Lines(3));
    try {
        InsertHeader();
        ADD_FAILURE() << "no error";
    } catch (const platform::ERegistryException& e) {
        EXPECT_EQ(e.Message(), "Invalid data type for 'Author'");
    }
    DropValue("Author");
    EXPECT_EQ(Host->Text(UnitPath), Lines(3));
    EXPECT_EQ(Host->UndoCount(UnitPath), 0);
}

TEST_F(HeaderTest, SeparatorOnLineOneGoesAtOffsetZero)
{
    Host->OpenDocument(UnitPath, Lines(3));
    Host->SetCursor(UnitPath, TEditPos {4, 1});
    InsertSeparator();
    EXPECT_EQ(Host->Text(UnitPath), Separator + "\r\n" + Lines(3));
    EXPECT_EQ(Separator.size(), 74u);
    EXPECT_EQ(Host->Cursor(UnitPath), (TEditPos {4, 1}));
}

TEST_F(HeaderTest, SeparatorMidLineGoesAtTheStartOfTheCursorsLine)
{
    Host->OpenDocument(UnitPath, Lines(9));
    Host->SetCursor(UnitPath, TEditPos {4, 7});
    InsertSeparator();
    const std::vector<std::string> lines = SplitCrLf(Host->Text(UnitPath));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[5], "line 6");
    EXPECT_EQ(lines[6], Separator);
    EXPECT_EQ(lines[7], "line 7");
    EXPECT_EQ(lines[9], "line 9");
    EXPECT_EQ(Host->UndoCount(UnitPath), 1);
}

TEST_F(HeaderTest, ACursorBelowTheLastLineWritesNothing)
{
    Host->OpenDocument(UnitPath, Lines(3));
    Host->SetCursor(UnitPath, TEditPos {1, 8});
    InsertSeparator();
    EXPECT_EQ(Host->Text(UnitPath), Lines(3));
    EXPECT_EQ(Host->UndoCount(UnitPath), 0);
    EXPECT_TRUE(testing_support::Messages().empty());
}

TEST_F(HeaderTest, AProjectFileGetsTheMessageAndNothingIsWritten)
{
    Host->OpenDocument("/src/Project1.dpr", "program Project1;\r\n");
    InsertHeader();
    InsertSeparator();
    EXPECT_EQ(Host->Text("/src/Project1.dpr"), "program Project1;\r\n");
    EXPECT_EQ(Host->UndoCount("/src/Project1.dpr"), 0);
    EXPECT_EQ(testing_support::Messages(),
        (std::vector<std::string> {"plain:Pascal source must have focus", "plain:Pascal source must have focus"}));
}

TEST_F(HeaderTest, WithoutAHostNothingHappens)
{
    Host->OpenDocument(UnitPath, "x");
    Expert();
    ToolServices = nullptr;
    Expert().InsertHeaderClick(Expert().HeaderItem);
    ToolServices = Host->Services();
    EXPECT_EQ(Host->Text(UnitPath), "x");
    EXPECT_TRUE(testing_support::Messages().empty());
}

TEST_F(HeaderTest, TheItemNameDecides)
{
    // Any item but the header item writes at the cursor's line; only the separator
    // item writes the separator.
    Host->OpenDocument(UnitPath, Lines(3));
    Host->SetCursor(UnitPath, TEditPos {1, 2});
    Click(Expert().ConfigureItem);
    const std::vector<std::string> lines = SplitCrLf(Host->Text(UnitPath));
    ASSERT_EQ(lines.size(), 18u);
    EXPECT_EQ(lines[0], "line 1");
    EXPECT_EQ(lines[1], "{" + std::string(74, '*'));
    EXPECT_EQ(lines[16], "line 2");
}

} // namespace
