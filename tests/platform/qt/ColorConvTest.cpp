#include "platform/qt/ColorConv.h"

#include <gtest/gtest.h>

using namespace platform::qt;

namespace {

TEST(ColorConv, PlatformColoursAreBlueGreenRed)
{
    const struct {
        int32_t Color;
        int R, G, B;
    } cases[] = {
        {0x00FFFFFF, 255, 255, 255}, {0x00000000, 0, 0, 0},    {0x000000FF, 255, 0, 0},
        {0x0000FF00, 0, 255, 0},     {0x00FF0000, 0, 0, 255},  {0x00000080, 128, 0, 0}, // maroon
        {0x00123456, 0x56, 0x34, 0x12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Color);
        EXPECT_EQ(QColorFromColor(c.Color), QColor(c.R, c.G, c.B));
        EXPECT_EQ(ColorFromQColor(QColor(c.R, c.G, c.B)), c.Color);
    }
}

TEST(ColorConv, EveryChannelValueSurvivesARoundTrip)
{
    for (int v = 0; v < 256; ++v)
        for (int32_t c : {v, v << 8, v << 16, v | (v << 8) | ((255 - v) << 16)})
            ASSERT_EQ(ColorFromQColor(QColorFromColor(c)), c);
}

TEST(ColorConv, OnlyTheColourBytesCount)
{
    EXPECT_EQ(QColorFromColor(static_cast<int32_t>(0x80123456)), QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(ColorFromQColor(QColor(1, 2, 3, 0)), 0x00030201); // alpha dropped
    EXPECT_EQ(ColorFromQColor(QColor::fromHsv(0, 255, 255)), 0x000000FF);
    EXPECT_EQ(ColorFromQColor(QColor()), 0);
}

} // namespace
