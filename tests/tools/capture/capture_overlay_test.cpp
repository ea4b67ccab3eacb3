// vorn-capture --overlay: the show's overlay over the frames when asked, and never otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gfx/image_file.h"
#include "tests/tools/capture/run_capture.h"
#include "tools/capture/options.h"

namespace fs = std::filesystem;
using namespace capturetest;

namespace {

TEST(CaptureOverlayTest, TheOptionIsAFlag)
{
    capture::CaptureOptions options;
    std::string error;
    ASSERT_EQ(capture::ParseOptions({"--frames", "f"}, &options, &error), capture::ParseResult::Run) << error;
    EXPECT_FALSE(options.overlay);
    ASSERT_EQ(capture::ParseOptions({"--overlay", "--frames", "f", "--at", "3"}, &options, &error),
              capture::ParseResult::Run)
        << error;
    EXPECT_TRUE(options.overlay);
    EXPECT_EQ(options.framesDir, "f");
    EXPECT_EQ(capture::ParseOptions({"--overlay", "yes"}, &options, &error), capture::ParseResult::Usage);
    EXPECT_NE(error.find("'yes'"), std::string::npos) << error;
    EXPECT_NE(std::string(capture::UsageLine).find("[--overlay]"), std::string::npos);
    EXPECT_NE(std::string(capture::HelpText).find("--overlay"), std::string::npos);
}

// Pixels of a and b that differ in the rectangle, and the total there.
struct Difference {
    size_t changed = 0, total = 0;
};

Difference Compare(const gfx::Image& a, const gfx::Image& b, uint32_t left, uint32_t top, uint32_t right,
                   uint32_t bottom)
{
    Difference d;
    for (uint32_t y = top; y < bottom; ++y)
        for (uint32_t x = left; x < right; ++x) {
            ++d.total;
            d.changed += a.At(x, y) != b.At(x, y);
        }
    return d;
}

TEST(CaptureOverlayTest, OverTheFramesOnlyWhenAskedAndOnlyInItsCorner)
{
    if (CapturePath().empty() || !fs::exists(CapturePath())) GTEST_SKIP() << "no vorn-capture (VORN_SHOW_DIR unset)";
    const std::string dir = ScratchFolder("overlay");
    gfx::Image frames[2];
    for (int withOverlay = 0; withOverlay < 2; ++withOverlay) {
        // A second of frames before the one looked at, for the graph (a capture starting elsewhere than 0 seeks
        // there, so the overlay's first frame has none before it).
        std::vector<std::string> args = {"--size", "320x240", "--fps", "10", "--from", "11", "--to", "12",
                                         "--frames", dir + "/f" + std::to_string(withOverlay)};
        if (withOverlay) args.push_back("--overlay");
        const ToolRun run = RunCapture(args, ShowDir());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::string why;
        ASSERT_TRUE(gfx::LoadImageFile(dir + "/f" + std::to_string(withOverlay) + "/000120.png", &frames[withOverlay],
                                       &why))
            << why;
    }
    const gfx::Image& plain = frames[0];
    const gfx::Image& overlaid = frames[1];
    ASSERT_EQ(plain.width, 320u);
    ASSERT_EQ(overlaid.height, 240u);
    // At 240 lines the overlay is drawn at half size: a panel from (4, 4) about 230 pixels wide and 70 high.
    const Difference corner = Compare(plain, overlaid, 4, 4, 220, 70);
    // At 12 s the hall's frame is still black, so the dark panel does not show there; its letters and the graph do:
    // a second of frames of 100 ms, red bars of full height at the graph's right end.
    EXPECT_GT(corner.changed, corner.total / 10) << "the letters and the graph in the corner";
    size_t red = 0;
    for (uint32_t y = 36; y < 68; ++y)
        for (uint32_t x = 150; x < 230; ++x) {
            const uint32_t p = overlaid.At(x, y);
            red += (p >> 16 & 0xFF) > 200 && (p >> 8 & 0xFF) < 100;
        }
    EXPECT_GT(red, 1000u) << "the last second's frames, each over 1/30 s";
    const Difference below = Compare(plain, overlaid, 0, 80, 320, 240);
    EXPECT_EQ(below.changed, 0u) << "the frame below the panel is the show's own";
    Tidy(dir);
}

}  // namespace
