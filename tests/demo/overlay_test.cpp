// The overlay and the screenshot key on a real headless device: what the overlay draws (pixels read back), that it
// leaves the device as it found it, its frame rate, and the screenshot written (without the overlay) or refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "demo/application.h"
#include "demo/demo.h"
#include "demo/overlay.h"
#include "demo/show_controls.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/settings.h"
#include "platform/gfx/device.h"
#include "platform/gfx/image_file.h"
#include "platform/os/clock.h"
#include "platform/os/messages.h"

namespace fs = std::filesystem;

namespace {

// Each colour channel is 128, so an untouched pixel counts as grey in a Census and as none of the
// other kinds.
constexpr uint32_t Grey = 0xFF808080;
// The pixel coordinates in the tests below hold only for this size, as the overlay's scale depends
// on the height.
constexpr int Width = 320, Height = 240;

// The shift binds tighter than the mask. For 0xFF204060 red is 32, green 64 and blue 96.
int Channel(uint32_t argb, int shift) { return int(argb >> shift & 0xFF); }
int Red(uint32_t argb) { return Channel(argb, 16); }
int Green(uint32_t argb) { return Channel(argb, 8); }
int Blue(uint32_t argb) { return Channel(argb, 0); }

// Runs in a folder of its own; the show's data folder is linked into it, so the overlay finds its glyphs where
// the show has them (data/textures/overlay_font.png) and a screenshot lands in this folder.
class OverlayTest : public testing::Test {
protected:
    // Members are destroyed in reverse order, so the engine goes before the factory that made it.
    std::unique_ptr<EngineFactory> factory;
    std::unique_ptr<Engine> engine;
    fs::path folder, previousFolder;
    VirtualClock clock{1000};  // a count a millisecond
    // Declared after the clock it points to, so it is gone before the clock is.
    ScopedCounterSource use{&clock};

