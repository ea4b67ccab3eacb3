// The hell part over the show's generated data at 640x480: frames every 2 s are saved (build/tests/frames/hell_*.png;
// a frame every half second was looked at while the scene was designed) and checked for what a viewer must see.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "demo/parts/hell_part.h"
#include "demo/parts/part_support.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/geometry.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/scene.h"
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
    }
};

TEST_F(HellShowData, CavernIsLitAndTheCreditsReadOverIt)
{
    if (!std::filesystem::exists("data/geometry/hell.3ds")) GTEST_SKIP() << "no generated hell.3ds";
    auto* part = BuildAsInShow<HellPart>();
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

// Where a mesh's vertices land on the frame under the engine's current view and projection, in normalised device
// coordinates: the smallest and largest x and y, and whether any vertex is behind the eye.
struct ScreenExtent {
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    bool behind = false;
};

ScreenExtent ExtentOnScreen(const Engine& engine, const Mesh* mesh)
{
    ScreenExtent e;
    const Matrix4 m = mesh->WorldMatrix() * engine.GetViewMatrix() * engine.GetProjectionMatrix();
    const GeometryBuffer* g = mesh->Geometry();
    for (dword i = 0; i < g->VertexCount(0); ++i) {
        const Vector3& p = g->GetVertices(0)[i].position;
        const float x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
        const float y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
        const float w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
        if (w <= 0.0f) {
            e.behind = true;
            continue;
        }
        e.minX = std::min(e.minX, x / w), e.maxX = std::max(e.maxX, x / w);
        e.minY = std::min(e.minY, y / w), e.maxY = std::max(e.maxY, y / w);
    }
    return e;
}

// From the path camera, every half second it is in use: the five burning rings are whole in the frame, and the
// pool under them is a pool, not a dot (at least 15 per cent of the frame's width), from the first frame on.
TEST_F(HellShowData, PathCameraHoldsTheWholeRingsAndAWidePool)
{
    if (!std::filesystem::exists("data/geometry/hell.3ds")) GTEST_SKIP() << "no generated hell.3ds";
    auto* part = BuildAsInShow<HellPart>();
    ASSERT_NE(part->GetScene(), nullptr);
    ASSERT_NE(part->Blood(), nullptr);
    for (dword ms = 0; ms < 40000; ms += 500) {
        if (HellPart::CreditWindowAt(PartSeconds(ms)) >= 0) continue;  // the credits' own cameras and view
        RenderAt(part, ms);
        ASSERT_EQ(part->GetScene()->ActiveCamera(), part->PathCamera());
        for (int i = 0; i < HellPart::TubeCount; ++i) {
            ASSERT_NE(part->Tube(i), nullptr);
            const ScreenExtent ring = ExtentOnScreen(*engine, part->Tube(i));
            EXPECT_FALSE(ring.behind) << ms << " ms, ring " << i;
            EXPECT_GE(ring.minX, -1.0f) << ms << " ms, ring " << i;
            EXPECT_LE(ring.maxX, 1.0f) << ms << " ms, ring " << i;
            EXPECT_GE(ring.minY, -1.0f) << ms << " ms, ring " << i;
            EXPECT_LE(ring.maxY, 1.0f) << ms << " ms, ring " << i << " cut off at the top";
        }
        const ScreenExtent pool = ExtentOnScreen(*engine, part->Blood());
        const float width = std::min(pool.maxX, 1.0f) - std::max(pool.minX, -1.0f);
        EXPECT_GT(width, 0.3f) << ms << " ms: the pool's width on the frame, of 2";
        EXPECT_LT(pool.minY, 0.0f) << ms << " ms: the pool lies in the lower half";
    }
}

}  // namespace
