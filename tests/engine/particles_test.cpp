// Particle systems: the fixed-step simulation (rate limit, emission, damping, gravity,
// removal, colours) and the point sprites drawn on the real headless device.
#include "headers/3dari/particles.h"

#include "headers/3dari/3dengine.h"
#include "headers/3dari/geometry.h"
#include "headers/3dari/textureman.h"
#include "tests/engine/recording_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kWidth = 160;
constexpr std::uint32_t kHeight = 120;

int R(std::uint32_t argb) { return int((argb >> 16) & 0xFF); }
int G(std::uint32_t argb) { return int((argb >> 8) & 0xFF); }
int B(std::uint32_t argb) { return int(argb & 0xFF); }

void ExpectNear(const Vector3& v, float x, float y, float z, float eps = 1e-5f)
{
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

// A system without randomness in its motion: no spread, no turn, no sphere offset.
void MakeDeterministic(ParticleSystem& system)
{
    system.SetSpread(0.0f);
    system.SetAngularJitter(0.0f);
    system.SetSphereRadius(0.0f);
    system.SetGravity(0.0f);
}

}  // namespace

// ---- Simulation -------------------------------------------------------------------------------

TEST(ParticleUpdate, RateLimitAndFirstUpdate)
{
    ParticleSystem system(nullptr);
    MakeDeterministic(system);
    // A new system runs at t = 0: 0 - (-1/30) is not below 1/30.
    system.Update(0.0f);
    ASSERT_EQ(system.Particles().size(), 5u);
    for (const Particle& p : system.Particles()) EXPECT_EQ(p.life, 99);
    EXPECT_EQ(system.LastUpdate(), 0.0f);

    // Less than 1/30 s later: nothing changes.
    system.Update(0.03f);
    EXPECT_EQ(system.Particles().size(), 5u);
    EXPECT_EQ(system.LastUpdate(), 0.0f);
    system.Update(1.0f / 30.0f);
    EXPECT_EQ(system.Particles().size(), 10u);

    // Unlimited: every call steps, even at the same time.
    system.SetRateLimited(0);
    system.Update(1.0f / 30.0f);
    system.Update(1.0f / 30.0f);
    EXPECT_EQ(system.Particles().size(), 20u);
}

TEST(ParticleUpdate, SteadyStateAndRemoval)
{
    ParticleSystem system(nullptr);
    MakeDeterministic(system);
    system.SetLifetime(15);
    system.SetEmitCount(4.0f);
    // Mark every batch by its direction: update k emits particles moving by k along x.
    for (int k = 0; k < 40; ++k) {
        system.SetDirection(Vector3(float(k), 0.0f, 0.0f));
        system.Update(float(k));  // one second apart: never rate limited
        const auto& list = system.Particles();
        if (k + 1 >= 15) {
            ASSERT_EQ(list.size(), 60u) << "after update " << k;
            int dead = 0;
            for (const Particle& p : list) dead += p.life == 0 ? 1 : 0;
            EXPECT_EQ(dead, 4);
            // The four oldest, first in the list, are the dead ones: emitted at k - 14.
            auto it = list.begin();
            for (int i = 0; i < 4; ++i, ++it) {
                EXPECT_EQ(it->life, 0);
                EXPECT_EQ(it->velocity.x, float(k - 14));
            }
        } else {
            EXPECT_EQ(list.size(), std::size_t(4 * (k + 1)));
        }
        // A particle emitted at update j is gone at update j + 15.
        for (const Particle& p : list) EXPECT_GE(p.velocity.x, float(k - 14));
    }
}

TEST(ParticleUpdate, DampingAndGravityPerStep)
{
    ParticleSystem system(nullptr);
    MakeDeterministic(system);
    system.SetEmitCount(1.0f);
    system.SetDirection(Vector3(1.0f, 0.0f, 0.0f));
    system.SetDamping(0.5f);
    system.SetGravity(2.0f);
    system.SetPosition(Vector3(10.0f, 20.0f, 30.0f));
    system.Update(0.0f);
    const Particle& first = system.Particles().front();
    ExpectNear(first.position, 10.5f, 18.0f, 30.0f);
    // Gravity is a displacement, never added into the velocity.
    ExpectNear(first.velocity, 0.5f, 0.0f, 0.0f);
    system.Update(1.0f);
    ExpectNear(first.position, 10.75f, 16.0f, 30.0f);
    ExpectNear(first.velocity, 0.25f, 0.0f, 0.0f);
}