    void SetUp() override
    {
        const char* source = std::getenv("VORN_SOURCE_DIR");
        const char* show = std::getenv("VORN_SHOW_DIR");
        // Skipping returns from SetUp at once, but TearDown still runs, which is why it tests the
        // demo and both paths before using them.
        if (!source || !show) GTEST_SKIP() << "VORN_SOURCE_DIR or VORN_SHOW_DIR unset";
        try {
            factory = std::make_unique<EngineFactory>();
            EngineSettings settings = LoadSettings(std::string(source) + "/config/ve3dinit.conf");
            // Overrides the resolution from the configuration file, so the tests' coordinates do
            // not depend on it.
            settings.width = Width;
            settings.height = Height;
            engine.reset(factory->CreateEngine(nullptr, 0, &settings));
        } catch (const EngineInitException& e) {
            // An engine that throws while starting skips the test, but one that comes back null
            // without an exception fails it below.
            GTEST_SKIP() << e.message();
        }
        ASSERT_NE(engine, nullptr) << factory->NoEngineReason();
        // Saved before the folder changes; TearDown takes an empty path to mean that the current
        // folder was never changed.
        previousFolder = fs::current_path();
        folder = fs::temp_directory_path() /
                 ("vorn_overlay_" + std::to_string(::getpid()) + "_" +
                  testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        fs::create_directory_symlink(fs::path(show) / "data", folder / "data");
        fs::current_path(folder);
        application = Application{};
        // Only borrowed: the fixture owns the engine, and TearDown clears this pointer before the
        // engine is destroyed.
        application.engine = engine.get();
        ResetControls();
    }
    void TearDown() override
    {
        ResetControls();
        // The demo was built on the engine, so it goes here, while the engine still exists; the
        // fixture's members are destroyed only after TearDown.
        if (application.demo) delete application.demo;
        application = Application{};
        // Leaves the test folder before it is deleted.
        if (!previousFolder.empty()) fs::current_path(previousFolder);
        // Removing the tree deletes the data link itself and does not follow it, so the show's
        // data stays. After a failure the folder is kept with whatever the test wrote.
        if (!folder.empty() && !HasFailure()) fs::remove_all(folder);
    }
    void Clear(uint32_t argb)
    {
        engine->ClearColor(argb);
        engine->ClearDepthStencil(1.0f, 0);
    }
    std::vector<uint32_t> Frame(const char* name)
    {
        std::vector<uint32_t> pixels;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(engine->GetDevice()->ReadBackBuffer(&pixels, &w, &h), gfx::Result::Ok);
        EXPECT_EQ(w, uint32_t(Width));
        if (const char* dir = std::getenv("VORN_TEST_PICTURES"))  // for a look at what was drawn
            gfx::WritePngFile(std::string(dir) + "/" + name, pixels.data(), w, h, gfx::PngAlpha::Opaque, nullptr);
        return pixels;
    }
    // Frames noted every `ms` of the virtual clock, `count` of them.
    void NoteFrames(Overlay& overlay, int count, int ms)
    {
        // The clock moves before each note, so neighbouring frames are ms apart and the first one
        // also lies ms after the previous run. 120 frames of 16 ms take 1920 ms.
        for (int i = 0; i < count; ++i) {
            clock.Advance(ms);
            overlay.NoteFrame(QueryPerformanceCounter(), QueryPerformanceFrequency());
        }
    }
};

// Counts of pixels by kind inside a rectangle.
struct Census {
    // The kinds do not cover every colour: a pixel may belong to none of them, so the counts need
    // not add up to the area.
    int white = 0, dark = 0, green = 0, red = 0, grey = 0;
};

// The right and bottom edges are excluded: (8, 8) to (200, 30) is 192 by 22, or 4224 pixels. The
// rectangle must lie within a frame of Width by Height, because the index is not checked.
Census Count(const std::vector<uint32_t>& frame, int left, int top, int right, int bottom)
{
    Census c;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const uint32_t p = frame[size_t(y) * Width + size_t(x)];
            const int r = Red(p), g = Green(p), b = Blue(p);
            // An exact match, alpha included, so even a faint blend over the background stops a
            // pixel from counting as grey.
            if (p == Grey) ++c.grey;
            if (r > 200 && g > 200 && b > 200) ++c.white;
            if (r < 80 && g < 80 && b < 80) ++c.dark;
            // Green must lead both other channels by more than 60: (40, 160, 50) counts, (120,
            // 160, 50) does not. This tolerates shading and blending with the panel.
            if (g > r + 60 && g > b + 60) ++c.green;
            if (r > g + 60 && r > b + 60) ++c.red;
        }
    return c;
}

TEST_F(OverlayTest, PanelTextAndFrameTimeGraphOverTheFrame)
{
    Overlay overlay;
    // 16 ms is within 1/60 s (16.7 ms) and should give green bars; the 45 ms below are over 1/30 s
    // (33.3 ms) and should give red ones.
    NoteFrames(overlay, 120, 16);  // two seconds at about 60 frames a second...
    NoteFrames(overlay, 12, 45);   // ...then slow frames, at the graph's right end
    Clear(Grey);
    OverlayStatus status;
    status.demoMs = 93417;
    status.partNames = "graveyard";
    status.paused = true;
    overlay.Draw(engine.get(), status);
    const std::vector<uint32_t> frame = Frame("overlay.png");

    // At 240 lines the overlay is drawn at half size: a panel from (4, 4), two lines of text, then the graph.
    const Census text = Count(frame, 8, 8, 200, 30);
    EXPECT_GT(text.white, 60) << "lettering on the first two lines";
    EXPECT_GT(text.dark, 400) << "the dark panel behind it";
    const Census panelEnd = Count(frame, 200, 6, 228, 70);  // right of the text: the panel and the graph alone
    // No background pixel may show through unchanged, which proves that the panel reaches this far
    // without depending on its exact colour.
    EXPECT_EQ(panelEnd.grey, 0) << "the panel covers the top left corner";
    EXPECT_EQ(panelEnd.white, 0);
    const Census graph = Count(frame, 8, 30, 230, 70);
    EXPECT_GT(graph.green, 50) << "bars of frames within 1/60 s";
    EXPECT_GT(graph.red, 10) << "bars of frames over 1/30 s";
    const Census rest = Count(frame, 0, 120, Width, Height);
    EXPECT_EQ(rest.grey, Width * (Height - 120)) << "nothing below the panel changes";
    // The red bars are the newest frames: at the right end of the graph.
    int firstRedX = Width;
    for (int y = 30; y < 70; ++y)
        for (int x = 8; x < 230; ++x) {
            const uint32_t p = frame[size_t(y) * Width + size_t(x)];
            if (Red(p) > Green(p) + 60 && Red(p) > Blue(p) + 60) firstRedX = std::min(firstRedX, x);
        }
    // The search starts at Width and would also pass with no red at all; the count of red pixels
    // above rules that out.
    EXPECT_GT(firstRedX, 160);
}

TEST_F(OverlayTest, WithoutTheGlyphTextureThePanelAndTheGraphWithoutLetters)
{
    // Removes only the link, so the glyph texture cannot be found from this folder while the real
    // data is untouched.
    fs::remove(folder / "data");
    Overlay overlay;
    NoteFrames(overlay, 10, 16);
    Clear(Grey);
    OverlayStatus status;
    status.partNames = "hall";
    overlay.Draw(engine.get(), status);
    const std::vector<uint32_t> frame = Frame("overlay_without_glyphs.png");
    EXPECT_EQ(Count(frame, 8, 8, 200, 30).white, 0);
    // The area has 4224 pixels, so nearly all of it must be plain dark panel once there are no
    // letters.
    EXPECT_GT(Count(frame, 8, 8, 200, 30).dark, 4000);
    EXPECT_GT(Count(frame, 8, 30, 230, 70).green, 20);
}

TEST_F(OverlayTest, TheDeviceAndTheEngineAreLeftAsTheyWere)
{
    gfx::GraphicsDevice* device = engine->GetDevice();
    // States the show's parts leave behind: blending, fog, stencil, lighting, a texture and its stage setup.
    gfx::Texture* texture = nullptr;
    // A real texture is bound so that the overlay has something to put back; a stage that was
    // empty from the start would prove less.
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Default, &texture), gfx::Result::Ok);
    engine->SetTexture(0, texture);
    engine->SetAlphaBlending(1);
    engine->SetBlendFactors(gfx::Blend::One, gfx::Blend::One);
    engine->SetDepthWrite(0);
    engine->SetStencil(1);
    engine->SetCulling(0);
    engine->SetColorOp(0, gfx::TextureOp::Add, gfx::TextureArg::Texture, gfx::TextureArg::Current);
    engine->SetColorOp(1, gfx::TextureOp::Modulate, gfx::TextureArg::Texture, gfx::TextureArg::Current);
    engine->SetTextureTransformFlags(0, gfx::TextureTransform::Count2);
    engine->SetTextureFilter(gfx::TextureFilter::Point, 0);
    device->SetRenderState(gfx::RenderState::FogEnable, 1);
    Matrix4 view;
    view.SetTranslation(1, 2, 3);
    engine->SetViewMatrix(view);
    engine->SetPrimitiveType(gfx::PrimitiveType::TriangleStrip);

    // Holds what can be read back from the device: all render states, all stage states and bound
    // textures, and four transforms. The primitive type belongs to the engine and is checked
    // separately.
    struct Snapshot {
        uint32_t renderStates[gfx::kRenderStateCount] = {};
        uint32_t stageStates[gfx::kMaxTextureStages][gfx::kTextureStageStateCount] = {};
        float transforms[4][16] = {};
        gfx::Texture* textures[gfx::kMaxTextureStages] = {};
        bool operator==(const Snapshot& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
    };
    auto take = [&] {
        Snapshot s;
        // Reads every index, not just the states set above, so a state that the overlay changes
        // and this test did not think of shows up too.
        for (uint32_t i = 0; i < gfx::kRenderStateCount; ++i) device->GetRenderState(i, &s.renderStates[i]);
        for (uint32_t st = 0; st < gfx::kMaxTextureStages; ++st) {
            for (uint32_t i = 0; i < gfx::kTextureStageStateCount; ++i)
                device->GetTextureStageState(st, i, &s.stageStates[st][i]);
            device->GetTexture(st, &s.textures[st]);
        }
        const uint32_t transforms[4] = {gfx::TransformType::World0, gfx::TransformType::View,
                                        gfx::TransformType::Projection, gfx::TextureTransformOf(0)};
        for (int i = 0; i < 4; ++i) device->GetTransform(transforms[i], s.transforms[i]);
        return s;
    };
    const Snapshot before = take();
    // Makes sure the texture set through the engine has reached the device, so that the snapshot
    // holds the show's state and not defaults.
    EXPECT_EQ(before.textures[0], texture);
    Overlay overlay;
    NoteFrames(overlay, 30, 16);
    OverlayStatus status;
    status.news = "screenshots/vorn-000001.png written";
    overlay.Draw(engine.get(), status);
    // Both ways of drawing run between the two snapshots: the full panel with news in it, and the
    // news line alone.
    overlay.DrawNews(engine.get(), "news alone", true);
    EXPECT_TRUE(before == take());
    EXPECT_EQ(engine->GetPrimitiveType(), gfx::PrimitiveType::TriangleStrip);
    // Unbinds the texture before the test gives up its own reference to it.
    engine->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(OverlayTest, FramesPerSecondOverTheLastSecond)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> runs;  // (frames, ms each), in order
        float fps;
    };
    // A single frame has no interval to measure and gives 0. In the mixed row the 300 fast frames
    // are followed by 3000 ms of slow ones, so the last second holds only 100 ms frames, which is
    // 10 a second. The last row overfills the ring by 50 frames, and the rate must still come out
    // as 1000.
    const std::vector<Case> cases = {
        {"nothing noted", {}, 0.0f},
        {"one frame", {{1, 16}}, 0.0f},
        {"steady 50 a second", {{200, 20}}, 50.0f},
        {"steady 25 a second", {{100, 40}}, 25.0f},
        {"fast frames older than a second do not count", {{300, 5}, {30, 100}}, 10.0f},
        {"more frames than the ring holds", {{Overlay::GraphCapacity + 50, 1}}, 1000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new overlay for each row, since the clock runs on and frames of the previous row would
        // otherwise count.
        Overlay overlay;
        for (auto [frames, ms] : c.runs) NoteFrames(overlay, frames, ms);
        EXPECT_NEAR(overlay.FramesPerSecond(), c.fps, 0.01f);
        // The mean is the inverse of the rate, 20 ms at 50 a second, and must be 0 rather than a
        // division by zero when there is no rate.
        EXPECT_NEAR(overlay.MeanFrameMs(), c.fps > 0 ? 1000.0f / c.fps : 0.0f, 0.01f);
        overlay.ForgetFrames();
        EXPECT_EQ(overlay.FramesPerSecond(), 0.0f);
    }
}

