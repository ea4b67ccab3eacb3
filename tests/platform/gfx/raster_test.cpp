// Rasterisation and frame-buffer operations: culling by screen winding, flat shading,
// blending, depth, stencil with two-sided volumes, the colour write mask, linear fog,
// point sprites, render-to-texture and the multisampled back buffer.
#include "gfx_test_util.h"

#include <algorithm>
#include <cmath>

using namespace gfx;
using namespace gfxtest;

namespace {

// A triangle in the middle of the target, clockwise or counter-clockwise on screen.
std::vector<Vertex> Triangle(bool clockwise, std::uint32_t color) {
    // Both top corners lie at clip y 0.5 and the third point is below them, so swapping the last
    // two vertices reverses the winding and leaves the covered area unchanged.
    Vertex a = V(-0.5f, 0.5f, 0.5f, color), b = V(0.5f, 0.5f, 0.5f, color), c = V(0.0f, -0.5f, 0.5f, color);
    if (clockwise) return {a, b, c};  // top-left, top-right, bottom: clockwise seen on screen
    return {a, c, b};
}

// Needs a target cleared to opaque black beforehand. With the 64-pixel target this samples (32,
// 28), clip position (0, 0.125), which lies well inside the shape from Triangle for either
// winding.
bool Drawn(GraphicsDevice* d) { return Read(d).At(kSize / 2, kSize / 2 - 4) != 0xFF000000u; }

}  // namespace

// Each cull mode is tried with both windings, six draws in all. The state reset and clear before
// each draw keep a triangle left from the previous case from being counted as visible.
TEST(GfxRaster, CullingFollowsTheWindingSeenOnScreen) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    struct Case {
        std::uint32_t mode;
        // The mode names the winding that is removed: CW hides the clockwise triangle and leaves
        // the counter-clockwise one, and CCW does the reverse.
        bool cwVisible, ccwVisible;
    } cases[] = {{CullMode::None, true, true}, {CullMode::CW, false, true}, {CullMode::CCW, true, false}};
    for (const Case& c : cases) {
        for (int cw = 0; cw < 2; ++cw) {
            ResetState(d);
            d->SetRenderState(RenderState::CullMode, c.mode);
            d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
            ASSERT_EQ(Draw(d, Triangle(cw == 1, 0xFFFFFFFFu)), Result::Ok);
            EXPECT_EQ(Drawn(d), cw ? c.cwVisible : c.ccwVisible) << "cull mode " << c.mode << (cw ? " CW" : " CCW");
        }
    }
}

// The same three-coloured triangle is drawn flat and then interpolated. The second half shows that
// the colours do differ across the surface, so the uniform red of the first half comes from the
// shade mode.
TEST(GfxRaster, FlatShadingTakesTheFirstVertexColour) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    ResetState(d);
    d->SetRenderState(RenderState::ShadeMode, ShadeMode::Flat);
    d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    // The triangle fills the upper-left half of the target, where x + y is below 64. The four
    // sampled points, (50, 3) and (3, 50) among them, are therefore all inside it.
    std::vector<Vertex> tri = {V(-1, 1, 0.5f, 0xFFFF0000u), V(1, 1, 0.5f, 0xFF00FF00u), V(-1, -1, 0.5f, 0xFF0000FFu)};
    ASSERT_EQ(Draw(d, tri), Result::Ok);
    Frame f = Read(d);
    for (auto [x, y] : {std::pair{2, 2}, {50, 3}, {3, 50}, {20, 20}}) EXPECT_TRUE(Near(f.At(x, y), 1, 0, 0, 0));

    // No clear is needed here, because the redraw covers exactly the same pixels with new colours.
    d->SetRenderState(RenderState::ShadeMode, ShadeMode::Gouraud);
    ASSERT_EQ(Draw(d, tri), Result::Ok);
    f = Read(d);
    // At (50, 3) the second vertex has a weight of about 50/64, giving green near 199. By
    // symmetry, blue at (3, 50) is about the same, so 180 leaves room for rounding.
    EXPECT_GT(G(f.At(50, 3)), 180) << "Gouraud: near the second vertex it is green";
    EXPECT_GT(B(f.At(3, 50)), 180);
}