TEST(ParticleUpdate, EmissionWithoutRandomness)
{
    ParticleSystem system(nullptr);
    MakeDeterministic(system);
    system.SetPosition(Vector3(1.0f, 2.0f, 3.0f));
    system.SetDirection(Vector3(0.0f, 0.5f, -0.25f));
    system.Update(0.0f);
    for (const Particle& p : system.Particles()) {
        ExpectNear(p.velocity, 0.0f, 0.5f, -0.25f);
        ExpectNear(p.position, 1.0f, 2.5f, 2.75f);  // the emitter plus one step
    }
}

TEST(ParticleUpdate, RandomEmission)
{
    // A sphere offset of radius 1 around a zero direction: unit velocities.
    ParticleSystem sphere(nullptr);
    MakeDeterministic(sphere);
    sphere.SetSphereRadius(1.0f);
    sphere.SetEmitCount(50.0f);
    sphere.Update(0.0f);
    float spreadX = 0.0f;
    for (const Particle& p : sphere.Particles()) {
        EXPECT_NEAR(p.velocity.Length(), 1.0f, 1e-5f);
        spreadX = std::max(spreadX, std::fabs(p.velocity.x));
    }
    EXPECT_GT(spreadX, 0.3f);  // the directions really differ

    // Spread: positions within half the width of the emitter (taken before the step).
    ParticleSystem jittered(nullptr);
    MakeDeterministic(jittered);
    jittered.SetSpread(4.0f);
    jittered.SetEmitCount(50.0f);
    jittered.SetPosition(Vector3(10.0f, 0.0f, 0.0f));
    jittered.Update(0.0f);
    float widest = 0.0f;
    for (const Particle& p : jittered.Particles()) {
        const Vector3 offset = p.position - Vector3(10.0f, 0.0f, 0.0f);
        for (float c : {offset.x, offset.y, offset.z}) {
            EXPECT_LE(std::fabs(c), 2.0f);
            widest = std::max(widest, std::fabs(c));
        }
    }
    EXPECT_GT(widest, 1.0f);

    // The angular jitter turns the direction once per update: one velocity per batch,
    // its length kept, another turn for the next batch.
    ParticleSystem turned(nullptr);
    MakeDeterministic(turned);
    turned.SetAngularJitter(0.5f);
    turned.SetDirection(Vector3(0.0f, 0.0f, 2.0f));
    turned.Update(0.0f);
    turned.Update(1.0f);
    const auto& list = turned.Particles();
    ASSERT_EQ(list.size(), 10u);
    std::vector<Vector3> velocities;
    for (const Particle& p : list) velocities.push_back(p.velocity);
    for (int i = 0; i < 10; ++i) {
        EXPECT_NEAR(velocities[i].Length(), 2.0f, 1e-4f);
        EXPECT_TRUE(velocities[i] == velocities[i < 5 ? 0 : 5]);
    }
    EXPECT_FALSE(velocities[0] == velocities[5]);
    EXPECT_FALSE(velocities[0] == Vector3(0.0f, 0.0f, 2.0f));
}

TEST(ParticleUpdate, EmitCountTruncates)
{
    const struct {
        float value;
        std::int32_t count;
    } cases[] = {
        {4.9f, 4}, {4.0f, 4}, {0.99f, 0}, {-2.5f, -2}, {std::nanf(""), 0}, {1e20f, std::numeric_limits<std::int32_t>::max()},
    };
    for (const auto& c : cases) {
        ParticleSystem system(nullptr);
        system.SetEmitCount(c.value);
        EXPECT_EQ(system.EmitCount(), c.count) << c.value;
    }
    ParticleSystem system(nullptr);
    MakeDeterministic(system);
    system.SetEmitCount(4.9f);
    system.Update(0.0f);
    EXPECT_EQ(system.Particles().size(), 4u);
    system.SetEmitCount(-3.0f);  // a negative count emits nothing
    system.Update(1.0f);
    EXPECT_EQ(system.Particles().size(), 4u);
}