// ---- The screenshot key ------------------------------------------------------------------------------------------

class ScreenshotTest : public OverlayTest {
protected:
    void SetUp() override
    {
        OverlayTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it has
        // to be noticed here before the engine is used.
        if (IsSkipped() || !engine) return;
        application.demo = new Demo(engine.get());
        // Starting at count 0 makes the demo time equal to the clock's count in milliseconds, and
        // the file name can be predicted: 12345 gives vorn-012345.png.
        clock.SetCount(0);
        application.demo->Start();
        clock.SetCount(12345);  // demo time 12.345 s
    }
};

TEST_F(ScreenshotTest, F12WritesTheFrameAsThePartsDrewItWithoutTheOverlay)
{
    ShowOverlay(true);
    Clear(0xFF204060);
    // The key only records the wish, and ControlsFrame takes the picture. The frame must therefore
    // be drawn before that call, as the Clear above does.
    EXPECT_TRUE(HandleControlKey(nullptr, VirtualKey::F12, false));
    EXPECT_FALSE(fs::exists(ScreenshotFolder)) << "taken in the frame, not at the key";
    ControlsFrame();
    const std::string file = ScreenshotFile(12345);
    EXPECT_EQ(file, "screenshots/vorn-012345.png");
    gfx::Image shot;
    std::string why;
    ASSERT_TRUE(gfx::LoadImageFile(file, &shot, &why)) << why;
    EXPECT_EQ(shot.width, uint32_t(Width));
    EXPECT_EQ(shot.height, uint32_t(Height));
    size_t other = 0;
    // Alpha is forced to opaque on both sides, so only colour differences count.
    for (uint32_t p : shot.pixels) other += (p | 0xFF000000) != 0xFF204060;
    EXPECT_EQ(other, 0u) << "the screenshot holds the frame only";
    EXPECT_FALSE(showControls.newsIsFailure);
    EXPECT_NE(std::string(showControls.news).find("vorn-012345.png written"), std::string::npos) << showControls.news;
    // The back buffer got the overlay on top all the same.
    EXPECT_GT(Count(Frame("after_screenshot.png"), 8, 8, 200, 30).dark, 400);
    EXPECT_FALSE(showControls.screenshotWanted) << "one key, one picture";

    // The news goes after NewsSeconds.
    clock.Advance(NewsSeconds * 1000 + 1);
    // The clock now stands one millisecond past the news's lifetime, and this frame must clear the
    // text.
    ControlsFrame();
    EXPECT_EQ(showControls.news[0], 0);
}

