// The engine: start-up (display-mode and device selection) and the render-state layer.
//
// What it does
//  - EngineFactory owns the graphics system, learns every adapter's usable full-screen
//    display modes and capabilities once, and creates engines: CreateEngine chooses a
//    display mode, a depth format and a multisample count from the EngineSettings and
//    what the adapter offers, fills the presentation parameters and creates the device.
//  - Engine is the one way the engine and the show talk to the device: clears, present,
//    draws of the one vertex layout (geometry.h), render states, texture-stage states,
//    world/view/projection/texture matrices, billboard mode and render targets. It keeps
//    its own copy of what later operations depend on (primitive type, culling switch and
//    winding, mip-filter choice, billboard switch, every matrix) and reads nothing back.
//    Platform values (blend factors, comparisons, stencil operations, texture operations
//    and arguments, filters, packed ARGB colours) pass through unchanged.
//  - A new engine gets the initial state, in this order: local-viewer highlights on;
//    triangle lists; culling on with counter-clockwise triangles culled; lighting on and
//    vertex colour off; black opaque ambient; mip-mapping on and linear filtering with a
//    point mip filter on every stage; billboard off (world matrix 0 sent); specular on;
//    the projection PerspectiveMatrix(0.7853982, 1.3333334, 1, 10000).
//
// Billboard mode keeps only the position of world matrix 0 and turns the billboard to the
// camera: a yaw toward the camera's forward axis, then a pitch by the unsigned angle
// between the yawed back vector and that axis. For a camera that looks level or down the
// billboard's -z side faces the camera exactly; for a camera looking up the pitch goes
// the same way and the billboard leans by twice the camera's upward angle.
//
// View culling (viewculling.h): OutsideView tells a caller about to draw whether the box of what it draws, under
// world matrix 0 and the view and projection as last set, lies wholly outside the view, so that it can leave the
// draw out, and only the draw: every state the draw would have set is still set, since later draws may rely on
// it. The view volume's side margins follow the size of the target drawn into (a sixteenth of the view or 4
// pixels, whichever is more); in depth the margin is 1/1024 of the range. It answers no while the switch says off (platform/gfx/view_culling_switch.h: the
// environment variable VORN_NO_VIEW_CULLING) and in billboard mode, and counts what it was asked and what it culled.
//
// What it does not do: no device state cache beyond its members, no scene begin/end
// brackets, no lost-device handling; device results are not examined except where an
// operation returns success (the three draws, buffer creation).
//
// How it fails
//  - Start-up throws EngineInitException with one of these reasons:
//    "DirectX 8.1 is required to run this program" (no graphics system),
//    "Requested video mode parameters not available", "Requested ZBuffer depth not
//    available", "Requested Antialiasing mode not available", "Could not create Direct3D
//    device". CreateEngine returns null without throwing for an adapter index out of
//    range, for hardware transform-and-lighting asked of an adapter without it (unless
//    "tnl" is in dontCare), and for a depth buffer that is not available when the 16-bit
//    fallback is not allowed.
//  - A blend index of 256 or more, or a texture-matrix stage of 8 or more, is a
//    programming error: the assertions "BlendIndex < 256" and "TextureStage < 8".
//  - Draws return false (and draw nothing) when given no buffer or when the device
//    refuses them.
#pragma once

#include "headers/3dari/geometry.h"
#include "headers/3dari/math.h"
#include "headers/3dari/settings.h"
#include "headers/3dari/textureman.h"
#include "headers/3dari/types.h"
#include "headers/3dari/viewculling.h"
#include "platform/gfx/device.h"
#include "platform/gfx/formats.h"
#include "platform/gfx/graphics_system.h"
#include "platform/os/window.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>


// The stage argument that addresses every texture stage from 0 to maxTextureStages - 1.
constexpr dword AllStages = 0xA11;

// What a culled draw was: the counts of OutsideView are kept per kind.
enum class CullKind : dword {
    Mesh = 0,            // a mesh's draw (all of its passes) or its bare geometry
    ShadowVolume = 1,    // one stencil pass of a shadow volume
    ParticleSystem = 2,  // a particle system's point sprites
};
constexpr dword CullKindCount = 3;

// How many draws OutsideView was asked about and how many it found outside, per CullKind, since the engine started.
struct CullCounts {
    std::uint64_t asked[CullKindCount] = {};
    std::uint64_t culled[CullKindCount] = {};
};

