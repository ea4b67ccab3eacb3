/*
 * Carries out a fixed-function style device (render states, texture stages, lights, matrices) with
 * generated OpenGL programs. Setters store values and mark what they affect: the program key, the
 * fixed GL state, a stage's sampler, derived matrices and lights, or a group of uniforms. A draw
 * checks its arguments, then PrepareDraw brings the marked parts up to date before the GL call.
 * Drawing goes to an off-screen framebuffer, the back buffer's or a texture's, and Present copies
 * the back buffer to the window if there is one. Activate makes a device's context current before
 * it does GL work.
 */
#include "platform/gfx/gl_device.h"

#include "platform/gfx/draw_timing.h"
#include "platform/gfx/gl_check.h"
#include "platform/gfx/image_file.h"
#include "platform/gfx/mip_filter.h"
#include "platform/gfx/present_observer.h"
#include "platform/os/sdl_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace gfx {
namespace {

// Does not own the device. Init and Activate set it, and the destructor clears it, so that a later
// switch does not call into a destroyed device.
GlDevice* g_currentDevice = nullptr;  // the device whose context is current on this (only) thread

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// r = a·b for row-major, row-vector matrices (a applies first).
void Multiply(const float* a, const float* b, float* r) {
    // With a moving by (1, 2, 3) in its last row and b scaling by 2, the last row of r is (2, 4,
    // 6, 1): moved first, then scaled. r must not be a or b, since both are still read while r is
    // written.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j] +
                           a[i * 4 + 3] * b[3 * 4 + j];
}

// Inverse-transpose of the upper 3x3 of m, row-major. A singular matrix gives zeros.
void InverseTranspose3(const float* m, float* r) {
    // Takes the first three columns of the first three rows, so indices 3, 7 and 11 are skipped.
    // Normals need this matrix to stay perpendicular under uneven scaling: a scale of (2, 1, 1)
    // has cofactors (1, 2, 2) on the diagonal and determinant 2, which gives (0.5, 1, 1).
    const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    const double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const double D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
    const double G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
    const double det = a * A + b * B + c * C;
    if (det == 0.0) {
        std::fill(r, r + 9, 0.0f);
        return;
    }
    const double s = 1.0 / det;
    // inverse = adj / det with adj = cofactor matrix transposed; its transpose is the
    // cofactor matrix itself.
    const double cof[9] = {A, B, C, D, E, F, G, H, I};
    for (int k = 0; k < 9; ++k) r[k] = float(cof[k] * s);
}

void TransformPoint(const Float3& p, const float* m, float* out) {
    // Treats the point as (x, y, z, 1), so the last row adds the translation. The resulting w is
    // not computed, which fits view matrices without a projective part.
    for (int j = 0; j < 3; ++j) out[j] = p.x * m[0 * 4 + j] + p.y * m[1 * 4 + j] + p.z * m[2 * 4 + j] + m[3 * 4 + j];
}

void TransformDirection(const Float3& p, const float* m, float* out) {
    // A direction has no place, so the translation row is left out. The result is scaled to length
    // one; a zero vector stays zero instead of being divided by its length.
    for (int j = 0; j < 3; ++j) out[j] = p.x * m[0 * 4 + j] + p.y * m[1 * 4 + j] + p.z * m[2 * 4 + j];
    const float len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    if (len > 0.0f)
        for (int j = 0; j < 3; ++j) out[j] /= len;
}

void UnpackArgb(std::uint32_t argb, float* out) {
    // Alpha sits in the top byte but comes out last: 0x80FF0000 becomes (1, 0, 0, 0.502), the
    // order that GL colour calls and vec4 uniforms take.
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

GLenum BlendFactor(std::uint32_t v) {
    switch (v) {
    case Blend::Zero: return GL_ZERO;
    case Blend::One: return GL_ONE;
    case Blend::SrcColor: return GL_SRC_COLOR;
    case Blend::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case Blend::SrcAlpha: return GL_SRC_ALPHA;
    case Blend::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case Blend::DestAlpha: return GL_DST_ALPHA;
    case Blend::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case Blend::DestColor: return GL_DST_COLOR;
    case Blend::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case Blend::SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    // A number the device does not know leaves its side of the blend unscaled.
    default: return GL_ONE;
    }
}

GLenum CompareFunc(std::uint32_t v) {
    switch (v) {
    case Compare::Never: return GL_NEVER;
    case Compare::Less: return GL_LESS;
    case Compare::Equal: return GL_EQUAL;
    case Compare::LessEqual: return GL_LEQUAL;
    case Compare::Greater: return GL_GREATER;
    case Compare::NotEqual: return GL_NOTEQUAL;
    case Compare::GreaterEqual: return GL_GEQUAL;
    // Both Compare::Always and unknown numbers end here, so an unknown comparison lets everything
    // pass.
    default: return GL_ALWAYS;
    }
}

GLenum StencilOperation(std::uint32_t v) {
    switch (v) {
    case StencilOp::Zero: return GL_ZERO;
    case StencilOp::Replace: return GL_REPLACE;
    case StencilOp::IncrSat: return GL_INCR;
    case StencilOp::DecrSat: return GL_DECR;
    case StencilOp::Invert: return GL_INVERT;
    case StencilOp::Incr: return GL_INCR_WRAP;
    case StencilOp::Decr: return GL_DECR_WRAP;
    // StencilOp::Keep has no case of its own and ends here together with unknown numbers.
    default: return GL_KEEP;
    }
}

// Relies on the primitive types being numbered without gaps from PointList to TriangleFan. The
// draw calls test this first, so the default branches of GlPrimitive and ElementCount are not
// reached by unknown types there.
bool ValidPrimitive(std::uint32_t type) { return type >= PrimitiveType::PointList && type <= PrimitiveType::TriangleFan; }

GLenum GlPrimitive(std::uint32_t type) {
    switch (type) {
    case PrimitiveType::PointList: return GL_POINTS;
    case PrimitiveType::LineList: return GL_LINES;
    case PrimitiveType::LineStrip: return GL_LINE_STRIP;
    case PrimitiveType::TriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimitiveType::TriangleFan: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

// Vertices (or indices) that primitiveCount primitives of the type take.
std::uint64_t ElementCount(std::uint32_t type, std::uint32_t count) {
    // Counted in 64 bits, because 3 * count can pass 32 bits and would wrap to a small number that
    // slips through the range checks. Ten triangles take 30 vertices as a list and 12 as a strip
    // or fan. A count of 0 would give 2 for a strip, so callers return before asking.
    const std::uint64_t n = count;
    switch (type) {
    case PrimitiveType::PointList: return n;
    case PrimitiveType::LineList: return 2 * n;
    case PrimitiveType::LineStrip: return n + 1;
    case PrimitiveType::TriangleList: return 3 * n;
    default: return n + 2;  // strips and fans
    }
}

}  // namespace

// ---- Creation -------------------------------------------------------------------------

Result CreateGlDevice(const PresentParameters& params, void* window, GraphicsDevice** out, std::string* reason) {
    if (!out) return Result::InvalidCall;
    *out = nullptr;
    SDL_Window* sdl = nullptr;
    // A null window and a headless one both leave sdl null, which Init takes as the request for a
    // context without a window.
    if (window && !IsHeadlessWindow(static_cast<WindowHandle>(window))) {
        sdl = SdlWindowOf(static_cast<WindowHandle>(window));
        if (!sdl) {
            if (reason) *reason = "the window has no SDL window behind it";
            return Result::NotAvailable;
        }
    }
    GlDevice* device = nullptr;
    Result r = GlDevice::Create(params, sdl, &device, reason);
    *out = device;
    return r;
}

Result GlDevice::Create(const PresentParameters& p, SDL_Window* window, GlDevice** out, std::string* reason) {
    *out = nullptr;
    if (p.backBufferWidth == 0 || p.backBufferHeight == 0) {
        if (reason) *reason = "the back buffer has no size";
        return Result::InvalidCall;
    }
    GlDevice* device = new GlDevice();
    // Init can stop at any step. The destructor then releases what had been made, even when there
    // is no context at all, and the caller gets DeviceFailed with the reason that Init wrote.
    if (!device->Init(p, window, reason)) {
        delete device;
        return Result::DeviceFailed;
    }
    *out = device;
    return Result::Ok;
}

bool GlDevice::Init(const PresentParameters& p, SDL_Window* sdlWindow, std::string* reason) {
    // Stored before anything else, because SetDefaultStates and SetRenderTarget read the
    // parameters from the member.
    params = p;
    window = sdlWindow;
    // The other device gets its context back at its own next Activate. With the pointer null, a
    // failure to create the new context leaves no device marked as current.
    if (g_currentDevice) g_currentDevice->context->ReleaseCurrent();
    g_currentDevice = nullptr;
    context = window ? GlContext::CreateForWindow(window, reason) : GlContext::CreateHeadless(reason);
    if (!context) return false;
    g_currentDevice = this;
    // Nothing is known yet about the state of the new context, so the cache must not skip any call
    // on the strength of older values.
    state.Invalidate();

    GLint maxTex = 0, maxSamples = 0;
    GLfloat pointRange[2] = {1.0f, 1.0f};
    GL_CHECK(glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex));
    GL_CHECK(glGetIntegerv(GL_MAX_SAMPLES, &maxSamples));
    GL_CHECK(glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, pointRange));
    maxTextureSize = std::uint32_t(std::max(maxTex, 1));
    maxPointSize = pointRange[1];

    // samples is either 0 or at least 2, so a plain test of it chooses between the single-sampled
    // and multisampled paths everywhere below.
    samples = p.multiSampleType >= 2 ? p.multiSampleType : 0;
    if (samples > std::uint32_t(maxSamples)) {
        if (reason) *reason = "multisample count " + std::to_string(samples) + " is not offered";
        return false;
    }
    if (p.backBufferWidth > maxTextureSize || p.backBufferHeight > maxTextureSize) {
        if (reason) *reason = "the back buffer is larger than the renderer allows";
        return false;
    }

    // Colour: X8 and 16-bit formats have no alpha to blend with (destination alpha reads
    // as one), A8 formats keep it.
    const bool alpha = p.backBufferFormat == Format::A8R8G8B8 || p.backBufferFormat == Format::A1R5G5B5;
    const GLenum colorFormat = alpha ? GL_RGBA8 : GL_RGB8;
    backColorFormat = colorFormat;
    const GLsizei w = GLsizei(p.backBufferWidth), h = GLsizei(p.backBufferHeight);
    // Gives storage to whichever renderbuffer is bound, so each caller binds its own first. Colour
    // and depth both go through here because a framebuffer whose renderbuffers differ in sample
    // count is incomplete.
    auto storage = [&](GLenum format) {
        if (samples)
            GL_CHECK(glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples), format, w, h));
        else
            GL_CHECK(glRenderbufferStorage(GL_RENDERBUFFER, format, w, h));
    };
    GL_CHECK(glGenFramebuffers(1, &backFbo));
    state.BindDrawFramebuffer(backFbo);
    GL_CHECK(glGenRenderbuffers(1, &backColor));
    GL_CHECK(glBindRenderbuffer(GL_RENDERBUFFER, backColor));
    storage(colorFormat);
    GL_CHECK(glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, backColor));
    if (p.enableAutoDepthStencil) {
        GLenum depthFormat;
        switch (p.autoDepthStencilFormat) {
        case Format::D16: depthFormat = GL_DEPTH_COMPONENT16; break;
        case Format::D24X8: depthFormat = GL_DEPTH_COMPONENT24; break;
        case Format::D32: depthFormat = GL_DEPTH_COMPONENT32F; break;
        case Format::D24S8: depthFormat = GL_DEPTH24_STENCIL8; break;
        default:
            if (reason) *reason = std::string("depth format ") + FormatName(p.autoDepthStencilFormat) + " is not offered";
            return false;
        }
        // Kept for later: SetRenderTarget attaches the same depth buffer to texture targets at
        // this point, and Clear reads it to learn whether there is a stencil part.
        depthAttachment = HasStencil(p.autoDepthStencilFormat) ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
        backDepthFormat = depthFormat;
        GL_CHECK(glGenRenderbuffers(1, &backDepth));
        GL_CHECK(glBindRenderbuffer(GL_RENDERBUFFER, backDepth));
        storage(depthFormat);
        GL_CHECK(glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, depthAttachment, GL_RENDERBUFFER, backDepth));
    }
    if (GL_CHECK_VALUE(glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER)) != GL_FRAMEBUFFER_COMPLETE) {
        if (reason) *reason = "the back buffer cannot be made";
        return false;
    }
    // GL can neither read pixels from a multisampled framebuffer nor scale while copying out of
    // it. This second, single-sampled buffer receives the resolved colour for the window and for
    // reading back. It has no depth, since only colour is copied.
    if (samples) {
        GL_CHECK(glGenFramebuffers(1, &resolveFbo));
        state.BindDrawFramebuffer(resolveFbo);
        GL_CHECK(glGenRenderbuffers(1, &resolveColor));
        GL_CHECK(glBindRenderbuffer(GL_RENDERBUFFER, resolveColor));
        GL_CHECK(glRenderbufferStorage(GL_RENDERBUFFER, colorFormat, w, h));
        GL_CHECK(glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColor));
        if (GL_CHECK_VALUE(glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER)) != GL_FRAMEBUFFER_COMPLETE) {
            if (reason) *reason = "the resolve buffer cannot be made";
            return false;
        }
    }
    // The pixels live in the renderbuffers; this object is the handle that callers pass to
    // SetRenderTarget, which recognises it by its address.
    backSurface = std::make_unique<GlSurface>(
        GlSurface::Kind::BackBuffer,
        SurfaceDesc{p.backBufferFormat, UsageRenderTarget, Pool::Default, p.backBufferWidth, p.backBufferHeight},
        nullptr, 0);
    // Without a depth buffer depthSurface stays null, and so does depthTarget, which makes
    // ApplyGlState switch the depth and stencil tests off.
    if (backDepth)
        depthSurface = std::make_unique<GlSurface>(
            GlSurface::Kind::DepthStencil,
            SurfaceDesc{p.autoDepthStencilFormat, UsageDepthStencil, Pool::Default, p.backBufferWidth,
                        p.backBufferHeight},
            nullptr, 0);

    // Fixed GL state that nothing changes later.
    GL_CHECK(glDisable(GL_DITHER));
    GL_CHECK(SetDesktopOnlyState(samples != 0));
    GL_CHECK(glPixelStorei(GL_UNPACK_ALIGNMENT, 4));
    // The reads below take four bytes a pixel, so a row is already a multiple of four and GL adds
    // no padding. The row arithmetic in ReadBackBuffer and TakeBackBufferRead counts on that.
    GL_CHECK(glPixelStorei(GL_PACK_ALIGNMENT, 4));

    // One sampler object a stage keeps filtering and wrapping with the stage, not the texture, so
    // one texture can be bound to two stages with different filters.
    GL_CHECK(glGenSamplers(GLsizei(kMaxTextureStages), samplers));
    GL_CHECK(glGenVertexArrays(1, &streamVao));
    GL_CHECK(glGenBuffers(1, &streamVertexBuffer));
    GL_CHECK(glGenBuffers(1, &streamIndexBuffer));
    // The streaming buffers keep their names when orphaned, so the layout is set once.
    state.BindVertexArray(streamVao);
    // Attribute pointers remember the array buffer that is bound when they are set, so this has to
    // come before SetVertexLayout.
    state.BindArrayBuffer(streamVertexBuffer);
    SetVertexLayout(0);
    // The index buffer binding belongs to the vertex array, so it is recorded in streamVao, which
    // is still bound here.
    GL_CHECK(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIndexBuffer));

    if (window) {
        if (!p.windowed) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        const bool wait = p.presentationInterval == PresentInterval::One ||
                          (p.presentationInterval == PresentInterval::Default && !p.windowed);
        context->SetSwapInterval(wait ? 1 : 0);
    }

    // UploadUniforms compares these counters with those a program last saw. Starting above zero
    // makes every group due for a program whose counters are zero.
    for (auto& g : generation) g = 1;
    SetDefaultStates();
    colorTarget = backSurface.get();
    depthTarget = depthSurface.get();
    // Goes through the normal setter to fill in the framebuffer, the size, the flip and the
    // viewport, and to mark the GL state for the first draw. It needs the surfaces made above.
    SetRenderTarget(colorTarget, depthTarget);
    return true;
}

