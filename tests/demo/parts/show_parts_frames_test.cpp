// The opening and the hall over the show's generated data, at 640x480: the frames every half second are saved
// (build/tests/frames/opening_*.png, hall_*.png; the hall's every 2.5 s) for looking at, and checked for what a viewer must see.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <tuple>
#include <utility>

#include "demo/parts/hall_part.h"
#include "demo/parts/opening_part.h"
#include "headers/3dari/SceneLoader.h"
#include "tests/demo/parts/part_harness.h"

namespace {

// Mean brightness (0 to 255) of a frame's pixels.
double MeanLevel(const std::vector<uint32_t>& pixels)
{
    double sum = 0;
    for (uint32_t p : pixels) sum += std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF});
    return pixels.empty() ? 0.0 : sum / double(pixels.size());
}

class ShowPartsFrames : public PartHarness {
protected:
    void SetUp() override
    {
        width = 640;
        height = 480;
        PartHarness::SetUp();
        if (!engine) return;
    }
    static std::string Name(const char* part, dword ms)
    {
        char name[64];
        std::snprintf(name, sizeof name, "%s_%05u", part, unsigned(ms));
        return name;
    }
};

TEST_F(ShowPartsFrames, OpeningShowsItsEmblemAndStripsThenTheEmblemFadesToBlack)
{
    if (!std::filesystem::exists("data/geometry/begin.3ds")) GTEST_SKIP() << "no generated begin.3ds";
    auto* part = BuildAsInShow<OpeningPart>();
    ASSERT_NE(part->GetScene(), nullptr);
    for (dword ms = 0; ms <= 10500; ms += 500) {
        RunTo(part, ms, 100);
        ASSERT_TRUE(SavePng(Name("opening", ms)));
        const double level = MeanLevel(Pixels());
        if (ms >= 1000 && ms <= 8500) EXPECT_GT(level, 8.0) << ms << ": the strips and the emblem show";
        if (ms == 1000) {
            uint32_t brightest = 0;  // the emblem's lines in the middle of the picture
            for (int y = 140; y < 340; ++y)
                for (int x = 220; x < 420; ++x) brightest = std::max(brightest, Pixel(x, y) & 0xFF);
            EXPECT_GT(brightest, 110u) << "the emblem in the middle";
        }
    }
    // The fade lays black over the emblem and its glow (the glow's mesh covers only where its picture is lit, so
    // the ten grown echoes stay cheap; the strips round the frame stay until the cut).
    RunTo(part, 10999, 100);
    double emblem = 0;
    for (int y = 140; y < 340; ++y)
        for (int x = 220; x < 420; ++x) {
            const uint32_t p = Pixel(x, y);
            emblem += std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF});
        }
    EXPECT_LT(emblem / (200.0 * 200.0), 1.0) << "the emblem black at the end";
}

TEST_F(ShowPartsFrames, HallIsLitAndComposed)
{
    if (!std::filesystem::exists("data/geometry/scene2.3ds")) GTEST_SKIP() << "no generated scene2.3ds";
    auto* part = BuildAsInShow<HallPart>();
    ASSERT_NE(part->GetScene(), nullptr);
    // Every 2.5 s (a frame every half second was looked at while the scene was designed).
    for (dword ms = 0; ms <= 75000; ms += 2500) {
        RenderAt(part, ms);
        ASSERT_TRUE(SavePng(Name("hall", ms)));
        if (ms >= 2000) EXPECT_GT(MeanLevel(Pixels()), 6.0) << ms << ": the hall is lit";
    }
}

// The hall opens on black: its fade square, at a fixed depth in front of the eye, covers the first camera's whole
// view (the lens is chosen so), whatever the back buffer's shape; the projection keeps 4:3 at every size.
class HallOpening : public PartHarness, public testing::WithParamInterface<std::pair<int, int>> {
protected:
    void SetUp() override
    {
        std::tie(width, height) = GetParam();
        PartHarness::SetUp();
        if (!engine) return;
    }
};

TEST_P(HallOpening, EveryPixelIsBlackInTheFirstSecond)
{
    if (!std::filesystem::exists("data/geometry/scene2.3ds")) GTEST_SKIP() << "no generated scene2.3ds";
    auto* part = BuildAsInShow<HallPart>();
    ASSERT_NE(part->GetScene(), nullptr);
    for (dword ms : {0u, 500u, 999u}) {
        RenderAt(part, ms);
        const auto& pixels = Pixels();
        const auto lit = std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0; });
        EXPECT_EQ(lit, 0) << "at " << ms << " ms of the hall, " << lit << " pixels show past the fade square";
    }
}

INSTANTIATE_TEST_SUITE_P(BackBufferShapes, HallOpening,
                         testing::Values(std::pair{640, 480}, std::pair{1280, 720}, std::pair{1024, 768}),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
                         });

}  // namespace
