// Generated shaders: every variant compiles as GLSL 3.30 core and as GLSL ES 3.00, programs
// are made once per state key, and the GL state cache changes no pixel.
#include "gfx_test_util.h"

#include "platform/gfx/gl_device.h"
#include "platform/gfx/gl_state_cache.h"
#include "platform/gfx/program_cache.h"
#include "platform/gfx/shader_gen.h"

#include <epoxy/gl.h>

using namespace gfx;
using namespace gfxtest;

namespace {

// Keys covering every generator branch: light types, fog, flat, sprites, alpha test,
// every operation with modifiers, coordinate generation and projected matrices.
std::vector<ShaderKey> VariedKeys() {
    std::vector<ShaderKey> keys;
    // Each option follows the variant number with its own period or threshold, which mixes the
    // options in twelve keys without going through every combination. The result is the same on
    // each run, so a failure can be repeated.
    for (int variant = 0; variant < 12; ++variant) {
        ShaderKey k{};
        k.lighting = variant % 2;
        k.colorVertex = (variant / 2) % 2;
        k.localViewer = (variant / 3) % 2;
        k.normalizeNormals = variant == 5;
        k.specular = variant % 3 == 0;
        k.fog = variant % 4 == 1;
        k.flat = variant % 5 == 2;
        // The thresholds are staggered: variant 8 has plain points, variant 9 adds sprites, and 10
        // and 11 add scaling too.
        k.points = variant >= 8;
        k.pointSprite = variant >= 9;
        k.pointScale = variant >= 10;
        // Variants 0 to 8 give each value from 0 to 8 once; the last three repeat 0 to 2.
        k.alphaFunc = std::uint8_t(variant % 9);
        // Unlit keys keep a light count of 0. Among the lit ones variant 7 reaches the highest
        // count, 1 + 7 = 8, and the types cycle through 1 to 3.
        k.lightCount = k.lighting ? std::uint8_t(1 + variant % 8) : 0;
        for (int i = 0; i < k.lightCount; ++i) k.lightTypes[i] = std::uint8_t(1 + (i + variant) % 3);
        k.stageCount = std::uint8_t(1 + variant % 8);
        for (int s = 0; s < k.stageCount; ++s) {
            StageKey& st = k.stages[s];
            // The colour operation stays within 2 to 26, while the alpha operation below also
            // takes the value 1.
            st.colorOp = std::uint8_t(2 + (s * 5 + variant) % 25);
            st.colorArg0 = std::uint8_t((s + variant) % 6);
            st.colorArg1 = std::uint8_t(((s + 1) % 6) | ((variant & 1) ? TextureArg::Complement : 0));
            st.colorArg2 = std::uint8_t(((s + 2) % 6) | ((variant & 2) ? TextureArg::AlphaReplicate : 0));
            st.alphaOp = std::uint8_t(1 + (s * 3 + variant) % 26);
            st.alphaArg0 = std::uint8_t(s % 6);
            st.alphaArg1 = std::uint8_t((s + 3) % 6);
            st.alphaArg2 = std::uint8_t((s + 4) % 6);
            st.resultTemp = (s + variant) % 4 == 0;
            // Stages 0 to 3 take the values 0 to 3, and stages 4 to 7 take 0x10, 0x20, 0x30 and
            // 0x40.
            st.coordSource = std::uint8_t(s < 4 ? s : 0x10 * (s - 3));
            // A remainder of 1 is turned into 0, so the count is 0, 2, 3 or 4. The projected flag
            // is set only where there is a transform for it to act on.
            st.transformCount = std::uint8_t((s + variant) % 5 == 1 ? 0 : (s + variant) % 5);
            st.projected = st.transformCount && (variant % 3 == 1);
            st.hasTexture = (s + variant) % 3 != 0;
        }
        keys.push_back(k);
    }
    return keys;
}

}  // namespace