// Three checks share one device: blend factors against computed colours, each depth function
// against a nearer-or-equal stored depth, and finally the two write masks.
TEST(GfxRaster, BlendFactorsDepthFunctionsAndColourWriteMask) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    // The expected colours follow source * source factor + destination * destination factor. For
    // "alpha over", red is 0.8 * 0.25 + 0.2 * 0.75 = 0.35; for the light map it is 0.8 * 0.2 =
    // 0.16.
    const float dst[3] = {0.2f, 0.4f, 0.6f}, src[3] = {0.8f, 0.4f, 0.2f}, sa = 0.25f;
    struct Case {
        const char* name;
        std::uint32_t s, t;
        float r, g, b;
    } cases[] = {
        {"one one", Blend::One, Blend::One, 1.0f, 0.8f, 0.8f},
        {"alpha over", Blend::SrcAlpha, Blend::InvSrcAlpha, src[0] * sa + dst[0] * (1 - sa), src[1] * sa + dst[1] * (1 - sa),
         src[2] * sa + dst[2] * (1 - sa)},
        {"light map: destination colour, zero", Blend::DestColor, Blend::Zero, src[0] * dst[0], src[1] * dst[1],
         src[2] * dst[2]},
        {"inverse source colour", Blend::Zero, Blend::InvSrcColor, dst[0] * (1 - src[0]), dst[1] * (1 - src[1]),
         dst[2] * (1 - src[2])},
    };
    for (const Case& c : cases) {
        ResetState(d);
        // The clear colour plays the destination in the blend, so it must be laid down again for
        // each case, or the previous result would be blended a second time.
        d->Clear(ClearFlag::Target, Argb(dst[0], dst[1], dst[2]), 1.0f, 0);
        d->SetRenderState(RenderState::AlphaBlendEnable, 1);
        d->SetRenderState(RenderState::SrcBlend, c.s);
        d->SetRenderState(RenderState::DestBlend, c.t);
        ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, Argb(src[0], src[1], src[2], sa))), Result::Ok);
        EXPECT_TRUE(Near(Read(d).At(7, 7), c.r, c.g, c.b)) << c.name;
    }

    // Depth: a quad at 0.5 is drawn, then one at 0.7 with each function.
    struct DepthCase {
        std::uint32_t func;
        // The incoming depth is compared with the stored 0.5. Greater passes at 0.7 but not at
        // 0.5, while LessEqual passes at 0.5 but not at 0.7.
        bool far, equal;  // passes for the farther quad, for an equal depth
    } depth[] = {{Compare::Less, false, false},    {Compare::LessEqual, false, true}, {Compare::Greater, true, false},
                 {Compare::Equal, false, true},    {Compare::Always, true, true},     {Compare::Never, false, false},
                 {Compare::NotEqual, true, false}, {Compare::GreaterEqual, true, true}};
    for (const DepthCase& c : depth) {
        for (float z : {0.7f, 0.5f}) {
            ResetState(d);
            d->Clear(ClearFlag::Target | ClearFlag::ZBuffer, 0xFF000000u, 1.0f, 0);
            d->SetRenderState(RenderState::ZEnable, 1);
            // The first quad has to land whatever function is under test, so that the buffer holds
            // depth 0.5 and red before the real comparison starts.
            d->SetRenderState(RenderState::ZFunc, Compare::Always);
            ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, 0xFFFF0000u)), Result::Ok);
            d->SetRenderState(RenderState::ZFunc, c.func);
            ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, z, 0xFF00FF00u)), Result::Ok);
            // The first quad is pure red with no green in it, so full green can only come from the
            // second quad having passed.
            const bool passed = G(Read(d).At(30, 30)) == 255;
            EXPECT_EQ(passed, z > 0.5f ? c.far : c.equal) << "function " << c.func << " at " << z;
        }
    }

    // Depth write off keeps the old depth; colour write mask keeps channels.
    ResetState(d);
    d->Clear(ClearFlag::Target | ClearFlag::ZBuffer, 0xFF000000u, 1.0f, 0);
    d->SetRenderState(RenderState::ZEnable, 1);
    // With depth writes off, the red quad at 0.3 leaves the cleared 1.0 in place. Had it stored
    // 0.3, the green quad at 0.6 would be behind it and the pixel would stay red.
    d->SetRenderState(RenderState::ZWriteEnable, 0);
    ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.3f, 0xFFFF0000u)), Result::Ok);
    d->SetRenderState(RenderState::ZWriteEnable, 1);
    ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.6f, 0xFF00FF00u)), Result::Ok);
    EXPECT_TRUE(Near(Read(d).At(30, 30), 0, 1, 0, 0)) << "the first quad left no depth";
    // Magenta is drawn over the green pixel with the green channel masked. Red and blue become
    // full and the old green remains, which gives white.
    d->SetRenderState(RenderState::ColorWriteEnable, ColorWrite::Red | ColorWrite::Blue);
    // The stored depth is already 0.6 from the green quad. Always takes the depth comparison out
    // of the mask check, as this quad has the same depth.
    d->SetRenderState(RenderState::ZFunc, Compare::Always);
    ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.6f, 0xFFFF00FFu)), Result::Ok);
    EXPECT_TRUE(Near(Read(d).At(30, 30), 1, 1, 1, 0)) << "green kept, red and blue written";
    // The device is shared with other tests, so the full mask is put back before leaving.
    d->SetRenderState(RenderState::ColorWriteEnable, ColorWrite::All);
}

