// Per-vertex lighting: point, spot and directional lights, range, attenuation, the spot
// cone, specular with the local viewer, material colour sources and the global ambient.
//
// The lit quad spans the whole target at camera depth 0.5 with its normal toward the eye;
// lights sit on the axis through its centre, so all four vertices receive the same light
// and every pixel shows the value of the formula.
#include "gfx_test_util.h"

#include <cmath>

using namespace gfx;
using namespace gfxtest;

namespace {

constexpr float kQuadZ = 0.5f;

struct LitScene {
    GraphicsDevice* d;
    explicit LitScene(GraphicsDevice* device) : d(device) {
        ResetState(d);
        d->SetRenderState(RenderState::Lighting, 1);
        d->SetRenderState(RenderState::ColorVertex, 0);
        MaterialRecord m{};
        m.diffuse = {1, 1, 1, 1};
        m.ambient = {1, 1, 1, 1};
        d->SetMaterial(m);
        d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    }
    std::uint32_t DrawAndSample() {
        EXPECT_EQ(Draw(d, Quad(-1, -1, 1, 1, kQuadZ, 0xFFFFFFFFu)), Result::Ok);
        Frame f = Read(d);
        return f.At(kSize / 2, kSize / 2);
    }
};

LightRecord PointLight(float height, float range) {
    LightRecord l{};
    l.type = LightType::Point;
    l.diffuse = {1.0f, 0.5f, 0.25f, 0};
    l.ambient = {0.2f, 0.2f, 0.2f, 0};
    l.position = {0, 0, kQuadZ - height};
    l.range = range;
    l.attenuation0 = 1.0f;
    l.attenuation1 = 0.5f;
    return l;
}

}  // namespace

TEST(GfxLighting, PointLightInsideRangeFollowsTheFormulaAndAddsNothingOutside) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    const float h = 1.0f;
    const float dist = std::sqrt(2.0f + h * h);  // corner to light
    const float nl = h / dist;
    const float att = 1.0f / (1.0f + 0.5f * dist);
    struct Case {
        float range;
        bool lit;
    } cases[] = {{dist + 0.05f, true}, {dist - 0.05f, false}};
    for (const Case& c : cases) {
        LitScene s(d);
        d->SetLight(0, PointLight(h, c.range));
        d->LightEnable(0, true);
        const std::uint32_t px = s.DrawAndSample();
        if (c.lit)
            EXPECT_TRUE(Near(px, 0.2f * att + 1.0f * nl * att, 0.2f * att + 0.5f * nl * att, 0.2f * att + 0.25f * nl * att))
                << "range " << c.range;
        else
            EXPECT_TRUE(Near(px, 0, 0, 0, 0)) << "range " << c.range << ": ambient included, nothing at all";
    }
}

TEST(GfxLighting, SpotConeInnerOuterAndFalloffBetween) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    const float h = 1.0f;
    const float dist = std::sqrt(3.0f);
    const float rho = h / dist;  // cosine of the corner's angle off the axis, about 54.7 degrees
    const float deg = 3.14159265f / 180.0f;
    struct Case {
        const char* name;
        float theta, phi, falloff;
        float spot;
    } cases[] = {
        {"inside the inner cone", 120 * deg, 140 * deg, 1.0f, 1.0f},
        {"outside the outer cone", 80 * deg, 100 * deg, 1.0f, 0.0f},
        {"between, falloff 2", 90 * deg, 130 * deg, 2.0f,
         std::pow((rho - std::cos(65 * deg)) / (std::cos(45 * deg) - std::cos(65 * deg)), 2.0f)},
    };
    for (const Case& c : cases) {
        LitScene s(d);
        LightRecord l{};
        l.type = LightType::Spot;
        l.diffuse = {1, 1, 1, 0};
        l.position = {0, 0, kQuadZ - h};
        l.direction = {0, 0, 5};  // not unit length: the device normalises it
        l.range = 100;
        l.attenuation0 = 1;
        l.theta = c.theta;
        l.phi = c.phi;
        l.falloff = c.falloff;
        d->SetLight(3, l);
        d->LightEnable(3, true);
        const float v = rho * c.spot;
        EXPECT_TRUE(Near(s.DrawAndSample(), v, v, v)) << c.name << " expected " << v;
    }
}