// Writes the arrays directly instead of through the setters, so of the change marks it sets only
// samplerDirty. It reads params and maxPointSize, which must be known by then.
void GlDevice::SetDefaultStates() {
    using namespace RenderState;
    auto& rs = renderStates;
    // The depth test starts on only when the device was created with its own depth surface.
    rs[ZEnable] = params.enableAutoDepthStencil ? 1 : 0;
    rs[RenderState::ShadeMode] = gfx::ShadeMode::Gouraud;
    rs[ZWriteEnable] = 1;
    rs[AlphaTestEnable] = 0;
    rs[SrcBlend] = Blend::One;
    rs[DestBlend] = Blend::Zero;
    rs[RenderState::CullMode] = gfx::CullMode::CCW;
    rs[ZFunc] = Compare::LessEqual;
    rs[AlphaRef] = 0;
    rs[AlphaFunc] = Compare::Always;
    rs[DitherEnable] = 0;
    rs[AlphaBlendEnable] = 0;
    rs[FogEnable] = 0;
    rs[SpecularEnable] = 0;
    rs[FogColor] = 0;
    rs[FogTableMode] = FogMode::None;
    // Every render state is a 32-bit slot, so floats are stored as their bit pattern: 1.0f is kept
    // as 0x3F800000. UploadUniforms turns it back with BitsFloat.
    rs[FogStart] = FloatBits(0.0f);
    rs[FogEnd] = FloatBits(1.0f);
    rs[38] = FloatBits(1.0f);  // fog density
    rs[StencilEnable] = 0;
    rs[StencilFail] = StencilOp::Keep;
    rs[StencilZFail] = StencilOp::Keep;
    rs[StencilPass] = StencilOp::Keep;
    rs[StencilFunc] = Compare::Always;
    rs[StencilRef] = 0;
    // ApplyGlState uses only the low eight bits of the stencil masks, so this acts as 0xFF, though
    // GetRenderState returns the full value.
    rs[StencilMask] = 0xFFFFFFFFu;
    rs[StencilWriteMask] = 0xFFFFFFFFu;
    rs[TextureFactor] = 0xFFFFFFFFu;
    rs[Lighting] = 1;
    rs[Ambient] = 0;
    rs[FogVertexMode] = FogMode::None;
    rs[ColorVertex] = 1;
    rs[LocalViewer] = 1;
    rs[NormalizeNormals] = 0;
    rs[PointSize] = FloatBits(1.0f);
    rs[PointSizeMin] = FloatBits(0.0f);
    rs[PointSpriteEnable] = 0;
    rs[PointScaleEnable] = 0;
    rs[PointScaleA] = FloatBits(1.0f);
    rs[PointScaleB] = FloatBits(0.0f);
    rs[PointScaleC] = FloatBits(0.0f);
    rs[PointSizeMax] = FloatBits(maxPointSize);
    rs[ColorWriteEnable] = ColorWrite::All;

    for (std::uint32_t s = 0; s < kMaxTextureStages; ++s) {
        using namespace TextureStageState;
        auto& st = stageStates[s];
        // Stage 0 starts active and stage 1 disabled. BuildKey stops at the first disabled stage,
        // so the settings of later stages have no effect until those before them are switched on.
        st[ColorOp] = s == 0 ? TextureOp::Modulate : TextureOp::Disable;
        st[ColorArg1] = TextureArg::Texture;
        st[ColorArg2] = TextureArg::Current;
        st[AlphaOp] = s == 0 ? TextureOp::SelectArg1 : TextureOp::Disable;
        st[AlphaArg1] = TextureArg::Texture;
        st[AlphaArg2] = TextureArg::Current;
        st[ColorArg0] = TextureArg::Current;
        st[AlphaArg0] = TextureArg::Current;
        st[28] = TextureArg::Current;  // result argument
        // Each stage starts with the coordinate set of its own number: stage 3 reads set 3.
        st[TextureStageState::TexCoordIndex] = s;
        st[AddressU] = TextureAddress::Wrap;
        st[AddressV] = TextureAddress::Wrap;
        st[15] = TextureAddress::Wrap;  // address w
        st[MagFilter] = TextureFilter::Point;
        st[MinFilter] = TextureFilter::Point;
        st[MipFilter] = TextureFilter::None;
        st[TextureTransformFlags] = TextureTransform::Disable;
        samplerDirty[s] = true;
    }
    for (auto& m : world) std::memcpy(m, kIdentity, sizeof kIdentity);
    std::memcpy(view, kIdentity, sizeof kIdentity);
    std::memcpy(projection, kIdentity, sizeof kIdentity);
    for (auto& m : textureMatrix) std::memcpy(m, kIdentity, sizeof kIdentity);
    // Every slot holds a usable light before SetLight is called: one that is merely enabled shines
    // white along +z.
    for (auto& l : lights) {
        l = LightRecord{};
        l.type = LightType::Directional;
        l.diffuse = {1, 1, 1, 0};
        l.direction = {0, 0, 1};
    }
}

GlDevice::~GlDevice() {
    // The GL names deleted below belong to this device's context, so that context has to be
    // current even if another device drew last.
    Activate();
    if (frameFence) glDeleteSync(frameFence);
    for (GLuint& buffer : readBuffers)
        if (buffer) glDeleteBuffers(1, &buffer);
    // Binding null drops the references the device holds on textures and buffers. This and the GL
    // clean-up after it happen in the body, because the context is a member and is destroyed only
    // once the body has ended.
    for (std::uint32_t s = 0; s < kMaxTextureStages; ++s) SetTexture(s, nullptr);
    SetStreamSource(0, nullptr, 0);
    SetIndices(nullptr, 0);
    for (GlTracked* r : tracked) r->DropGl();
    tracked.clear();
    // The program cache is a member declared after the context, so it is destroyed
    // first, while this context is still current; deleting the context then deletes
    // every other GL object it holds. A later device at this address must not be taken
    // for current.
    if (g_currentDevice == this) g_currentDevice = nullptr;
}

void GlDevice::Activate() {
    // The usual case costs one comparison, so methods can call this freely. When devices change,
    // the old context is released before the new one is made current.
    if (g_currentDevice == this) return;
    if (g_currentDevice) g_currentDevice->context->ReleaseCurrent();
    // There is no context when Init failed to create one and the destructor runs.
    if (context) context->MakeCurrent();
    g_currentDevice = this;
}

