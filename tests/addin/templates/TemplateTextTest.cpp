// The .tembra text form: readable, and the table back byte for byte.
#include "addin/templates/TemplateTable.h"
#include "addin/templates/TemplateText.h"

#include "tests/support/Support.h"
#include "tests/addin/templates/FormatError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace addin;

namespace {

using testing_support::TempDir;

std::vector<TTemplateItemRec> Rows(const TTemplateList& list) { return TemplateRows(list); }

void ExpectSameRows(const std::vector<TTemplateItemRec>& got, const std::vector<TTemplateItemRec>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].Key, want[i].Key) << "row " << i;
        EXPECT_EQ(got[i].Template, want[i].Template) << "row " << i;
    }
}

// rows into a table, out as text, into a second table from that text, and out again.
void ExpectRoundTrip(const std::vector<TTemplateItemRec>& rows)
{
    TempDir first, second;
    CreateTemplateTable(first.Path() + "/", rows);
    TTemplateList one;
    ReadTemplateTable(first.Path() + "/", one);
    const std::string text = WriteTemplateText(Rows(one));
    const TTemplateSet read = ReadTemplateText(text);
    EXPECT_TRUE(read.Notes.empty());
    CreateTemplateTable(second.Path() + "/", read.Items);
    TTemplateList two;
    ReadTemplateTable(second.Path() + "/", two);
    ExpectSameRows(Rows(two), rows);
    EXPECT_EQ(WriteTemplateText(Rows(two)), text);
}

TEST(TemplateText, TheStarterTableComesBackByteForByte)
{
    const std::vector<TTemplateItemRec> starter = StarterTemplates();
    ASSERT_EQ(starter.size(), 13u);
    ExpectRoundTrip(starter);
    // The text a reviewer reads is the templates as they are.
    EXPECT_THAT(WriteTemplateText(starter), ::testing::HasSubstr("\n[beg]\nbegin\n  ~\nend;\n[if]\nif ~ then\n"));
    EXPECT_THAT(WriteTemplateText(starter), ::testing::EndsWith("\n[ver]\nVERSION\n"));
}

TEST(TemplateText, EveryByteComesBackInAKeyAndATemplate)
{
    std::string all;
    for (int c = 0x20; c <= 0xFF; ++c)
        all += static_cast<char>(c);
    std::string controls;
    for (int c = 0x00; c < 0x20; ++c)
        controls += static_cast<char>(c);
    ExpectRoundTrip({
        { "all", all },
        { all, "as a key" },
        { "all lines", all + "\r\n" + all + "\r\n" + all },
        { "controls", controls + "\r\n" + controls },
    });
}

TEST(TemplateText, WhatATextFileOrAnEditorWouldNotKeep)
{
    const struct {
        const char* Name;
        TTemplateItemRec Row;
        const char* Text; // the entry as written
    } cases[] = {
        { "ends with a line break", { "a", "x\r\n" }, "[a]\nx\n\n" },
        { "only a line break", { "a", "\r\n" }, "[a]\n\n\n" },
        { "empty", { "a", "" }, "[a]\n\n" },
        { "empty key", { "", "x" }, "[]\nx\n" },
        { "brackets and blanks in the key", { " [a] b ", "x" }, "[ [a] b ]\nx\n" },
        { "a line that looks like a key", { "a", "x\r\n[Weak] y" }, "[a]\nx\n\\x5B" "Weak] y\n" },
        { "trailing blanks", { "a", "x  \r\ny\t" }, "[a]\nx \\x20\ny\\x09\n" },
        { "lone CR and LF", { "a", "x\ry\nz" }, "[a]\nx\\x0Dy\\x0Az\n" },
        { "backslashes", { "a\\b", "'C:\\' \\x41" }, "[a\\\\b]\n'C:\\\\' \\\\x41\n" },
        { "the five bytes without a character", { "a", "\x81\x8D\x8F\x90\x9D" }, "[a]\n\\x81\\x8D\\x8F\\x90\\x9D\n" },
        { "Windows-1252 letters as UTF-8", { "caf\xE9", "\x80 \x93" "x\x94" }, "[caf\xC3\xA9]\n\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D\n" },
        { "DEL and a tab", { "a", "\t\x7F" }, "[a]\n\t\\x7F\n" },
    };
    for (const auto& c : cases) {
        const std::string text = WriteTemplateText({ c.Row });
        EXPECT_THAT(text, ::testing::EndsWith(std::string("\n") + c.Text)) << c.Name;
        const TTemplateSet back = ReadTemplateText(text);
        ASSERT_EQ(back.Items.size(), 1u) << c.Name;
        EXPECT_EQ(back.Items[0].Key, c.Row.Key) << c.Name;
        EXPECT_EQ(back.Items[0].Template, c.Row.Template) << c.Name;
    }
}

TEST(TemplateText, ReadsWhatAPersonWrites)
{
    // CR LF line ends from another system's editor, a byte-order mark, comments, an
    // entry without text at the end, characters written as themselves.
    const TTemplateSet set = ReadTemplateText(
        "\xEF\xBB\xBF# mine\r\n\r\n[beg]\r\nbegin\r\n  ~\r\nend;\r\n[\xC3\xA9t\xC3\xA9]\r\n\xE2\x82\xAC\\x81\r\n[last]");
    ASSERT_EQ(set.Items.size(), 3u);
    EXPECT_EQ(set.Items[0].Template, "begin\r\n  ~\r\nend;");
    EXPECT_EQ(set.Items[1].Key, "\xE9t\xE9");
    EXPECT_EQ(set.Items[1].Template, "\x80\x81");
    EXPECT_EQ(set.Items[2].Key, "last");
    EXPECT_EQ(set.Items[2].Template, "");
    EXPECT_TRUE(set.Notes.empty());
    // A character Windows-1252 lacks becomes "?", and says so.
    const TTemplateSet greek = ReadTemplateText("[\xCE\xB1]\n\xCE\xB2 x\n");
    ASSERT_EQ(greek.Items.size(), 1u);
    EXPECT_EQ(greek.Items[0].Key, "?");
    EXPECT_EQ(greek.Items[0].Template, "? x");
    EXPECT_THAT(greek.Notes, ::testing::ElementsAre(TTemplateNote { "?", "characters Windows-1252 lacks", "became ?" },
                                 TTemplateNote { "?", "characters Windows-1252 lacks", "became ?" }));
}

TEST(TemplateText, TextThatIsNoTemplateFile)
{
    const std::pair<const char*, const char*> cases[] = {
        { "# ok\nbegin\n", "line 2: text before the first \"[KEY]\" line" },
        { "[a]\nx\n[b\ny\n", "line 3: a key line ends with \"]\"" },
        { "[a]\nx\n\\q\n", "line 3: \"\\q\" is no escape (a backslash is written \"\\\\\")" },
        { "[a]\n\\x4\n", "line 2: \"\\x4\" is no escape (a backslash is written \"\\\\\")" },
        { "[a\\]\n", "line 1: \"\\\" is no escape (a backslash is written \"\\\\\")" },
    };
    for (const auto& [text, error] : cases)
        EXPECT_EQ(FormatError([text = text] { ReadTemplateText(text); }), error) << text;
}

} // namespace
