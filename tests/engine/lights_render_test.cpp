// Lights drawn on the real headless device: the records that Apply sends light geometry
// the way the fixed-function formulas say, and the markers appear where the light is.
#include "headers/3dari/lights.h"

#include "headers/3dari/3dengine.h"
#include "headers/3dari/geometry.h"
#include "tests/engine/recording_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kWidth = 160;
constexpr std::uint32_t kHeight = 120;

int R(std::uint32_t argb) { return int((argb >> 16) & 0xFF); }
int G(std::uint32_t argb) { return int((argb >> 8) & 0xFF); }
int B(std::uint32_t argb) { return int(argb & 0xFF); }

::testing::AssertionResult Near(std::uint32_t got, int r, int g, int b, int tolerance = 3) {
    if (std::abs(R(got) - r) <= tolerance && std::abs(G(got) - g) <= tolerance &&
        std::abs(B(got) - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << R(got) << ", " << G(got) << ", " << B(got)
                                         << "), expected (" << r << ", " << g << ", " << b << ")";
}

// An engine on a headless GL device of kWidth x kHeight, in its initial state: camera at
// the origin looking along +z (identity view), 45° perspective.
class LitEngine : public ::testing::Test {
protected:
    void SetUp() override {
        made = MakeRecordedEngine(kWidth, kHeight);
        ASSERT_NE(made.engine, nullptr);
        engine = made.engine.get();
        engine->ClearColor(0xFF000000u);
        engine->ClearDepthStencil(1.0f, 0);
    }

    // The frame as ARGB pixels, top row first; also written to frames/<name>.png.
    std::vector<std::uint32_t> Frame(const std::string& name) {
        std::filesystem::create_directories("frames");
        SaveFrame(*engine, "frames/" + name);
        std::uint32_t w = 0;
        std::vector<std::uint32_t> pixels = ReadFrame(*engine, &w);
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(pixels.size(), std::size_t(kWidth) * kHeight);
        return pixels;
    }
    static std::uint32_t At(const std::vector<std::uint32_t>& p, std::uint32_t x, std::uint32_t y) {
        return p[std::size_t(y) * kWidth + x];
    }

    // A white, lit wall facing the camera, filling the view at depth z. Lighting is worked
    // out per vertex, so the wall is a 40 x 40 grid with a vertex at the centre of the view.
    void DrawWall(float z) {
        gfx::MaterialRecord material{};
        material.diffuse = {1, 1, 1, 1};
        engine->SetMaterial(material);
        engine->SetCulling(0);
        engine->SetLighting(1);
        engine->SetColorVertex(0);
        engine->SetTexture(0, nullptr);
        engine->SetColorOp(0, gfx::TextureOp::SelectArg1, gfx::TextureArg::Diffuse, gfx::TextureArg::Current);
        engine->SetWorldMatrix(Matrix4(), 0);
        constexpr int n = 40;
        const float s = z;  // wide enough to cover the 45° view
        std::vector<Vertex> vertices;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                Vertex v(Vector3(-s + 2 * s * i / n, s - 2 * s * j / n, z), 0, 0, 0xFFFFFFFFu);
                v.normal = Vector3(0, 0, -1);
                vertices.push_back(v);
            }
        std::vector<word> indices;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const word a = word(j * (n + 1) + i), b = word(a + 1), c = word(a + n + 1), d = word(c + 1);
                indices.insert(indices.end(), {a, b, d, a, d, c});
            }
        ASSERT_TRUE(engine->DrawIndexedVertices(vertices.data(), indices.data(), dword(vertices.size()),
                                               dword(indices.size())));
    }

    RecordedEngine made;
    Engine* engine = nullptr;  // made.engine
};

}  // namespace

TEST_F(LitEngine, DirectionalLightColourAndDirection) {
    // Shining away from the camera onto a wall that faces the camera: N·L = 1, so the
    // wall takes intensity × colour (clamped by the device).
    DirectionalLight light(Vector3(0, 0, 1));
    light.SetColor(ColorRGBA(1.0f, 0.5f, 0.25f, 1.0f));
    light.SetIntensity(0.8f);
    light.Apply(0, engine);
    DrawWall(10.0f);
    auto lit = Frame("light_directional");
    EXPECT_TRUE(Near(At(lit, kWidth / 2, kHeight / 2), 204, 102, 51));

    // Turned by a quarter around y, the light grazes the wall: black.
    engine->ClearColor(0xFF000000u);
    engine->ClearDepthStencil(1.0f, 0);
    light.RotateDirection(0, 3.14159265f / 2, 0);
    light.Apply(0, engine);
    DrawWall(10.0f);
    auto grazing = Frame("light_directional_grazing");
    EXPECT_TRUE(Near(At(grazing, kWidth / 2, kHeight / 2), 0, 0, 0));
}