// One full-screen display mode as the engine chooses among them.
struct DisplayModeInfo {
    dword width;         // pixels
    dword height;        // pixels
    dword refresh;       // Hz
    dword bitsPerPixel;  // storage bits per pixel
    dword colourBits;    // bits of red, green and blue together
    dword alphaBits;     // bits of alpha

    bool operator==(const DisplayModeInfo&) const = default;
};

// A doubly linked list of display modes, appended at the tail; modes are removed from
// it while one is chosen.
class ModeList {
public:
    void Append(const DisplayModeInfo& mode) { modes.push_back(mode); }
    dword Count() const { return dword(modes.size()); }
    // Removes every mode for which keep(mode) is false.
    template <class Keep>
    void KeepOnly(Keep keep)
    {
        modes.remove_if([&](const DisplayModeInfo& m) { return !keep(m); });
    }
    std::list<DisplayModeInfo>::const_iterator begin() const { return modes.begin(); }
    std::list<DisplayModeInfo>::const_iterator end() const { return modes.end(); }
    const DisplayModeInfo& Front() const { return modes.front(); }

private:
    std::list<DisplayModeInfo> modes;
};

// The pixel format of a mode as three numbers; (0, 0, 0) for a format outside the table.
struct PixelFormatInfo {
    dword bitsPerPixel;
    dword colourBits;
    dword alphaBits;

    bool operator==(const PixelFormatInfo&) const = default;
};

// The format table: R8G8B8 24/24/0, A8R8G8B8 32/24/8, X8R8G8B8 32/24/0, R5G6B5 16/16/0,
// X1R5G5B5 16/15/0, A1R5G5B5 16/15/1, P8 8/8/0.
PixelFormatInfo PixelFormatOf(gfx::Format format);
// Back to a format; a triple outside the table gives Unknown. As a display format the
// alpha formats become their X twins (A8R8G8B8 -> X8R8G8B8, A1R5G5B5 -> X1R5G5B5).
gfx::Format FormatOf(const PixelFormatInfo& info, bool displayFormat);
// The depth format for a depth in bits, with or without stencil: 16 D15S1/D16,
// 24 D24S8/D24X8, 32 D24S8/D32; Unknown for any other depth.
gfx::Format DepthFormatOf(std::int32_t depthBits, bool withStencil);

// One adapter as the factory learnt it.
struct AdapterInfo {
    std::string driverName;               // the identifier's driver name
    std::string description;              // the identifier's description
    std::uint64_t driverVersion = 0;
    dword vendorId = 0, deviceId = 0, subSysId = 0, revision = 0;
    std::uint8_t deviceIdentifier[16] = {};
    dword modeCount = 0;                  // entries in modes
    std::vector<DisplayModeInfo> modes;   // usable full-screen modes, enumeration order
    gfx::Caps caps;                       // of the hardware device type
};

// What start-up hands a new engine: its device and the choices it made.
struct EngineSetup {
    std::unique_ptr<gfx::GraphicsDevice> device;      // becomes the engine's
    WindowHandle window = nullptr;               // null: headless
    EngineSettings settings;                     // as start-up adjusted them
    gfx::Format backBufferFormat = gfx::Format::Unknown;
    gfx::Format depthFormat = gfx::Format::Unknown;
    dword multisampleType = 0;                   // 0: none
    dword maxTextureStages = 8;                  // textures usable at once
};

// The values of Engine::SetFrontFace.
namespace Winding {
enum : dword { CullCounterClockwise = 2, CullClockwise = 3 };
}

class Engine {
public:
    // Identity matrices, culling marked on, everything else 0 and no device.
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Takes the device and the start-up choices, keeps the device's own render target and
    // depth surface, creates the texture manager and applies the initial state.
    void Start(EngineSetup setup);

    // ---- Frame and drawing --------------------------------------------------------------
    void ClearColor(dword argb);
    void ClearDepth(float depth);
    void ClearDepthStencil(float depth, byte stencil);
    gfx::Result Present();
    void SetPrimitiveType(dword type) { primitiveType = type; }
    dword GetPrimitiveType() const { return primitiveType; }
    // Draws primitiveType from memory; the primitive count is vertexCount / 3 whatever the type.
    bool DrawVertices(const Vertex* vertices, dword vertexCount);
    // Draws primitiveType from memory with 16-bit indices; primitives = indexCount / 3.
    bool DrawIndexedVertices(const Vertex* vertices, const word* indices, dword vertexCount, dword indexCount);
    // Binds the two buffers, draws all their indices as primitiveType, unbinds them.
    bool DrawBuffers(gfx::VertexBuffer* vertexBuffer, gfx::IndexBuffer* indexBuffer);
    // A device vertex buffer of vertexCount vertices of the one layout, default pool.
    bool CreateVertexBuffer(dword vertexCount, dword usage, gfx::VertexBuffer** out);