namespace {

// The six faces of a box as triangles wound clockwise on screen when seen from outside
// by the eye at the origin looking along +z (front faces under cull mode 3).
std::vector<Vertex> Box(float x0, float y0, float z0, float x1, float y1, float z1) {
    // The box centre is the reference for telling which side of a face is outside, so the corner
    // lists below need no particular winding.
    const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, cz = (z0 + z1) / 2;
    // Corners 0 to 3 go round the z0 side and 4 to 7 go round the z1 side in the same order, so
    // corner i + 4 lies straight behind corner i.
    const float p[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                           {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    // Each row must walk round its face in ring order, in either direction. The split into
    // triangles 0-1-2 and 0-2-3 would give a folded shape if two neighbours were exchanged.
    const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
    std::vector<Vertex> out;
    for (const auto& f : faces) {
        const float* a = p[f[0]];
        const float* b = p[f[1]];
        const float* c = p[f[2]];
        const float* e = p[f[3]];
        float fc[3];
        for (int k = 0; k < 3; ++k) fc[k] = (a[k] + b[k] + c[k] + e[k]) / 4;
        // The vector from the box centre to the face centre points away from the box, which gives
        // the cross product below something to be compared with.
        const float outward[3] = {fc[0] - cx, fc[1] - cy, fc[2] - cz};
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        // Clockwise on screen in this left-handed view: (b - a) x (c - a) points out.
        const bool keep = n[0] * outward[0] + n[1] * outward[1] + n[2] * outward[2] > 0;
        // Exchanging the second and fourth corners reverses the ring without moving the face. For
        // the z0 face 0-1-2-3 the cross product points to +z while outward is -z, so it becomes
        // 0-3-2-1: bottom left, top left, top right, bottom right, which is clockwise to the eye.
        const float* q[4] = {a, keep ? b : e, c, keep ? e : b};
        // Two triangles share the diagonal from the first to the third corner, so a box comes to
        // 36 vertices.
        for (int t : {0, 1, 2, 0, 2, 3}) out.push_back(V(q[t][0], q[t][1], q[t][2], 0xFFFFFFFFu));
    }
    return out;
}

}  // namespace

// The wall's depth decides which volume faces touch the stencil. The count left at a pixel tells
// whether the wall there lies inside a volume, and a last quad turns that count into colour for
// reading.
TEST(GfxRaster, StencilVolumesDrawnInTwoPassesGiveOneInsideAndZeroOutside) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    ResetState(d);
    float proj[16];
    Perspective(proj, 0.5f, 20.0f);
    // The winding produced by Box is only right for an eye at the origin looking along +z, so the
    // boxes are given in view space and only the projection is set.
    d->SetTransform(TransformType::Projection, proj);
    d->Clear(ClearFlag::Target | ClearFlag::ZBuffer | ClearFlag::Stencil, 0xFF000000u, 1.0f, 0);
    d->SetRenderState(RenderState::ZEnable, 1);
    // Receiver: a wall at depth 5.
    ASSERT_EQ(Draw(d, Quad(-10, -10, 10, 10, 5.0f, 0xFF404040u)), Result::Ok);

    // Volumes: one through the wall on the left (receiver inside), one wholly in front of
    // the wall on the right (eye ray enters and leaves: 0). Drawn as the scene does:
    // front faces increment, then back faces decrement, with the cull mode swapped.
    auto through = Box(-3, -1, 3, -1, 1, 7);
    auto before = Box(1, -1, 2, 3, 1, 4);
    // The volumes must be tested against the wall without replacing its depth. If they wrote their
    // own, later faces would be compared with a volume instead of the wall.
    d->SetRenderState(RenderState::ZWriteEnable, 0);
    // Colour is masked too, so the wall keeps its grey and the samples at the end can tell it from
    // the white marker quad.
    d->SetRenderState(RenderState::ColorWriteEnable, 0);
    d->SetRenderState(RenderState::StencilEnable, 1);
    d->SetRenderState(RenderState::StencilFunc, Compare::Always);
    for (const auto* box : {&through, &before}) {
        // The second box draws its back faces first: with wrapping operations the order
        // does not matter (0 - 1 wraps to 255, + 1 wraps back to 0).
        const bool backFirst = box == &before;
        for (int pass = 0; pass < 2; ++pass) {
            // For the first box, pass 0 draws front faces; for the second, pass 0 draws back
            // faces. Each box still gets one pass of each kind.
            const bool front = (pass == 0) != backFirst;
            d->SetRenderState(RenderState::CullMode, front ? CullMode::CCW : CullMode::CW);
            // The pass operation runs only where the depth test also succeeds. In the left box the
            // near side at 3 adds one and the far side at 7 is hidden by the wall at 5, leaving 1.
            // In the right box both sides are in front of the wall, so +1 and -1 cancel.
            d->SetRenderState(RenderState::StencilPass, front ? StencilOp::Incr : StencilOp::Decr);
            ASSERT_EQ(Draw(d, *box), Result::Ok);
        }
    }
    // Show the stencil: white where it is 1.
    d->SetRenderState(RenderState::CullMode, CullMode::None);
    d->SetRenderState(RenderState::ColorWriteEnable, ColorWrite::All);
    // The marker quad must read the counts without changing them. With Equal and a reference of 1,
    // it colours only pixels whose count is exactly one.
    d->SetRenderState(RenderState::StencilPass, StencilOp::Keep);
    d->SetRenderState(RenderState::StencilFunc, Compare::Equal);
    d->SetRenderState(RenderState::StencilRef, 1);
    // Depth testing is turned off so that the stencil alone decides where the marker quad appears.
    d->SetRenderState(RenderState::ZEnable, 0);
    ASSERT_EQ(Draw(d, Quad(-10, -10, 10, 10, 1.0f, 0xFFFFFFFFu)), Result::Ok);
    Frame f = Read(d);
    Save(f, "stencil_volumes");
    // Box through the wall: x from -3 to -1 at depth 5 projects to pixels 12.8..25.6.
    EXPECT_EQ(f.At(19, 32), 0xFFFFFFFFu) << "receiver inside the volume: 1";
    // The ray through column 45 moves sideways by 13/32 per unit of depth. It enters the right box
    // through its x = 1 side at a depth of about 2.5 and leaves through the back at 4, so it
    // crosses one front and one back face.
    EXPECT_EQ(f.At(45, 32), 0xFF404040u) << "volume in front of the wall: 0";
    EXPECT_EQ(f.At(32, 10), 0xFF404040u) << "outside every volume: 0";
}

// The stencil cannot be seen directly, so each case takes two quads: the first applies the
// operation with colour off, and the second draws white only if the stored value equals the
// expected one.
TEST(GfxRaster, StencilOperationsClampOrWrap) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    struct Case {
        std::uint32_t op;
        std::uint32_t start;
        // The cases sit at the ends of the 8-bit range, where saturating and wrapping differ: from
        // 255, IncrSat stays at 255 while Incr gives 0.
        std::uint32_t expected;
    } cases[] = {{StencilOp::IncrSat, 255, 255}, {StencilOp::Incr, 255, 0},   {StencilOp::DecrSat, 0, 0},
                 {StencilOp::Decr, 0, 255},      {StencilOp::Replace, 9, 7}, {StencilOp::Invert, 0x0F, 0xF0},
                 {StencilOp::Zero, 9, 0},        {StencilOp::Keep, 9, 9}};
    for (const Case& c : cases) {
        ResetState(d);
        d->Clear(ClearFlag::Target | ClearFlag::Stencil, 0xFF000000u, 1.0f, c.start);
        d->SetRenderState(RenderState::StencilEnable, 1);
        d->SetRenderState(RenderState::StencilFunc, Compare::Always);
        // The reference value matters to the first quad only for Replace, which turns 9 into 7.
        // The Always function ignores it.
        d->SetRenderState(RenderState::StencilRef, 7);
        d->SetRenderState(RenderState::StencilPass, c.op);
        d->SetRenderState(RenderState::ColorWriteEnable, 0);
        ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu)), Result::Ok);
        d->SetRenderState(RenderState::ColorWriteEnable, ColorWrite::All);
        // Keep and Equal turn the second quad into a pure readout of the value left by the first.
        d->SetRenderState(RenderState::StencilPass, StencilOp::Keep);
        d->SetRenderState(RenderState::StencilFunc, Compare::Equal);
        d->SetRenderState(RenderState::StencilRef, c.expected);
        ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu)), Result::Ok);
        EXPECT_EQ(Read(d).At(5, 5), 0xFFFFFFFFu) << "operation " << c.op << " from " << c.start;
    }
}

