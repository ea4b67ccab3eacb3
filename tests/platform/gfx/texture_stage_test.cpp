// Texture stages: operations, arguments, modifiers, the temp register, the missing-texture
// rule, the texture matrix with its padding, and sphere-map coordinate generation.
#include "gfx_test_util.h"

#include <algorithm>
#include <cmath>

using namespace gfx;
using namespace gfxtest;

namespace {

using TSS = std::uint32_t;
namespace S = TextureStageState;
namespace TA = TextureArg;

struct Color {
    float r, g, b, a;
};

// The three colours differ from one another in every channel, so an operation that reads the wrong
// argument gives a visibly different result. Some sums also pass 1 (red 0.8 + 0.5) while others do
// not (green 0.4 + 0.25), so clamping and plain addition are both tried.
const Color kDiffuse{0.8f, 0.4f, 0.2f, 0.6f};
const Color kTexture{0.5f, 0.25f, 1.0f, 0.5f};
const Color kFactor{0.2f, 0.6f, 0.4f, 0.3f};

// Sets only the colour half of a stage and leaves its alpha operation as it was. The third
// argument a0 comes last because few operations read it; in the table below it carries the weight
// for Lerp.
void SetStage(GraphicsDevice* d, std::uint32_t stage, std::uint32_t op, std::uint32_t a1, std::uint32_t a2,
              std::uint32_t a0 = TextureArg::Current) {
    d->SetTextureStageState(stage, S::ColorOp, op);
    d->SetTextureStageState(stage, S::ColorArg1, a1);
    d->SetTextureStageState(stage, S::ColorArg2, a2);
    d->SetTextureStageState(stage, S::ColorArg0, a0);
}
// The alpha counterpart of SetStage. The two are apart because a stage computes colour and alpha
// independently, each with its own operation and arguments.
void SetAlpha(GraphicsDevice* d, std::uint32_t stage, std::uint32_t op, std::uint32_t a1, std::uint32_t a2,
              std::uint32_t a0 = TextureArg::Current) {
    d->SetTextureStageState(stage, S::AlphaOp, op);
    d->SetTextureStageState(stage, S::AlphaArg1, a1);
    d->SetTextureStageState(stage, S::AlphaArg2, a2);
    d->SetTextureStageState(stage, S::AlphaArg0, a0);
}

// Mirrors the clamp to 0..1 that a stage applies to its result, so the expected values can be
// written as plain formulas.
float Sat(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The alpha of the expected colour is not compared; the rows that compute a colour put 0 there.
struct OpCase {
    const char* name;
    std::uint32_t op, a1, a2, a0;
    Color expected;  // rgb of the result
};

}  // namespace

// Each row of the table is drawn as a full-target quad with the diffuse colour on its vertices,
// and one pixel is compared with the formula worked out on the CPU.
TEST(GfxStages, ColourOperationsAndArgumentsOnStageZero) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    // All four texels are equal, so texture coordinates and filtering have no influence on the
    // result.
    Texture* tex = MakeTexture(d, 2, 2, std::vector<std::uint32_t>(4, Argb(kTexture.r, kTexture.g, kTexture.b, kTexture.a)));
    ASSERT_NE(tex, nullptr);
    const Color D = kDiffuse, T = kTexture, F = kFactor;
    using namespace TextureOp;
    // On stage 0 Current is the diffuse colour. Worked through, modulate 4x gives (1.6, 0.4, 0.8),
    // clamped to (1, 0.4, 0.8); add signed gives (0.8, 0.15, 0.7); subtract gives (0.3, 0.15,
    // -0.8), with blue clamped to 0; and lerp gives red 0.2 * 0.8 + 0.8 * 0.5 = 0.56. Complement
    // comes before replicate, so a factor alpha of 0.3 becomes a grey of 0.7.
    const OpCase cases[] = {
        {"select arg1 texture", SelectArg1, TA::Texture, TA::Current, TA::Current, T},
        {"select arg2 texture (light-map pass)", SelectArg2, TA::Current, TA::Texture, TA::Current, T},
        {"select arg1 diffuse with texture as unused arg2", SelectArg1, TA::Diffuse, TA::Texture, TA::Current, D},
        {"modulate current texture", Modulate, TA::Current, TA::Texture, TA::Current, {D.r * T.r, D.g * T.g, D.b * T.b, 0}},
        {"modulate 2x", Modulate2x, TA::Diffuse, TA::Texture, TA::Current,
         {Sat(2 * D.r * T.r), Sat(2 * D.g * T.g), Sat(2 * D.b * T.b), 0}},
        {"modulate 4x", Modulate4x, TA::Diffuse, TA::Texture, TA::Current,
         {Sat(4 * D.r * T.r), Sat(4 * D.g * T.g), Sat(4 * D.b * T.b), 0}},
        {"add clamps", Add, TA::Current, TA::Texture, TA::Current, {Sat(D.r + T.r), Sat(D.g + T.g), Sat(D.b + T.b), 0}},
        {"add signed", AddSigned, TA::Diffuse, TA::Texture, TA::Current,
         {Sat(D.r + T.r - 0.5f), Sat(D.g + T.g - 0.5f), Sat(D.b + T.b - 0.5f), 0}},
        {"subtract", Subtract, TA::Diffuse, TA::Texture, TA::Current, {Sat(D.r - T.r), Sat(D.g - T.g), Sat(D.b - T.b), 0}},
        {"lerp by texture factor", Lerp, TA::Diffuse, TA::Texture, TA::TFactor,
         {F.r * D.r + (1 - F.r) * T.r, F.g * D.g + (1 - F.g) * T.g, F.b * D.b + (1 - F.b) * T.b, 0}},
        {"texture factor", SelectArg1, TA::TFactor, TA::Texture, TA::Current, F},
        {"complement", SelectArg1, TA::Texture | TextureArg::Complement, TA::Current, TA::Current, {1 - T.r, 1 - T.g, 1 - T.b, 0}},
        {"alpha replicate", SelectArg1, TA::Diffuse | TA::AlphaReplicate, TA::Current, TA::Current, {D.a, D.a, D.a, 0}},
        {"complement then replicate", SelectArg1, TA::TFactor | TextureArg::Complement | TA::AlphaReplicate, TA::Current, TA::Current,
         {1 - F.a, 1 - F.a, 1 - F.a, 0}},
        {"specular without lighting is black", Add, TA::Diffuse, TextureArg::Specular, TA::Current, D},
    };
    for (const OpCase& c : cases) {
        // Every case starts from the reset state, so no argument or operation of the previous row
        // carries over.
        ResetState(d);
        d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        d->SetRenderState(RenderState::TextureFactor, Argb(F.r, F.g, F.b, F.a));
        d->SetTexture(0, tex);
        SetStage(d, 0, c.op, c.a1, c.a2, c.a0);
        ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, Argb(D.r, D.g, D.b, D.a))), Result::Ok) << c.name;
        // Colours pass through 8-bit channels on the way in and out, so the comparison needs a
        // tolerance.
        EXPECT_TRUE(Near(Read(d).At(30, 30), c.expected.r, c.expected.g, c.expected.b)) << c.name;
    }
    d->SetTexture(0, nullptr);
    tex->Release();
}

