/*
 * Makes the devices the graphics tests draw on, brings them back to a known state, builds simple
 * geometry and textures, and reads frames back to be compared or saved. MakeDevice notes the
 * surfaces a device starts with in a shared map, and ResetState looks them up there to bind them
 * again, so a test may draw to other targets. A test usually gets a device, resets it, draws,
 * calls Read and checks pixels with Near. Failures inside the helpers are reported by expectations
 * that do not stop the test, so callers must check returned pointers for null themselves.
 */
#include "gfx_test_util.h"

#include "platform/gfx/image_file.h"

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

namespace gfxtest {

using namespace gfx;

namespace {
// Each device's back buffer and depth-stencil surface, as they were at creation.
std::map<GraphicsDevice*, std::pair<Surface*, Surface*>>& OwnSurfaces() {
    // Being local to the function, the map is built on first use, whatever order other statics
    // start in. Entries are not removed; a new device at the address of a destroyed one overwrites
    // the old entry.
    static std::map<GraphicsDevice*, std::pair<Surface*, Surface*>> surfaces;
    return surfaces;
}
}  // namespace

// Returns null if creation fails; otherwise the caller owns the device.
GraphicsDevice* MakeDevice(std::uint32_t width, std::uint32_t height, std::uint32_t samples, Format depth) {
    PresentParameters p;
    p.backBufferWidth = width;
    p.backBufferHeight = height;
    p.backBufferFormat = Format::X8R8G8B8;
    p.multiSampleType = samples;
    p.windowed = true;
    // Passing Format::Unknown as the depth format asks for a device without a depth-stencil
    // surface.
    p.enableAutoDepthStencil = depth != Format::Unknown;
    p.autoDepthStencilFormat = depth;
    GraphicsDevice* device = nullptr;
    std::string reason;
    Result r = CreateGlDevice(p, nullptr, &device, &reason);
    EXPECT_EQ(r, Result::Ok) << reason;
    // The surfaces must be noted now, before a test can bind others, or ResetState would restore
    // the wrong ones.
    if (device) OwnSurfaces()[device] = {device->GetRenderTarget(), device->GetDepthStencilSurface()};
    return device;
}

// The device is made on the first call and handed out again later, so tests share its state and
// should call ResetState first. A failed creation is kept too: later calls return the same null
// without trying again.
GraphicsDevice* SharedDevice() {
    // Lives until the process ends, like the show's device.
    static GraphicsDevice* device = MakeDevice(kSize, kSize, 0);
    return device;
}

void ResetState(GraphicsDevice* d) {
    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // A device that did not come from MakeDevice is not in the map and keeps the targets it has.
    const auto found = OwnSurfaces().find(d);
    if (found != OwnSurfaces().end()) d->SetRenderTarget(found->second.first, found->second.second);
    d->SetTransform(TransformType::World0, identity);
    d->SetTransform(TransformType::View, identity);
    d->SetTransform(TransformType::Projection, identity);
    for (std::uint32_t s = 0; s < 8; ++s) {
        d->SetTransform(TextureTransformOf(s), identity);
        d->SetTexture(s, nullptr);
        // Stage 0 passes the vertex colour through and the others are off, so a bound texture has
        // no effect until a test changes the operation.
        d->SetTextureStageState(s, TextureStageState::ColorOp, s == 0 ? TextureOp::SelectArg1 : TextureOp::Disable);
        d->SetTextureStageState(s, TextureStageState::ColorArg1, s == 0 ? TextureArg::Diffuse : TextureArg::Texture);
        d->SetTextureStageState(s, TextureStageState::ColorArg2, TextureArg::Current);
        d->SetTextureStageState(s, TextureStageState::ColorArg0, TextureArg::Current);
        d->SetTextureStageState(s, TextureStageState::AlphaOp, s == 0 ? TextureOp::SelectArg1 : TextureOp::Disable);
        d->SetTextureStageState(s, TextureStageState::AlphaArg1, s == 0 ? TextureArg::Diffuse : TextureArg::Texture);
        d->SetTextureStageState(s, TextureStageState::AlphaArg2, TextureArg::Current);
        d->SetTextureStageState(s, TextureStageState::AlphaArg0, TextureArg::Current);
        d->SetTextureStageState(s, TextureStageState::TexCoordIndex, s);
        d->SetTextureStageState(s, TextureStageState::TextureTransformFlags, 0);
        d->SetTextureStageState(s, TextureStageState::MinFilter, TextureFilter::Point);
        d->SetTextureStageState(s, TextureStageState::MagFilter, TextureFilter::Point);
        d->SetTextureStageState(s, TextureStageState::MipFilter, TextureFilter::None);
        d->SetTextureStageState(s, TextureStageState::AddressU, TextureAddress::Wrap);
        d->SetTextureStageState(s, TextureStageState::AddressV, TextureAddress::Wrap);
    }
    for (std::uint32_t i = 0; i < kMaxLightSlots; ++i) d->LightEnable(i, false);
    using namespace RenderState;
    // One and Zero as blend factors mean plain replacement, and 15 opens all four colour channels.
    // Names that exist both in gfx and in RenderState, such as CullMode, are written in full
    // because the using directive makes the short form ambiguous.
    const std::pair<std::uint32_t, std::uint32_t> states[] = {
        {Lighting, 0}, {ColorVertex, 1}, {SpecularEnable, 0}, {FogEnable, 0}, {AlphaBlendEnable, 0},
        {AlphaTestEnable, 0}, {SrcBlend, Blend::One}, {DestBlend, Blend::Zero}, {RenderState::CullMode, gfx::CullMode::None},
        {ZEnable, 0}, {ZWriteEnable, 1}, {ZFunc, Compare::LessEqual}, {StencilEnable, 0},
        {StencilFail, StencilOp::Keep}, {StencilZFail, StencilOp::Keep}, {StencilPass, StencilOp::Keep},
        {StencilFunc, Compare::Always}, {StencilRef, 0}, {StencilMask, 0xFFFFFFFFu}, {StencilWriteMask, 0xFFFFFFFFu},
        {RenderState::ShadeMode, gfx::ShadeMode::Gouraud}, {ColorWriteEnable, 15}, {PointSpriteEnable, 0},
        {PointScaleEnable, 0}, {PointSize, FloatBits(1.0f)}, {Ambient, 0}, {LocalViewer, 1},
        {TextureFactor, 0xFFFFFFFFu}, {FogVertexMode, FogMode::None}, {FogTableMode, FogMode::None},
    };
    // A state missing from the table keeps its last value, so a test that changes one must put it
    // back or add it above.
    for (auto [s, v] : states) d->SetRenderState(s, v);
}

// Takes y0 as the bottom and y1 as the top; swapping them turns the quad over and reverses its
// winding. Quad(-1, 0, 1, 1, ...) covers the top half of the target.
std::vector<Vertex> Quad(float x0, float y0, float x1, float y1, float z, std::uint32_t color) {
    // Corners top-left, top-right, bottom-right, bottom-left (y up in clip space):
    // clockwise on screen.
    Vertex tl = V(x0, y1, z, color, 0, 0), tr = V(x1, y1, z, color, 1, 0);
    Vertex br = V(x1, y0, z, color, 1, 1), bl = V(x0, y0, z, color, 0, 1);
    // Two triangles share the diagonal from top left to bottom right, giving six vertices for a
    // triangle list.
    return {tl, tr, br, tl, br, bl};
}

Frame Read(GraphicsDevice* device) {
    Frame f;
    EXPECT_EQ(device->ReadBackBuffer(&f.pixels, &f.width, &f.height), Result::Ok);
    return f;
}

void Save(const Frame& frame, const std::string& name) {
    std::filesystem::create_directories("frames");
    // Small frames are written four times larger (each pixel a 4x4 block) to be seen.
    const std::uint32_t k = frame.width <= 128 ? 4 : 1;
    // The cast comes first so that the whole product is computed as size_t and cannot wrap at 32
    // bits.
    std::vector<std::uint32_t> big(std::size_t(frame.width) * k * frame.height * k);
    // Dividing by k repeats the source pixels: with k = 4, target pixel (5, 9) takes source pixel
    // (1, 2).
    for (std::uint32_t y = 0; y < frame.height * k; ++y)
        for (std::uint32_t x = 0; x < frame.width * k; ++x) big[std::size_t(y) * frame.width * k + x] = frame.At(x / k, y / k);
    std::string reason;
    WritePngFile("frames/" + name + ".png", big.data(), frame.width * k, frame.height * k, PngAlpha::Opaque, &reason);
}

::testing::AssertionResult Near(std::uint32_t got, float r, float g, float b, int tol) {
    // Clamps to 0..1 and rounds to a byte, so 0.5 becomes 127.5 and then 128.
    auto ch = [](float v) { return int(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
    const int er = ch(r), eg = ch(g), eb = ch(b);
    // The tolerance is inclusive and applies to each channel by itself; alpha is not compared.
    if (std::abs(R(got) - er) <= tol && std::abs(G(got) - eg) <= tol && std::abs(B(got) - eb) <= tol)
        return ::testing::AssertionSuccess();
    char text[160];
    std::snprintf(text, sizeof text, "got (%d, %d, %d), expected (%d, %d, %d) within %d", R(got), G(got), B(got), er,
                  eg, eb, tol);
    return ::testing::AssertionFailure() << text;
}

}  // namespace gfxtest

namespace gfxtest {

// The vector must hold at least width * height pixels, which fill level 0. The caller releases the
// texture.
gfx::Texture* MakeTexture(gfx::GraphicsDevice* d, std::uint32_t width, std::uint32_t height,
                          const std::vector<std::uint32_t>& pixels, std::uint32_t levels) {
    gfx::Texture* t = nullptr;
    EXPECT_EQ(d->CreateTexture(width, height, levels, gfx::UsageNone, gfx::Format::A8R8G8B8, gfx::Pool::Default, &t),
              gfx::Result::Ok);
    if (!t) return nullptr;
    gfx::LockedRect lr{};
    EXPECT_EQ(t->LockRect(0, &lr), gfx::Result::Ok);
    // Rows are copied one at a time because the pitch may be larger than the width * 4 bytes of a
    // row.
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(static_cast<std::uint8_t*>(lr.bits) + std::size_t(y) * lr.pitch, pixels.data() + y * width,
                    width * 4);
    EXPECT_EQ(t->UnlockRect(0), gfx::Result::Ok);
    return t;
}

// For row vectors: w becomes z, and depth runs from 0 at zNear to 1 at zFar, which must differ.
// With 1 and 3, q is 1.5: z = 1 gives 1.5 - 1.5 = 0, and z = 3 gives (4.5 - 1.5) / 3 = 1.
void Perspective(float m[16], float zNear, float zFar) {
    const float q = zFar / (zFar - zNear);
    const float r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, q, 1, 0, 0, -q * zNear, 0};
    std::memcpy(m, r, sizeof r);
}

}  // namespace gfxtest
