// Draw set-ups: which combinations of program and pipeline state the device lists, the list as bytes (and the
// damaged lists it refuses), and preparing a list: the device's state and pixels stay, and the draws it covers
// then build nothing new and draw the same pixels as on a device that never prepared.
#include "gfx_test_util.h"

#include "platform/gfx/draw_setup.h"
#include "platform/gfx/gl_device.h"

#include <cstring>
#include <functional>
#include <memory>

using namespace gfx;
using namespace gfxtest;

namespace {

// The cast is unchecked, so it holds only for a device that really is a GlDevice, as those from
// MakeDevice are, since CreateGlDevice makes them. The tests need it to reach the counters of
// set-ups and built programs.
GlDevice* Gl(GraphicsDevice* d) { return static_cast<GlDevice*>(d); }

// The corners run clockwise on screen, and their depth of 0.5 passes a Less test against a buffer
// cleared to 1.0.
std::vector<Vertex> Triangle(std::uint32_t color) {
    return {V(-0.8f, 0.8f, 0.5f, color), V(0.8f, 0.8f, 0.5f, color), V(0.0f, -0.8f, 0.5f, color)};
}

// A varied evening of draws on a 16x16 target: colour only, blended, depth and stencil, textured with
// mipmaps and clamping, points. Leaves the frame in the back buffer.
void VariedDraws(GraphicsDevice* d, Texture* texture) {
    // Starting from the reset state makes the frame independent of what the device was doing
    // before, which lets the preparing test compare two devices with different pasts pixel by
    // pixel.
    ResetState(d);
    d->Clear(ClearFlag::Target | ClearFlag::ZBuffer | ClearFlag::Stencil, 0xFF102030u, 1.0f, 0);
    Draw(d, Triangle(0xFFFF0000u));
    d->SetRenderState(RenderState::AlphaBlendEnable, 1);
    d->SetRenderState(RenderState::SrcBlend, Blend::One);
    d->SetRenderState(RenderState::DestBlend, Blend::One);
    // With both factors at One the colours add up: red 0xFF0000 plus 0x004000 gives 0xFF4000 where
    // the triangles overlap.
    Draw(d, Triangle(0xFF004000u));
    d->SetRenderState(RenderState::AlphaBlendEnable, 0);
    d->SetRenderState(RenderState::ZEnable, 1);
    d->SetRenderState(RenderState::ZFunc, Compare::Less);
    d->SetRenderState(RenderState::StencilEnable, 1);
    d->SetRenderState(RenderState::StencilPass, StencilOp::Incr);
    Draw(d, Triangle(0xFF0000FFu));
    d->SetRenderState(RenderState::StencilEnable, 0);
    d->SetTexture(0, texture);
    d->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
    d->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
    d->SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Diffuse);
    d->SetTextureStageState(0, TextureStageState::MinFilter, TextureFilter::Linear);
    d->SetTextureStageState(0, TextureStageState::MipFilter, TextureFilter::Linear);
    d->SetTextureStageState(0, TextureStageState::AddressU, TextureAddress::Clamp);
    // The second corner has the smaller y, so the quad is built upside down and its winding is
    // reversed; it still shows because ResetState turned culling off. It covers about 8x8 pixels
    // with a 16x16 texture, two texels to a pixel, so the minifying filter is the one at work. Its
    // depth of 0.2 passes the Less test still in force over the triangles' 0.5.
    std::vector<Vertex> quad = Quad(-0.5f, 0.5f, 0.5f, -0.5f, 0.2f, 0xFFFFFFFFu);
    Draw(d, quad);
    d->SetTexture(0, nullptr);
    std::vector<Vertex> points = {V(0.6f, -0.6f, 0.1f, 0xFFFFFF00u)};
    // Render states are 32-bit integers, so the size of 3 pixels travels as the bit pattern of its
    // float.
    d->SetRenderState(RenderState::PointSize, FloatBits(3.0f));
    Draw(d, points, PrimitiveType::PointList);
}

