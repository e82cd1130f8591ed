#include "platform/Ansi.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(Trim, TakesCodesUpToSpaceFromBothEndsOnly)
{
    const std::string text = std::string("\t\r\n \x01 a b\x1f c  \x7f") + std::string(1, '\0') + " \n";
    EXPECT_EQ(TrimView(text), std::string_view("a b\x1f c  \x7f"));
    EXPECT_EQ(Trim(text), "a b\x1f c  \x7f");
    EXPECT_EQ(TrimLeftView(text), std::string_view(text).substr(6));
    EXPECT_EQ(TrimRight(text), text.substr(0, 15));
}

TEST(Trim, KeepsBytesAboveSpaceAndViewsTheSameText)
{
    // 0xA0 (no-break space in Windows-1252) and 0xFF are above 32, so they stay.
    const std::string text = "  \xa0x\xff  ";
    const std::string_view view = TrimView(text);
    EXPECT_EQ(view, "\xa0x\xff");
    EXPECT_EQ(view.data(), text.data() + 2);
    EXPECT_TRUE(TrimView(" \t\r\n").empty());
    EXPECT_TRUE(TrimView("").empty());
}

} // namespace