// Alpha cannot be seen directly in the colours of the target, so stage 0 computes it and stage 1
// copies it into red, green and blue.
TEST(GfxStages, AlphaOperationIsSeparateFromColour) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    Texture* tex = MakeTexture(d, 1, 1, {Argb(kTexture.r, kTexture.g, kTexture.b, kTexture.a)});
    ASSERT_NE(tex, nullptr);
    const Color D = kDiffuse, T = kTexture, F = kFactor;
    using namespace TextureOp;
    // The expected greys are 0.5 * 0.3 = 0.15, then 0.5, 0.6 and 0.3. They all differ, so no case
    // can pass with the result of another.
    struct Case {
        const char* name;
        std::uint32_t op, a1, a2;
        float alpha;
    } cases[] = {
        {"translucent: modulate texture by factor", Modulate, TA::Texture, TA::TFactor, T.a * F.a},
        {"select arg2 of (current, texture)", SelectArg2, TA::Current, TA::Texture, T.a},
        {"select arg1 diffuse", SelectArg1, TA::Diffuse, TA::Texture, D.a},
        {"select arg1 texture factor", SelectArg1, TA::TFactor, TA::Diffuse, F.a},
    };
    for (const Case& c : cases) {
        ResetState(d);
        d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        d->SetRenderState(RenderState::TextureFactor, Argb(F.r, F.g, F.b, F.a));
        d->SetTexture(0, tex);
        // Stage 0 selects the texture's colour, which is not grey. If it reached the target
        // instead of the alpha, the three channels would not be equal.
        SetStage(d, 0, SelectArg1, TA::Texture, TA::Current);
        SetAlpha(d, 0, c.op, c.a1, c.a2);
        // Stage 1 shows the alpha as grey; the colour stays the texture's on stage 0.
        SetStage(d, 1, SelectArg1, TA::Current | TA::AlphaReplicate, TA::Current);
        SetAlpha(d, 1, SelectArg1, TA::Current, TA::Current);
        ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, Argb(D.r, D.g, D.b, D.a))), Result::Ok);
        EXPECT_TRUE(Near(Read(d).At(10, 10), c.alpha, c.alpha, c.alpha)) << c.name;
    }
    d->SetTexture(0, nullptr);
    tex->Release();
}