// The caller owns the texture and must release it. It can be drawn only on the device it was made
// on, which is why each device in the tests gets its own.
Texture* Checker(GraphicsDevice* d) {
    std::vector<std::uint32_t> px(16 * 16);
    // A row has 16 texels, an even number, so i has the parity of its column and the sum that of
    // column plus row. Texel 0 is grey, texel 1 white, and texel 16, the first of the second row,
    // gives 1 + 16 = 17 and is white too.
    for (std::uint32_t i = 0; i < px.size(); ++i) px[i] = ((i / 16 + i) & 1) ? 0xFFFFFFFFu : 0xFF808080u;
    return MakeTexture(d, 16, 16, px, 0);
}

}  // namespace

TEST(GfxDrawSetups, EachDistinctSetupIsListedOnceAndStateThatADisabledStepIgnoresDoesNotCount) {
    // The test needs a device of its own: on the shared one an earlier test might already have
    // listed the first set-up, and the first step would then not be new.
    std::unique_ptr<GraphicsDevice> d(MakeDevice(16, 16, 0));
    ASSERT_NE(d, nullptr);
    ResetState(d.get());
    using namespace RenderState;
    // A step changes the state, draws once and says whether that draw should add a set-up to the
    // list.
    struct Step {
        const char* what;
        std::function<void(GraphicsDevice*)> change;
        std::uint32_t primitive;
        bool isNew;
    };
    // Changes pile up from step to step, so the order matters: a step is judged with the state of
    // the steps before it still set. The source factor set while blending is off adds nothing
    // then, but is part of the set-up that turning blending on creates. Over the twelve steps the
    // list should grow by seven.
    const Step steps[] = {
        {"the first draw", [](GraphicsDevice*) {}, PrimitiveType::TriangleList, true},
        {"the same again", [](GraphicsDevice*) {}, PrimitiveType::TriangleList, false},
        {"blend factors with blending off", [](GraphicsDevice* g) { g->SetRenderState(SrcBlend, Blend::SrcAlpha); },
         PrimitiveType::TriangleList, false},
        {"depth function with the depth test off", [](GraphicsDevice* g) { g->SetRenderState(ZFunc, Compare::Greater); },
         PrimitiveType::TriangleList, false},
        {"stencil reference (a value, not code)", [](GraphicsDevice* g) { g->SetRenderState(StencilRef, 7); },
         PrimitiveType::TriangleList, false},
        {"blending on", [](GraphicsDevice* g) { g->SetRenderState(AlphaBlendEnable, 1); }, PrimitiveType::TriangleList,
         true},
        {"another blend factor", [](GraphicsDevice* g) { g->SetRenderState(DestBlend, Blend::One); },
         PrimitiveType::TriangleList, true},
        {"the depth test on", [](GraphicsDevice* g) { g->SetRenderState(ZEnable, 1); }, PrimitiveType::TriangleList,
         true},
        {"the colour mask", [](GraphicsDevice* g) { g->SetRenderState(ColorWriteEnable, ColorWrite::Red); },
         PrimitiveType::TriangleList, true},
        {"a strip of the same", [](GraphicsDevice*) {}, PrimitiveType::TriangleStrip, false},
        {"points", [](GraphicsDevice*) {}, PrimitiveType::PointList, true},
        {"a different program", [](GraphicsDevice* g) { g->SetRenderState(RenderState::ShadeMode, ShadeMode::Flat); },
         PrimitiveType::PointList, true},
    };
    std::size_t count = Gl(d.get())->DrawSetupCount();
    for (const Step& s : steps) {
        s.change(d.get());
        std::vector<Vertex> v = Triangle(0xFFFFFFFFu);
        // The same three vertices make three points, or one triangle as a list or as a strip.
        const std::uint32_t n = s.primitive == PrimitiveType::PointList ? 3 : 1;
        ASSERT_EQ(d->DrawPrimitiveUP(s.primitive, n, v.data(), sizeof(Vertex)), Result::Ok) << s.what;
        const std::size_t now = Gl(d.get())->DrawSetupCount();
        EXPECT_EQ(now, count + (s.isNew ? 1 : 0)) << s.what;
        // Carrying on from the real count keeps one wrong step from making the later ones fail as
        // well.
        count = now;
    }
    // The serialised list must agree with the counter, so a set-up that is counted but not written
    // out, or refused when read back, shows here.
    EXPECT_EQ(ParseDrawSetups(d->DrawSetups()).size(), count);
}