TEST_F(LitEngine, OmniLightRangeAndAttenuation) {
    // A point light 4 units in front of the wall, with linear attenuation 0.25: at the
    // centre d = 4, so the wall gets 1/(0 + 0.25·4) = 1 of the colour.
    OmniLight light(Vector3(0, 0, 6), 100.0f, 0.0f, 0.25f, 0.0f);
    light.SetColor(ColorRGBA(0.0f, 1.0f, 0.5f, 1.0f));
    light.Apply(0, engine);
    DrawWall(10.0f);
    auto near = Frame("light_omni");
    EXPECT_TRUE(Near(At(near, kWidth / 2, kHeight / 2), 0, 255, 127));
    // Off-centre the light is farther and meets the wall at a slant: darker.
    EXPECT_LT(G(At(near, 5, kHeight / 2)), 200);

    // Out of range: the light adds nothing.
    engine->ClearColor(0xFF000000u);
    engine->ClearDepthStencil(1.0f, 0);
    light.SetRange(3.0f);
    light.Apply(0, engine);
    DrawWall(10.0f);
    auto far = Frame("light_omni_out_of_range");
    EXPECT_TRUE(Near(At(far, kWidth / 2, kHeight / 2), 0, 0, 0));
}

TEST_F(LitEngine, TargetSpotLightsOnlyItsCone) {
    // Spot at the camera aimed at the wall's centre: the centre is inside the cone, the
    // edges of the view are outside the 20° outer cone.
    TargetSpotLight light(Vector3(0, 0, 0), Vector3(0, 0, 10), 0.2f, 0.35f, 1000.0f, 1.0f, 0.0f, 0.0f);
    light.Apply(0, engine);
    DrawWall(10.0f);
    auto frame = Frame("light_target_spot");
    EXPECT_TRUE(Near(At(frame, kWidth / 2, kHeight / 2), 255, 255, 255));
    EXPECT_TRUE(Near(At(frame, 4, 4), 0, 0, 0));
    EXPECT_TRUE(Near(At(frame, kWidth - 5, kHeight / 2), 0, 0, 0));
}

TEST_F(LitEngine, OmniMarkerGlowsAtTheLight) {
    // A marker of side 4 at distance 10 straight ahead, coloured (1, 0.5, 0.25)·2 clamped
    // to (1, 1, 0.5): the blob's white centre shows that colour, added onto black.
    OmniLight light(Vector3(0, 0, 5), 100.0f, 1, 0, 0);
    light.Translate(0, 0, 5);
    light.SetColor(ColorRGBA(1.0f, 0.5f, 0.25f, 1.0f));
    light.SetIntensity(2.0f);
    light.DrawMarker(engine, 4.0f);
    auto frame = Frame("light_marker_omni");
    EXPECT_TRUE(Near(At(frame, kWidth / 2, kHeight / 2), 255, 255, 127, 6));
    // The glow falls off: dim a dozen pixels out, black at the corners of the view.
    const std::uint32_t side = At(frame, kWidth / 2 + 12, kHeight / 2);
    EXPECT_LT(R(side), 128);
    EXPECT_TRUE(Near(At(frame, 2, 2), 0, 0, 0));

    // The marker follows the light: moved to the right, the glow moves right too.
    engine->ClearColor(0xFF000000u);
    light.Translate(3, 0, 0);
    light.DrawMarker(engine, 4.0f);
    auto moved = Frame("light_marker_omni_moved");
    double weight = 0, weightedX = 0;
    for (std::uint32_t x = 0; x < kWidth; ++x) {
        weight += R(At(moved, x, kHeight / 2));
        weightedX += R(At(moved, x, kHeight / 2)) * (x + 0.5);
    }
    // x = 3 at depth 10 projects to 80 + 80·3/(tan(30°)·w) with the engine's projection,
    // whose divisor w is z + 1: about 117.8 pixels.
    ASSERT_GT(weight, 0.0);
    EXPECT_NEAR(weightedX / weight, 80.0 + 80.0 * 3.0 / (std::tan(0.7853982 * 1.3333334 / 2) * 11.0), 1.0);
}

TEST_F(LitEngine, DirectionalMarkerIsDrawn) {
    // The pointer is tiny in world units (0.06 across); with a near plane at 0.01 and the
    // camera 0.3 from the origin it shows as red and blue pixels around the centre.
    Matrix4 projection;
    PerspectiveMatrix(projection, 0.7853982f, 1.3333334f, 0.01f, 100.0f);
    engine->SetProjectionMatrix(projection);
    Matrix4 view;
    view.SetTranslation(0, 0, 0.3f);
    engine->SetViewMatrix(view);
    DirectionalLight light(Vector3(0, 1, 1));
    light.DrawMarker(engine, 1.0f);
    auto frame = Frame("light_marker_directional");
    int coloured = 0;
    for (std::uint32_t p : frame) coloured += (R(p) > 0 || B(p) > 0) ? 1 : 0;
    EXPECT_GT(coloured, 20);
    EXPECT_LT(coloured, int(kWidth * kHeight / 2));
    EXPECT_EQ(frame[0] & 0xFFFFFF, 0u);
}
