// The hell part over the show's generated data at 640x480: frames every 2 s are saved (build/tests/frames/hell_*.png;
// a frame every half second was looked at while the scene was designed) and checked for what a viewer must see.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "demo/parts/hell_part.h"
#include "demo/parts/part_support.h"
#include "headers/3dari/SceneLoader.h"
#include "tests/demo/parts/part_harness.h"

namespace {

// Mean brightness (0 to 255, the brightest channel) of the pixels in a rectangle.
double MeanLevel(const std::vector<uint32_t>& pixels, int width, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
            sum += std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF});
        }
    return sum / double((x1 - x0) * (y1 - y0));
}

class HellShowData : public PartHarness {
protected:
    void SetUp() override
    {
        width = 640;
        height = 480;
        PartHarness::SetUp();
        if (engine) SetLoaderEngine(engine.get());
    }
};

TEST_F(HellShowData, CavernIsLitAndTheCreditsReadOverIt)
{
    if (!std::filesystem::exists("data/geometry/hell.3ds")) GTEST_SKIP() << "no generated hell.3ds";
    auto* part = Build<HellPart>(155900, 40000);
    ASSERT_NE(part->GetScene(), nullptr);
    for (dword ms = 0; ms < 40000; ms += 2000) {
        RenderAt(part, ms);
        char name[32];
        std::snprintf(name, sizeof name, "hell_%05u", unsigned(ms));
        ASSERT_TRUE(SavePng(name));
        const std::vector<uint32_t> pixels = Pixels();
        EXPECT_GT(MeanLevel(pixels, width, 0, 0, width, height), 12.0) << ms << ": the cavern is lit";
        // Red, not grey: fire and blood.
        double red = 0, blue = 0;
        for (uint32_t p : pixels) {
            red += (p >> 16) & 0xFF;
            blue += p & 0xFF;
        }
        EXPECT_GT(red, 2.5 * blue) << ms << ": a red cavern";
        if (HellPart::CreditWindowAt(PartSeconds(ms)) >= 0) {
            // The lettering in the middle band is white-hot over a darker surround.
            uint32_t brightest = 0;
            for (int y = 200; y < 280; ++y)
                for (int x = 200; x < 440; ++x) brightest = std::max(brightest, Pixel(x, y) & 0xFF);
            EXPECT_GT(brightest, 200u) << ms << ": the credit lettering";
            EXPECT_GT(MeanLevel(pixels, width, 240, 215, 400, 265), MeanLevel(pixels, width, 0, 0, 120, 90) + 20.0)
                << ms << ": the card stands out from the corner";
        }
    }
}

}  // namespace