TEST(GfxDrawSetups, ListsRoundTripAndADamagedListIsRefusedWhole) {
    // The braces zero the fields that are not set below, so the two records differ just where the
    // test makes them differ.
    DrawSetup a{}, b{};
    a.primitive = SetupTriangles;
    a.key.lightCount = 2;
    b.primitive = SetupPoints;
    b.blend = 1;
    // The input is out of order and holds b twice, so one call exercises both the sorting and the
    // dropping of duplicates.
    const std::vector<std::uint8_t> bytes = SerializeDrawSetups({b, a, b});
    const std::vector<DrawSetup> back = ParseDrawSetups(bytes);
    ASSERT_EQ(back.size(), 2u) << "duplicates go";
    EXPECT_TRUE(back[0] < back[1]) << "stored in order, so equal lists are equal bytes";
    EXPECT_EQ(SerializeDrawSetups({a, b}), bytes);

    // The records sit at the end of the bytes, so counting two of them back from the end finds the
    // first without knowing the size of the header.
    const std::size_t first = bytes.size() - 2 * sizeof(DrawSetup);  // where the first record starts
    struct Damage {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> apply;
    };
    // Apart from the emptied list, a case alters one byte or the length by one, so a refusal must
    // come from that change. The light and stage counts are addressed by their offsets within
    // ShaderKey alone, which is right only while the key is the first member of DrawSetup; moving
    // it means adding its offset here. Raising byte 8 from 2 to 3 makes the header promise one
    // record more than there is.
    const Damage damages[] = {
        {"empty", [](std::vector<std::uint8_t>& v) { v.clear(); }},
        {"another mark", [](std::vector<std::uint8_t>& v) { v[0] = 'X'; }},
        {"another record size", [](std::vector<std::uint8_t>& v) { v[4] += 1; }},
        {"a count beyond the bytes", [](std::vector<std::uint8_t>& v) { v[8] = 3; }},
        {"one byte short", [](std::vector<std::uint8_t>& v) { v.pop_back(); }},
        {"one byte more", [](std::vector<std::uint8_t>& v) { v.push_back(0); }},
        {"nine lights", [&](std::vector<std::uint8_t>& v) { v[first + offsetof(ShaderKey, lightCount)] = 9; }},
        {"nine stages", [&](std::vector<std::uint8_t>& v) { v[first + offsetof(ShaderKey, stageCount)] = 9; }},
        {"an unknown primitive", [&](std::vector<std::uint8_t>& v) { v[first + offsetof(DrawSetup, primitive)] = 3; }},
        {"an unknown target", [&](std::vector<std::uint8_t>& v) { v[first + offsetof(DrawSetup, target)] = 7; }},
        {"an unknown mip mode",
         [&](std::vector<std::uint8_t>& v) { v[first + offsetof(DrawSetup, stages) + offsetof(SetupStage, mipMode)] = 3; }},
    };
    std::unique_ptr<GraphicsDevice> d(MakeDevice(8, 8, 0));
    ASSERT_NE(d, nullptr);
    for (const Damage& damage : damages) {
        // Working on a copy keeps the cases apart; the good bytes serve the next one.
        std::vector<std::uint8_t> v = bytes;
        damage.apply(v);
        EXPECT_TRUE(ParseDrawSetups(v).empty()) << damage.what;
        // No bytes at all means there is nothing to prepare and is accepted, while damaged bytes
        // are an error, although ParseDrawSetups returns an empty list for both.
        EXPECT_EQ(d->PrepareDrawSetups(v), v.empty() ? Result::Ok : Result::InvalidCall) << damage.what;
    }
    // This device never draws, so a count above zero could only come from a list it should have
    // refused.
    EXPECT_EQ(Gl(d.get())->DrawSetupCount(), 0u) << "nothing of a refused list is kept";
}

