// The hall's timing rules on their own: spins, flame and title frames, the fade-in and the ripple.
#include <gtest/gtest.h>

#include <cmath>

#include "demo/parts/hall_part.h"

namespace {

TEST(HallSchedule, SpinsBackwardsThenForwardsForOneSecondEach)
{
    struct Case {
        dword ms;
        bool spins;
        float angle;
    } cases[] = {
        {16999, false, 0.0f}, {17000, true, -17.0f}, {17500, true, -17.5f}, {17999, true, -17.999f},
        {18000, false, 0.0f}, {21999, false, 0.0f},  {22000, true, 22.0f},   {22750, true, 22.75f},
        {23000, false, 0.0f},
    };
    for (const Case& c : cases) {
        float angle = 0.0f;
        EXPECT_EQ(HallPart::SpinAngle(c.ms, &angle), c.spins) << c.ms;
        if (c.spins) {
            EXPECT_FLOAT_EQ(angle, c.angle) << c.ms;
        }
    }
}

TEST(HallSchedule, FlamesCycleAboutThirtyFramesASecondAndWrapAtFiftyTwo)
{
    EXPECT_EQ(HallPart::FlameFrame(0), 0);
    EXPECT_EQ(HallPart::FlameFrame(33), 0);
    EXPECT_EQ(HallPart::FlameFrame(34), 1);
    EXPECT_EQ(HallPart::FlameFrame(1000), 29);
    // 52 frames take 1734.2 ms: the frame number wraps to 0 there.
    EXPECT_EQ(HallPart::FlameFrame(1734), 51);
    EXPECT_EQ(HallPart::FlameFrame(1735), 0);
    for (dword ms = 0; ms < 75000; ms += 7) {
        const int k = HallPart::FlameFrame(ms);
        ASSERT_GE(k, 0);
        ASSERT_LT(k, FlameFrameCount);
    }
}

TEST(HallSchedule, TitleShowsEachFrameFor64Ms)
{
    struct Case {
        dword ms;
        int file;  // qz<file>.jpg
    } cases[] = {{0, 1}, {63, 1}, {64, 2}, {127, 2}, {128, 3}, {511, 8}, {512, 1}, {5999, 6}};
    for (const Case& c : cases) EXPECT_EQ(HallPart::TitleFrame(c.ms) + 1, c.file) << c.ms;
}

TEST(HallSchedule, FadeInIsOpaqueForASecondThenClearsByTwo)
{
    struct Case {
        float t, opacity;
    } cases[] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.5f, 0.5f}, {2.0f, 0.0f}, {5.0f, 0.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(HallPart::FadeOpacity(c.t), c.opacity) << c.t;
}

TEST(HallSchedule, RippleFollowsItsThreeWaves)
{
    // At t = 0: sin(5 nx) + 1.5 cos(3 nx) + sin(0), times 0.3.
    const Vector3 side(1.0f, 0.0f, 0.0f);
    EXPECT_NEAR(HallPart::Ripple(side, 0.0f), 0.3f * (std::sin(5.0f) + 1.5f * std::cos(3.0f)), 1e-6f);
    // Straight up at t = pi/2: cos t = 0, so only the third wave moves it: 0.3 (1.5 + sin 7).
    const Vector3 up(0.0f, 1.0f, 0.0f);
    EXPECT_NEAR(HallPart::Ripple(up, 1.5707964f), 0.3f * (1.5f + std::sin(7.0f)), 1e-5f);
    // It stays a moderate swelling: never more than 0.3 (1 + 1.5 + 1) out or in.
    for (float t = 0.0f; t < 10.0f; t += 0.37f)
        for (float a = 0.0f; a < 6.3f; a += 0.5f) {
            const Vector3 n(std::cos(a), std::sin(a), 0.0f);
            ASSERT_LE(std::fabs(HallPart::Ripple(n, t)), 1.05f);
        }
}

}  // namespace