// The blocks build on each other without a reset: each one changes only the stages it names, and
// the rest stay as the block before left them.
TEST(GfxStages, TwoTextureStagesAddAndTheTempRegister) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    Texture* t0 = MakeTexture(d, 1, 1, {Argb(0.5f, 0.5f, 0.5f)});
    Texture* t1 = MakeTexture(d, 1, 1, {Argb(0.25f, 0.0f, 0.5f)});
    ASSERT_TRUE(t0 && t1);
    const Color D{0.4f, 0.8f, 1.0f, 1.0f};
    using namespace TextureOp;

    // The mesh path: stage 0 modulate (current, texture), stage 1 add (current, texture).
    ResetState(d);
    d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    d->SetTexture(0, t0);
    d->SetTexture(1, t1);
    // Stage 0 gives (0.4, 0.8, 1.0) * 0.5 = (0.2, 0.4, 0.5). Stage 1 adds (0.25, 0, 0.5), which
    // makes (0.45, 0.4, 1.0).
    SetStage(d, 0, Modulate, TA::Current, TA::Texture);
    SetStage(d, 1, Add, TA::Current, TA::Texture);
    ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, Argb(D.r, D.g, D.b))), Result::Ok);
    EXPECT_TRUE(Near(Read(d).At(10, 10), 0.2f + 0.25f, 0.4f, Sat(0.5f + 0.5f)));

    // Stage 0 writes temp (current stays the diffuse); stage 1 adds temp to current.
    d->SetTextureStageState(0, 28, TA::Temp);
    // The product (0.2, 0.4, 0.5) now sits in temp while current is still (0.4, 0.8, 1.0). The sum
    // is (0.6, 1.2, 1.5), clamped to (0.6, 1, 1). Had stage 0 written current as well, red would
    // differ.
    SetStage(d, 1, Add, TA::Current, TA::Temp);
    ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, Argb(D.r, D.g, D.b))), Result::Ok);
    EXPECT_TRUE(Near(Read(d).At(10, 10), Sat(0.4f + 0.2f), Sat(0.8f + 0.4f), Sat(1.0f + 0.5f)));
    // Stage 0 writes to current again; the next block expects its product to be the final colour.
    d->SetTextureStageState(0, 28, TA::Current);

    // A stage whose colour reads a missing texture is cut with every later one; an
    // alpha read of a missing texture gives zero.
    d->SetTexture(1, nullptr);
    // Stage 1 has lost its texture but still names it as an argument, which is what cuts the
    // chain. The result of stage 0, (0.2, 0.4, 0.5), then goes to the target.
    SetStage(d, 1, Add, TA::Current, TA::Texture);
    SetStage(d, 2, SelectArg1, TA::TFactor, TA::Current);  // would show white if it ran
    ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, Argb(D.r, D.g, D.b))), Result::Ok);
    EXPECT_TRUE(Near(Read(d).At(10, 10), 0.2f, 0.4f, 0.5f)) << "stage 1 and 2 cut";

    d->SetTexture(0, nullptr);
    SetStage(d, 0, SelectArg1, TA::Diffuse, TA::Current);
    SetAlpha(d, 0, SelectArg1, TA::Texture, TA::Current);  // missing texture: alpha 0
    // Colour now comes from the diffuse, so nothing here cuts the chain. Stage 1 spreads the
    // alpha, and the black that is expected means an alpha of 0.
    SetStage(d, 1, SelectArg1, TA::Current | TA::AlphaReplicate, TA::Current);
    // Stage 2 still selects the texture factor from the block above. With no missing texture to
    // cut it, it would now run and cover the result.
    SetStage(d, 2, TextureOp::Disable, TA::Current, TA::Current);
    ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, Argb(D.r, D.g, D.b))), Result::Ok);
    EXPECT_TRUE(Near(Read(d).At(10, 10), 0, 0, 0));

    // Stage 0 disabled: the result is the diffuse colour.
    SetStage(d, 0, TextureOp::Disable, TA::Texture, TA::Current);
    // Stage 1 is still set to spread alpha over the colour, so getting the coloured diffuse back
    // shows that a disabled stage 0 stops the stages after it too.
    ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, Argb(D.r, D.g, D.b))), Result::Ok);
    EXPECT_TRUE(Near(Read(d).At(10, 10), D.r, D.g, D.b));
    t0->Release();
    t1->Release();
}

