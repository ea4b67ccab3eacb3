// Mip filtering: chain lengths and sizes, the exact 2x2 box values, odd sides.
#include "platform/gfx/mip_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

int Channel(std::uint32_t p, int c) { return int((p >> (8 * c)) & 0xFF); }

TEST(MipFilter, LevelCountsAndSizes) {
    const struct {
        std::uint32_t w, h, levels;
    } cases[] = {{1, 1, 1}, {2, 2, 2}, {256, 256, 9}, {256, 1, 9}, {1, 256, 9}, {5, 3, 3},
                 {640, 480, 10}, {3, 1024, 11}, {0, 8, 0}, {8, 0, 0}};
    for (const auto& c : cases) EXPECT_EQ(gfx::MipLevelCount(c.w, c.h), c.levels) << c.w << "x" << c.h;

    EXPECT_EQ(gfx::MipLevelSize(640, 0), 640u);
    EXPECT_EQ(gfx::MipLevelSize(640, 3), 80u);
    EXPECT_EQ(gfx::MipLevelSize(5, 1), 2u);
    EXPECT_EQ(gfx::MipLevelSize(5, 3), 1u);
    EXPECT_EQ(gfx::MipLevelSize(5, 40), 1u);
}

TEST(MipFilter, BoxAveragesEachChannelApartAndRoundsToNearest) {
    // One 2x2 block per case; the channels must not carry into each other.
    const struct {
        std::uint32_t a, b, c, d, expected;
    } cases[] = {
        {0xFFFFFFFF, 0xFFFFFFFF, 0x00000000, 0x00000000, 0x80808080},  // 510/4 = 127.5 -> 128
        {0x00FF00FF, 0x00FF00FF, 0x00FF00FF, 0x00FF00FF, 0x00FF00FF},  // no spill from full lanes
        {0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00},
        {0x01020304, 0x00000000, 0x00000000, 0x00000000, 0x00010101},  // 1/4 -> 0, 2/4 -> 1, 3/4 -> 1, 4/4 -> 1
        {0x04030201, 0x04030201, 0x04030201, 0x00000000, 0x03020201},  // 12/4, 9/4, 6/4, 3/4
        {0x10203040, 0x50607080, 0x90A0B0C0, 0xD0E0F000, 0x70809060},  // 448, 512, 576, 384 quartered
    };
    for (const auto& c : cases) {
        const std::uint32_t src[4] = {c.a, c.b, c.c, c.d};
        std::uint32_t dst = 0xDEADBEEF;
        gfx::BoxFilterLevel(src, 2, 2, 2, &dst, 1);
        EXPECT_EQ(dst, c.expected) << std::hex << c.a << " " << c.b << " " << c.c << " " << c.d;
    }
}

TEST(MipFilter, OddSidesClampAtTheEdge) {
    // 3x3 -> 1x1: the block is the top-left 2x2; the last row and column are not read.
    const std::uint32_t three[9] = {0x04, 0x08, 0xFF, 0x0C, 0x10, 0xFF, 0xFF, 0xFF, 0xFF};
    std::uint32_t one = 0;
    gfx::BoxFilterLevel(three, 3, 3, 3, &one, 1);
    EXPECT_EQ(one, 0x0Au);  // (4 + 8 + 12 + 16) / 4

    // 1x4 -> 1x2: the single column is read twice.
    const std::uint32_t column[4] = {0x000000, 0x000002, 0x000010, 0x000020};
    std::uint32_t half[2] = {};
    gfx::BoxFilterLevel(column, 1, 4, 1, half, 1);
    EXPECT_EQ(half[0], 0x01u);  // (0 + 0 + 2 + 2) / 4
    EXPECT_EQ(half[1], 0x18u);  // (16 + 16 + 32 + 32) / 4

    // 5x1 -> 2x1: pixels 0-1 and 2-3, each row read twice; pixel 4 is left out.
    const std::uint32_t row[5] = {0x10, 0x20, 0x30, 0x40, 0xFF};
    std::uint32_t two[2] = {};
    gfx::BoxFilterLevel(row, 5, 1, 5, two, 2);
    EXPECT_EQ(two[0], 0x18u);
    EXPECT_EQ(two[1], 0x38u);
}

