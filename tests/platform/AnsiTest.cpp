// The one compare without case that names, keywords, keys and settings go through.
#include "platform/Ansi.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool SameLetter(int a, int b)
{
    const auto lower = [](int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    return lower(a) == lower(b);
}

// Only A to Z meet their small letters: bytes 32 apart that are no letters ("@" and
// "`", "[" and "{") and the letters from 128 on ("\xc9" and "\xe9") stay apart.
TEST(Ansi, SameTextFoldsTheLettersAToZAndNothingElse)
{
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            const std::string x = "k" + std::string(1, static_cast<char>(a)) + "z";
            const std::string y = "K" + std::string(1, static_cast<char>(b)) + "Z";
            ASSERT_EQ(platform::SameText(x, y), SameLetter(a, b)) << a << " " << b;
        }
    EXPECT_TRUE(platform::SameText("", ""));
    EXPECT_FALSE(platform::SameText("Content-Length", "content-length:"));
    EXPECT_FALSE(platform::SameText("abc", "ab"));
}

TEST(Ansi, StartsTextComparesOnlyThePrefixesLength)
{
    struct Case {
        const char* text;
        const char* prefix;
        bool starts;
    } cases[] = {
        {"Ctrl+A", "ctrl+", true}, {"dword:0000ffff", "DWORD:", true}, {"hex(2):", "hex", true},
        {"Ctr", "ctrl+", false},   {"Shift", "", true},                 {"", "a", false},
        {"[x]", "{X}", false},     {"\xc9t", "\xe9T", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::StartsText(c.text, c.prefix), c.starts) << c.text << " / " << c.prefix;
}

} // namespace