TEST(GfxShaders, EveryVariantCompilesAsCoreAndAsEs) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    // The programs below are built with direct GL calls, so the device's context has to be current
    // first.
    static_cast<GlDevice*>(d)->Activate();
    // Desktop GL with ES 3 compatibility compiles "#version 300 es" sources too.
    const bool es = epoxy_has_gl_extension("GL_ARB_ES3_compatibility");
    for (const ShaderKey& k : VariedKeys()) {
        for (GlslDialect dialect : {GlslDialect::Core330, GlslDialect::Es300}) {
            if (dialect == GlslDialect::Es300 && !es) continue;
            const ShaderSource src = GenerateShaders(k, dialect);
            std::string error;
            const GLuint program = BuildProgram(src.vertex, src.fragment, &error);
            EXPECT_NE(program, 0u) << error << "\n" << src.vertex << "\n" << src.fragment;
            // These programs are built outside the program cache, so the test deletes them itself.
            if (program) glDeleteProgram(program);
        }
    }
    // Without the extension the loop skips the ES sources. This check makes the test fail in that
    // case, so the skipped half does not pass unnoticed.
    EXPECT_TRUE(es) << "the renderer cannot check the ES dialect";
}

TEST(GfxShaders, ProgramsAreMadeOncePerStateKey) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    auto* gl = static_cast<GlDevice*>(d);
    ResetState(d);
    auto quad = Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu);
    ASSERT_EQ(Draw(d, quad), Result::Ok);
    // The count is taken after a first unlit draw, so the program for that key already exists and
    // is not counted below.
    const std::size_t before = gl->Programs().CompileCount();
    // Alternating between two set-ups: after each has been seen once, no more programs.
    for (int i = 0; i < 10; ++i) {
        d->SetRenderState(RenderState::Lighting, i % 2);
        d->SetRenderState(RenderState::AlphaBlendEnable, i % 2);  // GL state only, not the key
        d->SetRenderState(RenderState::FogStart, FloatBits(float(i)));  // a uniform only
        ASSERT_EQ(Draw(d, quad), Result::Ok);
    }
    // Only the lit key can be new in the ten draws, hence one more program at most. It may be
    // none, as an earlier test on the shared device can have made it already.
    EXPECT_LE(gl->Programs().CompileCount(), before + 1);
    // The loop ends with i = 9, an odd number, so the current key is the lit one.
    const ShaderKey lit = gl->CurrentKey();
    EXPECT_EQ(lit.lighting, 1);
    d->SetRenderState(RenderState::Lighting, 0);
    ASSERT_EQ(Draw(d, quad), Result::Ok);
    EXPECT_FALSE(gl->CurrentKey() == lit);
    EXPECT_EQ(HashShaderKey(lit), HashShaderKey(lit));
}

TEST(GfxShaders, StateCacheOffDrawsTheSamePixels) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    // The scene starts with a reset and a full clear, so both runs begin alike. It then changes
    // depth, culling, blending, stencil and colour mask between draws, where a cache that wrongly
    // skips a GL call would alter the picture.
    auto scene = [&] {
        ResetState(d);
        d->Clear(ClearFlag::Target | ClearFlag::ZBuffer | ClearFlag::Stencil, 0xFF102030u, 1.0f, 0);
        d->SetRenderState(RenderState::ZEnable, 1);
        d->SetRenderState(RenderState::CullMode, CullMode::CCW);
        EXPECT_EQ(Draw(d, Quad(-1, -1, 0.5f, 0.5f, 0.6f, 0xFFFF8000u)), Result::Ok);
        d->SetRenderState(RenderState::AlphaBlendEnable, 1);
        d->SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
        d->SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
        EXPECT_EQ(Draw(d, Quad(-0.5f, -0.5f, 1, 1, 0.4f, 0x800080FFu)), Result::Ok);
        d->SetRenderState(RenderState::StencilEnable, 1);
        d->SetRenderState(RenderState::StencilPass, StencilOp::Incr);
        // With only green writable, red and blue keep the values of the earlier quads under this
        // white one, which makes a stale colour mask visible.
        d->SetRenderState(RenderState::ColorWriteEnable, ColorWrite::Green);
        EXPECT_EQ(Draw(d, Quad(-0.8f, -0.8f, 0.8f, 0.0f, 0.2f, 0xFFFFFFFFu)), Result::Ok);
        return Read(d);
    };
    Frame cached = scene();
    SetGlStateCacheEnabled(false);
    Frame uncached = scene();
    // The cache is switched on again before the comparison, so the tests that follow run with it
    // whatever the result.
    SetGlStateCacheEnabled(true);
    Save(cached, "state_cache");
    EXPECT_EQ(cached.pixels, uncached.pixels);
}