// The same quad is drawn four times over itself while only the matrix and the flags change, so the
// side on which red appears tells whether the translation was applied.
TEST(GfxStages, TextureMatrixTranslationInRowTwoScrollsTheTexture) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    // Left half red, right half blue.
    Texture* tex = MakeTexture(d, 2, 1, {0xFFFF0000u, 0xFF0000FFu});
    ASSERT_NE(tex, nullptr);
    ResetState(d);
    d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    d->SetTexture(0, tex);
    SetStage(d, 0, TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Current);
    ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu)), Result::Ok);
    Frame before = Read(d);
    EXPECT_TRUE(Near(before.At(10, 32), 1, 0, 0, 0));
    EXPECT_TRUE(Near(before.At(54, 32), 0, 0, 1, 0));

    // (u, v) enters as (u, v, 1, 0): the translation of a 2D scroll sits in row 2.
    const float scroll[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1};
    d->SetTransform(TextureTransformOf(0), scroll);
    d->SetTextureStageState(0, S::TextureTransformFlags, TextureTransform::Count2);
    // With u' = u + 0.5, pixel 10 goes from u = 0.16 to 0.66, the blue half. Pixel 54 goes from
    // 0.85 to 1.35, which repeats as 0.35 and is red.
    ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu)), Result::Ok);
    Frame after = Read(d);
    Save(after, "stages_scrolled");
    EXPECT_TRUE(Near(after.At(10, 32), 0, 0, 1, 0)) << "scrolled by half the texture";
    EXPECT_TRUE(Near(after.At(54, 32), 1, 0, 0, 0));

    // Row 3 does not move a two-component set (its w is 0); flags off ignore the matrix.
    const float row3[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    d->SetTransform(TextureTransformOf(0), row3);
    ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu)), Result::Ok);
    EXPECT_TRUE(Near(Read(d).At(10, 32), 1, 0, 0, 0));
    // The scrolling matrix is put back before the flags go off. With the row 3 matrix, which moves
    // nothing, the unmoved picture would not show that the flags are respected.
    d->SetTransform(TextureTransformOf(0), scroll);
    d->SetTextureStageState(0, S::TextureTransformFlags, TextureTransform::Disable);
    ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu)), Result::Ok);
    EXPECT_TRUE(Near(Read(d).At(10, 32), 1, 0, 0, 0));
    d->SetTexture(0, nullptr);
    tex->Release();
}

