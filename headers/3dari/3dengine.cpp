/*
 * Carries drawing and render-state calls to a graphics device and keeps beside it the state that
 * one call must remember for another: winding, mip filter, matrices, billboard mode and target
 * size. The factory lists each adapter's display modes, narrows them to one that fits the
 * settings, creates the device and hands it to a new engine through Start. Start must run before
 * the other engine calls, since they go through the device it stores. View and projection changes
 * mark a cached product stale, and the culling test rebuilds it when next needed.
 */
#include "headers/3dari/3dengine.h"

#include "headers/3dari/assert.h"
#include "headers/3dari/textureman.h"
#include "platform/gfx/view_culling_switch.h"

#include <algorithm>
#include <cmath>

using namespace gfx;

// ---- Formats ----------------------------------------------------------------------------

namespace {

// The rows are read in both directions, format to bit counts and back, so no two rows may share
// the same three counts. If they did, the reverse search would only ever find the first of them.
struct FormatRow {
    gfx::Format format;
    // The counts are bits per pixel, colour bits and alpha bits, in that order. A1R5G5B5 is
    // therefore {16, 15, 1}, while X1R5G5B5 has the same size with no alpha, {16, 15, 0}.
    PixelFormatInfo info;
};

constexpr FormatRow formatTable[] = {
    {gfx::Format::R8G8B8, {24, 24, 0}},   {gfx::Format::A8R8G8B8, {32, 24, 8}},
    {gfx::Format::X8R8G8B8, {32, 24, 0}}, {gfx::Format::R5G6B5, {16, 16, 0}},
    {gfx::Format::X1R5G5B5, {16, 15, 0}}, {gfx::Format::A1R5G5B5, {16, 15, 1}},
    {gfx::Format::P8, {8, 8, 0}},
};

}  // namespace

// A format without a row gives three zeros. No row holds three zeros, so passing that result to
// FormatOf yields Unknown instead of some real format.
PixelFormatInfo PixelFormatOf(gfx::Format format)
{
    for (const FormatRow& row : formatTable)
        if (row.format == format) return row.info;
    return {0, 0, 0};
}

// With displayFormat set, the alpha formats turn into their X counterparts of the same layout:
// {32, 24, 8} gives X8R8G8B8 for display, but A8R8G8B8 otherwise. Counts that match no row give
// Unknown.
gfx::Format FormatOf(const PixelFormatInfo& info, bool displayFormat)
{
    for (const FormatRow& row : formatTable) {
        if (!(row.info == info)) continue;
        if (displayFormat && row.format == gfx::Format::A8R8G8B8) return gfx::Format::X8R8G8B8;
        if (displayFormat && row.format == gfx::Format::A1R5G5B5) return gfx::Format::X1R5G5B5;
        return row.format;
    }
    return gfx::Format::Unknown;
}

// With stencil, 24 and 32 bits both give D24S8, and 16 bits gives D15S1, which spends one depth
// bit on the stencil. Depths other than 16, 24 and 32 give Unknown, which the caller has to check
// for.
gfx::Format DepthFormatOf(std::int32_t depthBits, bool withStencil)
{
    switch (depthBits) {
    case 16: return withStencil ? gfx::Format::D15S1 : gfx::Format::D16;
    case 24: return withStencil ? gfx::Format::D24S8 : gfx::Format::D24X8;
    case 32: return withStencil ? gfx::Format::D24S8 : gfx::Format::D32;
    default: return gfx::Format::Unknown;
    }
}

// ---- Engine -----------------------------------------------------------------------------

Engine::Engine() = default;

Engine::~Engine()
{
    // Textures go before the device whose objects they hold.
    textureManager.reset();
    device.reset();
}

// Takes over the device from the setup. The stage count has to be stored before ApplyInitialState
// runs, because calls for AllStages loop up to it and would otherwise miss stages.
void Engine::Start(EngineSetup setup)
{
    VORN_ASSERT(setup.device != nullptr);
    device = std::move(setup.device);
    window = setup.window;
    settings = setup.settings;
    backBufferFormat = setup.backBufferFormat;
    depthFormat = setup.depthFormat;
    multisampleType = setup.multisampleType;
    // The adapter's own figure is capped at kMaxTextureStages, so AllStages never reaches past
    // either limit.
    maxTextureStages = std::min<dword>(setup.maxTextureStages, kMaxTextureStages);
    // The device's first colour and depth surfaces are remembered here, so that
    // RestoreRenderTarget can bring them back after drawing into a texture.
    backBuffer = device ? device->GetRenderTarget() : nullptr;
    depthSurface = device ? device->GetDepthStencilSurface() : nullptr;
    targetWidth = device ? device->BackBufferWidth() : 0;
    targetHeight = device ? device->BackBufferHeight() : 0;
    textureManager = std::make_unique<TextureManager>(this);
    ApplyInitialState();
}