    // ---- View culling ---------------------------------------------------------------------
    // True when `box`, in the space of what is about to be drawn under world matrix 0, lies wholly outside the view
    // of the current view and projection (see the top of this file); `reach` moves the planes out by that many
    // clip units more. False with culling switched off, in billboard mode and for an empty box.
    bool OutsideView(const Bounds& box, CullKind kind, float reach = 0.0f)
    {
        return OutsideView(box, worldMatrices[0], kind, reach);
    }
    // The same for what is about to be drawn under `world`, set or about to be set as world matrix 0.
    bool OutsideView(const Bounds& box, const Matrix4& world, CullKind kind, float reach = 0.0f);
    const CullCounts& CullingCounts() const { return cullCounts; }
    // The size of the target drawn into now, in pixels: the back buffer's, or the texture's while drawing into one.
    dword TargetWidth() const { return targetWidth; }
    dword TargetHeight() const { return targetHeight; }

    // ---- Render states ------------------------------------------------------------------
    void SetCulling(byte enabled);
    // Which triangles culling removes while it is on: Winding::CullCounterClockwise (the initial state) or, for
    // any other value, the clockwise ones (Winding::CullClockwise).
    void SetFrontFace(dword winding);
    void SetColorWrite(byte red, byte green, byte blue, byte alpha);
    void SetAlphaBlending(byte enabled);
    void SetBlendFactors(dword source, dword destination);
    void SetDepthTest(byte enabled);
    void SetDepthWrite(byte enabled);
    void SetStencil(byte enabled);
    void SetStencilOps(dword fail, dword depthFail, dword pass);
    void SetStencilFunc(dword comparison);
    void SetStencilRef(dword value);
    void SetTextureFactor(dword argb);
    void SetLighting(byte enabled);
    void SetColorVertex(byte enabled);
    void SetAmbient(const ColorRGBA& color);
    void SetShadeMode(dword mode);
    void SetSpecular(byte enabled);
    void SetMaterial(const gfx::MaterialRecord& material);

    // ---- gfx::Texture stages (stage or AllStages) ------------------------------------------------
    void SetTexture(dword stage, gfx::Texture* texture);
    void SetTextureFilter(dword preset, dword stage);
    void SetMipmapping(byte enabled, dword stage);
    void DisableStage(dword stage);
    // Operation, argument 1, argument 2, and argument 0 only when it is nonzero.
    void SetColorOp(dword stage, dword operation, dword argument1, dword argument2, dword argument0 = 0);
    void SetAlphaOp(dword stage, dword operation, dword argument1, dword argument2, dword argument0 = 0);
    void SetTexCoordIndex(dword stage, dword value);
    void SetTextureTransformFlags(dword stage, dword value);
    void SetVertexShader(dword handle);
    void SetPixelShader(dword handle);

    // ---- Transforms and render targets ----------------------------------------------------
    void SetWorldMatrix(const Matrix4& matrix, dword BlendIndex);
    void SetViewMatrix(const Matrix4& matrix);
    void SetProjectionMatrix(const Matrix4& matrix);
    void SetTextureMatrix(const Matrix4& matrix, dword TextureStage);
    const Matrix4& GetViewMatrix() const { return viewMatrix; }
    const Matrix4& GetProjectionMatrix() const { return projectionMatrix; }
    const Matrix4& GetWorldMatrix(dword index) const { return worldMatrices[index & 255]; }
    const Matrix4& GetTextureMatrix(dword stage) const { return textureMatrices[stage & 7]; }
    void SetBillboard(byte enabled);
    // Drawing goes to the texture's top level, without a depth-stencil surface.
    void RenderToTexture(gfx::Texture* texture);
    // Drawing goes back to the device's own back buffer and depth-stencil surface.
    void RestoreRenderTarget();

    // ---- What start-up chose --------------------------------------------------------------
    gfx::GraphicsDevice* GetDevice() const { return device.get(); }
    TextureManager* GetTextureManager() const { return textureManager.get(); }
    WindowHandle GetWindow() const { return window; }
    const EngineSettings& Settings() const { return settings; }
    gfx::Format BackBufferFormat() const { return backBufferFormat; }
    gfx::Format DepthFormat() const { return depthFormat; }
    dword MultisampleType() const { return multisampleType; }
    dword MaxTextureStages() const { return maxTextureStages; }
    dword GetCullMode() const { return cullMode; }
    byte CullingEnabled() const { return cullingEnabled; }
    byte Mipmapping() const { return mipmapping; }
    byte Billboard() const { return billboard; }
    dword MipFilter() const { return mipFilter; }

private:
    // Calls fn(stage) for the stage, or for every stage below maxTextureStages.
    template <class Fn>
    void ForStages(dword stage, Fn fn);
    void ApplyWorldTransform();
    void SendMatrix(dword transform, const Matrix4& matrix);
    void ApplyInitialState();