// Fog acts on the source colour before blending. With black fog and additive blending, a distant
// object adds nothing and the background shows unchanged, instead of being darkened.
TEST(GfxRaster, LinearFogAfterStagesWithAdditiveBlendingFadesOut) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    const float bg = 0.2f, c[3] = {0.6f, 0.4f, 0.2f};
    const float start = 2.0f, end = 10.0f;
    // The distances cover the fog start, the midpoint, the end and a point beyond the end, where
    // the factor has to be clamped.
    for (float z : {2.0f, 6.0f, 10.0f, 12.0f}) {
        ResetState(d);
        float proj[16];
        Perspective(proj, 0.5f, 100.0f);
        d->SetTransform(TransformType::Projection, proj);
        d->Clear(ClearFlag::Target, Argb(bg, bg, bg), 1.0f, 0);
        d->SetRenderState(RenderState::FogEnable, 1);
        d->SetRenderState(RenderState::FogVertexMode, FogMode::Linear);
        d->SetRenderState(RenderState::FogColor, 0);
        // Render states carry 32-bit integers, so a float is passed as its bit pattern; a plain
        // numeric conversion would send a different value.
        d->SetRenderState(RenderState::FogStart, FloatBits(start));
        d->SetRenderState(RenderState::FogEnd, FloatBits(end));
        d->SetRenderState(RenderState::AlphaBlendEnable, 1);
        d->SetRenderState(RenderState::SrcBlend, Blend::One);
        d->SetRenderState(RenderState::DestBlend, Blend::One);
        // The half-width equals the distance, so under this projection the quad fills the view at
        // each depth and the sampled pixel is covered each time.
        ASSERT_EQ(Draw(d, Quad(-z, -z, z, z, z, Argb(c[0], c[1], c[2]))), Result::Ok);
        // At distance 6 the factor is (10 - 6) / 8 = 0.5, so red is 0.2 + 0.5 * 0.6 = 0.5. At 12
        // the raw value is -0.25 and is clamped to 0, leaving the background's 0.2.
        const float f = std::clamp((end - z) / (end - start), 0.0f, 1.0f);
        EXPECT_TRUE(Near(Read(d).At(20, 40), bg + f * c[0], bg + f * c[1], bg + f * c[2])) << "distance " << z;
    }
    // Fog colour mixes in where the object is opaque.
    ResetState(d);
    d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    d->SetRenderState(RenderState::FogEnable, 1);
    d->SetRenderState(RenderState::FogVertexMode, FogMode::Linear);
    d->SetRenderState(RenderState::FogColor, Argb(0, 0, 1));
    d->SetRenderState(RenderState::FogStart, FloatBits(0.0f));
    d->SetRenderState(RenderState::FogEnd, FloatBits(1.0f));
    ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.25f, Argb(1, 0, 0))), Result::Ok);
    // At depth 0.25 with fog running from 0 to 1 the factor is 0.75: three quarters of the red
    // object and one quarter of the blue fog.
    EXPECT_TRUE(Near(Read(d).At(20, 40), 0.75f, 0, 0.25f));
    d->SetRenderState(RenderState::FogEnable, 0);
}

