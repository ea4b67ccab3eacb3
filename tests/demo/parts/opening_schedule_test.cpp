// The opening's timing rules on their own: echo count, the fade's opacity and the reddening's bounds.
#include <gtest/gtest.h>

#include "demo/parts/opening_part.h"

namespace {

TEST(OpeningSchedule, EchoesStartAfterFiveSecondsAndStopAtTen)
{
    struct Case {
        float t;
        int echoes;
    } cases[] = {
        {0.0f, 0}, {4.99f, 0}, {5.0f, 0}, {5.02f, 0}, {5.04f, 1}, {5.21f, 6}, {5.31f, 9}, {5.34f, 10}, {8.0f, 10},
        {10.99f, 10},
    };
    for (const Case& c : cases) EXPECT_EQ(OpeningPart::EchoCount(c.t), c.echoes) << "t = " << c.t;
}

TEST(OpeningSchedule, FadeIsClearUntilNineAndOpaqueAtEleven)
{
    struct Case {
        float t, opacity;
    } cases[] = {{0.0f, 0.0f}, {8.99f, 0.0f}, {9.0f, 0.0f}, {10.0f, 0.5f}, {11.0f, 1.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(OpeningPart::FadeOpacity(c.t), c.opacity) << "t = " << c.t;
}

TEST(OpeningSchedule, ReddeningWaitsThenStaysWithinBoundsHoweverLongItRuns)
{
    ColorRGBA grey(0.45f, 0.45f, 0.45f, 1.0f);
    OpeningPart::Redden(grey, 2.5f);
    EXPECT_FLOAT_EQ(grey.r, 0.45f);
    EXPECT_FLOAT_EQ(grey.g, 0.45f);

    // One step: red up, green and blue down by the same amount.
    OpeningPart::Redden(grey, 3.5f);
    EXPECT_FLOAT_EQ(grey.r, 0.455f);
    EXPECT_FLOAT_EQ(grey.g, 0.445f);
    EXPECT_FLOAT_EQ(grey.b, 0.445f);

    // A long run at a high frame rate, and far past the part's end.
    for (int frame = 0; frame < 5000; ++frame) OpeningPart::Redden(grey, 2.5f + frame * 0.01f);
    EXPECT_FLOAT_EQ(grey.r, 0.5f);
    EXPECT_FLOAT_EQ(grey.g, 0.0f);
    EXPECT_FLOAT_EQ(grey.b, 0.0f);
}

TEST(OpeningSchedule, ABrightStartIsCappedAtHalfRedAtOnce)
{
    ColorRGBA white(1.0f, 1.0f, 1.0f, 1.0f);
    OpeningPart::Redden(white, 3.0f);
    EXPECT_FLOAT_EQ(white.r, 0.5f);
}

}  // namespace