    dword primitiveType = 0;       // PrimitiveType of every draw
    dword cullMode = 0;            // CullMode::CW or CCW, applied while culling is on
    byte cullingEnabled = 1;
    byte mipmapping = 0;
    byte billboard = 0;
    dword mipFilter = 0;           // TextureFilter of the last SetTextureFilter
    Matrix4 worldMatrices[256];    // per vertex-blend index
    Matrix4 viewMatrix;
    Matrix4 projectionMatrix;
    Matrix4 textureMatrices[8];    // per texture stage
    Matrix4 viewProjection;        // viewMatrix · projectionMatrix, for culling; valid while !viewProjectionStale
    bool viewProjectionStale = true;
    dword targetWidth = 0;         // pixels of the target drawn into now
    dword targetHeight = 0;
    CullCounts cullCounts;

    WindowHandle window = nullptr;           // not owned
    gfx::Surface* backBuffer = nullptr;           // the device's own, lent by it
    gfx::Surface* depthSurface = nullptr;         // the device's own, lent by it
    std::unique_ptr<gfx::GraphicsDevice> device;  // owned
    EngineSettings settings;
    gfx::Format backBufferFormat = gfx::Format::Unknown;
    gfx::Format depthFormat = gfx::Format::Unknown;
    dword multisampleType = 0;
    dword maxTextureStages = 0;
    std::unique_ptr<TextureManager> textureManager;  // owned; created by Start
};

// Fills `matrix` with the perspective projection: 1/tan(fov·aspect/2) and 1/tan(fov/2) on
// the diagonal, Q = zFar/(zFar - zNear) at [2][2], 1 at [2][3], -Q·zNear at [3][2] and
// 1 left at [3][3]. The horizontal field is fov·aspect, not derived through the tangent.
void PerspectiveMatrix(Matrix4& matrix, float fov, float aspect, float zNear, float zFar);

// Regenerates every mip level of the texture from level 0 with the box filter; the
// texture manager calls it for the stock textures. A null texture is ignored.
void FilterTexture(gfx::Texture* texture);

class EngineFactory {
public:
    // Obtains the graphics system and learns every adapter. Throws EngineInitException
    // "DirectX 8.1 is required to run this program" when there is no graphics system.
    EngineFactory();
    // Empties the engine list without deleting the engines.
    ~EngineFactory();
    EngineFactory(const EngineFactory&) = delete;
    EngineFactory& operator=(const EngineFactory&) = delete;

    // Reads the configuration file (settings.h).
    static EngineSettings LoadSettings(const std::string& path) { return ::LoadSettings(path); }

    // A new engine on `window` (null: headless) and adapter `adapter`, or null, or an
    // EngineInitException (see the top of this file). May write hardwareTnl and
    // zBufferDepth back into *settings. The caller owns the engine; the factory lists it.
    Engine* CreateEngine(WindowHandle window, dword adapter, EngineSettings* settings);
    // CreateEngine for start-up, which cannot go on without an engine: where CreateEngine
    // returns null this throws EngineInitException with the reason for it (see
    // NoEngineReason).
    Engine* CreateEngineOrThrow(WindowHandle window, dword adapter, EngineSettings* settings);
    // Why the last CreateEngine returned null: "Display adapter N not found", "Hardware
    // transform and lighting not available", "Requested ZBuffer depth not available and
    // no fallback allowed"; empty after a call that returned an engine or threw.
    const std::string& NoEngineReason() const { return noEngineReason; }

    dword AdapterCount() const { return adapterCount; }
    const AdapterInfo& Adapter(dword index) const { return adapters[index]; }
    const std::vector<Engine*>& Engines() const { return engines; }

private:
    std::unique_ptr<gfx::GraphicsSystem> direct3d;  // owned
    dword adapterCount = 0;
    std::vector<AdapterInfo> adapters;  // adapterCount entries
    std::vector<Engine*> engines;       // every engine created, in order; not owned
    std::string noEngineReason;         // why the last CreateEngine gave none
};