// One point is drawn at two distances and its extent is measured by counting pixels that are not
// black, while the two-tone texture shows which way up it is.
TEST(GfxRaster, PointSpriteSizeShrinksWithDistance) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    // Sprite texture: top half white, bottom half grey, to see the sprite's own v run down.
    Texture* tex = MakeTexture(d, 1, 2, {0xFFFFFFFFu, 0xFF808080u});
    ASSERT_NE(tex, nullptr);
    const float size = 0.25f;
    for (float De : {1.0f, 2.0f}) {
        ResetState(d);
        float proj[16];
        Perspective(proj, 0.1f, 100.0f);
        d->SetTransform(TransformType::Projection, proj);
        d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        d->SetTexture(0, tex);
        d->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
        d->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Current);
        d->SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Texture);
        // Clamped: the sprite's last row samples at v = 1, which wrapping would send to the top.
        d->SetTextureStageState(0, TextureStageState::AddressV, TextureAddress::Clamp);
        d->SetRenderState(RenderState::PointSpriteEnable, 1);
        d->SetRenderState(RenderState::PointScaleEnable, 1);
        d->SetRenderState(RenderState::PointSize, FloatBits(size));
        d->SetRenderState(RenderState::PointScaleA, FloatBits(0));
        d->SetRenderState(RenderState::PointScaleB, FloatBits(0));
        // With A and B at zero and C at one, the scale is the square root of 1 / distance squared.
        // The sprite is thus 64 * 0.25 = 16 pixels at distance 1 and 8 at distance 2.
        d->SetRenderState(RenderState::PointScaleC, FloatBits(1));
        std::vector<Vertex> p = {V(0, 0, De, 0xFFFFFFFFu)};
        ASSERT_EQ(d->DrawPrimitiveUP(PrimitiveType::PointList, 1, p.data(), sizeof(Vertex)), Result::Ok);
        Frame f = Read(d);
        Save(f, De == 1.0f ? "sprite_near" : "sprite_far");
        int width = 0, top = -1, bottom = -1;
        for (std::uint32_t x = 0; x < kSize; ++x) width += f.At(x, kSize / 2 + 1) != 0xFF000000u ? 1 : 0;
        // The scan down the centre column keeps the first lit row as top and keeps moving bottom
        // to the latest one. Top stays at -1 if nothing was drawn, which the check below catches
        // before it is used as a row.
        for (std::uint32_t y = 0; y < kSize; ++y)
            if (f.At(kSize / 2, y) != 0xFF000000u) {
                if (top < 0) top = int(y);
                bottom = int(y);
            }
        const float expected = float(kSize) * size / De;  // viewport height * size / distance
        EXPECT_NEAR(width, expected, 1.0f) << "distance " << De;
        ASSERT_GE(top, 0);
        EXPECT_EQ(f.At(kSize / 2, top), 0xFFFFFFFFu) << "v = 0 is the sprite's top";
        EXPECT_EQ(f.At(kSize / 2, bottom), 0xFF808080u);
    }
    // Point state and the bound texture are cleared on the shared device before the test gives up
    // its reference to the texture.
    d->SetRenderState(RenderState::PointSpriteEnable, 0);
    d->SetRenderState(RenderState::PointScaleEnable, 0);
    d->SetTexture(0, nullptr);
    tex->Release();
    EXPECT_GE(d->MaxPointSize(), 1.0f);
}