void GlDevice::BindElementBufferForUpload(GLuint buffer) {
    Activate();
    // Binding an index buffer changes the vertex array that is bound. Going through streamVao
    // keeps the binding recorded in a vertex buffer's own array intact; DrawIndexedPrimitiveUP,
    // which draws from streamVao, binds its index buffer again each time.
    state.BindVertexArray(streamVao);
    GL_CHECK(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer));
}

// If the texture is the current target, drawing goes back to the back buffer, so that colorTarget
// and targetFbo do not keep naming something that is going away.
void GlDevice::ForgetTexture(GlTexture* texture) {
    if (colorTarget && static_cast<GlSurface*>(colorTarget)->Owner() == texture)
        SetRenderTarget(backSurface.get(), depthSurface.get());
}

// ---- Render targets -------------------------------------------------------------------

Result GlDevice::SetRenderTarget(Surface* color, Surface* depth) {
    if (!color) return Result::InvalidCall;
    Activate();
    auto* c = static_cast<GlSurface*>(color);
    auto* d = static_cast<GlSurface*>(depth);
    // The device has a single depth surface, and that or null is all a caller can pass.
    if (d && d != depthSurface.get()) return Result::InvalidCall;
    GLuint fbo = 0;
    bool flipped = false;
    if (c == backSurface.get()) {
        // The back buffer always carries its own depth surface; without one the depth
        // and stencil tests are off, as for a target without depth.
        fbo = backFbo;
    } else if (c->GetKind() == GlSurface::Kind::TextureLevel && c->Owner() && c->Level() == 0 &&
               c->Owner()->IsRenderTarget()) {
        // With a single-sampled 1024 x 768 back buffer, a 512 x 512 texture may share the depth
        // surface, while a 1024 x 1024 one may not, because its lower rows would have no depth.
        const SurfaceDesc cd = c->GetDesc();
        if (d && (samples || cd.width > params.backBufferWidth || cd.height > params.backBufferHeight))
            return Result::InvalidCall;  // the depth surface must be single-sampled and cover the target
        fbo = c->Owner()->Framebuffer(d ? backDepth : 0, depthAttachment);
        if (!fbo) return Result::DeviceFailed;
        // Texture targets are drawn upside down in GL's terms, so the top row of the picture lands
        // in row 0 of the texture. The viewport uniforms and the front face both follow this flag.
        flipped = true;
    } else {
        return Result::InvalidCall;
    }
    // The members change only from here on, after every check, so a refused call leaves the
    // previous target in place.
    colorTarget = c;
    depthTarget = d;
    targetFbo = fbo;
    targetFlipped = flipped;
    const SurfaceDesc cd = c->GetDesc();
    targetWidth = cd.width;
    targetHeight = cd.height;
    state.BindDrawFramebuffer(fbo);
    ApplyTargetViewport();
    // The viewport uniforms are worked out from the target's size and flip, so each program has to
    // receive them again.
    Touch(GroupViewport);
    glStateDirty = true;  // front face follows the flip; depth follows the depth surface
    return Result::Ok;
}

void GlDevice::ApplyTargetViewport() { state.Viewport(0, 0, GLsizei(targetWidth), GLsizei(targetHeight)); }

Result GlDevice::Clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil) {
    Activate();
    state.BindDrawFramebuffer(targetFbo);
    GLbitfield bits = 0;
    if (flags & ClearFlag::Target) {
        float c[4];
        UnpackArgb(argb, c);
        GL_CHECK(glClearColor(c[0], c[1], c[2], c[3]));
        // GL applies the write masks to clears as well. Each part to be cleared opens its mask
        // first; otherwise a draw that had masked colour, depth or stencil would leave that part
        // uncleared.
        state.ColorMask(ColorWrite::All);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    const bool hasDepth = depthTarget != nullptr;
    if ((flags & ClearFlag::ZBuffer) && hasDepth) {
        GL_CHECK(ClearDepthValue(std::clamp(z, 0.0f, 1.0f)));
        state.DepthMask(true);
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    // A stencil clear is passed over when the depth format has no stencil bits, and a depth clear
    // when the target has no depth surface. The call still succeeds.
    if ((flags & ClearFlag::Stencil) && hasDepth && depthAttachment == GL_DEPTH_STENCIL_ATTACHMENT) {
        GL_CHECK(glClearStencil(GLint(stencil & 0xFF)));
        state.StencilWriteMask(0xFF);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    if (bits) GL_CHECK(glClear(bits));
    glStateDirty = true;  // the masks were opened for the clear
    return Result::Ok;
}

void GlDevice::ResolveBackBuffer() {
    if (!samples) return;
    const GLint w = GLint(params.backBufferWidth), h = GLint(params.backBufferHeight);
    // Source and destination rectangles are equal, as GL demands when the source is multisampled.
    state.BindReadFramebuffer(backFbo);
    state.BindDrawFramebuffer(resolveFbo);
    GL_CHECK(glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST));
    // Puts the draw framebuffer back for whatever draws next. The read framebuffer is left on the
    // multisampled buffer, so callers bind the one they want to read.
    state.BindDrawFramebuffer(targetFbo);
}

Result GlDevice::Present() {
    Activate();
    // Comes before ShowInWindow, which copies from the resolved buffer when the device is
    // multisampled.
    ResolveBackBuffer();
    if (window) ShowInWindow();
    if (PaceFramesWithFences) PaceFrames();
    TrimHeap();
    // Nothing in this method clears the back buffer, so a read made during the notification still
    // finds the frame just presented.
    NotifyPresented(*this);
    return Result::Ok;
}

void GlDevice::ShowInWindow() {
    int dw = 0, dh = 0;
    context->DrawableSize(&dw, &dh);
    const GLint w = GLint(params.backBufferWidth), h = GLint(params.backBufferHeight);
    state.BindDrawFramebuffer(0);
    // The clear to black obeys the colour mask, which may still be narrowed by the last draw.
    state.ColorMask(ColorWrite::All);
    state.Viewport(0, 0, dw, dh);
    GL_CHECK(glClearColor(0, 0, 0, 1));
    GL_CHECK(glClear(GL_COLOR_BUFFER_BIT));
    // With no drawable area there is nothing to copy into, and the scale would be zero.
    if (dw > 0 && dh > 0) {
        // Scale to fit, keeping the back buffer's aspect; the rest stays black.
        const double scale = std::min(double(dw) / w, double(dh) / h);
        // An 800 x 600 picture in a 1920 x 1080 window gets a scale of min(2.4, 1.8) = 1.8, so it
        // covers 1440 x 1080 and starts at x = 240, with black bars at both sides.
        const GLint ow = GLint(std::lround(w * scale)), oh = GLint(std::lround(h * scale));
        const GLint ox = (dw - ow) / 2, oy = (dh - oh) / 2;
        state.BindReadFramebuffer(samples ? resolveFbo : backFbo);
        // At the original size nearest filtering copies the pixels unchanged; linear filtering is
        // needed only when the picture is scaled.
        GL_CHECK(glBlitFramebuffer(0, 0, w, h, ox, oy, ox + ow, oy + oh, GL_COLOR_BUFFER_BIT,
                                   (ow == w && oh == h) ? GL_NEAREST : GL_LINEAR));
    }
    context->SwapBuffers();
    // The framebuffer and the viewport were changed for the window and are set back at once. The
    // colour mask is set again by the next draw through glStateDirty.
    state.BindDrawFramebuffer(targetFbo);
    ApplyTargetViewport();
    glStateDirty = true;
}

void GlDevice::PaceFrames() {
    // At most one presented frame is still being drawn while the next is built, as a swap chain of two buffers
    // would allow. Without a window nothing else holds the caller back, and a software rasteriser would queue
    // frame after frame, each holding its commands and the data of its draws.
    GLsync previous = frameFence;
    frameFence = GL_CHECK_VALUE(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
    // Sends the new fence and the frame before it on to the renderer, so they make progress while
    // this thread builds the next frame.
    GL_CHECK(glFlush());
    if (previous) {
        // Waits for the frame before the one just presented: presenting frame 5 sets fence 5 and
        // waits for fence 4. The all-ones timeout means no time limit. The first frame finds no
        // earlier fence and does not wait.
        GL_CHECK(glClientWaitSync(previous, GL_SYNC_FLUSH_COMMANDS_BIT, ~GLuint64(0)));
        GL_CHECK(glDeleteSync(previous));
    }
}

void GlDevice::TrimHeap() {
    // A software rasteriser allocates and frees per frame (command bins, buffer storage), in amounts that follow
    // the scene; glibc keeps the freed pages resident inside its heap, where they would add up to a resident size
    // that only grows. Every so many frames they go back to the system (about a millisecond a time here).
#if defined(__GLIBC__)
    constexpr std::uint32_t FramesBetween = 32;
    // After each trim, 31 calls return here and the 32nd trims again.
    if (++framesSinceTrim < FramesBetween) return;
    framesSinceTrim = 0;
    malloc_trim(0);
#else
    (void)framesSinceTrim;  // other C libraries give freed pages back by themselves, or never
#endif
}

Result GlDevice::WaitUntilDrawn() {
    Activate();
    GL_CHECK(glFinish());
    return Result::Ok;
}

Result GlDevice::ReadBackBuffer(std::vector<std::uint32_t>* pixels, std::uint32_t* width, std::uint32_t* height) {
    if (!pixels) return Result::InvalidCall;
    Activate();
    ResolveBackBuffer();
    const std::uint32_t w = params.backBufferWidth, h = params.backBufferHeight;
    // The size is computed in size_t, so a large back buffer does not overflow 32 bits.
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    state.BindReadFramebuffer(samples ? resolveFbo : backFbo);
    GL_CHECK(glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data()));
    pixels->resize(std::size_t(w) * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* src = rgba.data() + std::size_t(h - 1 - y) * w * 4;  // GL rows are bottom-up
        std::uint32_t* dst = pixels->data() + std::size_t(y) * w;
        // GL delivers the bytes as R, G, B, A, and the caller gets 0xAARRGGBB: 10 20 30 FF becomes
        // 0xFF102030. A back buffer without alpha reads as opaque, since GL returns one for the
        // missing channel.
        for (std::uint32_t x = 0; x < w; ++x, src += 4)
            dst[x] = (std::uint32_t(src[3]) << 24) | (std::uint32_t(src[0]) << 16) | (std::uint32_t(src[1]) << 8) |
                     src[2];
    }
    if (width) *width = w;
    if (height) *height = h;
    return Result::Ok;
}

Result GlDevice::QueueBackBufferRead() {
    if (!ReadBackInBackground) return Result::NotAvailable;
    // There are two buffers, so at most two reads may be waiting. With 5 queued and 3 taken a
    // third is refused; reusing a buffer then would overwrite a picture nobody has fetched.
    if (readsQueued - readsTaken >= 2) return Result::InvalidCall;
    Activate();
    ResolveBackBuffer();
    const std::uint32_t w = params.backBufferWidth, h = params.backBufferHeight;
    GLuint& buffer = readBuffers[readsQueued % 2];
    // Each buffer is made on first use and kept. Its size stays right because params is set once,
    // in Init.
    if (!buffer) {
        GL_CHECK(glGenBuffers(1, &buffer));
        GL_CHECK(glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer));
        GL_CHECK(glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(w) * h * 4, nullptr, GL_STREAM_READ));
    } else {
        GL_CHECK(glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer));
    }
    state.BindReadFramebuffer(samples ? resolveFbo : backFbo);
    // Straight into the packed ARGB words of memory (B, G, R, A bytes), so taking it is a copy of rows.
    GL_CHECK(glReadPixels(0, 0, GLsizei(w), GLsizei(h), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr));
    // With a pack buffer bound, GL takes the pointer given to glReadPixels as an offset into it.
    // Left bound, it would send the pixels of a later ReadBackBuffer to the wrong place.
    GL_CHECK(glBindBuffer(GL_PIXEL_PACK_BUFFER, 0));
    GL_CHECK(glFlush());  // the copy is queued behind the frame's draws; send them on
    ++readsQueued;
    return Result::Ok;
}