TEST(GfxStages, SphereMapFromTheCameraSpaceNormal) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    // Quadrants: top-left red, top-right green, bottom-left blue, bottom-right white.
    Texture* tex = MakeTexture(d, 2, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu});
    ASSERT_NE(tex, nullptr);
    // Maps a normal to u = 0.5 * nx + 0.5 and v = -0.5 * ny + 0.5. The sign of v is turned because
    // texture rows run downwards while y points up. The translation sits in row 3, which takes
    // effect since generated coordinates enter with w = 1.
    const float sphere[16] = {0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1};
    struct Case {
        float nx, ny;
        float r, g, b;
    } cases[] = {
        {0.6f, 0.6f, 0, 1, 0},    // u 0.8, v 0.2: top right
        {-0.6f, 0.6f, 1, 0, 0},   // top left
        {-0.6f, -0.6f, 0, 0, 1},  // bottom left
        {0.6f, -0.6f, 1, 1, 1},   // bottom right
    };
    // The view turns a world (a, b) into camera (b, -a), so the normal is given turned back.
    const float view[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const Case& c : cases) {
        ResetState(d);
        d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        // A view that turns the scene is needed to tell camera space from world space; with an
        // identity view both would give the same texel.
        d->SetTransform(TransformType::View, view);
        d->SetTexture(0, tex);
        SetStage(d, 0, TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Current);
        d->SetTransform(TextureTransformOf(0), sphere);
        d->SetTextureStageState(0, S::TextureTransformFlags, TextureTransform::Count2);
        d->SetTextureStageState(0, S::TexCoordIndex, TexCoordIndex::CameraSpaceNormal);
        // Quad positions are given pre-rotated so that they land on the whole target.
        auto q = Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu);
        // A corner (x, y) is stored as (-y, x), which the view turns back into (x, y). The normal
        // goes the same way: for (0.6, -0.6) the vertex holds (0.6, 0.6). If that were used
        // without the view, it would pick the top right texel, green, instead of the white one at
        // the bottom right.
        for (Vertex& v : q) {
            // Both coordinates are copied first, because v.x is overwritten before v.y is computed
            // from the old x.
            const float x = v.x, y = v.y;
            v.x = -y, v.y = x;  // inverse of the view's turn
            v.nx = -c.ny, v.ny = c.nx, v.nz = -0.5f;  // world normal that the view turns into (nx, ny)
        }
        ASSERT_EQ(Draw(d, q), Result::Ok);
        // All four corners share one normal, so the whole quad shows a single texel. At u and v of
        // 0.2 or 0.8 the sample lies well inside it, which allows a tolerance of 0.
        EXPECT_TRUE(Near(Read(d).At(32, 32), c.r, c.g, c.b, 0)) << "normal " << c.nx << ", " << c.ny;
    }
    d->SetTexture(0, nullptr);
    tex->Release();
}