TEST(GfxRaster, RenderToTextureThenSampleIt) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    ResetState(d);
    // The original surfaces are kept so they can be bound again later, both to view the result and
    // to leave the shared device drawing to its own back buffer.
    Surface* back = d->GetRenderTarget();
    Surface* depth = d->GetDepthStencilSurface();
    Texture* target = nullptr;
    ASSERT_EQ(d->CreateTexture(32, 32, 1, UsageRenderTarget, Format::A8R8G8B8, Pool::Default, &target), Result::Ok);
    ASSERT_EQ(d->SetRenderTarget(target->GetSurfaceLevel(0), nullptr), Result::Ok);
    // Passing null for depth unbinds the old depth surface instead of keeping it, which is why the
    // clear that follows names only the colour target.
    EXPECT_EQ(d->GetDepthStencilSurface(), nullptr);
    d->Clear(ClearFlag::Target, 0xFF0000FFu, 1.0f, 0);
    // Top half red, drawn as a clockwise quad under cull mode 3: the winding must hold in
    // the flipped target too.
    d->SetRenderState(RenderState::CullMode, CullMode::CCW);
    ASSERT_EQ(Draw(d, Quad(-1, 0, 1, 1, 0.5f, 0xFFFF0000u)), Result::Ok);
    // A left-half green triangle at the bottom-left corner.
    ASSERT_EQ(Draw(d, {V(-1, -0.5f, 0.5f, 0xFF00FF00u), V(0, -0.5f, 0.5f, 0xFF00FF00u), V(-1, -1, 0.5f, 0xFF00FF00u)}),
              Result::Ok);
    // The texture must stop being the render target before it is sampled as a source.
    ASSERT_EQ(d->SetRenderTarget(back, depth), Result::Ok);

    ResetState(d);
    d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    d->SetTexture(0, target);
    d->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
    d->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
    // The 32-pixel texture is stretched over 64 pixels, so its coordinates double. The green
    // triangle, with corners (0, 24), (16, 24) and (0, 32) in the texture, covers (0, 48), (32,
    // 48) and (0, 64) on screen, which contains the sample at (4, 52).
    ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu)), Result::Ok);
    Frame f = Read(d);
    Save(f, "render_to_texture");
    EXPECT_TRUE(Near(f.At(32, 10), 1, 0, 0, 0)) << "top half red";
    EXPECT_TRUE(Near(f.At(32, 40), 0, 0, 1, 0)) << "bottom half blue";
    EXPECT_TRUE(Near(f.At(4, 52), 0, 1, 0, 0)) << "green corner at the bottom left";
    EXPECT_TRUE(Near(f.At(60, 60), 0, 0, 1, 0));
    d->SetTexture(0, nullptr);
    EXPECT_EQ(target->LockRect(0, nullptr), Result::InvalidCall);
    // The second call passes a valid output struct, so its refusal cannot be put down to the null
    // argument of the first.
    LockedRect lr{};
    EXPECT_EQ(target->LockRect(0, &lr), Result::InvalidCall) << "a render target's pixels are not on the CPU";
    target->Release();
}