Result GlDevice::TakeBackBufferRead(std::vector<std::uint32_t>* pixels, std::uint32_t* width, std::uint32_t* height) {
    if (!pixels || readsTaken == readsQueued) return Result::InvalidCall;
    Activate();
    const std::uint32_t w = params.backBufferWidth, h = params.backBufferHeight;
    const std::size_t rowBytes = std::size_t(w) * 4;
    // Reads are taken in the order they were queued: the oldest one waiting is number readsTaken,
    // in buffer readsTaken % 2.
    GL_CHECK(glBindBuffer(GL_PIXEL_PACK_BUFFER, readBuffers[readsTaken % 2]));
    // Mapping waits for the copy, and only for it: the frames drawn since go on.
    const auto* rows = static_cast<const std::uint8_t*>(
        GL_CHECK_VALUE(glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(rowBytes * h), GL_MAP_READ_BIT)));
    Result result = Result::DeviceFailed;
    if (rows) {
        pixels->resize(std::size_t(w) * h);
        for (std::uint32_t y = 0; y < h; ++y)  // GL rows are bottom-up
            std::memcpy(pixels->data() + std::size_t(y) * w, rows + std::size_t(h - 1 - y) * rowBytes, rowBytes);
        // The buffer has to be unmapped before QueueBackBufferRead can let GL write into it again.
        GL_CHECK(glUnmapBuffer(GL_PIXEL_PACK_BUFFER));
        result = Result::Ok;
    }
    GL_CHECK(glBindBuffer(GL_PIXEL_PACK_BUFFER, 0));
    // Counts as taken even when mapping failed, so the buffer is free again and the next read in
    // line can be reached.
    ++readsTaken;
    if (width) *width = w;
    if (height) *height = h;
    return result;
}

// ---- State ----------------------------------------------------------------------------

Result GlDevice::SetRenderState(std::uint32_t s, std::uint32_t value) {
    if (s >= kRenderStateCount) return Result::InvalidCall;
    // Setting the value already held marks nothing, so repeated calls do not cause a rebuild at
    // the next draw.
    if (renderStates[s] == value) return Result::Ok;
    renderStates[s] = value;
    using namespace RenderState;
    // Sorts the states by where they end up: in the program key, in fixed GL state or in a group
    // of uniforms. A state that the drawing code reads must have a case here; otherwise a change
    // would show only after something else marked the same part.
    switch (s) {
    case RenderState::ShadeMode:
    case AlphaTestEnable:
    case AlphaFunc:
    case FogEnable:
    case SpecularEnable:
    case FogTableMode:
    case Lighting:
    case ColorVertex:
    case LocalViewer:
    case NormalizeNormals:
    case PointSpriteEnable:
    case PointScaleEnable:
    case FogVertexMode: keyDirty = true; break;
    case ZEnable:
    case ZWriteEnable:
    case SrcBlend:
    case DestBlend:
    case RenderState::CullMode:
    case ZFunc:
    case AlphaBlendEnable:
    case StencilEnable:
    case StencilFail:
    case StencilZFail:
    case StencilPass:
    case StencilFunc:
    case StencilRef:
    case StencilMask:
    case StencilWriteMask:
    case ColorWriteEnable: glStateDirty = true; break;
    case FogColor:
    case FogStart:
    case FogEnd: Touch(GroupFog); break;
    case TextureFactor: Touch(GroupTextureFactor); break;
    case Ambient: Touch(GroupAmbient); break;
    case PointSize:
    case PointSizeMin:
    case PointSizeMax:
    case PointScaleA:
    case PointScaleB:
    case PointScaleC: Touch(GroupPoint); break;
    case AlphaRef: Touch(GroupAlphaRef); break;
    // Other states are only stored and can be read back. DitherEnable is one: dithering is
    // switched off in Init and stays off.
    default: break;
    }
    return Result::Ok;
}

Result GlDevice::GetRenderState(std::uint32_t s, std::uint32_t* value) const {
    if (s >= kRenderStateCount || !value) return Result::InvalidCall;
    *value = renderStates[s];
    return Result::Ok;
}

Result GlDevice::SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) {
    if (stage >= kMaxTextureStages || type >= kTextureStageStateCount) return Result::InvalidCall;
    std::uint32_t& slot = stageStates[stage][type];
    if (slot == value) return Result::Ok;
    slot = value;
    using namespace TextureStageState;
    switch (type) {
    case AddressU:
    case AddressV:
    case MagFilter:
    case MinFilter:
    // Addressing and filters go into the stage's sampler object, so changing them needs no other
    // program.
    case MipFilter: samplerDirty[stage] = true; break;
    // Operations, arguments, coordinate source and transform flags shape the generated program, so
    // the key is built again.
    default: keyDirty = true; break;
    }
    return Result::Ok;
}

Result GlDevice::GetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t* value) const {
    if (stage >= kMaxTextureStages || type >= kTextureStageStateCount || !value) return Result::InvalidCall;
    *value = stageStates[stage][type];
    return Result::Ok;
}

Result GlDevice::SetTexture(std::uint32_t stage, Texture* texture) {
    if (stage >= kMaxTextureStages) return Result::InvalidCall;
    auto* t = static_cast<GlTexture*>(texture);
    // A texture in system memory, or one without a GL name, cannot be sampled, so it is refused
    // here and a draw need not check for it.
    if (t && (t->PoolOf() == Pool::SystemMem || !t->Name())) return Result::InvalidCall;
    if (textures[stage] == t) return Result::Ok;
    // The key records whether a stage has a texture, not which one. Swapping one texture for
    // another therefore keeps the program; going to or from null does not.
    if ((textures[stage] != nullptr) != (t != nullptr)) keyDirty = true;
    // The device holds one reference for every stage a texture is bound to, and gives it up when
    // the stage is bound to something else or the device is destroyed.
    if (t) t->AddRef();
    if (textures[stage]) textures[stage]->Release();
    textures[stage] = t;
    return Result::Ok;
}

// Returns the pointer without adding a reference, so the caller must not release it unless it
// takes one of its own.
Result GlDevice::GetTexture(std::uint32_t stage, Texture** out) const {
    if (stage >= kMaxTextureStages || !out) return Result::InvalidCall;
    *out = textures[stage];
    return Result::Ok;
}

Result GlDevice::SetTransform(std::uint32_t transform, const float m[16]) {
    if (!m) return Result::InvalidCall;
    if (transform == TransformType::View) {
        std::memcpy(view, m, sizeof view);
        // Lights are handed to the programs in view space, so a new view matrix moves them as well
        // as the vertices.
        transformDirty = lightsDirty = true;
    } else if (transform == TransformType::Projection) {
        std::memcpy(projection, m, sizeof projection);
        Touch(GroupTransform);
    } else if (transform >= TransformType::Texture0 && transform < TransformType::Texture0 + kMaxTextureStages) {
        std::memcpy(textureMatrix[transform - TransformType::Texture0], m, 16 * sizeof(float));
        Touch(GroupTextureMatrix);
    } else if (transform >= TransformType::World0 && transform < TransformType::World0 + 256) {
        std::memcpy(world[transform - TransformType::World0], m, 16 * sizeof(float));
        // All 256 world matrices are stored and can be read back, but UpdateDerived uses only the
        // first, so the others mark nothing. Lights are given in world space and do not follow the
        // world matrix.
        if (transform == TransformType::World0) transformDirty = true;
    } else {
        return Result::InvalidCall;
    }
    return Result::Ok;
}

Result GlDevice::GetTransform(std::uint32_t transform, float m[16]) const {
    if (!m) return Result::InvalidCall;
    const float* src = nullptr;
    if (transform == TransformType::View)
        src = view;
    else if (transform == TransformType::Projection)
        src = projection;
    else if (transform >= TransformType::Texture0 && transform < TransformType::Texture0 + kMaxTextureStages)
        src = textureMatrix[transform - TransformType::Texture0];
    else if (transform >= TransformType::World0 && transform < TransformType::World0 + 256)
        src = world[transform - TransformType::World0];
    else
        return Result::InvalidCall;
    std::memcpy(m, src, 16 * sizeof(float));
    return Result::Ok;
}

Result GlDevice::SetMaterial(const MaterialRecord& m) {
    material = m;
    Touch(GroupMaterial);
    return Result::Ok;
}

Result GlDevice::SetLight(std::uint32_t index, const LightRecord& light) {
    if (index >= kMaxLightSlots) return Result::InvalidCall;
    if (light.type < LightType::Point || light.type > LightType::Directional) return Result::InvalidCall;
    // The types of the enabled lights are part of the program key. A change of position or colour
    // alone only needs new uniforms.
    if (lightEnabled[index] && lights[index].type != light.type) keyDirty = true;
    lights[index] = light;
    // A disabled light is just stored; LightEnable marks the lights when it is switched on.
    if (lightEnabled[index]) lightsDirty = true;
    return Result::Ok;
}

Result GlDevice::LightEnable(std::uint32_t index, bool enable) {
    if (index >= kMaxLightSlots) return Result::InvalidCall;
    if (lightEnabled[index] == enable) return Result::Ok;
    if (enable) {
        std::uint32_t count = 0;
        for (bool e : lightEnabled) count += e ? 1 : 0;
        // One light more than a program can take is refused and stays off, instead of pushing out
        // another.
        if (count >= kMaxActiveLights) return Result::InvalidCall;
    }
    lightEnabled[index] = enable;
    // Both the list of active lights in the key and their uniforms depend on which slots are on.
    keyDirty = lightsDirty = true;
    return Result::Ok;
}

Result GlDevice::SetVertexShader(std::uint32_t handle) {
    // Only the one vertex format is accepted, and SetPixelShader accepts only 0, because the
    // programs are generated from the states.
    return handle == kVertexFormat ? Result::Ok : Result::InvalidCall;
}

Result GlDevice::SetPixelShader(std::uint32_t handle) { return handle == 0 ? Result::Ok : Result::InvalidCall; }

// ---- Buffers --------------------------------------------------------------------------

Result GlDevice::CreateVertexBuffer(std::uint32_t bytes, std::uint32_t usage, std::uint32_t fvf, std::uint32_t pool,
                                    VertexBuffer** out) {
    if (!out) return Result::InvalidCall;
    GlVertexBuffer* b = nullptr;
    Result r = GlVertexBuffer::Create(this, bytes, usage, fvf, pool, &b);
    *out = b;
    return r;
}

