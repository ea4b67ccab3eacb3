// The graveyard and the tunnel over the show's generated data, at 640x480: frames saved for looking at
// (build/tests/frames/graveyard_*.png, tunnel_*.png; a frame every half second was looked at while the scenes were
// designed, these keep every 2.5 s) and checked for what a viewer must see.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "demo/parts/graveyard_part.h"
#include "demo/parts/tunnel_part.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/particles.h"
#include "headers/3dari/scene.h"
#include "tests/demo/parts/part_harness.h"

namespace {

int Level(uint32_t p) { return int(std::max({(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF})); }

double MeanLevel(const std::vector<uint32_t>& pixels)
{
    double sum = 0;
    for (uint32_t p : pixels) sum += Level(p);
    return pixels.empty() ? 0.0 : sum / double(pixels.size());
}

class GraveyardTunnelFrames : public PartHarness {
protected:
    void SetUp() override
    {
        width = 640;
        height = 480;
        PartHarness::SetUp();
        if (!engine) return;
        // VORN_FRAME_STEP_MS=500 saves a frame every half second instead.
        if (const char* step = std::getenv("VORN_FRAME_STEP_MS")) stepMs = dword(std::max(100, std::atoi(step)));
    }
    static std::string Name(const char* part, dword ms)
    {
        char name[64];
        std::snprintf(name, sizeof name, "%s_%05u", part, unsigned(ms));
        return name;
    }
    dword stepMs = 2500;
};

TEST_F(GraveyardTunnelFrames, GraveyardShowsItsGravesPoolsOfLightAndTheWispLeadingTheWay)
{
    if (!std::filesystem::exists("data/geometry/tree2.3ds")) GTEST_SKIP() << "no generated tree2.3ds";
    auto* part = BuildAsInShow<GraveyardPart>();
    ASSERT_NE(part->GetScene(), nullptr);
    for (dword ms = 500; ms < 40000; ms += stepMs) {
        // Half a second of frames 34 ms apart first (each one a step of the trails), so the trails are as long as in the show.
        RenderAt(part, ms - 500);
        RunTo(part, ms, 34);
        ASSERT_TRUE(SavePng(Name("graveyard", ms)));
        EXPECT_GT(MeanLevel(Pixels()), 5.0) << ms << ": the graveyard is seen, not black";
        // The wisp on the look-at point glows in the middle of the picture.
        int brightest = 0;
        for (int y = height / 2 - 30; y < height / 2 + 30; ++y)
            for (int x = width / 2 - 30; x < width / 2 + 30; ++x) brightest = std::max(brightest, Level(Pixel(x, y)));
        EXPECT_GT(brightest, 150) << ms << ": the leading wisp";
        for (int i = 0; i < GraveyardPart::TrailCount; ++i) EXPECT_GE(part->Trail(i)->Particles().size(), 52u);
    }
}

TEST_F(GraveyardTunnelFrames, TunnelIsLitAllTheWayAndLooksAhead)
{
    if (!std::filesystem::exists("data/geometry/tunnel.3ds")) GTEST_SKIP() << "no generated tunnel.3ds";
    auto* part = BuildAsInShow<TunnelPart>();
    ASSERT_NE(part->GetScene(), nullptr);
    ASSERT_EQ(part->GetScene()->ActiveCamera(), part->FlightCamera()) << "Camera02 is the file's first camera";
    for (dword ms = 0; ms < 30000; ms += stepMs) {
        RenderAt(part, ms);
        ASSERT_TRUE(SavePng(Name("tunnel", ms)));
        EXPECT_GT(MeanLevel(Pixels()), 8.0) << ms << ": lit";
        // The look-at point stays a few metres ahead of the eye.
        const float ahead = (part->FlightCamera()->GetTarget() - part->FlightCamera()->GetPosition()).Length();
        EXPECT_GT(ahead, 250.0f) << ms;
        EXPECT_LT(ahead, 600.0f) << ms;
    }
}

}  // namespace