TEST(ParticleUpdate, LifetimeOfZeroOrLessStaysBounded)
{
    for (std::int32_t lifetime : {0, -5}) {
        ParticleSystem system(nullptr);
        MakeDeterministic(system);
        system.SetLifetime(lifetime);
        system.SetDirection(Vector3(1.0f, 0.0f, 0.0f));
        for (int k = 0; k < 10; ++k) system.Update(float(k));
        // Only the last batch, dead at birth and never moved.
        ASSERT_EQ(system.Particles().size(), 5u) << lifetime;
        for (const Particle& p : system.Particles()) {
            ExpectNear(p.position, 0.0f, 0.0f, 0.0f);
            EXPECT_EQ(system.ColorOf(p), 0xFF000000u);  // drawn in the end colour
        }
    }
}

TEST(ParticleUpdate, ColourFadesOverTheLife)
{
    ParticleSystem system(nullptr);
    system.SetLifetime(15);
    system.SetStartColor(0.7f, 0.8f, 1.0f);
    system.SetEndColor(0.2f, 0.2f, 0.5f);
    const struct {
        std::int32_t life;
        dword argb;
    } cases[] = {
        {15, ColorRGBA(0.7f, 0.8f, 1.0f, 1.0f).ToARGB()},
        {14, ColorRGBA(0.7f - 0.5f / 15, 0.8f - 0.6f / 15, 1.0f - 0.5f / 15, 1.0f).ToARGB()},  // about (0.667, 0.760, 0.967)
        {0, ColorRGBA(0.2f, 0.2f, 0.5f, 1.0f).ToARGB()},
    };
    for (const auto& c : cases) {
        Particle p{Vector3(), Vector3(), c.life};
        const dword argb = system.ColorOf(p);
        EXPECT_EQ(argb >> 24, 0xFFu);
        EXPECT_NEAR(R(argb), R(c.argb), 1) << c.life;
        EXPECT_NEAR(G(argb), G(c.argb), 1) << c.life;
        EXPECT_NEAR(B(argb), B(c.argb), 1) << c.life;
    }
    Particle young{Vector3(), Vector3(), 14};
    EXPECT_NEAR(R(system.ColorOf(young)), 170, 1);  // 0.667 × 255
    EXPECT_NEAR(G(system.ColorOf(young)), 193, 1);  // 0.760 × 255
    EXPECT_NEAR(B(system.ColorOf(young)), 246, 1);  // 0.967 × 255
}

// ---- Drawing ----------------------------------------------------------------------------------

namespace {

class SpritesOnDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        made = MakeRecordedEngine(kWidth, kHeight);
        ASSERT_NE(made.engine, nullptr);
        engine = made.engine.get();
        recording = made.recorder;
        engine->ClearColor(0xFF000000u);
        engine->ClearDepthStencil(1.0f, 0);
        recording->ClearCalls();
    }
    void TearDown() override
    {
        if (white) white->Release();
    }

    // A 4 x 4 white texture: the sprites then show their own colour.
    gfx::Texture* White()
    {
        if (white) return white;
        EXPECT_EQ(engine->GetDevice()->CreateTexture(4, 4, 1, 0, gfx::Format::A8R8G8B8, gfx::Pool::Default, &white),
                  gfx::Result::Ok);
        gfx::LockedRect rect{};
        EXPECT_EQ(white->LockRect(0, &rect), gfx::Result::Ok);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                reinterpret_cast<std::uint32_t*>(static_cast<char*>(rect.bits) + y * rect.pitch)[x] = 0xFFFFFFFFu;
        white->UnlockRect(0);
        return white;
    }

    // The frame as ARGB pixels, top row first; also written to frames/<name>.png.
    std::vector<std::uint32_t> Frame(const std::string& name)
    {
        std::filesystem::create_directories("frames");
        SaveFrame(*engine, "frames/" + name);
        return ReadFrame(*engine);
    }

    // Width in pixels of the lit run along row y.
    static int LitWidth(const std::vector<std::uint32_t>& p, std::uint32_t y)
    {
        int n = 0;
        for (std::uint32_t x = 0; x < kWidth; ++x) n += R(p[y * kWidth + x]) + G(p[y * kWidth + x]) + B(p[y * kWidth + x]) > 30;
        return n;
    }

    RecordedEngine made;
    Engine* engine = nullptr;              // made.engine
    RecordingDevice* recording = nullptr;  // owned by the engine
    gfx::Texture* white = nullptr;
};

}  // namespace