Result GlDevice::CreateIndexBuffer(std::uint32_t bytes, std::uint32_t usage, std::uint32_t format, std::uint32_t pool,
                                   IndexBuffer** out) {
    if (!out) return Result::InvalidCall;
    GlIndexBuffer* b = nullptr;
    Result r = GlIndexBuffer::Create(this, bytes, usage, format, pool, &b);
    *out = b;
    return r;
}

Result GlDevice::SetStreamSource(std::uint32_t streamNumber, VertexBuffer* buffer, std::uint32_t stride) {
    if (streamNumber != 0) return Result::InvalidCall;
    auto* b = static_cast<GlVertexBuffer*>(buffer);
    // The vertex layout is fixed, so another stride would read every vertex after the first from
    // the wrong place.
    if (b && (stride != kVertexStride || !b->Name())) return Result::InvalidCall;
    if (b == stream) return Result::Ok;
    if (b) b->AddRef();
    if (stream) stream->Release();
    stream = b;
    return Result::Ok;
}

Result GlDevice::SetIndices(IndexBuffer* buffer, std::uint32_t base) {
    auto* b = static_cast<GlIndexBuffer*>(buffer);
    if (b && !b->Name()) return Result::InvalidCall;
    // Stored before the early return, because a caller may keep the index buffer and change only
    // the base that is added to each index.
    baseVertex = base;
    if (b == indices) return Result::Ok;
    if (b) b->AddRef();
    if (indices) indices->Release();
    indices = b;
    return Result::Ok;
}

// ---- Drawing --------------------------------------------------------------------------

void GlDevice::BuildKey() {
    using namespace RenderState;
    // Features that have no effect are entered as 0 throughout, so that states which draw alike
    // share one key and therefore one program.
    const auto& rs = renderStates;
    ShaderKey k{};
    k.lighting = rs[Lighting] ? 1 : 0;
    k.colorVertex = rs[ColorVertex] ? 1 : 0;
    k.localViewer = rs[LocalViewer] ? 1 : 0;
    k.normalizeNormals = rs[NormalizeNormals] ? 1 : 0;
    // Specular colour comes from the lights, so without lighting the switch makes no difference
    // and is left out of the key.
    k.specular = (rs[SpecularEnable] && rs[Lighting]) ? 1 : 0;
    // Vertex fog is looked at first, and table fog counts only when the vertex mode is None. Modes
    // other than Linear give no fog.
    k.fog = (rs[FogEnable] && (rs[FogVertexMode] == FogMode::Linear ||
                               (rs[FogVertexMode] == FogMode::None && rs[FogTableMode] == FogMode::Linear)))
                ? 1
                : 0;
    k.flat = rs[RenderState::ShadeMode] == gfx::ShadeMode::Flat ? 1 : 0;
    k.points = keyPoints ? 1 : 0;
    k.pointSprite = (keyPoints && rs[PointSpriteEnable]) ? 1 : 0;
    k.pointScale = (keyPoints && rs[PointScaleEnable]) ? 1 : 0;
    // Limited to 8 before it is narrowed to a byte; otherwise 257 would turn into 1 and choose a
    // different comparison.
    k.alphaFunc = rs[AlphaTestEnable] ? std::uint8_t(std::min<std::uint32_t>(rs[AlphaFunc], 8)) : 0;
    // A test that always passes equals no test, so both use the same program.
    if (k.alphaFunc == Compare::Always) k.alphaFunc = 0;

    activeLightCount = 0;
    if (k.lighting) {
        // Packs the enabled slots together: with lights 2 and 5 on, activeLights is {2, 5} and
        // their types go to positions 0 and 1. UpdateDerived and UploadUniforms fill their arrays
        // in the same order, so position i means the same light everywhere.
        for (std::uint32_t i = 0; i < kMaxLightSlots && activeLightCount < kMaxActiveLights; ++i)
            if (lightEnabled[i]) {
                activeLights[activeLightCount] = i;
                k.lightTypes[activeLightCount] = std::uint8_t(lights[i].type);
                ++activeLightCount;
            }
    }
    k.lightCount = std::uint8_t(activeLightCount);

    // Holds large values at 0xFF instead of cutting them: 0x104 cut to a byte would be 4 and could
    // pass for a known operation.
    auto byte = [](std::uint32_t v) { return std::uint8_t(v > 0xFF ? 0xFF : v); };
    std::uint32_t count = 0;
    for (std::uint32_t s = 0; s < kMaxTextureStages; ++s) {
        using namespace TextureStageState;
        const auto& st = stageStates[s];
        StageKey sk{};
        sk.colorOp = byte(st[ColorOp]);
        // The first stage that is disabled or has an unknown operation ends the chain. The stages
        // after it stay zero in the key, so their leftover settings do not produce extra programs.
        if (sk.colorOp == TextureOp::Disable || !StageColourOpKnown(sk.colorOp)) break;
        sk.colorArg0 = byte(st[ColorArg0]);
        sk.colorArg1 = byte(st[ColorArg1]);
        sk.colorArg2 = byte(st[ColorArg2]);
        sk.alphaOp = byte(st[AlphaOp]);
        sk.alphaArg0 = byte(st[AlphaArg0]);
        sk.alphaArg1 = byte(st[AlphaArg1]);
        sk.alphaArg2 = byte(st[AlphaArg2]);
        sk.hasTexture = textures[s] ? 1 : 0;
        // A stage whose colour reads a missing texture is cut, with all after it.
        if (!sk.hasTexture && StageReadsTexture(sk)) break;
        sk.resultTemp = (st[28] & TextureArg::SelectMask) == TextureArg::Temp ? 1 : 0;
        const std::uint32_t index = st[TextureStageState::TexCoordIndex];
        // The upper half asks for a generated coordinate, the lower half names a set: 0x00000002
        // means set 2 of the vertex. Set numbers above 15 are held at 15.
        const std::uint32_t gen = index & 0xFFFF0000u;
        if (gen == TexCoordIndex::CameraSpaceNormal)
            sk.coordSource = CoordNormal;
        else if (gen == TexCoordIndex::CameraSpacePosition)
            sk.coordSource = CoordPosition;
        else if (gen == TexCoordIndex::CameraSpaceReflectionVector)
            sk.coordSource = CoordReflection;
        else
            sk.coordSource = std::uint8_t(std::min<std::uint32_t>(index & 0xFFFF, 15));
        const std::uint32_t flags = st[TextureTransformFlags];
        const std::uint32_t n = flags & 0xFF;
        // Only 2, 3 or 4 transformed coordinates count as a transform; other numbers switch it
        // off, and the projective divide with it.
        sk.transformCount = (n >= 2 && n <= 4) ? std::uint8_t(n) : 0;
        sk.projected = (sk.transformCount && (flags & TextureTransform::Projected)) ? 1 : 0;
        k.stages[s] = sk;
        ++count;
    }
    // Every break leaves the loop before a stage is stored, so the active stages are exactly 0 to
    // count - 1.
    k.stageCount = std::uint8_t(count);
    key = k;
}

// Runs after BuildKey, which decides the active lights, and before UploadUniforms, which sends the
// groups touched here.
void GlDevice::UpdateDerived() {
    if (transformDirty) {
        // World comes first because vertices are row vectors. The normal matrix is made from the
        // product, so it has to follow it.
        Multiply(world[0], view, worldView);
        InverseTranspose3(worldView, normalMatrix);
        transformDirty = false;
        Touch(GroupTransform);
    }
    if (lightsDirty) {
        for (std::uint32_t i = 0; i < activeLightCount; ++i) {
            const LightRecord& l = lights[activeLights[i]];
            TransformPoint(l.position, view, lightPosition[i]);
            TransformDirection(l.direction, view, lightDirection[i]);
        }
        // Cleared even when lighting is off and no light was transformed. That is sound because
        // turning lighting on marks the key, and PrepareDraw marks the lights again after every
        // BuildKey.
        lightsDirty = false;
        Touch(GroupLights);
    }
}

