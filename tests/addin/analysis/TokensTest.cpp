#include "addin/analysis/Tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace analysis;

namespace {

struct Case {
    std::string text;
    int delimiter;
    std::vector<std::string> words;
};

TEST(Tokens, DelimitersAndWords)
{
    const std::vector<Case> cases = {
        {"", 0, {}},
        {"...", 1, {}},
        {"  ", 1, {}},
        {"abc", 0, {"abc"}},
        {"Foo(A: Integer);", 4, {"Foo", "A", "Integer"}},
        {"a,,b", 2, {"a", "b"}},
        {" a , b ", 1, {"a", "b"}},
        {"X := Foo;", 2, {"X", "=", "Foo"}},
        {"X:=Foo;", 2, {"X", "=Foo"}},
        {"Self.Foo", 5, {"Self", "Foo"}},
        {"a-b", 2, {"a", "b"}},
        {"a\tb", 0, {"a\tb"}},
        {"Create(AOwner: TComponent); override;", 7, {"Create", "AOwner", "TComponent", "override"}},
        {"FList[SetX] := nil;", 12, {"FList[SetX]", "=", "nil"}},
        {"{x}*/'y'=", 0, {"{x}*/'y'="}},
        {"end;", 4, {"end"}},
        {std::string("a\0b c", 5), 4, {std::string("a\0b", 3), "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text '" + c.text + "'");
        EXPECT_EQ(FindDelimiter(c.text), c.delimiter);
        EXPECT_EQ(WordCount(c.text), static_cast<int>(c.words.size()));
        for (size_t i = 0; i < c.words.size(); ++i)
            EXPECT_EQ(GetWord(c.text, static_cast<int>(i) + 1), c.words[i]);
        EXPECT_EQ(GetWord(c.text, static_cast<int>(c.words.size()) + 1), "");
        EXPECT_EQ(GetWord(c.text, 0), "");
        EXPECT_EQ(GetWord(c.text, -1), "");
    }
}

TEST(Tokens, EachDelimiterSeparates)
{
    for (const char d : std::string(" .,-();:")) {
        const std::string text = std::string("ab") + d + "cd";
        EXPECT_EQ(FindDelimiter(text), 3) << d;
        EXPECT_EQ(WordCount(text), 2) << d;
        EXPECT_EQ(GetWord(text, 2), "cd") << d;
    }
    for (const char c : std::string("\t=[]{}'\"*/_#$\r"))
        EXPECT_EQ(WordCount(std::string("ab") + c + "cd"), 1) << int(c);
}

TEST(Tokens, WordPositionFindsTheFirstWholeWord)
{
    const struct {
        const char* text;
        const char* word;
        int position;
    } cases[] = {
        {"X := SetX;", "SetX", 6}, {"SetXY SetX(1)", "SetX", 7}, {"Self.SetX", "SetX", 6},
        {"X:=SetX;", "SetX", 0},   {"a a", "a", 1},               {"  (a)", "a", 4},
        {"", "a", 0},              {"ab", "", 0},                 {"FList[SetX]", "SetX", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WordPosition(c.text, c.word), c.position) << c.text << " / " << c.word;
}

} // namespace