TEST(GfxLighting, DirectionalLightWithMaterialSourcesEmissiveAndGlobalAmbient) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    LightRecord l{};
    l.type = LightType::Directional;
    l.diffuse = {0.5f, 0.5f, 0.5f, 0};
    l.ambient = {0.1f, 0.1f, 0.1f, 0};
    l.direction = {0, 0.6f, 0.8f};  // N·L = 0.8 with N = (0, 0, -1)
    struct Case {
        const char* name;
        bool colorVertex;
        float r, g, b;
    } cases[] = {
        // diffuse from the material (0.5, 1, 1): Ce + Ca*(global + La) + Cd*Ld*0.8
        {"material diffuse", false, 0.1f + 0.5f * (0.2f + 0.1f) + 0.5f * 0.4f, 0.0f + 0.5f * 0.4f + 1.0f * 0.4f,
         0.0f + 0.5f * 0.4f + 1.0f * 0.4f},
        // diffuse from the vertex colour (0.2, 0.4, 1.0); ambient and emissive still the material's
        {"vertex diffuse", true, 0.1f + 0.5f * 0.3f + 0.2f * 0.4f, 0.5f * 0.4f + 0.4f * 0.4f,
         0.5f * 0.4f + 1.0f * 0.4f},
    };
    for (const Case& c : cases) {
        ResetState(d);
        d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        d->SetRenderState(RenderState::Lighting, 1);
        d->SetRenderState(RenderState::ColorVertex, c.colorVertex ? 1 : 0);
        d->SetRenderState(RenderState::Ambient, Argb(0.2f, 0.3f, 0.3f));
        MaterialRecord m{};
        m.diffuse = {0.5f, 1, 1, 1};
        m.ambient = {0.5f, 0.5f, 0.5f, 1};
        m.emissive = {0.1f, 0, 0, 0};
        d->SetMaterial(m);
        d->SetLight(1, l);
        d->LightEnable(1, true);
        ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, kQuadZ, Argb(0.2f, 0.4f, 1.0f))), Result::Ok);
        Frame f = Read(d);
        EXPECT_TRUE(Near(f.At(20, 40), c.r, c.g, c.b)) << c.name;
    }
}

TEST(GfxLighting, SpecularWithLocalViewerIsAddedAfterTheStages) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    // A small quad around the axis so the per-vertex half vectors are nearly the axis;
    // the expected value is computed at a corner, as the device does per vertex.
    const float e = 0.05f, z = 2.0f;
    LightRecord l{};
    l.type = LightType::Point;
    l.specular = {1, 1, 1, 0};
    l.position = {0, 0, 0};
    l.range = 100;
    l.attenuation0 = 1;
    const float P[3] = {e, e, z};
    const float len = std::sqrt(P[0] * P[0] + P[1] * P[1] + P[2] * P[2]);
    const float L[3] = {-P[0] / len, -P[1] / len, -P[2] / len};
    // local viewer: H = normalise(normalise(-P) + L) = L here (light at the eye)
    const float nh = -L[2];  // N = (0, 0, -1)
    const float specular = std::pow(nh, 10.0f);
    for (int specularOn = 0; specularOn < 2; ++specularOn) {
        ResetState(d);
        d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        float proj[16];
        Perspective(proj, 0.1f, 100.0f);
        d->SetTransform(TransformType::Projection, proj);
        d->SetRenderState(RenderState::Lighting, 1);
        d->SetRenderState(RenderState::ColorVertex, 0);
        d->SetRenderState(RenderState::SpecularEnable, specularOn);
        MaterialRecord m{};
        m.diffuse = {0, 0, 0, 1};
        m.specular = {0.5f, 1.0f, 0.25f, 0};
        m.power = 10;
        d->SetMaterial(m);
        d->SetLight(0, l);
        d->LightEnable(0, true);
        ASSERT_EQ(Draw(d, Quad(-e, -e, e, e, z, 0xFFFFFFFFu)), Result::Ok);
        Frame f = Read(d);
        const float k = specularOn ? specular : 0.0f;
        EXPECT_TRUE(Near(f.At(kSize / 2, kSize / 2), 0.5f * k, 1.0f * k, 0.25f * k)) << "specular " << specularOn;
    }
}