void GlDevice::UploadUniforms(GlProgram& p) {
    const GLint* loc = p.location;
    // Each program remembers the counter of every group it last received. When a group changes,
    // the program in use gets it once, and another program gets it when it is next used, however
    // many draws lie between. Asking also marks the group as seen, so call it once per group.
    auto due = [&](UniformGroup g) {
        if (p.seen[g] == generation[g]) return false;
        p.seen[g] = generation[g];
        return true;
    };
    if (due(GroupTransform)) {
        // A location below 0 means that the program does not use the uniform. GL_FALSE passes the
        // row-major matrix as it stands; GL reads it by columns, which gives the transpose that
        // column vectors need.
        if (loc[UWorldView] >= 0) GL_CHECK(glUniformMatrix4fv(loc[UWorldView], 1, GL_FALSE, worldView));
        if (loc[UProjection] >= 0) GL_CHECK(glUniformMatrix4fv(loc[UProjection], 1, GL_FALSE, projection));
        if (loc[UNormalMatrix] >= 0) GL_CHECK(glUniformMatrix3fv(loc[UNormalMatrix], 1, GL_FALSE, normalMatrix));
    }
    if (due(GroupViewport)) {
        const float ySign = targetFlipped ? -1.0f : 1.0f;
        // Clip space is 2 wide, so 1 / width is half a pixel: 0.00125 for a target 800 pixels
        // wide.
        const float ox = kHalfPixelShift ? 1.0f / float(targetWidth) : 0.0f;
        // GL's fill rule takes the bottom edge (y up) where the device takes the top
        // edge. Drawing into a texture is flipped, so the two agree there; in the back
        // buffer an edge through pixel centres is moved up by 1/128 pixel, so the top
        // row is drawn and the bottom row is not, as on the device.
        const float oy = !kHalfPixelShift ? 0.0f
                         : targetFlipped  ? 1.0f / float(targetHeight)
                                          : -(1.0f - 2.0f / 128.0f) / float(targetHeight);
        // For a back buffer 600 high, oy is -(126 / 128) / 600, about -0.00164: half a pixel less
        // 1/128 of a pixel. In a texture of that height it is +1 / 600, because the picture is
        // turned over.
        if (loc[UViewAdjust] >= 0) GL_CHECK(glUniform4f(loc[UViewAdjust], ySign, ox, oy, float(targetHeight)));
        if (loc[USpriteFlip] >= 0) GL_CHECK(glUniform1f(loc[USpriteFlip], targetFlipped ? 1.0f : 0.0f));
    }
    if (due(GroupMaterial)) {
        if (loc[UMatDiffuse] >= 0) GL_CHECK(glUniform4fv(loc[UMatDiffuse], 1, &material.diffuse.r));
        if (loc[UMatAmbient] >= 0) GL_CHECK(glUniform4fv(loc[UMatAmbient], 1, &material.ambient.r));
        if (loc[UMatSpecular] >= 0) GL_CHECK(glUniform4fv(loc[UMatSpecular], 1, &material.specular.r));
        if (loc[UMatEmissive] >= 0) GL_CHECK(glUniform4fv(loc[UMatEmissive], 1, &material.emissive.r));
        if (loc[UMatPower] >= 0) GL_CHECK(glUniform1f(loc[UMatPower], material.power));
    }
    if (due(GroupAmbient) && loc[UGlobalAmbient] >= 0) {
        float c[4];
        UnpackArgb(renderStates[RenderState::Ambient], c);
        GL_CHECK(glUniform4fv(loc[UGlobalAmbient], 1, c));
    }
    // due is asked first, so the group counts as seen even for a program without lights. The
    // diffuse array decides whether the other light arrays are looked at.
    if (due(GroupLights) && loc[ULightDiffuse] >= 0) {
        // Starts at zero because the arrays are uploaded whole, including the places no active
        // light fills.
        float diffuse[8][4] = {}, specular[8][4] = {}, ambient[8][4] = {}, att[8][4] = {}, spot[8][4] = {};
        for (std::uint32_t i = 0; i < activeLightCount; ++i) {
            const LightRecord& l = lights[activeLights[i]];
            std::memcpy(diffuse[i], &l.diffuse, 16);
            std::memcpy(specular[i], &l.specular, 16);
            std::memcpy(ambient[i], &l.ambient, 16);
            att[i][0] = l.attenuation0;
            att[i][1] = l.attenuation1;
            att[i][2] = l.attenuation2;
            att[i][3] = l.range;
            // The angles are full cone angles; the cosine of half the angle can be compared
            // directly with a dot product. A theta of 60 degrees gives cos 30 = 0.866.
            spot[i][0] = std::cos(l.theta * 0.5f);
            spot[i][1] = std::cos(l.phi * 0.5f);
            spot[i][2] = l.falloff;
        }
        const GLsizei n = GLsizei(kMaxActiveLights);
        if (loc[ULightPosition] >= 0) GL_CHECK(glUniform3fv(loc[ULightPosition], n, &lightPosition[0][0]));
        if (loc[ULightDirection] >= 0) GL_CHECK(glUniform3fv(loc[ULightDirection], n, &lightDirection[0][0]));
        GL_CHECK(glUniform4fv(loc[ULightDiffuse], n, &diffuse[0][0]));
        if (loc[ULightSpecular] >= 0) GL_CHECK(glUniform4fv(loc[ULightSpecular], n, &specular[0][0]));
        if (loc[ULightAmbient] >= 0) GL_CHECK(glUniform4fv(loc[ULightAmbient], n, &ambient[0][0]));
        if (loc[ULightAttenuation] >= 0) GL_CHECK(glUniform4fv(loc[ULightAttenuation], n, &att[0][0]));
        if (loc[ULightSpot] >= 0) GL_CHECK(glUniform4fv(loc[ULightSpot], n, &spot[0][0]));
    }
    if (due(GroupFog)) {
        const float start = BitsFloat(renderStates[RenderState::FogStart]);
        const float end = BitsFloat(renderStates[RenderState::FogEnd]);
        // Equal distances: a step at the end instead of a division by zero.
        const float scale = end != start ? 1.0f / (end - start) : 1e30f;
        // Sent as end and scale: with start 10 and end 50 the scale is 0.025, so (end - d) * scale
        // is 0.5 at distance 30, with no division left to do.
        if (loc[UFogParams] >= 0) GL_CHECK(glUniform2f(loc[UFogParams], end, scale));
        if (loc[UFogColor] >= 0) {
            float c[4];
            UnpackArgb(renderStates[RenderState::FogColor], c);
            GL_CHECK(glUniform4fv(loc[UFogColor], 1, c));
        }
    }
    if (due(GroupTextureFactor) && loc[UTextureFactor] >= 0) {
        float c[4];
        UnpackArgb(renderStates[RenderState::TextureFactor], c);
        GL_CHECK(glUniform4fv(loc[UTextureFactor], 1, c));
    }
    if (due(GroupTextureMatrix) && loc[UTextureMatrix] >= 0)
        GL_CHECK(glUniformMatrix4fv(loc[UTextureMatrix], GLsizei(kMaxTextureStages), GL_FALSE, &textureMatrix[0][0]));
    if (due(GroupPoint)) {
        using namespace RenderState;
        // The upper limit is the smaller of what the caller set and what the renderer can draw.
        const float maxSize = std::min(BitsFloat(renderStates[PointSizeMax]), maxPointSize);
        if (loc[UPointParams] >= 0)
            GL_CHECK(glUniform4f(loc[UPointParams], BitsFloat(renderStates[PointSize]),
                                 BitsFloat(renderStates[PointSizeMin]), maxSize, 0.0f));
        if (loc[UPointScale] >= 0)
            GL_CHECK(glUniform3f(loc[UPointScale], BitsFloat(renderStates[PointScaleA]),
                                 BitsFloat(renderStates[PointScaleB]), BitsFloat(renderStates[PointScaleC])));
    }
    // Passed on the scale of 0 to 255, not as a fraction: 0x80 becomes 128.0.
    if (due(GroupAlphaRef) && loc[UAlphaRef] >= 0)
        GL_CHECK(glUniform1f(loc[UAlphaRef], float(renderStates[RenderState::AlphaRef] & 0xFF)));
}

void GlDevice::ApplyGlState() {
    using namespace RenderState;
    // Reads only renderStates, depthTarget and targetFlipped. DrawOffScreen relies on that: it
    // overwrites those and calls this method to set up a recorded combination.
    const auto& rs = renderStates;
    const bool hasDepth = depthTarget != nullptr;
    // Without a depth surface both tests are off, whatever the states ask for. GL also writes no
    // depth while the depth test is off, so the depth mask has no effect then.
    state.Enable(GL_DEPTH_TEST, hasDepth && rs[ZEnable] != 0);
    state.DepthFunc(CompareFunc(rs[ZFunc]));
    state.DepthMask(rs[ZWriteEnable] != 0);
    state.Enable(GL_BLEND, rs[AlphaBlendEnable] != 0);
    state.BlendFunc(BlendFactor(rs[SrcBlend]), BlendFactor(rs[DestBlend]));
    state.Enable(GL_STENCIL_TEST, hasDepth && rs[StencilEnable] != 0);
    // The stencil buffer has eight bits, so the reference value and the masks are cut to that.
    state.StencilFunc(CompareFunc(rs[StencilFunc]), GLint(rs[StencilRef] & 0xFF), rs[StencilMask] & 0xFF);
    state.StencilOp(StencilOperation(rs[StencilFail]), StencilOperation(rs[StencilZFail]),
                    StencilOperation(rs[StencilPass]));
    state.StencilWriteMask(rs[StencilWriteMask] & 0xFF);
    state.ColorMask(rs[ColorWriteEnable] & 0xF);
    // Culling by the winding seen on screen; a flipped target mirrors it.
    const std::uint32_t cull = rs[RenderState::CullMode];
    if (cull == CullMode::CW || cull == CullMode::CCW) {
        state.Enable(GL_CULL_FACE, true);
        // Clockwise on screen counts as front. In a flipped target the same triangle is stored
        // counter-clockwise, so the front winding is swapped and the choice of face below stays
        // the same: CW removes front faces, CCW back faces.
        state.FrontFace(targetFlipped ? GL_CCW : GL_CW);
        state.CullFace(cull == CullMode::CW ? GL_FRONT : GL_BACK);
    } else {
        state.Enable(GL_CULL_FACE, false);
    }
    glStateDirty = false;
}

SetupStage GlDevice::SamplerSetup(std::uint32_t s) const {
    using namespace TextureStageState;
    const auto& st = stageStates[s];
    SetupStage out{};
    // Counts on the filter numbers rising with quality, so Linear and anything above it,
    // Anisotropic included, is linear.
    out.linearMin = st[MinFilter] >= TextureFilter::Linear;
    switch (st[MipFilter]) {
    case TextureFilter::Point: out.mipMode = 1; break;
    case TextureFilter::Linear:
    case TextureFilter::Anisotropic: out.mipMode = 2; break;
    default: out.mipMode = 0; break;
    }
    out.linearMag = st[MagFilter] >= TextureFilter::Linear;
    auto wrap = [](std::uint32_t v) -> std::uint8_t {
        // Addressing modes other than Mirror and Clamp repeat the texture.
        return v == TextureAddress::Mirror ? 1 : (v == TextureAddress::Clamp ? 2 : 0);
    };
    out.wrapS = wrap(st[AddressU]);
    out.wrapT = wrap(st[AddressV]);
    // The fields about the texture itself (power-of-two sides, single level, X8 target) stay 0
    // here, because this method sees only the stage's states. NoteDrawSetup fills them in.
    return out;
}

namespace {

void ApplySamplerSetup(GLuint sampler, const SetupStage& st) {
    // Indexed by linearMin, then mipMode: 1 and 2 give GL_LINEAR_MIPMAP_LINEAR. The fields must be
    // in range; SamplerSetup makes them so, and records read from bytes have passed the range
    // check in ParseDrawSetups.
    static const GLenum minFilters[2][3] = {{GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_LINEAR},
                                            {GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR}};
    static const GLenum wraps[3] = {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE};
    GL_CHECK(glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(minFilters[st.linearMin][st.mipMode])));
    GL_CHECK(glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GLint(st.linearMag ? GL_LINEAR : GL_NEAREST)));
    GL_CHECK(glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(wraps[st.wrapS])));
    GL_CHECK(glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(wraps[st.wrapT])));
}

// A power of two has a single bit set, which v - 1 clears: 8 & 7 is 0, while 6 & 5 is 4. Zero
// would pass that test and is ruled out first.
bool PowerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

void GlDevice::ApplySampler(std::uint32_t s) {
    ApplySamplerSetup(samplers[s], SamplerSetup(s));
    samplerDirty[s] = false;
}

void GlDevice::BindStageTextures() {
    // Stages beyond the key's count are not sampled. If their sampler is marked dirty it stays so
    // until a draw uses the stage.
    for (std::uint32_t s = 0; s < key.stageCount; ++s) {
        if (!key.stages[s].hasTexture) continue;
        if (samplerDirty[s]) ApplySampler(s);
        // The pointer is not null here: any change between a texture and none marks the key, so
        // hasTexture is up to date by the time this runs.
        state.BindTexture(s, textures[s]->Name());
        state.BindSampler(s, samplers[s]);
    }
}

Result GlDevice::PrepareDraw(std::uint32_t type) {
    Activate();
    const bool points = type == PrimitiveType::PointList;
    // Point lists need a program of their own, so moving between points and other primitives
    // rebuilds the key; moving among the others does not.
    if (points != keyPoints) {
        keyPoints = points;
        keyDirty = true;
    }
    if (keyDirty) {
        BuildKey();
        std::string error;
        program = programs.Get(key, &error);
        // Cleared even when no program came out, so the same failing combination is not built
        // again on every draw. Those draws end with DeviceFailed until a state change marks the
        // key.
        keyDirty = false;
        lightsDirty = true;  // the active light list may have changed
        // Only the first failure is printed, so a broken combination does not fill stderr on every
        // frame.
        if (!program && !reportedCompileFailure) {
            std::fprintf(stderr, "gfx: generated program failed: %s\n", error.c_str());
            reportedCompileFailure = true;
        }
    }
    if (!program) return Result::DeviceFailed;
    // Has to come before UploadUniforms, since glUniform calls write to the program in use.
    state.UseProgram(program->name);
    UpdateDerived();
    UploadUniforms(*program);
    if (glStateDirty) ApplyGlState();
    BindStageTextures();
    state.BindDrawFramebuffer(targetFbo);
    // Comes last, so that only combinations whose program was built are recorded.
    NoteDrawSetup(type);
    return Result::Ok;
}