// The same diagonal is drawn with four samples and then with none. Intermediate greys must appear
// in the first case and be absent in the second, which ties them to multisampling.
TEST(GfxRaster, MultisampledBackBufferResolves) {
    // The sample count is given when the device is made, so this test creates its own devices and
    // deletes them itself.
    GraphicsDevice* d = MakeDevice(kSize, kSize, 4);
    ASSERT_NE(d, nullptr);
    ResetState(d);
    d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    // A thin diagonal triangle edge: resolved samples give partly covered pixels.
    ASSERT_EQ(Draw(d, {V(-1, 1, 0.5f, 0xFFFFFFFFu), V(1, 1, 0.5f, 0xFFFFFFFFu), V(-1, -1, 0.5f, 0xFFFFFFFFu)}),
              Result::Ok);
    ASSERT_EQ(d->Present(), Result::Ok);
    Frame f = Read(d);
    Save(f, "multisampled");
    int partial = 0;
    for (std::uint32_t i = 0; i < f.pixels.size(); ++i) {
        const int r = R(f.pixels[i]);
        // A white edge pixel with one, two or three of four samples covered resolves to roughly
        // 64, 128 or 191, all inside this band. The diagonal crosses about 64 pixels, well above
        // the 30 required.
        partial += (r > 20 && r < 235) ? 1 : 0;
    }
    EXPECT_GT(partial, 30) << "edge pixels are blends of covered and uncovered samples";
    EXPECT_EQ(f.At(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(f.At(60, 60), 0xFF000000u);
    delete d;

    GraphicsDevice* single = MakeDevice(kSize, kSize, 0);
    ASSERT_NE(single, nullptr);
    ResetState(single);
    single->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(Draw(single, {V(-1, 1, 0.5f, 0xFFFFFFFFu), V(1, 1, 0.5f, 0xFFFFFFFFu), V(-1, -1, 0.5f, 0xFFFFFFFFu)}),
              Result::Ok);
    Frame g = Read(single);
    int partialSingle = 0;
    for (std::uint32_t c : g.pixels) partialSingle += (R(c) > 20 && R(c) < 235) ? 1 : 0;
    EXPECT_EQ(partialSingle, 0);
    delete single;
}

TEST(GfxRaster, EdgesThroughPixelCentresFollowTheTopLeftRule) {
    // Pixel centres sit at integer device coordinates; a pixel whose centre lies on a
    // left or top edge is drawn, on a right or bottom edge it is not.
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    Surface* back = d->GetRenderTarget();
    Surface* depth = d->GetDepthStencilSurface();
    Texture* target = nullptr;
    // The texture matches the back buffer in size, so the later full-target quad copies it pixel
    // for pixel and both passes can be checked at the same coordinates.
    ASSERT_EQ(d->CreateTexture(kSize, kSize, 1, UsageRenderTarget, Format::A8R8G8B8, Pool::Default, &target), Result::Ok);
    for (int toTexture = 0; toTexture < 2; ++toTexture) {
        ResetState(d);
        if (toTexture) ASSERT_EQ(d->SetRenderTarget(target->GetSurfaceLevel(0), nullptr), Result::Ok);
        d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        // Device x from 16 to 48, y from 16 to 48 (clip -0.5..0.5).
        ASSERT_EQ(Draw(d, Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0xFFFFFFFFu)), Result::Ok);
        if (toTexture) {
            ASSERT_EQ(d->SetRenderTarget(back, depth), Result::Ok);
            ResetState(d);
            d->SetTexture(0, target);
            d->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
            ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu)), Result::Ok);
            d->SetTexture(0, nullptr);
        }
        Frame f = Read(d);
        const char* where = toTexture ? "texture target" : "back buffer";
        // The quad must cover columns and rows 16 to 47, 32 of each. Breaking vertical ties the
        // other way, as a flipped target might, would lose row 16 and light row 48.
        EXPECT_EQ(f.At(16, 16), 0xFFFFFFFFu) << where << ": top-left corner pixel drawn";
        EXPECT_EQ(f.At(47, 47), 0xFFFFFFFFu) << where;
        EXPECT_EQ(f.At(48, 30), 0xFF000000u) << where << ": right edge not drawn";
        EXPECT_EQ(f.At(30, 48), 0xFF000000u) << where << ": bottom edge not drawn";
        EXPECT_EQ(f.At(15, 30), 0xFF000000u) << where;
        EXPECT_EQ(f.At(30, 15), 0xFF000000u) << where;
    }
    target->Release();
}

