// CandlePart over the show's own generated scene at 640x480: it loads, lights the table and the wall, throws
// shadows, and shows the flame. The frames are written to build/tests/frames for looking at.
#include "tests/demo/parts/part_harness.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "demo/parts/candle_part.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/scene.h"

namespace {

class CandleShowDataTest : public PartHarness {
protected:
    void SetUp() override
    {
        width = 640;
        height = 480;
        PartHarness::SetUp();
        if (IsSkipped()) return;
        if (!std::filesystem::exists(CandlePart::SceneFile)) GTEST_SKIP() << "no generated candle scene";
    }
    void TearDown() override
    {
        SetLoaderEngine(nullptr);
        PartHarness::TearDown();
    }
};

int Luma(uint32_t p) { return int((p >> 16 & 0xFF) * 3 + (p >> 8 & 0xFF) * 5 + (p & 0xFF) * 2) / 10; }

TEST_F(CandleShowDataTest, FramesOfThePartOverItsScene)
{
    CandlePart* part = BuildAsInShow<CandlePart>();
    ASSERT_NE(part->GetScene(), nullptr);
    for (dword ms = 0; ms <= 12000; ms += 500) {
        RenderAt(part, ms);
        if (ms % 2000 == 0) SavePng("candle_" + std::to_string(ms / 100));
        const auto pixels = Pixels();
        // A night scene, but a lit one: most of the frame is drawn, and the flame is the brightest thing.
        const auto drawn = std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return Luma(p) > 8; });
        EXPECT_GT(drawn, long(pixels.size() * 8 / 10)) << ms;
        const auto brightest = *std::max_element(pixels.begin(), pixels.end(),
                                                 [](uint32_t a, uint32_t b) { return Luma(a) < Luma(b); });
        EXPECT_GT(Luma(brightest), 200) << ms;
    }
}

}  // namespace
