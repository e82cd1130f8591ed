// The add-in's Windows-1252 view of UTF-8 text: one byte a character, and the way back
// from offsets and edits of the view to the bytes.
#include "host/kit/AnsiView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

struct ViewCase {
    const char* Name;
    std::string Utf8;
    std::string View;
};

const ViewCase ViewCases[] = {
    {"ascii", "unit A;\r\nbegin end.\r\n", "unit A;\r\nbegin end.\r\n"},
    {"letters windows-1252 has", "'Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D'", "'Caf\xE9 \x80 \x93q\x94'"},
    {"cyrillic", "s := '\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82';", "s := '?????" "?';"},
    {"cjk", "{ \xE6\xBC\xA2\xE5\xAD\x97 }", "{ ?? }"},
    {"beyond the first plane", "a\xF0\x9F\x98\x80z", "a?z"},
    {"the five bytes windows-1252 leaves out", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", "\x81\x8D\x8F\x90\x9D"},
    {"a c1 control it has no byte for", "\xC2\x80", "?"},
    // Bytes that start no sequence are characters of their own, read as Windows-1252.
    {"stray windows-1252 letter", "caf\xE9 ok", "caf\xE9 ok"},
    {"cut sequence", "\xE2\x82x", "\xE2\x82x"},
    {"cut at the end", "ab\xF0\x9F\x98", "ab\xF0\x9F\x98"},
    {"overlong", "\xC0\xAF\xE0\x80\xAF", "\xC0\xAF\xE0\x80\xAF"},
    {"surrogate", "\xED\xA0\x80", "\xED\xA0\x80"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},
    {"lone continuation bytes", "\x80\xBF", "\x80\xBF"},
    // The editor steps over the bytes of a noncharacter one by one.
    {"U+FFFE", "\xEF\xBF\xBE", "\xEF\xBF\xBE"},
    {"U+FDD0", "\xEF\xB7\x90", "\xEF\xB7\x90"},
    {"U+1FFFF", "\xF0\x9F\xBF\xBF", "\xF0\x9F\xBF\xBF"},
    {"U+FDF0 is a character", "\xEF\xB7\xB0", "?"},
    {"U+10FFFD is a character", "\xF4\x8F\xBF\xBD", "?"},
    {"lines", "\xD0\xB0\r\n\r\n\xE2\x82\xAC\r\n", "?\r\n\r\n\x80\r\n"},
    {"runs across eight-byte steps",
        "0123456\xC3\xA9" "89abcdef0123456789\xD0\xAF\xD0\xAF" "abcdefgh\xE6\xBC\xA2",
        "0123456\xE9" "89abcdef0123456789??abcdefgh?"},
};

class AnsiViewCases : public ::testing::TestWithParam<ViewCase> {};

TEST_P(AnsiViewCases, EachCharacterIsOneByteAndOffsetsMapBack)
{
    const ViewCase& c = GetParam();
    EXPECT_EQ(kit::ToAnsiView(c.Utf8), c.View);
    EXPECT_EQ(kit::CountChars(c.Utf8, 0, c.Utf8.size()), c.View.size());
    EXPECT_EQ(kit::IsAscii(c.Utf8),
        std::all_of(c.Utf8.begin(), c.Utf8.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }));
    // Every offset of the view stands at a character's start, whose bytes before it
    // are exactly the view before it.
    size_t previous = 0;
    for (size_t k = 0; k <= c.View.size(); ++k) {
        size_t stepped = 0;
        const size_t byte = kit::SkipChars(c.Utf8, 0, k, &stepped);
        ASSERT_EQ(stepped, k);
        EXPECT_EQ(kit::ToAnsiView(c.Utf8.substr(0, byte)), c.View.substr(0, k)) << "at view offset " << k;
        EXPECT_EQ(kit::CountChars(c.Utf8, previous, byte), k == 0 ? 0u : 1u);
        if (k > 0) {
            size_t one = 0;
            EXPECT_EQ(kit::SkipChars(c.Utf8, previous, 1, &one), byte) << "one step from the character before";
            char view = 0;
            EXPECT_EQ(kit::NextChar(c.Utf8.data() + previous, c.Utf8.data() + c.Utf8.size(), view), byte - previous);
            EXPECT_EQ(view, c.View[k - 1]);
        }
        previous = byte;
    }
    EXPECT_EQ(previous, c.Utf8.size());
    size_t stepped = 0;
    EXPECT_EQ(kit::SkipChars(c.Utf8, 0, c.View.size() + 5, &stepped), c.Utf8.size()) << "past the end stops there";
    EXPECT_EQ(stepped, c.View.size());
}

INSTANTIATE_TEST_SUITE_P(Texts, AnsiViewCases, ::testing::ValuesIn(ViewCases),
    [](const ::testing::TestParamInfo<ViewCase>& info) {
        std::string name = info.param.Name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

std::string Applied(std::string text, const std::vector<kit::TextEdit>& edits)
{
    for (auto it = edits.rbegin(); it != edits.rend(); ++it)
        text.replace(static_cast<size_t>(it->Offset), static_cast<size_t>(it->Length), it->Text);
    return text;
}

TEST(AnsiView, EditsOfTheViewLandOnTheCharactersTheyMeant)
{
    const std::string cyrillic = "'\xD0\x9F\xD1\x80\xD0\xB8'"; // 'При', five characters, eight bytes
    const struct {
        const char* Name;
        std::string Utf8;
        std::vector<kit::TextEdit> Edits;
        std::string Expected;
    } cases[] = {
        {"a key after wide characters", "x := " + cyrillic + "; beg\r\n", {{12, 3, "begin\r\n  \xA9"}},
            "x := " + cyrillic + "; begin\r\n  \xC2\xA9\r\n"},
        {"a header before everything", cyrillic, {{0, 0, "{ \x80 }\r\n"}}, "{ \xE2\x82\xAC }\r\n" + cyrillic},
        {"a character dropped whole", cyrillic, {{2, 1, ""}}, "'\xD0\x9F\xD0\xB8'"},
        {"two places", "\xE6\xBC\xA2" "a\xE5\xAD\x97" "b", {{1, 0, "1"}, {3, 1, "2"}}, "\xE6\xBC\xA2" "1a\xE5\xAD\x97" "2"},
        {"a stray byte is one character", "caf\xE9!", {{3, 1, "\xE9"}}, "caf\xC3\xA9!"},
        {"past the end", "\xD0\xAF", {{5, 0, "x"}}, "\xD0\xAFx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Applied(c.Utf8, kit::ToUtf8Edits(c.Utf8, c.Edits)), c.Expected);
    }
}

} // namespace