// Brings the device and the remembered fields into step by going through the engine's own setters.
// SetFrontFace comes after SetCulling(1) and so sends the cull mode again with the chosen winding.
// SetBillboard(0) also sends world matrix 0. The projection is set for 45 degrees at 4:3, but no
// view matrix is sent here.
void Engine::ApplyInitialState()
{
    device->SetRenderState(RenderState::LocalViewer, 1);
    SetPrimitiveType(PrimitiveType::TriangleList);
    SetCulling(1);
    SetFrontFace(Winding::CullCounterClockwise);
    SetLighting(1);
    SetColorVertex(0);
    SetAmbient(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    SetMipmapping(1, AllStages);
    SetTextureFilter(1, AllStages);
    SetBillboard(0);
    SetSpecular(1);
    Matrix4 projection;
    PerspectiveMatrix(projection, 0.7853982f, 1.3333334f, 1.0f, 10000.0f);
    SetProjectionMatrix(projection);
}

// Runs fn for one stage or, for AllStages, for stages 0 to maxTextureStages - 1. A single stage
// number is passed on as given and is not compared with that limit.
template <class Fn>
void Engine::ForStages(dword stage, Fn fn)
{
    if (stage == AllStages) {
        for (dword s = 0; s < maxTextureStages; ++s) fn(s);
    } else {
        fn(stage);
    }
}

void Engine::SendMatrix(dword transform, const Matrix4& matrix)
{
    device->SetTransform(transform, matrix.Data());
}

// Frame and drawing.

void Engine::ClearColor(dword argb)
{
    device->Clear(ClearFlag::Target, argb, 1.0f, 0);
}

void Engine::ClearDepth(float depth)
{
    device->Clear(ClearFlag::ZBuffer, 0, depth, 0);
}

void Engine::ClearDepthStencil(float depth, byte stencil)
{
    device->Clear(ClearFlag::ZBuffer | ClearFlag::Stencil, 0, depth, stencil);
}

Result Engine::Present()
{
    return device->Present();
}

// A null array is accepted only together with a count of 0. Three vertices make one primitive and
// a remainder is dropped, so 7 vertices draw 2 triangles.
bool Engine::DrawVertices(const Vertex* vertices, dword vertexCount)
{
    if (!vertices && vertexCount) return false;
    return Succeeded(device->DrawPrimitiveUP(primitiveType, vertexCount / 3, vertices, VertexStride));
}

bool Engine::DrawIndexedVertices(const Vertex* vertices, const word* indices, dword vertexCount, dword indexCount)
{
    if ((!vertices && vertexCount) || (!indices && indexCount)) return false;
    return Succeeded(device->DrawIndexedPrimitiveUP(primitiveType, 0, vertexCount, indexCount / 3, indices,
                                                    IndexFormat::Index16, vertices, VertexStride));
}

bool Engine::DrawBuffers(VertexBuffer* vertexBuffer, IndexBuffer* indexBuffer)
{
    // A mesh whose upload failed has no buffers: it draws nothing.
    if (!vertexBuffer || !indexBuffer) return false;
    // Both counts come from the buffer sizes in bytes, so the whole of each buffer is drawn and
    // spare room at its end would be drawn too. Indices take 2 bytes each: an index buffer of 72
    // bytes holds 36 indices, which is 12 triangles.
    const dword vertexCount = vertexBuffer->GetDesc().size / VertexStride;
    const dword indexCount = indexBuffer->GetDesc().size / 2;
    device->SetStreamSource(0, vertexBuffer, VertexStride);
    device->SetIndices(indexBuffer, 0);
    const Result result = device->DrawIndexedPrimitive(primitiveType, 0, vertexCount, 0, indexCount / 3);
    // Both bindings are cleared after the draw, whether it succeeded or not, so the device is not
    // left set to this mesh's buffers.
    device->SetIndices(nullptr, 0);
    device->SetStreamSource(0, nullptr, VertexStride);
    return Succeeded(result);
}

// Returns true only when the box, given in the space that the world matrix starts from, lies
// wholly outside the widened view. A false result means the mesh must be drawn, which is also the
// answer when culling is off, a billboard is active or the box is empty.
bool Engine::OutsideView(const Bounds& box, const Matrix4& world, CullKind kind, float reach)
{
    // A kind beyond the known ones is counted under 0, which keeps the index inside the counters.
    // The asked count rises before the early return, so it includes boxes that were never tested.
    const dword k = dword(kind) < CullKindCount ? dword(kind) : 0;
    ++cullCounts.asked[k];
    // In billboard mode the device draws under a matrix of its own making, not world matrix 0.
    if (!ViewCullingEnabled() || billboard || box.empty) return false;
    // The product is built only when the view or projection has changed since the last test, so a
    // run of meshes under one camera shares a single multiplication. Code that writes either
    // matrix must set the stale flag, or boxes are tested against an old camera.
    if (viewProjectionStale) {
        viewProjection = viewMatrix * projectionMatrix;
        viewProjectionStale = false;
    }
    // Sideways a sixteenth of the view, or 4 pixels of the target when that is more: the device moves pixel centres
    // by half a pixel and fills by its own edge rule, and the product below rounds otherwise than the device's.
    // In depth only rounding differs, and the scenes' projections (w = z + 1, far planes of 10000 and more) leave
    // depth/w within a hair of 1 far beyond the far plane: a wide margin there would never cull.
    constexpr float ShareOfView = 1.0f / 16.0f;
    constexpr float Pixels = 4.0f;
    constexpr float ShareOfDepth = 1.0f / 1024.0f;
    ViewMargins margins;
    // The view is 2 units across after division by w, so 4 pixels are 8 / width. A target 64 wide
    // gives 0.125, more than the sixteenth (0.0625); from 128 pixels upward the sixteenth wins. A
    // width of 0 falls back to a margin of 1 and avoids the division.
    margins.x = std::max(ShareOfView, targetWidth ? 2.0f * Pixels / float(targetWidth) : 1.0f);
    margins.y = std::max(ShareOfView, targetHeight ? 2.0f * Pixels / float(targetHeight) : 1.0f);
    margins.depth = ShareOfDepth;
    margins.reach = reach;
    if (!ViewVolume(world * viewProjection, margins).Outside(box)) return false;
    ++cullCounts.culled[k];
    return true;
}

// The count is in vertices and is turned into bytes with VertexStride. The result pointer is
// cleared before the attempt and again after a failure, so a caller that gets false also finds
// null, which DrawBuffers accepts by drawing nothing.
bool Engine::CreateVertexBuffer(dword vertexCount, dword usage, VertexBuffer** out)
{
    *out = nullptr;
    if (Succeeded(device->CreateVertexBuffer(vertexCount * VertexStride, usage, VertexFormatCode, Pool::Default, out)))
        return true;
    *out = nullptr;
    return false;
}

// Render states. Flags travel as 0 or the byte's own value.

void Engine::SetCulling(byte enabled)
{
    // Turning culling on sends the winding last chosen through SetFrontFace, which is kept while
    // culling is off.
    device->SetRenderState(RenderState::CullMode, enabled ? cullMode : dword(CullMode::None));
    cullingEnabled = enabled;
}

void Engine::SetFrontFace(dword winding)
{
    // The device names the winding it culls the other way round: its CW culls what is counter-clockwise here.
    cullMode = winding == Winding::CullCounterClockwise ? CullMode::CCW : CullMode::CW;
    // With culling off only the stored mode changes; sending it now would switch culling on. The
    // next SetCulling(1) picks it up.
    if (cullingEnabled) SetCulling(1);
}

void Engine::SetColorWrite(byte red, byte green, byte blue, byte alpha)
{
    const dword mask = (red ? ColorWrite::Red : 0u) | (green ? ColorWrite::Green : 0u) |
                       (blue ? ColorWrite::Blue : 0u) | (alpha ? ColorWrite::Alpha : 0u);
    device->SetRenderState(RenderState::ColorWriteEnable, mask);
}

void Engine::SetAlphaBlending(byte enabled)
{
    device->SetRenderState(RenderState::AlphaBlendEnable, enabled);
}

void Engine::SetBlendFactors(dword source, dword destination)
{
    device->SetRenderState(RenderState::SrcBlend, source);
    device->SetRenderState(RenderState::DestBlend, destination);
}

void Engine::SetDepthTest(byte enabled)
{
    device->SetRenderState(RenderState::ZEnable, enabled);
}

void Engine::SetDepthWrite(byte enabled)
{
    device->SetRenderState(RenderState::ZWriteEnable, enabled);
}

void Engine::SetStencil(byte enabled)
{
    device->SetRenderState(RenderState::StencilEnable, enabled);
}

void Engine::SetStencilOps(dword fail, dword depthFail, dword pass)
{
    device->SetRenderState(RenderState::StencilPass, pass);
    device->SetRenderState(RenderState::StencilFail, fail);
    device->SetRenderState(RenderState::StencilZFail, depthFail);
}

void Engine::SetStencilFunc(dword comparison)
{
    device->SetRenderState(RenderState::StencilFunc, comparison);
}

void Engine::SetStencilRef(dword value)
{
    device->SetRenderState(RenderState::StencilRef, value);
}

void Engine::SetTextureFactor(dword argb)
{
    device->SetRenderState(RenderState::TextureFactor, argb);
}

void Engine::SetLighting(byte enabled)
{
    device->SetRenderState(RenderState::Lighting, enabled);
}

void Engine::SetColorVertex(byte enabled)
{
    device->SetRenderState(RenderState::ColorVertex, enabled);
}

void Engine::SetAmbient(const ColorRGBA& color)
{
    // alpha, red, green, blue, each times 255 truncated: the ARGB packing of the colour.
    device->SetRenderState(RenderState::Ambient, color.ToARGB());
}

void Engine::SetShadeMode(dword mode)
{
    device->SetRenderState(RenderState::ShadeMode, mode);
}

void Engine::SetSpecular(byte enabled)
{
    device->SetRenderState(RenderState::SpecularEnable, enabled);
}

void Engine::SetMaterial(const MaterialRecord& material)
{
    device->SetMaterial(material);
}

// Texture stages.

void Engine::SetTexture(dword stage, Texture* texture)
{
    ForStages(stage, [&](dword s) { device->SetTexture(s, texture); });
}

// Presets 0 to 3 choose a pair of filters: point, linear with point mips, linear throughout, and
// anisotropic with linear mips. Another value is taken as the filter itself and used for
// minifying, magnifying and mips alike.
void Engine::SetTextureFilter(dword preset, dword stage)
{
    dword minMag, mip;
    switch (preset) {
    case 0: minMag = TextureFilter::Point; mip = TextureFilter::Point; break;
    case 1: minMag = TextureFilter::Linear; mip = TextureFilter::Point; break;
    case 2: minMag = TextureFilter::Linear; mip = TextureFilter::Linear; break;
    case 3: minMag = TextureFilter::Anisotropic; mip = TextureFilter::Linear; break;
    default: minMag = preset; mip = preset; break;
    }
    // One mip filter is remembered for the whole engine, not one for each stage. After preset 2 on
    // stage 1 alone, SetMipmapping(1, AllStages) sends linear mips to every stage. It is stored
    // even while mipmapping is off and the stages receive None.
    mipFilter = mip;
    ForStages(stage, [&](dword s) {
        device->SetTextureStageState(s, TextureStageState::MinFilter, minMag);
        device->SetTextureStageState(s, TextureStageState::MagFilter, minMag);
        device->SetTextureStageState(s, TextureStageState::MipFilter,
                                     mipmapping ? mipFilter : dword(TextureFilter::None));
    });
}

// Turning mipmapping off sends None but leaves mipFilter alone, so turning it on again brings back
// the filter of the last preset.
void Engine::SetMipmapping(byte enabled, dword stage)
{
    mipmapping = enabled;
    ForStages(stage, [&](dword s) {
        device->SetTextureStageState(s, TextureStageState::MipFilter,
                                     enabled ? mipFilter : dword(TextureFilter::None));
    });
}

void Engine::DisableStage(dword stage)
{
    ForStages(stage, [&](dword s) { device->SetTextureStageState(s, TextureStageState::ColorOp, TextureOp::Disable); });
}

// Argument 0 is sent only when it is not 0. Otherwise the stage keeps the value it had, so an
// operation that reads a third argument must be given one here.
void Engine::SetColorOp(dword stage, dword operation, dword argument1, dword argument2, dword argument0)
{
    ForStages(stage, [&](dword s) {
        device->SetTextureStageState(s, TextureStageState::ColorOp, operation);
        device->SetTextureStageState(s, TextureStageState::ColorArg1, argument1);
        device->SetTextureStageState(s, TextureStageState::ColorArg2, argument2);
        if (argument0) device->SetTextureStageState(s, TextureStageState::ColorArg0, argument0);
    });
}

void Engine::SetAlphaOp(dword stage, dword operation, dword argument1, dword argument2, dword argument0)
{
    ForStages(stage, [&](dword s) {
        device->SetTextureStageState(s, TextureStageState::AlphaOp, operation);
        device->SetTextureStageState(s, TextureStageState::AlphaArg1, argument1);
        device->SetTextureStageState(s, TextureStageState::AlphaArg2, argument2);
        if (argument0) device->SetTextureStageState(s, TextureStageState::AlphaArg0, argument0);
    });
}

void Engine::SetTexCoordIndex(dword stage, dword value)
{
    ForStages(stage, [&](dword s) { device->SetTextureStageState(s, TextureStageState::TexCoordIndex, value); });
}

void Engine::SetTextureTransformFlags(dword stage, dword value)
{
    ForStages(stage,
              [&](dword s) { device->SetTextureStageState(s, TextureStageState::TextureTransformFlags, value); });
}

void Engine::SetVertexShader(dword handle)
{
    device->SetVertexShader(handle);
}

void Engine::SetPixelShader(dword handle)
{
    device->SetPixelShader(handle);
}

// Transforms and render targets.

void Engine::SetWorldMatrix(const Matrix4& matrix, dword BlendIndex)
{
    VORN_ASSERT(BlendIndex < 256);
    worldMatrices[BlendIndex] = matrix;
    if (billboard)
        ApplyWorldTransform();
    else
        SendMatrix(WorldTransformOf(BlendIndex), matrix);
}

void Engine::SetViewMatrix(const Matrix4& matrix)
{
    // Stored before anything is sent, since the billboard step at the end inverts this field to
    // find the camera's direction.
    viewMatrix = matrix;
    viewProjectionStale = true;
    // The view is sent in billboard mode too: the billboard is recomputed for this view,
    // and drawing with an older view would not face it.
    SendMatrix(TransformType::View, matrix);
    if (billboard) ApplyWorldTransform();
}

void Engine::SetProjectionMatrix(const Matrix4& matrix)
{
    projectionMatrix = matrix;
    viewProjectionStale = true;
    SendMatrix(TransformType::Projection, matrix);
}

void Engine::SetTextureMatrix(const Matrix4& matrix, dword TextureStage)
{
    VORN_ASSERT(TextureStage < 8);
    textureMatrices[TextureStage] = matrix;
    SendMatrix(TextureTransformOf(TextureStage), matrix);
}

// Resends world matrix 0 at once, so both entering and leaving billboard mode take effect without
// a new SetWorldMatrix call.
void Engine::SetBillboard(byte enabled)
{
    billboard = enabled;
    ApplyWorldTransform();
}

void Engine::ApplyWorldTransform()
{
    if (!billboard) {
        SendMatrix(WorldTransformOf(0), worldMatrices[0]);
        return;
    }
    // Only the position of world matrix 0 is kept; the billboard turns to face the camera.
    Vector3 position;
    position.TransformPoint(worldMatrices[0]);
    Matrix4 translation;
    translation.SetTranslation(position.x, position.y, position.z);

    // The inverse of the view matrix places the camera in the world, and its row 2 is the camera's
    // z axis there, the direction it looks along.
    const Vector4 forwardRow = viewMatrix.Inverse().GetRow(2);
    const Vector3 forward(forwardRow.x, forwardRow.y, forwardRow.z);

    // Yaw toward the camera. Looking straight along the y axis (x and z both 0) gives
    // 0/0; the yaw is then taken as that of a forward axis along +z.
    const float ratio = (forward.x == 0.0f && forward.z == 0.0f) ? 0.0f : forward.z / forward.x;
    // The two branches make up for atan covering only half a turn. A forward of (1, 0, 1) has
    // ratio 1 and gives pi/2 - pi/4 = pi/4; (-1, 0, 1) has ratio -1 and gives pi/4 - pi/2 = -pi/4.
    const float yaw = forward.x > 0.0f ? 1.5707964f - std::atan(ratio) : -std::atan(ratio) - 1.5707964f;
    Matrix4 rotation;
    rotation.Rotate(0.0f, yaw, 0.0f);

    Vector3 side(1.0f, 0.0f, 0.0f);
    // The side and back axes are turned by the yaw first, so that the pitch is measured from the
    // yawed position and made about the billboard's own side axis.
    side.TransformPoint(rotation);
    Vector3 back(0.0f, 0.0f, -1.0f);
    back.TransformPoint(rotation);

    // Pitch; the cosine is kept inside [-1, 1] so rounding cannot make acos fail.
    const float cosine = Clamp(back.Dot(forward.Normalized()), -1.0f, 1.0f);
    rotation.RotateAxis(side, std::acos(cosine));

    // Vectors are rows here, so the left factor acts first: the billboard turns about its own
    // origin and is then moved into place. The other order would swing its position around the
    // world origin.
    SendMatrix(WorldTransformOf(0), rotation * translation);
}

// Drawing goes to the texture's top level with no depth surface bound. The target size is updated
// as well because OutsideView derives its pixel margins from it. A null texture leaves the current
// target in place.
void Engine::RenderToTexture(Texture* texture)
{
    if (!texture) return;
    device->SetRenderTarget(texture->GetSurfaceLevel(0), nullptr);
    targetWidth = texture->Width(0);
    targetHeight = texture->Height(0);
}

// Puts back the surfaces remembered in Start together with the back buffer's size, so that culling
// margins match the screen again.
void Engine::RestoreRenderTarget()
{
    device->SetRenderTarget(backBuffer, depthSurface);
    targetWidth = device->BackBufferWidth();
    targetHeight = device->BackBufferHeight();
}

// The angles are in radians, and zFar must differ from zNear. For 0.7853982, 4/3, 1 and 10000 the
// x scale is 1 / tan(0.5236) = 1.732, the y scale 2.414 and q about 1.0001. Depth is 0 at zNear;
// at zFar it is zFar / (zFar + 1), here 10000 / 10001, just under 1.
void PerspectiveMatrix(Matrix4& matrix, float fov, float aspect, float zNear, float zFar)
{
    matrix.SetIdentity();
    const float q = zFar / (zFar - zNear);
    matrix.m[0][0] = 1.0f / std::tan(fov * aspect * 0.5f);
    matrix.m[1][1] = 1.0f / std::tan(fov * 0.5f);
    matrix.m[2][2] = q;
    matrix.m[2][3] = 1.0f;
    matrix.m[3][2] = -q * zNear;
    // m[3][3] stays 1 from the identity: w = z + 1.
}

void FilterTexture(Texture* texture)
{
    // The qualifier is needed because gfx is opened with a using directive: a bare call would also
    // find this function itself.
    gfx::FilterTexture(texture);
}

// ---- EngineFactory ------------------------------------------------------------------------

EngineFactory::EngineFactory()
{
    direct3d = gfx::CreateGraphicsSystem(gfx::GraphicsSdkVersion);
    if (!direct3d) throw EngineInitException("DirectX 8.1 is required to run this program");

    adapterCount = direct3d->GetAdapterCount();
    // There is one entry for each adapter, in the system's order, so CreateEngine can use an
    // adapter number directly as an index.
    adapters.resize(adapterCount);
    for (dword a = 0; a < adapterCount; ++a) {
        AdapterInfo& info = adapters[a];
        gfx::AdapterIdentifier id;
        // If the identifier cannot be read, the entry keeps its default names and numbers, and its
        // modes are still collected.
        if (gfx::Succeeded(direct3d->GetAdapterIdentifier(a, gfx::IdentifierNoCertification, &id))) {
            info.driverName = id.driver;
            info.description = id.description;
            info.driverVersion = id.driverVersion;
            info.vendorId = id.vendorId;
            info.deviceId = id.deviceId;
            info.subSysId = id.subSysId;
            info.revision = id.revision;
            std::copy(std::begin(id.deviceIdentifier), std::end(id.deviceIdentifier), info.deviceIdentifier);
        }

        ModeList usable;
        const dword modeCount = direct3d->GetAdapterModeCount(a);
        for (dword m = 0; m < modeCount; ++m) {
            gfx::DisplayMode mode;
            if (gfx::Failed(direct3d->EnumAdapterModes(a, m, &mode))) continue;
            const PixelFormatInfo format = PixelFormatOf(mode.format);
            // The check takes a display format and a back-buffer format. A mode reported as
            // A8R8G8B8 is therefore tested as X8R8G8B8 on screen with A8R8G8B8 behind it. The
            // false at the end of the check asks about full screen.
            const gfx::Format display = FormatOf(format, true);
            if (gfx::Failed(direct3d->CheckDeviceType(a, gfx::DeviceType::Hardware, display, mode.format, false)))
                continue;
            usable.Append({mode.width, mode.height, mode.refreshRate, format.bitsPerPixel, format.colourBits,
                           format.alphaBits});
        }
        info.modes.assign(usable.begin(), usable.end());
        info.modeCount = dword(info.modes.size());
        direct3d->GetDeviceCaps(a, gfx::DeviceType::Hardware, &info.caps);
    }
}

EngineFactory::~EngineFactory()
{
    engines.clear();  // the engines live on; their owners end them
}

// Ends in one of three ways: an engine that the caller then owns, null with the cause in
// noEngineReason, or an EngineInitException. The settings must not be null and are changed in
// place: hardwareTnl and zBufferDepth come back holding the values really used.
Engine* EngineFactory::CreateEngine(WindowHandle window, dword adapterIndex, EngineSettings* settings)
{
    noEngineReason.clear();
    if (adapterIndex >= adapterCount) {
        noEngineReason = "Display adapter " + std::to_string(adapterIndex) + " not found";
        return nullptr;
    }
    const AdapterInfo& adapter = adapters[adapterIndex];
    // Each bit of dontCare releases one requirement. Without its bit, a setting that cannot be met
    // ends the attempt.
    const word dontCare = settings->dontCare;

    // Hardware transform and lighting.
    const byte hardwareTnl = (adapter.caps.devCaps & gfx::DevCapsHwTransformAndLight) ? 1 : 0;
    // When released, the setting takes whatever the adapter offers. Otherwise only a request for
    // hardware on an adapter without it is refused; a request for software passes on each adapter.
    if (dontCare & DontCare_Tnl)
        settings->hardwareTnl = hardwareTnl;
    else if (settings->hardwareTnl == 1 && !hardwareTnl) {
        noEngineReason = "Hardware transform and lighting not available";
        return nullptr;
    }

    // Candidate modes. The resolution is never relaxed, windowed or not.
    ModeList candidates;
    for (const DisplayModeInfo& mode : adapter.modes) candidates.Append(mode);
    candidates.KeepOnly([&](const DisplayModeInfo& m) {
        return m.width == dword(settings->width) && m.height == dword(settings->height);
    });
    if (!(dontCare & DontCare_Bpp))
        candidates.KeepOnly([&](const DisplayModeInfo& m) { return m.bitsPerPixel == dword(settings->bitsPerPixel); });
    // Alpha is a demand only when it was asked for. A setting of 0 does not exclude modes with
    // alpha, and the preferences below even favour them.
    if (!(dontCare & DontCare_Alpha) && settings->alpha)
        candidates.KeepOnly([](const DisplayModeInfo& m) { return m.alphaBits != 0; });
    if (!(dontCare & DontCare_Refresh))
        candidates.KeepOnly([&](const DisplayModeInfo& m) { return m.refresh == dword(settings->refreshRate); });
    if (candidates.Count() == 0) throw EngineInitException("Requested video mode parameters not available");

    // Preferences, one after the other: largest size, alpha when any mode has it, most
    // bits per pixel, highest refresh rate.
    auto keepGreatest = [&](auto field) {
        dword best = 0;
        for (const DisplayModeInfo& m : candidates) best = std::max(best, field(m));
        // At least one mode always has the greatest value, so a list that was not empty stays so,
        // and Front below has something to return. If the field is 0 in each mode, all of them
        // stay.
        candidates.KeepOnly([&](const DisplayModeInfo& m) { return field(m) == best; });
    };
    keepGreatest([](const DisplayModeInfo& m) { return m.width; });
    keepGreatest([](const DisplayModeInfo& m) { return m.height; });
    // The order of these calls is the order of importance. Among a 32-bit mode with alpha at 60
    // Hz, one without at 75 Hz and a 16-bit mode with alpha at 85 Hz, the alpha step drops the
    // second, the depth step drops the third, and the 60 Hz mode wins.
    keepGreatest([](const DisplayModeInfo& m) { return m.alphaBits ? 1u : 0u; });
    keepGreatest([](const DisplayModeInfo& m) { return m.bitsPerPixel; });
    keepGreatest([](const DisplayModeInfo& m) { return m.refresh; });
    // Modes that still tie differ only in colour bits (16-bit modes of 15 and 16 colour
    // bits): the richer one is taken, and among equals the first enumerated.
    keepGreatest([](const DisplayModeInfo& m) { return m.colourBits; });
    const DisplayModeInfo chosen = candidates.Front();
    const gfx::Format adapterFormat = FormatOf({chosen.bitsPerPixel, chosen.colourBits, chosen.alphaBits}, false);
    const auto deviceType = static_cast<gfx::DeviceType>(settings->deviceType);

    // Depth buffer: with stencil first, then without; 16 bits as the allowed fallback.
    auto depthUsable = [&](gfx::Format format) {
        return format != gfx::Format::Unknown &&
               gfx::Succeeded(direct3d->CheckDeviceFormat(adapterIndex, deviceType, adapterFormat,
                                                          gfx::UsageDepthStencil, gfx::ResourceType::Surface,
                                                          format));
    };
    // For 32 bits this tries D24S8 and then D32; for 16 bits, D15S1 and then D16. A depth such as
    // 20 maps to Unknown both times and is given up without asking the system.
    auto pickDepth = [&](std::int32_t bits) {
        if (depthUsable(DepthFormatOf(bits, true))) return DepthFormatOf(bits, true);
        if (depthUsable(DepthFormatOf(bits, false))) return DepthFormatOf(bits, false);
        return gfx::Format::Unknown;
    };
    // A depth of 0 stands for no stated wish and is treated as 32.
    if (settings->zBufferDepth == 0) settings->zBufferDepth = 32;
    gfx::Format depthFormat = pickDepth(settings->zBufferDepth);
    if (depthFormat == gfx::Format::Unknown) {
        // A request for 16 bits has already tried what the fallback would try, so it is refused
        // here even when a fallback is allowed.
        if (!(dontCare & DontCare_ZBufferDepth) || settings->zBufferDepth == 16) {
            noEngineReason = "Requested ZBuffer depth not available and no fallback allowed";
            return nullptr;
        }
        settings->zBufferDepth = 16;
        depthFormat = pickDepth(16);
        if (depthFormat == gfx::Format::Unknown) throw EngineInitException("Requested ZBuffer depth not available");
    }

    // Multisampling.
    const bool windowed = settings->fullscreen == 0;
    dword samples = 0;
    if (settings->antialiasing == 1) {
        auto accepted = [&](dword count) {
            return gfx::Succeeded(
                direct3d->CheckDeviceMultiSampleType(adapterIndex, deviceType, adapterFormat, windowed, count));
        };
        if (settings->antialiasingQuality == 1) {
            // Counts down from 16 and stops at the first count accepted, so a device that takes 2,
            // 4 and 8 gets 8. The count is unsigned, and the test against 1 ends the loop at 0
            // before it could wrap.
            for (dword count = 16; count >= 1 && samples == 0; --count)
                if (accepted(count)) samples = count;
        } else if (accepted(2)) {
            samples = 2;
        }
        // If no count is accepted but the mode is released, samples stays 0 and the device is
        // created without multisampling.
        if (samples == 0 && !(dontCare & DontCare_AaMode))
            throw EngineInitException("Requested Antialiasing mode not available");
    }

    // Back-buffer format: the mode's in full screen, the desktop's in a window.
    gfx::Format backBufferFormat = adapterFormat;
    if (windowed) {
        gfx::DisplayMode desktop;
        direct3d->GetAdapterDisplayMode(adapterIndex, &desktop);
        backBufferFormat = desktop.format;
    }

    gfx::PresentParameters params;
    params.backBufferWidth = dword(settings->width);
    params.backBufferHeight = dword(settings->height);
    params.backBufferFormat = backBufferFormat;
    params.backBufferCount = dword(settings->backBufferCount);
    params.multiSampleType = samples;
    params.swapEffect = gfx::SwapEffect::Discard;
    params.deviceWindow = window;
    params.windowed = windowed;
    params.enableAutoDepthStencil = true;
    params.autoDepthStencilFormat = depthFormat;
    params.flags = gfx::PresentFlagsNone;
    // A window runs at the desktop's rate, so the chosen rate is passed only in full screen. The
    // vsync setting below likewise counts only in full screen.
    params.fullScreenRefreshRateInHz = windowed ? 0 : chosen.refresh;
    params.presentationInterval = windowed            ? gfx::PresentInterval::Default
                                  : settings->vsync ? gfx::PresentInterval::One
                                                    : gfx::PresentInterval::Immediate;

    auto engine = std::make_unique<Engine>();
    const auto processing = settings->hardwareTnl == 1 ? gfx::VertexProcessing::Hardware
                                                      : gfx::VertexProcessing::Software;
    GraphicsDevice* device = nullptr;
    // The parameters go in by pointer and can come back changed, which is why the back-buffer
    // count is compared with the setting after a failure.
    if (gfx::Failed(direct3d->CreateDevice(adapterIndex, deviceType, window, processing, &params, &device))) {
        device = nullptr;
        // The one retry: only when the platform proposed another back-buffer count and
        // "flipchain" allows taking it.
        const bool countChanged = params.backBufferCount != dword(settings->backBufferCount);
        if (!countChanged || !(dontCare & DontCare_FlipChain) ||
            gfx::Failed(direct3d->CreateDevice(adapterIndex, deviceType, window, processing, &params, &device)))
            throw EngineInitException("Could not create Direct3D device");
    }

    EngineSetup setup;
    setup.device.reset(device);
    setup.window = window;
    // Copied only now, after the adjustments above, so the engine holds the resolved depth and
    // transform settings and not the ones first asked for.
    setup.settings = *settings;
    setup.backBufferFormat = backBufferFormat;
    setup.depthFormat = depthFormat;
    setup.multisampleType = samples;
    setup.maxTextureStages = adapter.caps.maxSimultaneousTextures;
    engine->Start(std::move(setup));
    // The factory's list holds plain pointers and does not own the engines. The release below
    // passes ownership to the caller, who must delete the engine.
    engines.push_back(engine.get());
    return engine.release();
}

// Turns the null result of CreateEngine into an exception carrying its reason, so a caller has one
// kind of failure to handle and never receives null.
Engine* EngineFactory::CreateEngineOrThrow(WindowHandle window, dword adapter, EngineSettings* settings)
{
    Engine* engine = CreateEngine(window, adapter, settings);
    if (!engine) throw EngineInitException(noEngineReason.empty() ? "No engine could be created" : noEngineReason);
    return engine;
}
