// The shell's drawing on a real headless device: the progress screen and the Demo's render-to-texture switch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "demo/loading_screen.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/settings.h"
#include "platform/gfx/device.h"
#include "platform/gfx/image_file.h"
#include "platform/os/clock.h"

namespace {

constexpr uint32_t Red = 0xFFFF0000, Green = 0xFF00FF00, Blue = 0xFF0000FF, White = 0xFFFFFFFF;

class ShellRenderTest : public testing::Test {
protected:
    std::unique_ptr<EngineFactory> factory;
    std::unique_ptr<Engine> engine;
    std::vector<gfx::Texture*> textures;

    void SetUp() override
    {
        const char* source = std::getenv("VORN_SOURCE_DIR");
        if (!source) GTEST_SKIP() << "VORN_SOURCE_DIR unset";
        try {
            factory = std::make_unique<EngineFactory>();
            EngineSettings settings = LoadSettings(std::string(source) + "/config/ve3dinit.conf");
            settings.width = 640;
            settings.height = 480;
            engine.reset(factory->CreateEngine(nullptr, 0, &settings));
        } catch (const EngineInitException& e) {
            GTEST_SKIP() << e.message();
        }
        ASSERT_NE(engine, nullptr) << factory->NoEngineReason();
    }
    void TearDown() override
    {
        for (auto* t : textures) t->Release();
    }
    gfx::Texture* MakeTexture(uint32_t size, uint32_t usage, uint32_t (*colour)(uint32_t x, uint32_t y, uint32_t size))
    {
        gfx::Texture* t = nullptr;
        EXPECT_EQ(engine->GetDevice()->CreateTexture(size, size, 1, usage, gfx::Format::A8R8G8B8, gfx::Pool::Default,
                                                     &t),
                  gfx::Result::Ok);
        if (!t) return nullptr;
        textures.push_back(t);
        if (colour) {
            gfx::LockedRect r{};
            EXPECT_EQ(t->LockRect(0, &r), gfx::Result::Ok);
            for (uint32_t y = 0; y < size; ++y)
                for (uint32_t x = 0; x < size; ++x)
                    reinterpret_cast<uint32_t*>(static_cast<char*>(r.bits) + y * r.pitch)[x] = colour(x, y, size);
            t->UnlockRect(0);
        }
        return t;
    }
    std::vector<uint32_t> Frame(uint32_t* width, uint32_t* height, const char* pngName)
    {
        std::vector<uint32_t> pixels;
        EXPECT_EQ(engine->GetDevice()->ReadBackBuffer(&pixels, width, height), gfx::Result::Ok);
        if (const char* dir = std::getenv("VORN_TEST_PICTURES"))  // for a look at what was drawn
            gfx::WritePngFile(std::string(dir) + "/" + pngName, pixels.data(), *width, *height,
                         gfx::PngAlpha::Opaque, nullptr);
        return pixels;
    }
};

uint32_t Quadrants(uint32_t x, uint32_t y, uint32_t size)
{
    bool right = x >= size / 2, bottom = y >= size / 2;
    return bottom ? (right ? White : Blue) : (right ? Green : Red);
}

TEST_F(ShellRenderTest, ProgressScreenFillsTheScreenWithThePictureUpright)
{
    gfx::Texture* picture = MakeTexture(64, gfx::UsageNone, Quadrants);
    ASSERT_NE(picture, nullptr);
    engine->ClearColor(0xFF000000);
    LoadingScreen screen(engine.get());
    screen.Build();
    screen.Show(picture);
    uint32_t w = 0, h = 0;
    auto pixels = Frame(&w, &h, "progress_screen.png");
    ASSERT_EQ(w, 640u);
    ASSERT_EQ(h, 480u);
    auto at = [&](uint32_t x, uint32_t y) { return pixels[y * w + x] | 0xFF000000; };
    // Every pixel is the picture's: no black left anywhere.
    size_t black = 0;
    for (uint32_t p : pixels) black += (p & 0xFFFFFF) == 0;
    EXPECT_EQ(black, 0u);
    // Upright and not mirrored: the picture's corners at the screen's corners.
    EXPECT_EQ(at(5, 5), Red);
    EXPECT_EQ(at(w - 6, 5), Green);
    EXPECT_EQ(at(5, h - 6), Blue);
    EXPECT_EQ(at(w - 6, h - 6), White);
}

class ClearingPart : public DemoPart {
public:
    explicit ClearingPart(uint32_t colour) : colour(colour) {}
    void Render() override { engine->ClearColor(colour); }
    uint32_t colour;
};

TEST_F(ShellRenderTest, DemoDrawsAPartIntoItsRenderTargetAndComesBack)
{
    gfx::Texture* target = MakeTexture(64, gfx::UsageRenderTarget, nullptr);
    ASSERT_NE(target, nullptr);
    VirtualClock clock(1000000);
    ScopedCounterSource use(&clock);
    Demo demo(engine.get());
    ClearingPart intoTexture(Green), onScreen(Blue);
    intoTexture.SetStartDuration(0, 1000);
    intoTexture.SetRenderToTexture(1);
    intoTexture.SetRenderTarget(target);
    onScreen.SetStartDuration(500, 1000);
    demo.AddPart(&intoTexture);
    demo.AddPart(&onScreen);
    demo.Start();

    engine->ClearColor(Red);
    demo.Update();  // only the texture part: the screen stays red
    uint32_t w = 0, h = 0;
    auto pixels = Frame(&w, &h, "render_target_1.png");
    EXPECT_EQ(pixels[(h / 2) * w + w / 2] | 0xFF000000, Red);

    clock.SetCount(500 * 1000);
    demo.Update();  // texture part, then the screen part on the restored back buffer
    pixels = Frame(&w, &h, "render_target_2.png");
    EXPECT_EQ(pixels[(h / 2) * w + w / 2] | 0xFF000000, Blue);

    // What went into the texture: shown on the progress square it fills the screen green.
    LoadingScreen screen(engine.get());
    screen.Build();
    screen.Show(target);
    pixels = Frame(&w, &h, "render_target_3.png");
    EXPECT_EQ(pixels[(h / 2) * w + w / 2] | 0xFF000000, Green);
}

class EmptyPart : public DemoPart {
public:
    void Render() override {}
};

// The sequencer clears a part's render target before the part draws: a part that draws nothing leaves it black,
// not with what an earlier part drew there.
TEST_F(ShellRenderTest, DemoClearsTheRenderTargetBeforeThePartDraws)
{
    gfx::Texture* target = MakeTexture(64, gfx::UsageRenderTarget, nullptr);
    ASSERT_NE(target, nullptr);
    VirtualClock clock(1000000);
    ScopedCounterSource use(&clock);
    Demo demo(engine.get());
    ClearingPart first(Green);
    EmptyPart second;
    first.SetStartDuration(0, 500);
    second.SetStartDuration(500, 500);
    for (DemoPart* part : {static_cast<DemoPart*>(&first), static_cast<DemoPart*>(&second)}) {
        part->SetRenderToTexture(1);
        part->SetRenderTarget(target);
        demo.AddPart(part);
    }
    demo.Start();
    LoadingScreen screen(engine.get());
    uint32_t w = 0, h = 0;

    demo.Update();  // the first part fills the texture green
    screen.Build();
    screen.Show(target);
    auto pixels = Frame(&w, &h, "render_target_cleared_1.png");
    EXPECT_EQ(pixels[(h / 2) * w + w / 2] | 0xFF000000, Green);

    clock.SetCount(500 * 1000);
    demo.Update();  // the first has retired; the second draws nothing into the cleared texture
    engine->ClearColor(Red);
    screen.Build();
    screen.Show(target);
    pixels = Frame(&w, &h, "render_target_cleared_2.png");
    EXPECT_EQ(pixels[(h / 2) * w + w / 2] | 0xFF000000, Red) << "transparent black: the screen shows through";
}

}  // namespace
