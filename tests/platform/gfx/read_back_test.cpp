// Reading the back buffer in two halves (QueueBackBufferRead, TakeBackBufferRead): the same pixels as a read in
// one piece, the frames in the order they were queued, each as it was when queued, and the limits of two.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gfx/device.h"
#include "tests/platform/gfx/gfx_test_util.h"

namespace {

using namespace gfx;
using namespace gfxtest;

// A picture that differs between top and bottom, left and right: a clear and two quads of their own colours.
void DrawPattern(GraphicsDevice* d, std::uint32_t background)
{
    ResetState(d);
    d->Clear(ClearFlag::Target, background, 1.0f, 0);
    Draw(d, Quad(-1.0f, 0.2f, -0.1f, 1.0f, 0.5f, 0xFFE03010u));  // top left
    Draw(d, Quad(0.3f, -1.0f, 0.9f, -0.4f, 0.5f, 0xFF10C0F0u));  // bottom right
}

std::vector<std::uint32_t> Take(GraphicsDevice* d, Result* result = nullptr)
{
    std::vector<std::uint32_t> pixels;
    std::uint32_t w = 0, h = 0;
    const Result r = d->TakeBackBufferRead(&pixels, &w, &h);
    if (result) *result = r;
    if (r == Result::Ok) {
        EXPECT_EQ(pixels.size(), std::size_t(w) * h);
    }
    return pixels;
}

TEST(GfxReadBack, InTwoHalvesTheSamePixelsAsInOnePiece)
{
    // Odd sizes catch a row taken with the wrong length; the multisampled back buffer is read resolved.
    struct Case {
        std::uint32_t width, height, samples;
    } cases[] = {{64, 48, 0}, {37, 23, 0}, {40, 30, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " samples " << c.samples);
        std::unique_ptr<GraphicsDevice> d(MakeDevice(c.width, c.height, c.samples));
        ASSERT_NE(d, nullptr);
        DrawPattern(d.get(), 0xFF204060u);
        const Frame whole = Read(d.get());
        ASSERT_NE(whole.At(1, 1), whole.At(1, c.height - 2)) << "the pattern is not the same upside down";
        ASSERT_EQ(d->QueueBackBufferRead(), Result::Ok);
        std::vector<std::uint32_t> pixels;
        std::uint32_t w = 0, h = 0;
        ASSERT_EQ(d->TakeBackBufferRead(&pixels, &w, &h), Result::Ok);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_TRUE(pixels == whole.pixels);
    }
}

TEST(GfxReadBack, FramesComeInTheOrderQueuedAsTheyWereThenTwoAtMost)
{
    std::unique_ptr<GraphicsDevice> d(MakeDevice(32, 32, 0));
    ASSERT_NE(d, nullptr);
    Result result = Result::Ok;
    Take(d.get(), &result);
    EXPECT_EQ(result, Result::InvalidCall) << "nothing queued";

    const std::uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF808080u, 0xFFFFFFFFu};
    std::vector<std::vector<std::uint32_t>> drawn;
    for (std::uint32_t colour : colours) {
        DrawPattern(d.get(), colour);
        drawn.push_back(Read(d.get()).pixels);
    }
    // Two in flight, taken in turn, while later frames are drawn over the back buffer: frame k is queued, frame
    // k + 1 drawn and queued, then frame k taken.
    DrawPattern(d.get(), colours[0]);
    ASSERT_EQ(d->QueueBackBufferRead(), Result::Ok);
    for (std::size_t k = 1; k < std::size(colours); ++k) {
        DrawPattern(d.get(), colours[k]);
        ASSERT_EQ(d->QueueBackBufferRead(), Result::Ok) << k;
        if (k == 1) {
            EXPECT_EQ(d->QueueBackBufferRead(), Result::InvalidCall) << "a third before a take";
        }
        EXPECT_TRUE(Take(d.get()) == drawn[k - 1]) << "frame " << k - 1;
    }
    EXPECT_TRUE(Take(d.get()) == drawn.back());
    Take(d.get(), &result);
    EXPECT_EQ(result, Result::InvalidCall) << "all taken";
}

}  // namespace
