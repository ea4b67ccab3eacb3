// FinalePart over the show's own generated scene at 640x480: the demon is found, framed and lit from below, and
// the camera's push-in brings it closer. The frames are written to build/tests/frames for looking at.
#include "tests/demo/parts/part_harness.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "demo/parts/finale_part.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/scene.h"

namespace {

class FinaleShowDataTest : public PartHarness {
protected:
    void SetUp() override
    {
        width = 640;
        height = 480;
        PartHarness::SetUp();
        if (IsSkipped()) return;
        if (!std::filesystem::exists(FinalePart::SceneFile)) GTEST_SKIP() << "no generated finale scene";
        // The show's data folder is shared: keep the scene's normals cache out of it.
        UseScratchShowFolder();
    }
    void TearDown() override
    {
        SetLoaderEngine(nullptr);
        PartHarness::TearDown();
    }
};

int Luma(uint32_t p) { return int((p >> 16 & 0xFF) * 3 + (p >> 8 & 0xFF) * 5 + (p & 0xFF) * 2) / 10; }

TEST_F(FinaleShowDataTest, FramesOfThePartOverItsScene)
{
    FinalePart* part = BuildAsInShow<FinalePart>();
    ASSERT_NE(part->GetScene(), nullptr);
    ASSERT_NE(part->GetCamera(), nullptr);
    ASSERT_NE(part->GetPath(), nullptr);
    long previous = 0;
    for (dword ms : {0u, 500u, 1000u, 1499u}) {
        RenderAt(part, ms);
        SavePng("finale_" + std::to_string(ms));
        const auto pixels = Pixels();
        // The figure out of the dark: a good part of the frame lit, and more of it as the camera comes closer.
        const auto lit = std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return Luma(p) > 20; });
        EXPECT_GT(lit, long(pixels.size() / 12)) << ms;
        EXPECT_GT(lit, previous) << ms;
        previous = lit;
        // Red light: the lit pixels are red above all.
        long redder = 0;
        for (uint32_t p : pixels)
            if (Luma(p) > 20 && (p >> 16 & 0xFF) > (p & 0xFF)) ++redder;
        EXPECT_GT(redder, lit * 9 / 10) << ms;
    }
}

}  // namespace