TEST(GfxRaster, PointSpriteInATextureTargetKeepsItsTopRowOnTop) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    ResetState(d);
    // Sprite texture: top row white, bottom row grey.
    Texture* sprite = MakeTexture(d, 1, 2, {0xFFFFFFFFu, 0xFF808080u});
    ASSERT_NE(sprite, nullptr);
    Surface* back = d->GetRenderTarget();
    Surface* depth = d->GetDepthStencilSurface();
    Texture* target = nullptr;
    ASSERT_EQ(d->CreateTexture(kSize, kSize, 1, UsageRenderTarget, Format::A8R8G8B8, Pool::Default, &target), Result::Ok);
    ASSERT_EQ(d->SetRenderTarget(target->GetSurfaceLevel(0), nullptr), Result::Ok);
    d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    d->SetTexture(0, sprite);
    d->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
    d->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
    d->SetTextureStageState(0, TextureStageState::AddressV, TextureAddress::Clamp);
    d->SetRenderState(RenderState::PointSpriteEnable, 1);
    // Distance scaling is not enabled here, so the size is in pixels directly.
    d->SetRenderState(RenderState::PointSize, FloatBits(16.0f));
    // The vertex colour plays no part, since the stage selects the texture colour alone.
    std::vector<Vertex> p = {V(0, 0, 0.5f)};
    ASSERT_EQ(d->DrawPrimitiveUP(PrimitiveType::PointList, 1, p.data(), sizeof(Vertex)), Result::Ok);
    ASSERT_EQ(d->SetRenderTarget(back, depth), Result::Ok);

    ResetState(d);
    d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    d->SetTexture(0, target);
    d->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::SelectArg1);
    d->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
    ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu)), Result::Ok);
    Frame f = Read(d);
    Save(f, "sprite_in_texture");
    int top = -1, bottom = -1;
    for (std::uint32_t y = 0; y < kSize; ++y)
        if (f.At(kSize / 2, y) != 0xFF000000u) {
            if (top < 0) top = int(y);
            bottom = int(y);
        }
    ASSERT_GE(top, 0);
    // Both end rows are lit, so the height is the difference plus one. A flipped sprite would pass
    // this height check, and only the two colour checks below would show it.
    EXPECT_NEAR(bottom - top + 1, 16, 1);
    EXPECT_EQ(f.At(kSize / 2, top), 0xFFFFFFFFu) << "the sprite's v = 0 is its top in the texture too";
    EXPECT_EQ(f.At(kSize / 2, bottom), 0xFF808080u);
    d->SetTexture(0, nullptr);
    sprite->Release();
    target->Release();
}