TEST(GfxLighting, NormalIsNotRenormalisedAndTheHalfVectorFollowsTheViewerMode) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    // Normals of length 0.5 toward the eye, a directional light along the view axis:
    // N·L = 0.5 (green from the diffuse), N·H is red from the specular (power 1).
    // Non-local viewer: H = normalise(L + (0, 0, -1)) = (0, 0, -1), so N·H = 0.5.
    // Local viewer at a corner P = (±1, ±1, 0.5): H = normalise(normalise(-P) + L).
    const float p[3] = {1, 1, 0.5f};
    const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    const float h[3] = {-p[0] / len, -p[1] / len, -p[2] / len - 1.0f};
    const float localNH = 0.5f * -h[2] / std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    struct Case {
        std::uint32_t localViewer;
        float nh;
    } cases[] = {{0, 0.5f}, {1, localNH}};
    for (const Case& c : cases) {
        LitScene scene(d);
        d->SetRenderState(RenderState::LocalViewer, c.localViewer);
        d->SetRenderState(RenderState::SpecularEnable, 1);
        MaterialRecord m{};
        m.diffuse = {1, 1, 1, 1};
        m.specular = {1, 1, 1, 1};
        m.power = 1;
        d->SetMaterial(m);
        LightRecord l{};
        l.type = LightType::Directional;
        l.diffuse = {0, 1, 0, 0};
        l.specular = {1, 0, 0, 0};
        l.direction = {0, 0, 1};
        d->SetLight(0, l);
        d->LightEnable(0, true);
        auto quad = Quad(-1, -1, 1, 1, kQuadZ, 0xFFFFFFFFu);
        for (Vertex& v : quad) v.nx = 0, v.ny = 0, v.nz = -0.5f;
        ASSERT_EQ(Draw(d, quad), Result::Ok);
        EXPECT_TRUE(Near(Read(d).At(kSize / 2, kSize / 2), c.nh, 0.5f, 0)) << "local viewer " << c.localViewer;
        d->LightEnable(0, false);
    }
}

TEST(GfxLighting, LightingOffPassesTheVertexColourAndAtMostEightLightsAreEnabled) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    ResetState(d);
    d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, kQuadZ, Argb(0.2f, 0.6f, 0.8f))), Result::Ok);
    EXPECT_TRUE(Near(Read(d).At(5, 5), 0.2f, 0.6f, 0.8f, 1));

    LightRecord l{};
    l.type = LightType::Directional;
    l.direction = {0, 0, 1};
    for (std::uint32_t i = 0; i < 8; ++i) {
        ASSERT_EQ(d->SetLight(i, l), Result::Ok);
        ASSERT_EQ(d->LightEnable(i, true), Result::Ok);
    }
    ASSERT_EQ(d->SetLight(8, l), Result::Ok);
    EXPECT_EQ(d->LightEnable(8, true), Result::InvalidCall);
    EXPECT_EQ(d->LightEnable(8, false), Result::Ok) << "disabling a ninth slot is harmless";
    EXPECT_EQ(d->LightEnable(kMaxLightSlots, false), Result::InvalidCall);
    for (std::uint32_t i = 0; i < 8; ++i) d->LightEnable(i, false);
}