TEST(GfxStages, GeneratedPositionAndReflectionEnterAsPointsWithRowThreeTranslation) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    Texture* tex = MakeTexture(d, 2, 1, {0xFFFF0000u, 0xFF0000FFu});  // left red, right blue
    ASSERT_NE(tex, nullptr);
    // u = 0.5 * g.x + 0.5: the translation is in row 3, which a generated (x, y, z, 1) picks up.
    const float withRow3[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1};
    // The same scale as withRow3 with the translation moved to row 2, where it is multiplied by
    // the generated z instead of by 1.
    const float withRow2[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0.5f, 0.5f, 1, 0, 0, 0, 0, 1};
    struct Case {
        const char* name;
        std::uint32_t index;
        const float* matrix;
        std::uint32_t left, right;
    } cases[] = {
        {"position, row 3", TexCoordIndex::CameraSpacePosition, withRow3, 0xFFFF0000u, 0xFF0000FFu},
        // Row 2 is scaled by z = 0.5: u = 0.5 x + 0.25, so the red-blue edge moves right.
        {"position, row 2", TexCoordIndex::CameraSpacePosition, withRow2, 0xFFFF0000u, 0xFFFF0000u},
        {"reflection, row 3", TexCoordIndex::CameraSpaceReflectionVector, withRow3, 0xFFFF0000u, 0xFF0000FFu},
    };
    // With the row 3 matrix, pixel 8 is x = -0.73 and gives u = 0.13, red; pixel 40 is x = 0.27
    // and gives u = 0.63, blue. The reflection case expects the same sides, so the x of the
    // reflected vector has to follow the sign of the position.
    for (const Case& c : cases) {
        ResetState(d);
        d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        d->SetTexture(0, tex);
        d->SetTextureStageState(0, S::ColorArg1, TA::Texture);
        // In the row 2 case pixel 8 gives u = 0.5 * -0.73 + 0.25 = -0.12. Clamped it stays on the
        // red edge; repeated it would become 0.88 and turn blue.
        d->SetTextureStageState(0, S::AddressU, TextureAddress::Clamp);
        d->SetTransform(TextureTransformOf(0), c.matrix);
        d->SetTextureStageState(0, S::TextureTransformFlags, TextureTransform::Count2);
        d->SetTextureStageState(0, S::TexCoordIndex, c.index);
        ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu)), Result::Ok);
        Frame f = Read(d);
        EXPECT_EQ(f.At(8, 32), c.left) << c.name;
        EXPECT_EQ(f.At(40, 32), c.right) << c.name;
    }
    d->SetTexture(0, nullptr);
    tex->Release();
}

// One matrix serves all the cases and only the flags differ. They decide how many components leave
// the transform and whether the last of those, z' = 2 for three or w' = 4 for four, divides the
// others.
TEST(GfxStages, TransformFlagsCountOneIsOffAndProjectedDividesByTheLastCoordinate) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    // Left half red, right half blue, clamped: u beyond 1 stays blue.
    Texture* tex = MakeTexture(d, 2, 1, {0xFFFF0000u, 0xFF0000FFu});
    ASSERT_NE(tex, nullptr);
    // (u, v, 1, 0)·M with u' = u + 0.5, z' = 2 (row 2) and w' = 4 (row 2, column 3).
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0, 2, 4, 0, 0, 0, 1};
    const std::uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
    // The pixels have u = 0.0625, 0.3125 and 0.625, and the colour changes at 0.5. Adding 0.5
    // gives 0.5625, 0.8125 and 1.125, all blue. Halved, these are 0.28, 0.41 and 0.56, so only the
    // last is blue; divided by 4 they stay below 0.29, all red.
    struct Case {
        const char* name;
        std::uint32_t flags;
        std::uint32_t at4, at20, at40;  // pixels at u = 1/16, 5/16, 10/16
    } cases[] = {
        {"count 1 behaves as off", 1, red, red, blue},
        {"count 3: u + 0.5", TextureTransform::Count3, blue, blue, blue},
        {"count 3 projected: (u + 0.5) / 2", TextureTransform::Count3 | TextureTransform::Projected, red, red, blue},
        {"count 4 projected: (u + 0.5) / 4", TextureTransform::Count4 | TextureTransform::Projected, red, red, red},
    };
    for (const Case& c : cases) {
        ResetState(d);
        d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        d->SetTexture(0, tex);
        SetStage(d, 0, TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Current);
        // Count 3 takes the last pixel to u = 1.125. Repeated, that would be 0.125 and red, so the
        // expected blue depends on clamping.
        d->SetTextureStageState(0, S::AddressU, TextureAddress::Clamp);
        d->SetTransform(TextureTransformOf(0), m);
        d->SetTextureStageState(0, S::TextureTransformFlags, c.flags);
        ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu)), Result::Ok);
        Frame f = Read(d);
        EXPECT_EQ(f.At(4, 32), c.at4) << c.name;
        EXPECT_EQ(f.At(20, 32), c.at20) << c.name;
        EXPECT_EQ(f.At(40, 32), c.at40) << c.name;
    }
    d->SetTexture(0, nullptr);
    tex->Release();
}
