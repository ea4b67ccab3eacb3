// Clears, read-back, the draw calls and their refusals.
#include "gfx_test_util.h"

using namespace gfx;
using namespace gfxtest;

TEST(GfxBasic, ClearFillsTheBackBufferAndReadsBackTopRowFirst) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    ResetState(d);
    // All three planes are cleared in one call, and the two opposite corners read below show the
    // fill reached the whole target.
    ASSERT_EQ(d->Clear(ClearFlag::Target | ClearFlag::ZBuffer | ClearFlag::Stencil, 0xFF336699u, 1.0f, 0), Result::Ok);
    Frame f = Read(d);
    ASSERT_EQ(f.width, kSize);
    ASSERT_EQ(f.height, kSize);
    // The back buffer is X8R8G8B8, so the mask drops the top byte, which carries no colour, before
    // comparing.
    EXPECT_EQ(f.At(0, 0) & 0xFFFFFF, 0x336699u);
    EXPECT_EQ(f.At(kSize - 1, kSize - 1) & 0xFFFFFF, 0x336699u);
}

TEST(GfxBasic, TriangleFromMemoryTakesVertexColours) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    ResetState(d);
    // Clearing the colour is enough here: ResetState has turned the depth test off, so old depths
    // cannot hide the quads.
    d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    // Top half red, bottom half green: the first row of the read-back is the top.
    auto top = Quad(-1, 0, 1, 1, 0.5f, 0xFFFF0000u);
    auto bottom = Quad(-1, -1, 1, 0, 0.5f, 0xFF00FF00u);
    ASSERT_EQ(d->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, top.data(), sizeof(Vertex)), Result::Ok);
    ASSERT_EQ(d->DrawPrimitiveUP(PrimitiveType::TriangleList, 2, bottom.data(), sizeof(Vertex)), Result::Ok);
    Frame f = Read(d);
    Save(f, "basic_halves");
    // Both samples lie away from the seam at y = 0, and the tolerance of 0 asks for exact colours.
    EXPECT_TRUE(Near(f.At(10, 5), 1, 0, 0, 0));
    EXPECT_TRUE(Near(f.At(10, kSize - 5), 0, 1, 0, 0));
}