TEST(MipFilter, StepMatchesPerChannelAverageOnNoiseWithPitch) {
    // Rows wider than the picture (pitch 11 for width 9), filled with noise; the
    // padding holds a marker that must never reach the result.
    const std::uint32_t w = 9, h = 7, pitch = 11;
    std::vector<std::uint32_t> src(pitch * h, 0xABABABABu);
    std::uint32_t seed = 7;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) src[y * pitch + x] = seed = seed * 1664525u + 1013904223u;
    const std::uint32_t dw = 4, dh = 3, dstPitch = 6;
    std::vector<std::uint32_t> dst(dstPitch * dh, 0x12345678u);
    gfx::BoxFilterLevel(src.data(), w, h, pitch, dst.data(), dstPitch);
    for (std::uint32_t y = 0; y < dh; ++y) {
        for (std::uint32_t x = 0; x < dw; ++x) {
            for (int c = 0; c < 4; ++c) {
                const int sum = Channel(src[2 * y * pitch + 2 * x], c) + Channel(src[2 * y * pitch + 2 * x + 1], c) +
                                Channel(src[(2 * y + 1) * pitch + 2 * x], c) +
                                Channel(src[(2 * y + 1) * pitch + 2 * x + 1], c);
                EXPECT_EQ(Channel(dst[y * dstPitch + x], c), int(std::floor(sum / 4.0 + 0.5)))
                    << x << "," << y << " channel " << c;
            }
        }
        for (std::uint32_t x = dw; x < dstPitch; ++x) EXPECT_EQ(dst[y * dstPitch + x], 0x12345678u) << "padding";
    }
}

TEST(MipFilter, ChainRunsDownToOneByOneFromTheLevelAbove) {
    // 8x2: levels 4x1, 2x1, 1x1.
    std::vector<std::uint32_t> top(16);
    for (std::uint32_t i = 0; i < 16; ++i) top[i] = (i % 8) * 0x10 + (i / 8) * 0x4;  // blue channel only
    const auto chain = gfx::BuildMipChain(top.data(), 8, 2);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0].size(), 4u);
    EXPECT_EQ(chain[1].size(), 2u);
    EXPECT_EQ(chain[2].size(), 1u);
    // Level 1 pixel 0: (0 + 0x10 + 4 + 0x14) / 4 = 0x0A; pixel 3: (0x60 + 0x70 + 0x64 + 0x74) / 4 = 0x6A.
    EXPECT_EQ(chain[0][0], 0x0Au);
    EXPECT_EQ(chain[0][3], 0x6Au);
    // Level 2 is made from level 1 (each row read twice): (0x0A + 0x2A) / 2 = 0x1A.
    EXPECT_EQ(chain[1][0], 0x1Au);
    EXPECT_EQ(chain[2][0], (chain[1][0] + chain[1][1] + 1) / 2);

    // A constant texture stays constant on every level; a limited chain stops early.
    std::vector<std::uint32_t> flat(256 * 256, 0x80FF4001u);
    const auto full = gfx::BuildMipChain(flat.data(), 256, 256);
    ASSERT_EQ(full.size(), 8u);
    EXPECT_EQ(full.back().size(), 1u);
    for (const auto& level : full)
        for (std::uint32_t p : level) ASSERT_EQ(p, 0x80FF4001u);
    EXPECT_EQ(gfx::BuildMipChain(flat.data(), 256, 256, 3).size(), 2u);
    EXPECT_TRUE(gfx::BuildMipChain(flat.data(), 1, 1).empty());
    EXPECT_TRUE(gfx::BuildMipChain(flat.data(), 0, 0).empty());
}

}  // namespace