// ---- Draw set-ups ---------------------------------------------------------------------

void GlDevice::NoteDrawSetup(std::uint32_t type) {
    using namespace RenderState;
    const auto& rs = renderStates;
    const bool hasDepth = depthTarget != nullptr;
    DrawSetup d{};
    d.key = key;
    d.primitive = type == PrimitiveType::PointList ? SetupPoints
                  : (type == PrimitiveType::LineList || type == PrimitiveType::LineStrip) ? SetupLines
                                                                                            : SetupTriangles;
    // Only texture targets are flipped, so the flag tells them from the back buffer, for which
    // target stays 0.
    if (targetFlipped) {
        const GlTexture* t = static_cast<GlSurface*>(colorTarget)->Owner();
        d.target = t && t->FormatOf() == Format::X8R8G8B8 ? SetupTextureX8 : SetupTexture;
    }
    d.depthSurface = hasDepth;
    d.colorMask = std::uint8_t(rs[ColorWriteEnable] & 0xF);
    d.depthTest = hasDepth && rs[ZEnable] != 0;
    // With the test off GL neither compares nor writes depth, so both values stay 0 and do not
    // split one combination into several.
    if (d.depthTest) {
        d.depthWrite = rs[ZWriteEnable] != 0;
        d.depthFunc = SetupByte(rs[ZFunc]);
    }
    d.blend = rs[AlphaBlendEnable] != 0;
    if (d.blend) {
        d.srcBlend = SetupByte(rs[SrcBlend]);
        d.destBlend = SetupByte(rs[DestBlend]);
    }
    d.stencil = hasDepth && rs[StencilEnable] != 0;
    if (d.stencil) {
        d.stencilFunc = SetupByte(rs[StencilFunc]);
        d.stencilFail = SetupByte(rs[StencilFail]);
        d.stencilZFail = SetupByte(rs[StencilZFail]);
        d.stencilPass = SetupByte(rs[StencilPass]);
        d.stencilReadMask = std::uint8_t(rs[StencilMask] & 0xFF);
        d.stencilWriteMask = std::uint8_t(rs[StencilWriteMask] & 0xFF);
    }
    d.cull = SetupByte(rs[RenderState::CullMode]);
    for (std::uint32_t s = 0; s < key.stageCount; ++s) {
        if (!key.stages[s].hasTexture || !textures[s]) continue;
        SetupStage& st = d.stages[s];
        // Replaces the whole record, so the texture's own fields have to be set after it.
        st = SamplerSetup(s);
        const GlTexture& t = *textures[s];
        st.powerOfTwoWidth = PowerOfTwo(t.Width(0));
        st.powerOfTwoHeight = PowerOfTwo(t.Height(0));
        st.singleLevel = t.GetLevelCount() == 1;
        st.x8Target = t.IsRenderTarget() && t.FormatOf() == Format::X8R8G8B8;
    }
    // Neighbouring draws often share a set-up. Comparing with the last one spares them the hash
    // and the look-up in the set.
    if (haveLastSetup && d == lastSetup) return;
    lastSetup = d;
    haveLastSetup = true;
    setups.insert(d);
}

std::vector<std::uint8_t> GlDevice::DrawSetups() const {
    // The set has no fixed order; SerializeDrawSetups sorts the records, so equal sets give equal
    // bytes.
    return SerializeDrawSetups(std::vector<DrawSetup>(setups.begin(), setups.end()));
}

Result GlDevice::PrepareDrawSetups(const std::vector<std::uint8_t>& bytes) {
    // Having nothing recorded yet is no error, unlike bytes that cannot be parsed.
    if (bytes.empty()) return Result::Ok;
    const std::vector<DrawSetup> list = ParseDrawSetups(bytes);
    if (list.empty()) return Result::InvalidCall;
    Activate();

    // Small stand-ins with what the code depends on: the back buffer's formats and samples, a texture
    // target's format, each texture kind (power-of-two sides or not, one level or a chain, X8 target or not).
    constexpr GLsizei Side = 4;
    std::vector<GLuint> renderbuffers, framebuffers;
    // Makes a renderbuffer, leaves it bound and notes its name for deletion at the end. The
    // multisampled form follows the device's own sample count, so that the framebuffer matches the
    // real back buffer.
    auto renderbuffer = [&](GLenum format, bool multisampled) {
        GLuint rb = 0;
        GL_CHECK(glGenRenderbuffers(1, &rb));
        GL_CHECK(glBindRenderbuffer(GL_RENDERBUFFER, rb));
        if (multisampled && samples)
            GL_CHECK(glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(samples), format, Side, Side));
        else
            GL_CHECK(glRenderbufferStorage(GL_RENDERBUFFER, format, Side, Side));
        renderbuffers.push_back(rb);
        return rb;
    };
    GLuint targets[3][2] = {};  // [SetupTarget][depth surface]
    GlTexture* targetTextures[3] = {};
    GlTexture* kinds[16] = {};  // by power-of-two width, height, single level, X8 target
    auto target = [&](const DrawSetup& d) -> GLuint {
        // A reference into the table: the framebuffer is made for the first record that needs it
        // and reused by the others. 0 means not made.
        GLuint& fbo = targets[d.target][d.depthSurface];
        if (fbo) return fbo;
        const bool back = d.target == SetupBackBuffer;
        // Combinations this device cannot draw are skipped: depth when it has no depth buffer, or
        // a texture target with depth while the back buffer is multisampled, which SetRenderTarget
        // refuses too.
        if (d.depthSurface && (!backDepthFormat || (!back && samples))) return 0;
        GL_CHECK(glGenFramebuffers(1, &fbo));
        framebuffers.push_back(fbo);
        state.BindDrawFramebuffer(fbo);
        if (back) {
            GL_CHECK(glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                               renderbuffer(backColorFormat, true)));
        } else {
            GlTexture*& t = targetTextures[d.target];
            if (!t)
                GlTexture::Create(this, Side, Side, 1, UsageRenderTarget,
                                  d.target == SetupTextureX8 ? Format::X8R8G8B8 : Format::A8R8G8B8, Pool::Default, &t);
            if (!t) return fbo = 0;
            GL_CHECK(glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->Name(), 0));
        }
        if (d.depthSurface)
            GL_CHECK(glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, depthAttachment, GL_RENDERBUFFER,
                                               renderbuffer(backDepthFormat, back)));
        // Only the table entry is set to 0, so the record is skipped. The name is still in
        // framebuffers and is deleted with the rest.
        if (GL_CHECK_VALUE(glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER)) != GL_FRAMEBUFFER_COMPLETE) fbo = 0;
        return fbo;
    };
    auto kind = [&](const SetupStage& st) -> GlTexture* {
        // Each field is 0 or 1 after parsing and gives one bit: both sides powers of two, a chain
        // of levels and no X8 target is 1 + 2 = 3. The largest index is 15.
        GlTexture*& t = kinds[st.powerOfTwoWidth | st.powerOfTwoHeight << 1 | st.singleLevel << 2 | st.x8Target << 3];
        if (!t)
            GlTexture::Create(this, st.powerOfTwoWidth ? 4 : 3, st.powerOfTwoHeight ? 4 : 3, st.singleLevel ? 1 : 0,
                              st.x8Target ? UsageRenderTarget : UsageNone,
                              st.x8Target ? Format::X8R8G8B8 : Format::A8R8G8B8, Pool::Default, &t);
        return t;
    };

    // DrawOffScreen writes over the render states, the depth target and the flip, so all three are
    // saved here and put back after the loop.
    std::uint32_t savedStates[kRenderStateCount];
    std::memcpy(savedStates, renderStates, sizeof savedStates);
    Surface* savedDepth = depthTarget;
    const bool savedFlipped = targetFlipped;
    for (const DrawSetup& d : list) {
        // Prepared set-ups count as used, so DrawSetups later returns them together with those met
        // while drawing. A list saved again therefore does not lose entries.
        setups.insert(d);
        GlTexture* stageTextures[kMaxTextureStages] = {};
        bool complete = true;
        // If one of the textures cannot be made the whole record is left out, since a draw without
        // it would be a different combination.
        for (std::uint32_t s = 0; s < d.key.stageCount; ++s)
            if (d.key.stages[s].hasTexture && !(stageTextures[s] = kind(d.stages[s]))) complete = false;
        const GLuint fbo = complete ? target(d) : 0;
        if (fbo) DrawOffScreen(d, fbo, stageTextures);
    }
    std::memcpy(renderStates, savedStates, sizeof savedStates);
    depthTarget = savedDepth;
    targetFlipped = savedFlipped;

    for (GlTexture* t : kinds)
        if (t) t->Release();
    for (GlTexture* t : targetTextures)
        if (t) t->Release();
    for (GLuint fbo : framebuffers) {
        // GL may hand out a deleted name again. If the cache still held it, a later bind of a new
        // framebuffer with that name could be taken for already done.
        state.ForgetFramebuffer(fbo);
        GL_CHECK(glDeleteFramebuffers(1, &fbo));
    }
    if (!renderbuffers.empty()) GL_CHECK(glDeleteRenderbuffers(GLsizei(renderbuffers.size()), renderbuffers.data()));

    // Everything the stand-in draws touched is set again from the device's state at the next draw.
    keyDirty = glStateDirty = transformDirty = lightsDirty = true;
    program = nullptr;
    // The next draw enters its set-up in the set again instead of comparing it with one from
    // before; entering it twice does no harm.
    haveLastSetup = false;
    for (auto& dirty : samplerDirty) dirty = true;
    for (std::uint32_t g = 0; g < GroupCount; ++g) Touch(UniformGroup(g));
    // The framebuffer and the viewport have no mark that a later draw would act on for both, so
    // they are put back here.
    state.BindDrawFramebuffer(targetFbo);
    ApplyTargetViewport();
    return Result::Ok;
}

void GlDevice::DrawOffScreen(const DrawSetup& d, GLuint fbo, GlTexture* const* stageTextures) {
    std::string error;
    GlProgram* p = programs.Get(d.key, &error);
    // A program that does not build only costs this record; the list goes on.
    if (!p) return;
    using namespace RenderState;
    auto& rs = renderStates;
    // Written straight into the array, past SetRenderState, so no marks are set here.
    // PrepareDrawSetups restores the values and marks everything once at the end. The stencil
    // reference is not part of a set-up and keeps the device's value.
    rs[ZEnable] = d.depthTest;
    rs[ZWriteEnable] = d.depthWrite;
    rs[ZFunc] = d.depthFunc;
    rs[AlphaBlendEnable] = d.blend;
    rs[SrcBlend] = d.srcBlend;
    rs[DestBlend] = d.destBlend;
    rs[StencilEnable] = d.stencil;
    rs[StencilFunc] = d.stencilFunc;
    rs[StencilFail] = d.stencilFail;
    rs[StencilZFail] = d.stencilZFail;
    rs[StencilPass] = d.stencilPass;
    rs[StencilMask] = d.stencilReadMask;
    rs[StencilWriteMask] = d.stencilWriteMask;
    rs[ColorWriteEnable] = d.colorMask;
    rs[RenderState::CullMode] = d.cull;
    // ApplyGlState only asks whether there is a depth target, so the device's own surface can
    // stand for the small buffer attached to fbo.
    depthTarget = d.depthSurface ? depthSurface.get() : nullptr;
    targetFlipped = d.target != SetupBackBuffer;
    ApplyGlState();
    for (std::uint32_t s = 0; s < d.key.stageCount; ++s) {
        if (!stageTextures[s]) continue;
        ApplySamplerSetup(samplers[s], d.stages[s]);
        state.BindTexture(s, stageTextures[s]->Name());
        state.BindSampler(s, samplers[s]);
    }
    state.UseProgram(p->name);
    state.BindDrawFramebuffer(fbo);
    // Matches the side length of the targets made in PrepareDrawSetups.
    state.Viewport(0, 0, 4, 4);
    // One primitive; with no uniforms set it lands on no pixel, but the rasteriser builds its code for the
    // set-up before it looks at the vertices.
    static const std::uint8_t vertices[3 * kVertexStride] = {};
    state.BindVertexArray(streamVao);
    state.BindArrayBuffer(streamVertexBuffer);
    GL_CHECK(glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof vertices), vertices, GL_STREAM_DRAW));
    const GLenum mode = d.primitive == SetupPoints ? GL_POINTS : (d.primitive == SetupLines ? GL_LINES : GL_TRIANGLES);
    // Drawn without a DrawCallScope, so preparing set-ups does not add to the draw timing totals.
    GL_CHECK(glDrawArrays(mode, 0, mode == GL_POINTS ? 1 : (mode == GL_LINES ? 2 : 3)));
}

