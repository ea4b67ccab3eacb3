// Fire: the loop is seamless (the step from the last frame to the first is like the steps
// between neighbouring frames), the frames move, the fire burns at the bottom and not in the top
// corners, and the same parameters give the same frames.
#include "tools/makedata/fire_sim.h"

#include <gtest/gtest.h>

#include <cmath>

namespace makedata {
namespace {

float MeanDifference(const Image& a, const Image& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.Pixels().size(); ++i) {
        const Rgba &p = a.Pixels()[i], &q = b.Pixels()[i];
        sum += std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b);
    }
    return float(sum / double(a.Pixels().size()));
}

float Brightness(const Image& img, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) sum += img.At(x, y).r + img.At(x, y).g + img.At(x, y).b;
    return float(sum / double((x1 - x0) * (y1 - y0)));
}

TEST(Fire, LoopIsSeamlessAndMoves)
{
    FireParams p;
    p.width = 64;
    p.height = 64;
    p.frames = 24;
    p.crossfade = 6;
    const std::vector<Image> frames = SimulateFire(p);
    ASSERT_EQ(frames.size(), 24u);
    double consecutive = 0, largest = 0;
    for (size_t i = 0; i + 1 < frames.size(); ++i) {
        const float d = MeanDifference(frames[i], frames[i + 1]);
        consecutive += d;
        largest = std::max<double>(largest, d);
    }
    consecutive /= double(frames.size() - 1);
    EXPECT_GT(consecutive, 0.005) << "the fire does not move";
    const float wrap = MeanDifference(frames.back(), frames.front());
    EXPECT_LT(wrap, 2.0 * consecutive);
    EXPECT_LE(wrap, largest * 1.05);
    // A loop without the fade would jump: frames far apart differ more than neighbours.
    EXPECT_GT(MeanDifference(frames[3], frames[15]), consecutive);
}

TEST(Fire, BurnsAtTheBaseOnBlack)
{
    FireParams p;
    p.frames = 4;
    p.crossfade = 2;
    for (const Image& f : SimulateFire(p)) {
        EXPECT_GT(Brightness(f, 48, 100, 80, 116), 1.0f);  // hot middle, just above the soft base
        EXPECT_LT(Brightness(f, 48, 127, 80, 128), 0.2f);  // the last row faded out
        EXPECT_LT(Brightness(f, 0, 0, 16, 16), 0.01f);      // black corners
        EXPECT_LT(Brightness(f, 112, 0, 128, 16), 0.01f);
    }
    const Image sprite = FlameSprite(32, 64);
    EXPECT_GT(Brightness(sprite, 14, 30, 18, 50), 1.5f);
    EXPECT_LT(Brightness(sprite, 0, 0, 4, 4), 0.1f);
}

TEST(Fire, SameParametersSameFrames)
{
    FireParams p;
    p.width = p.height = 32;
    p.frames = 5;
    const std::vector<Image> a = SimulateFire(p), b = SimulateFire(p);
    for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(ToArgb(a[i]), ToArgb(b[i]));
    p.seed = 2;
    EXPECT_NE(ToArgb(SimulateFire(p)[0]), ToArgb(a[0]));
}

TEST(Fire, PaletteRunsFromBlackThroughRedToWhite)
{
    const Rgba cold = FirePalette(0.0f), warm = FirePalette(0.35f), hot = FirePalette(1.5f);
    EXPECT_EQ(cold.r + cold.g + cold.b, 0.0f);
    EXPECT_GT(warm.r, 0.7f);
    EXPECT_LT(warm.g, 0.2f);
    EXPECT_GT(hot.r, 0.95f);
    EXPECT_GT(hot.g, 0.9f);
    EXPECT_GT(hot.b, 0.75f);
    for (float h = 0; h < 1.5f; h += 0.05f) {
        const Rgba a = FirePalette(h), b = FirePalette(h + 0.05f);
        EXPECT_GE(b.r + b.g + b.b, a.r + a.g + a.b);
    }
}

}  // namespace
}  // namespace makedata
