// The one Windows-1252 mapping: UTF-8 and QString conversions agree on every byte, and
// every byte comes back unchanged, the five the code page leaves out included.
#include "platform/Ansi.h"
#include "platform/qt/AnsiText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string EveryByte()
{
    std::string bytes;
    for (int c = 0; c < 256; ++c)
        bytes += static_cast<char>(c);
    return bytes;
}

TEST(AnsiText, EveryByteComesBackThroughUtf8AndThroughQString)
{
    const std::string bytes = EveryByte();
    const std::string utf8 = platform::AnsiToUtf8(bytes);
    EXPECT_TRUE(platform::CanEncodeAnsi(utf8));
    EXPECT_EQ(platform::Utf8ToAnsi(utf8), bytes);
    const QString text = platform::FromAnsi(bytes);
    EXPECT_EQ(text.toUtf8().toStdString(), utf8) << "the two conversions disagree";
    EXPECT_EQ(platform::ToAnsi(text), bytes);
}

TEST(AnsiText, CodePointsOfTheBytesThatNeedOne)
{
    const struct {
        unsigned char Byte;
        char16_t CodePoint;
    } cases[] = {
        { 0x41, u'A' }, { 0x80, u'\u20AC' }, { 0x81, u'\u0081' }, { 0x8D, u'\u008D' }, { 0x8F, u'\u008F' },
        { 0x90, u'\u0090' }, { 0x93, u'\u201C' }, { 0x9D, u'\u009D' }, { 0x9F, u'\u0178' }, { 0xA0, u'\u00A0' },
        { 0xE9, u'\u00E9' },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::AnsiCodePoint(c.Byte), c.CodePoint) << int(c.Byte);
        EXPECT_EQ(platform::AnsiFromCodePoint(c.CodePoint), c.Byte) << int(c.Byte);
    }
}

TEST(AnsiText, CharactersWindows1252LacksBecomeOneQuestionMarkEach)
{
    // U+0080 is no byte (0x80 is the euro sign); an emoji is a surrogate pair in a QString.
    const QString text = QStringLiteral("a\u0080b\u03B1c") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("d");
    EXPECT_EQ(platform::ToAnsi(text), "a?b?c?d");
    EXPECT_EQ(platform::Utf8ToAnsi(text.toUtf8().toStdString()), "a?b?c?d");
    EXPECT_FALSE(platform::CanEncodeAnsi("\xC2\x80"));
    EXPECT_EQ(platform::AnsiFromCodePoint(0x80), -1);
}

} // namespace