TEST(GfxDrawSetups, PreparingLeavesStateAndPixelsAndTheDrawsItCoversBuildNothingNew) {
    // The list of a device that drew the evening.
    std::unique_ptr<GraphicsDevice> first(MakeDevice(16, 16, 0));
    ASSERT_NE(first, nullptr);
    Texture* firstTexture = Checker(first.get());
    VariedDraws(first.get(), firstTexture);
    const Frame expected = Read(first.get());
    // Pixel (8, 8) lies inside the textured quad, while (0, 15), the bottom left corner, keeps the
    // clear colour.
    ASSERT_NE(expected.At(8, 8), expected.At(0, 15)) << "the evening drew something";
    const std::vector<std::uint8_t> list = first->DrawSetups();
    // VariedDraws makes five draws, and no two of them share a set-up: plain, blended, depth with
    // stencil, textured, points.
    ASSERT_EQ(ParseDrawSetups(list).size(), 5u);

    // A fresh device with state and pixels of its own prepares that list.
    std::unique_ptr<GraphicsDevice> d(MakeDevice(16, 16, 0));
    ASSERT_NE(d, nullptr);
    Texture* texture = Checker(d.get());
    ResetState(d.get());
    d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    // These values differ from those ResetState gives, so a device that returned to the defaults
    // after preparing, instead of to its own state, would be caught.
    d->SetRenderState(RenderState::AlphaBlendEnable, 1);
    d->SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    d->SetRenderState(RenderState::DestBlend, Blend::InvSrcColor);
    d->SetTexture(2, texture);
    d->SetTextureStageState(1, TextureStageState::MagFilter, TextureFilter::Linear);
    // Over black, the alpha of 0x80 halves the cyan to about (0, 128, 128). The result depends on
    // the blend state, so drawing it again later shows whether that state still takes effect.
    Draw(d.get(), Triangle(0x8000FFFFu));
    const Frame before = Read(d.get());
    ASSERT_NE(before.At(8, 6), 0xFF000000u) << "the triangle shows";
    // The copy is taken just before preparing. Three stages are enough to include stage 1, whose
    // filter was changed, and stage 2, which holds a texture.
    std::uint32_t states[kRenderStateCount], stageStates[3][kTextureStageStateCount];
    for (std::uint32_t s = 0; s < kRenderStateCount; ++s) d->GetRenderState(s, &states[s]);
    for (std::uint32_t st = 0; st < 3; ++st)
        for (std::uint32_t t = 0; t < kTextureStageStateCount; ++t) d->GetTextureStageState(st, t, &stageStates[st][t]);

    ASSERT_EQ(d->PrepareDrawSetups(list), Result::Ok);
    EXPECT_EQ(Read(d.get()).pixels, before.pixels) << "the back buffer is untouched";
    for (std::uint32_t s = 0; s < kRenderStateCount; ++s) {
        std::uint32_t v = 0;
        d->GetRenderState(s, &v);
        EXPECT_EQ(v, states[s]) << "render state " << s;
    }
    for (std::uint32_t st = 0; st < 3; ++st)
        for (std::uint32_t t = 0; t < kTextureStageStateCount; ++t) {
            std::uint32_t v = 0;
            d->GetTextureStageState(st, t, &v);
            EXPECT_EQ(v, stageStates[st][t]) << "stage " << st << " state " << t;
        }
    // The state it was left in still draws as it did.
    d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    // Reading states back shows what the device reports; drawing the same triangle shows what it
    // really draws with.
    Draw(d.get(), Triangle(0x8000FFFFu));
    EXPECT_EQ(Read(d.get()).pixels, before.pixels);

    // The evening again: no program is built, no set-up is new, and the pixels are the first device's.
    const std::size_t programs = Gl(d.get())->Programs().CompileCount();
    const std::size_t setups = Gl(d.get())->DrawSetupCount();
    d->SetTexture(2, nullptr);
    VariedDraws(d.get(), texture);
    EXPECT_EQ(Gl(d.get())->Programs().CompileCount(), programs);
    EXPECT_EQ(Gl(d.get())->DrawSetupCount(), setups);
    EXPECT_EQ(Read(d.get()).pixels, expected.pixels);
    // The textures are released while both devices still exist, since the devices go when the test
    // returns.
    texture->Release();
    firstTexture->Release();
}