TEST_F(ScreenshotTest, AFailedWriteIsReportedAndLosesNothingElse)
{
    struct Case {
        const char* what;
        // A plain function pointer, which the lambdas below convert to because they capture
        // nothing. Each one puts something in the way of the write.
        void (*block)();
        const char* says;
    };
    const Case cases[] = {
        {"a file where the folder goes", [] { std::ofstream(ScreenshotFolder) << "x"; }, "cannot make the folder"},
        {"a folder where the picture goes",
         [] { fs::create_directories(ScreenshotFile(12345)); }, "vorn-012345.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous row's obstacle, whether it was a file or a folder, and does nothing
        // if there is none.
        fs::remove_all(ScreenshotFolder);
        c.block();
        Clear(0xFF204060);
        HandleControlKey(nullptr, VirtualKey::F12, false);
        // Capturing covers just this one frame, so the text compared below comes from the failed
        // write and not from the key.
        testing::internal::CaptureStderr();
        ControlsFrame();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(showControls.newsIsFailure);
        EXPECT_NE(std::string(showControls.news).find("not written"), std::string::npos) << showControls.news;
        EXPECT_NE(std::string(showControls.news).find(c.says), std::string::npos) << showControls.news;
        EXPECT_NE(err.find(showControls.news), std::string::npos) << "said on standard error too: " << err;
        // The news is drawn, in red, though the overlay is off; the frame below is untouched.
        const std::vector<uint32_t> frame = Frame("failed_screenshot.png");
        EXPECT_GT(Count(frame, 8, 8, 200, 20).red, 20);
        // The bottom right pixel lies far from the news line and must still have the clear colour.
        EXPECT_EQ(frame[size_t(Height - 1) * Width + Width - 1], 0xFF204060u);
        // Nothing is lost: the demo runs on, and once the way is clear the next F12 writes.
        EXPECT_FALSE(application.demo->Paused());
        fs::remove_all(ScreenshotFolder);
        // The clock has not moved since the failure, so this second attempt aims at the same file
        // name that was blocked before.
        HandleControlKey(nullptr, VirtualKey::F12, false);
        ControlsFrame();
        EXPECT_TRUE(fs::is_regular_file(ScreenshotFile(12345)));
        EXPECT_FALSE(showControls.newsIsFailure);
    }
}

}  // namespace
