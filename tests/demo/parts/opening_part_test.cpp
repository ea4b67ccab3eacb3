// OpeningPart drawn on the headless device over a small scene of its own names: the logo's slide, its reddening,
// the echoes and the fade, and the part's behaviour when its scene or an object is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "demo/parts/opening_part.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/lights.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/scene.h"
#include "tests/demo/parts/part_harness.h"
#include "tests/demo/parts/small_scenes.h"

namespace {

using namespace small_scenes;

int Red(uint32_t argb) { return (argb >> 16) & 0xFF; }
int Green(uint32_t argb) { return (argb >> 8) & 0xFF; }
int Brightest(uint32_t argb) { return std::max({Red(argb), Green(argb), int(argb & 0xFF)}); }

class OpeningPartTest : public PartHarness {
protected:
    void SetUp() override
    {
        PartHarness::SetUp();
    }
    // Camera 200 units in front of the logo plane (z = 0): at 320x240 one unit is about 2.2 pixels and the
    // picture's centre is the world origin.
    void WriteScene(const std::string& topName = OpeningPart::LogoTopName)
    {
        UseScratchShowFolder();
        Scene3ds s;
        AddMaterial(s, "logo", Grey(0.4f));
        AddMaterial(s, "glow", Grey(0.3f));
        AddCamera(s, "Camera01", {0, 0, -200}, {0, 0, 0});
        AddWall(s, topName, "logo", -10, 10, 0, 10, 0);
        AddWall(s, OpeningPart::LogoBottomName, "logo", -10, 10, -10, 0, 0);
        AddWall(s, OpeningPart::VolumeLogoName, "glow", -10, 10, -10, 10, 0);
        AddWall(s, OpeningPart::BackdropName, "glow", -100, 100, -100, 100, 1);
        std::filesystem::create_directories("data/geometry");
        std::string error;
        ASSERT_TRUE(WriteScene3dsFile(s, "data/geometry/begin.3ds", error)) << error;
    }
    // The pixel of world point (x, y) in the logo plane.
    uint32_t At(float x, float y) { return Pixel(int(160 + x * 2.197f), int(120 - y * 2.197f)); }
};

TEST_F(OpeningPartTest, FindsItsObjectsAndAddsTheKeyLight)
{
    WriteScene();
    auto* part = BuildAsInShow<OpeningPart>();
    ASSERT_NE(part->GetScene(), nullptr);
    ASSERT_NE(part->LogoTop(), nullptr);
    ASSERT_NE(part->LogoBottom(), nullptr);
    ASSERT_NE(part->VolumeLogo(), nullptr);
    // Drawn by the part (and "Plane01" by nobody): none of them is left on the draw list.
    EXPECT_TRUE(part->GetScene()->Meshes().empty());
    ASSERT_NE(part->KeyLight(), nullptr);
    EXPECT_EQ(part->GetScene()->LightSlot(0), part->KeyLight());
    EXPECT_FLOAT_EQ(part->KeyLight()->GetIntensity(), 1.5f);
}

TEST_F(OpeningPartTest, HalvesStartEightyUnitsApartAndMeetAtPointEight)
{
    WriteScene();
    auto* part = BuildAsInShow<OpeningPart>();

    RenderAt(part, 0);
    SavePng("opening_slide_0");
    EXPECT_GT(Brightest(At(0, 45)), 60) << "top half 40 units up";
    EXPECT_GT(Brightest(At(0, -45)), 60) << "bottom half 40 units down";
    EXPECT_EQ(Brightest(At(0, 5)), 0);
    EXPECT_EQ(Brightest(At(0, -5)), 0);
    EXPECT_FLOAT_EQ(part->LogoTop()->WorldMatrix().m[3][1] - part->LogoBottom()->WorldMatrix().m[3][1], 80.0f);

    RenderAt(part, 400);
    EXPECT_GT(Brightest(At(0, 25)), 60) << "halfway: 20 units up";
    EXPECT_EQ(Brightest(At(0, 45)), 0);

    for (dword ms : {800u, 1500u, 4000u}) {
        RenderAt(part, ms);
        EXPECT_GT(Brightest(At(0, 5)), 60) << ms;
        EXPECT_GT(Brightest(At(0, -5)), 60) << ms;
        EXPECT_EQ(Brightest(At(0, 15)), 0) << ms;
        EXPECT_EQ(part->LogoTop()->WorldMatrix().m[3][1], 0.0f) << ms;
    }
}

TEST_F(OpeningPartTest, LogoReddensToItsCapAndNoFurther)
{
    WriteScene();
    auto* part = BuildAsInShow<OpeningPart>();
    RenderAt(part, 0);
    const uint32_t grey = At(0, 5);
    EXPECT_NEAR(Red(grey), Green(grey), 2);

    RunTo(part, 10990, 20);
    const ColorRGBA& d = part->LogoTop()->material.diffuse;
    EXPECT_FLOAT_EQ(d.r, 0.5f);
    EXPECT_FLOAT_EQ(d.g, 0.0f);
    EXPECT_FLOAT_EQ(d.b, 0.0f);
    RenderAt(part, 8000);  // before the fade
    const uint32_t red = At(0, 5);
    SavePng("opening_red_8000");
    EXPECT_GT(Red(red), 100);
    EXPECT_LT(Green(red), 8);
}

TEST_F(OpeningPartTest, EchoesWaitUntilPastFiveSecondsThenGrowAndDrift)
{
    WriteScene();
    auto* part = BuildAsInShow<OpeningPart>();
    // At 5.34 s the tenth echo (2.8 times the logo, shifted far along (a, b)) covers (40, -30).
    RenderAt(part, 5020);
    EXPECT_EQ(part->LastEchoCount(), 0);
    EXPECT_EQ(Brightest(At(40, -30)), 0);
    RenderAt(part, 5340);
    SavePng("opening_echoes_5340");
    EXPECT_EQ(part->LastEchoCount(), 10);
    EXPECT_GT(Brightest(At(40, -30)), 40);
    RenderAt(part, 7000);
    EXPECT_EQ(part->LastEchoCount(), 10);
}

TEST_F(OpeningPartTest, FadeDarkensTheLogoFromNineToElevenSeconds)
{
    WriteScene();
    auto* part = BuildAsInShow<OpeningPart>();
    RenderAt(part, 8900);
    const int before = Brightest(At(0, 5));
    EXPECT_GT(before, 100);
    RenderAt(part, 10000);
    const int half = Brightest(At(0, 5));
    EXPECT_NEAR(half, before / 2, 12);
    RenderAt(part, 10999);
    SavePng("opening_fade_10999");
    EXPECT_LE(Brightest(At(0, 5)), 1);
}

TEST_F(OpeningPartTest, WithoutItsSceneFileItClearsAndRuns)
{
    UseScratchShowFolder();
    std::filesystem::remove("data/geometry/begin.3ds");
    auto* part = BuildAsInShow<OpeningPart>();
    EXPECT_EQ(part->GetScene(), nullptr);
    for (dword ms : {0u, 3000u, 5500u, 10500u}) {
        RenderAt(part, ms);
        for (uint32_t p : Pixels()) ASSERT_EQ(p & 0xFFFFFF, 0u) << ms;
    }
}

TEST_F(OpeningPartTest, WithAnObjectMissingTheRestIsStillDrawn)
{
    WriteScene("LogoTop");  // misnamed: the part cannot find "LogoT"
    auto* part = BuildAsInShow<OpeningPart>();
    EXPECT_EQ(part->LogoTop(), nullptr);
    for (dword ms : {0u, 3000u, 5500u, 10500u}) RenderAt(part, ms);
    RenderAt(part, 6000);
    EXPECT_GT(Brightest(At(0, -5)), 20) << "the bottom half is still there";
}

}  // namespace