Result GlDevice::DrawPrimitive(std::uint32_t type, std::uint32_t startVertex, std::uint32_t primitiveCount) {
    if (!ValidPrimitive(type) || !stream) return Result::InvalidCall;
    if (primitiveCount == 0) return Result::Ok;
    const std::uint64_t n = ElementCount(type, primitiveCount);
    // Added in 64 bits, so a start near the top of the 32-bit range cannot wrap round to a valid
    // one. Passing also shows that n fits the 32-bit count GL takes.
    if (std::uint64_t(startVertex) + n > stream->VertexCount()) return Result::InvalidCall;
    Result r = PrepareDraw(type);
    if (Failed(r)) return r;
    // The stream's vertex array holds its buffer and layout. It is bound after PrepareDraw, just
    // before the draw that needs it.
    state.BindVertexArray(stream->VertexArray());
    const DrawCallScope timing;
    GL_CHECK(glDrawArrays(GlPrimitive(type), GLint(startVertex), GLsizei(n)));
    return Result::Ok;
}

Result GlDevice::DrawIndexedPrimitive(std::uint32_t type, std::uint32_t minIndex, std::uint32_t numVertices,
                                      std::uint32_t startIndex, std::uint32_t primitiveCount) {
    if (!ValidPrimitive(type) || !stream || !indices) return Result::InvalidCall;
    if (primitiveCount == 0) return Result::Ok;
    const std::uint64_t n = ElementCount(type, primitiveCount);
    if (std::uint64_t(startIndex) + n > indices->IndexCount()) return Result::InvalidCall;
    // Every index must name a vertex of the stream: checked against the buffer's largest
    // index, and only when that fails against the indices actually drawn.
    const std::uint64_t vertices = stream->VertexCount();
    // With base 100, 140 vertices and a largest index of 50 the quick test fails, since 150 >=
    // 140. If the drawn part goes only up to 30, the second test gives 130 and the draw is
    // allowed. minIndex and numVertices are not consulted.
    if (std::uint64_t(baseVertex) + indices->MaxIndex() >= vertices &&
        std::uint64_t(baseVertex) + indices->MaxIndexIn(startIndex, std::uint32_t(n)) >= vertices)
        return Result::InvalidCall;
    Result r = PrepareDraw(type);
    if (Failed(r)) return r;
    state.BindVertexArray(stream->VertexArray());
    // The index binding is stored in the stream's vertex array, so it is renewed only when another
    // index buffer is used with this stream. Serials are compared because GL may give a deleted
    // buffer's name to a new one.
    if (stream->BoundIndexSerial() != indices->Serial() || !GlStateCacheEnabled()) {
        GL_CHECK(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->Name()));
        stream->BoundIndexSerial() = indices->Serial();
    }
    const GLenum indexType = indices->IndexSize() == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    // With an index buffer bound, GL takes this pointer as a byte offset: start index 6 with
    // 16-bit indices is offset 12.
    const void* offset = reinterpret_cast<const void*>(std::uintptr_t(startIndex) * indices->IndexSize());
    const DrawCallScope timing;
    if (baseVertex)
        GL_CHECK(glDrawElementsBaseVertex(GlPrimitive(type), GLsizei(n), indexType, offset, GLint(baseVertex)));
    else
        GL_CHECK(glDrawElements(GlPrimitive(type), GLsizei(n), indexType, offset));
    return Result::Ok;
}

Result GlDevice::DrawPrimitiveUP(std::uint32_t type, std::uint32_t primitiveCount, const void* vertices,
                                 std::uint32_t stride) {
    if (!ValidPrimitive(type) || !vertices || stride != kVertexStride) return Result::InvalidCall;
    if (primitiveCount == 0) return Result::Ok;
    const std::uint64_t n = ElementCount(type, primitiveCount);
    Result r = PrepareDraw(type);
    if (Failed(r)) return r;
    // n is widened before the multiplication, so the byte count is not worked out in 32 bits.
    const std::size_t bytes = std::size_t(n) * kVertexStride;
    state.BindVertexArray(streamVao);
    state.BindArrayBuffer(streamVertexBuffer);
    // New storage of exactly this size for every draw: the previous contents stay with the draws still reading
    // them, so the upload never waits for them, and what is held meanwhile is no more than those draws' own
    // vertices (storage of the largest draw so far for every small one would pile up while frames are queued).
    GL_CHECK(glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), vertices, GL_STREAM_DRAW));
    {
        // The inner block ends the timing right after the draw, before the stream is released.
        const DrawCallScope timing;
        GL_CHECK(glDrawArrays(GlPrimitive(type), 0, GLsizei(n)));
    }
    // As on the emulated device, a draw from memory leaves no stream bound.
    SetStreamSource(0, nullptr, 0);
    return Result::Ok;
}

Result GlDevice::DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t numVertices,
                                        std::uint32_t primitiveCount, const void* indexData, std::uint32_t indexFormat,
                                        const void* vertices, std::uint32_t stride) {
    if (!ValidPrimitive(type) || !vertices || !indexData || stride != kVertexStride) return Result::InvalidCall;
    if (indexFormat != IndexFormat::Index16 && indexFormat != IndexFormat::Index32) return Result::InvalidCall;
    if (primitiveCount == 0) return Result::Ok;
    const std::uint64_t n = ElementCount(type, primitiveCount);
    // The vertices are uploaded from number 0, so the indices can be used as they are. With
    // minIndex 4 and numVertices 3, seven vertices are uploaded and indices 4 to 6 are accepted.
    // The caller's memory must hold all seven.
    const std::uint64_t vertexCount = std::uint64_t(minIndex) + numVertices;
    if (numVertices == 0 || vertexCount > 0xFFFFFFFFull) return Result::InvalidCall;
    const std::uint32_t indexSize = indexFormat == IndexFormat::Index32 ? 4 : 2;
    // Indices outside the vertices handed over would read beyond the caller's memory.
    for (std::uint64_t i = 0; i < n; ++i) {
        std::uint32_t v;
        if (indexSize == 4) {
            // Copied byte by byte in effect, because the caller's index memory need not be aligned
            // for its type.
            std::memcpy(&v, static_cast<const std::uint8_t*>(indexData) + i * 4, 4);
        } else {
            std::uint16_t s;
            std::memcpy(&s, static_cast<const std::uint8_t*>(indexData) + i * 2, 2);
            v = s;
        }
        if (v < minIndex || v >= vertexCount) return Result::InvalidCall;
    }
    Result r = PrepareDraw(type);
    if (Failed(r)) return r;
    const std::size_t vbytes = std::size_t(vertexCount) * kVertexStride;
    const std::size_t ibytes = std::size_t(n) * indexSize;
    state.BindVertexArray(streamVao);
    state.BindArrayBuffer(streamVertexBuffer);
    GL_CHECK(glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vbytes), vertices, GL_STREAM_DRAW));
    // Bound on every call, since BindElementBufferForUpload may have put another buffer into
    // streamVao.
    GL_CHECK(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIndexBuffer));
    GL_CHECK(glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(ibytes), indexData, GL_STREAM_DRAW));
    {
        const DrawCallScope timing;
        GL_CHECK(glDrawElements(GlPrimitive(type), GLsizei(n), indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                nullptr));
    }
    // Drawing from memory unbinds both the stream and the indices, so the caller has to set them
    // again before the next draw from buffers.
    SetStreamSource(0, nullptr, 0);
    SetIndices(nullptr, 0);
    return Result::Ok;
}

// ---- Textures -------------------------------------------------------------------------

Result GlDevice::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                               Format format, std::uint32_t pool, Texture** out) {
    if (!out) return Result::InvalidCall;
    GlTexture* t = nullptr;
    Result r = GlTexture::Create(this, width, height, levels, usage, format, pool, &t);
    *out = t;
    return r;
}

Result GlDevice::UpdateTexture(Texture* source, Texture* destination) {
    auto* src = static_cast<GlTexture*>(source);
    auto* dst = static_cast<GlTexture*>(destination);
    if (!src || !dst || src == dst) return Result::InvalidCall;
    // Copies go one way, from a texture in system memory to one that is not, and render targets
    // are left out as destinations.
    if (src->PoolOf() != Pool::SystemMem || dst->PoolOf() == Pool::SystemMem || dst->IsRenderTarget())
        return Result::InvalidCall;
    if (src->Width(0) != dst->Width(0) || src->Height(0) != dst->Height(0)) return Result::InvalidCall;
    // Both textures have the same top size, so equal level numbers have equal sizes. If one has
    // fewer levels, only the shared ones are copied.
    const std::uint32_t levels = std::min(src->GetLevelCount(), dst->GetLevelCount());
    for (std::uint32_t i = 0; i < levels; ++i) {
        // The pixels are set before UploadLevel sends that level to GL.
        dst->Pixels(i) = src->Pixels(i);
        dst->UploadLevel(i);
    }
    return Result::Ok;
}

Result GlDevice::CreateTextureFromFile(const char* path, Texture** out) {
    if (!out) return Result::InvalidCall;
    *out = nullptr;
    if (!path) return Result::InvalidCall;
    Image image;
    std::string reason;
    // The size limit goes along, so a picture too large for the renderer is refused while loading.
    // Every loading failure is returned as NotAvailable, and the text of the reason is not passed
    // on.
    if (!LoadImageFile(path, &image, &reason, maxTextureSize)) return Result::NotAvailable;
    GlTexture* t = nullptr;
    Result r = GlTexture::Create(this, image.width, image.height, 0, UsageNone, Format::A8R8G8B8, Pool::Default, &t);
    if (Failed(r)) return r;
    t->Pixels(0) = std::move(image.pixels);
    t->UploadLevel(0);
    // The smaller levels are filtered from level 0, so its pixels have to be in place first.
    r = t->FilterMipLevels();
    if (Failed(r)) {
        // The caller has not been given the texture yet, so its only reference is dropped here and
        // *out stays null.
        t->Release();
        return r;
    }
    *out = t;
    return Result::Ok;
}

}  // namespace gfx