TEST_F(SpritesOnDevice, DrawSequence)
{
    ParticleSystem system(engine);
    MakeDeterministic(system);
    system.Draw();  // no particles: nothing at all
    EXPECT_TRUE(recording->Calls().empty()) << ToString(recording->Calls());

    system.SetEmitCount(3.0f);
    system.SetPointSize(2.5f);
    system.Update(0.0f);
    system.Draw();
    using namespace gfx;
    const auto& calls = recording->Calls();
    ASSERT_FALSE(calls.empty());
    // Room for what the running system holds, emitCount × (lifetime + 1) particles: made once, kept after.
    EXPECT_EQ(calls.front(), (RecordedCall{"CreateVertexBuffer", {3 * 101 * 68, 0, 0x1458, Pool::Default}, {}}));
    auto find = [&](const RecordedCall& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    const auto draw = find({"DrawPrimitive", {PrimitiveType::PointList, 0, 3}, {}});
    ASSERT_LT(std::size_t(draw), calls.size()) << ToString(calls);
    EXPECT_EQ(calls[draw - 1], (RecordedCall{"SetStreamSource", {0, 1, 68}, {}}));
    for (const RecordedCall& state :
         {RecordedCall{"SetRenderState", {RenderState::PointSpriteEnable, 1}, {}},
          RecordedCall{"SetRenderState", {RenderState::PointScaleEnable, 1}, {}},
          RecordedCall{"SetRenderState", {RenderState::PointSize, FloatBits(2.5f)}, {}},
          RecordedCall{"SetRenderState", {RenderState::PointScaleA, FloatBits(0.0f)}, {}},
          RecordedCall{"SetRenderState", {RenderState::PointScaleB, FloatBits(0.0f)}, {}},
          RecordedCall{"SetRenderState", {RenderState::PointScaleC, FloatBits(1.0f)}, {}},
          RecordedCall{"SetRenderState", {RenderState::Lighting, 0}, {}},
          RecordedCall{"SetRenderState", {RenderState::ZWriteEnable, 0}, {}},
          RecordedCall{"SetRenderState", {RenderState::AlphaBlendEnable, 1}, {}},
          RecordedCall{"SetRenderState", {RenderState::SrcBlend, Blend::One}, {}},
          RecordedCall{"SetRenderState", {RenderState::DestBlend, Blend::One}, {}},
          RecordedCall{"SetRenderState", {RenderState::ColorVertex, 1}, {}}})
        EXPECT_LT(find(state), draw) << ToString(state);
    // Afterwards: sprites and scaling off, lighting and depth writes on, blending off.
    const std::vector<RecordedCall> after(calls.begin() + draw + 1, calls.end());
    const std::vector<RecordedCall> expectedAfter = {
        {"SetRenderState", {RenderState::PointSpriteEnable, 0}, {}},
        {"SetRenderState", {RenderState::PointScaleEnable, 0}, {}},
        {"SetRenderState", {RenderState::ColorVertex, 0}, {}},
        {"SetRenderState", {RenderState::Lighting, 1}, {}},
        {"SetRenderState", {RenderState::ZWriteEnable, 1}, {}},
        {"SetRenderState", {RenderState::AlphaBlendEnable, 0}, {}},
    };
    EXPECT_EQ(after, expectedAfter) << ToString(after);

    // The next frames reuse the buffer.
    recording->ClearCalls();
    system.Update(1.0f);
    system.Draw();
    EXPECT_TRUE(recording->CallsNamed("CreateVertexBuffer").empty()) << ToString(recording->Calls());
    EXPECT_EQ(recording->CallsNamed("DrawPrimitive").size(), 1u);
}

TEST_F(SpritesOnDevice, SpritesShrinkWithDistanceAndAddUp)
{
    // Two emitters, one twice as far as the other, each leaving one particle that stays
    // where it was emitted; the default camera looks along +z from the origin.
    ParticleSystem nearSystem(engine), farSystem(engine);
    for (ParticleSystem* s : {&nearSystem, &farSystem}) {
        MakeDeterministic(*s);
        s->SetEmitCount(1.0f);
        s->SetLifetime(15);
        s->SetStartColor(0.7f, 0.8f, 1.0f);
        s->SetEndColor(0.2f, 0.2f, 0.5f);
        s->SetPointSize(2.0f);
        s->SetSpriteTexture(White());
    }
    nearSystem.SetPosition(Vector3(-4.0f, 0.0f, 10.0f));
    farSystem.SetPosition(Vector3(8.0f, 0.0f, 20.0f));
    nearSystem.Update(0.0f);
    farSystem.Update(0.0f);
    nearSystem.Draw();
    farSystem.Draw();
    const auto once = Frame("particles_near_far");

    // Screen size = viewport height × size / distance: 120 × 2 / 10 = 24 and 12 pixels.
    const std::uint32_t row = kHeight / 2;
    int nearWidth = 0, farWidth = 0;
    for (std::uint32_t x = 0; x < kWidth; ++x) {
        const bool lit = R(once[row * kWidth + x]) > 30;
        (x < kWidth / 2 ? nearWidth : farWidth) += lit ? 1 : 0;
    }
    EXPECT_NEAR(nearWidth, 24, 2);
    EXPECT_NEAR(farWidth, 12, 2);
    // After one step a particle is drawn at f = 1/15: about (0.667, 0.760, 0.967).
    const std::uint32_t nearCentre = once[row * kWidth + std::uint32_t(kWidth / 2 - 4.0f / 10.0f * kWidth / 2 /
                                                                                        std::tan(0.7853982f * 1.3333334f / 2))];
    EXPECT_NEAR(R(nearCentre), 170, 3);
    EXPECT_NEAR(G(nearCentre), 193, 3);
    EXPECT_NEAR(B(nearCentre), 246, 3);
    EXPECT_EQ(LitWidth(once, 5), 0);  // nothing far above the sprites

    // Additive: a second draw of the same sprites doubles their colour (clamped).
    nearSystem.Draw();
    const auto twice = Frame("particles_near_far_twice");
    const std::uint32_t x = std::uint32_t(kWidth / 2 - 4.0f / 10.0f * kWidth / 2 / std::tan(0.7853982f * 1.3333334f / 2));
    EXPECT_NEAR(R(twice[row * kWidth + x]), 255, 3);
    EXPECT_NEAR(G(twice[row * kWidth + x]), 255, 3);
}

TEST_F(SpritesOnDevice, ABurstOfGlowingSprites)
{
    // The graveyard's look: the blob texture, a slow rising stream with spread, fading.
    ParticleSystem system(engine);
    system.SetSpriteTexture(engine->GetTextureManager()->Load("STOCKTEX_BLOB"));
    system.SetPosition(Vector3(0.0f, -3.0f, 15.0f));
    system.SetDirection(Vector3(0.0f, 0.15f, 0.0f));
    system.SetSpread(1.0f);
    system.SetGravity(0.0f);
    system.SetAngularJitter(0.3f);
    system.SetSphereRadius(0.05f);
    system.SetLifetime(40);
    system.SetEmitCount(4.0f);
    system.SetPointSize(1.0f);
    system.SetStartColor(0.7f, 0.8f, 1.0f);
    system.SetEndColor(0.0f, 0.0f, 0.2f);
    for (int k = 0; k < 40; ++k) system.Update(float(k) * 0.05f);
    EXPECT_EQ(system.Particles().size(), 160u);
    system.Draw();
    const auto frame = Frame("particles_burst");
    // Light gathers along the column above the emitter; the corners stay black.
    int lit = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y) lit += LitWidth(frame, y) > 0;
    EXPECT_GT(lit, 30);
    EXPECT_LT(R(frame[5 * kWidth + 5]) + G(frame[5 * kWidth + 5]) + B(frame[5 * kWidth + 5]), 10);
}
