// The graphics device: the drawing half of the graphics layer.
//
// What it does
//  - Draws with the behaviour of a fixed-function device: render states, texture-stage
//    states, transforms, one material, up to 8 enabled lights, vertex and index buffers of
//    the one vertex layout (format code 0x1458, stride 68), textures and render targets.
//    The numbers of states and values are the ones the engine passes through unchanged
//    (the enumerations below); the GL implementation emulates them with generated shaders.
//  - Owns a back buffer of exactly the configured size (multisampled when asked) with its
//    depth-stencil surface; Present resolves it to the window, or does nothing but resolve
//    when headless, and holds the caller back until the frame before has been drawn;
//    then it tells the present observer, if one is installed
//    (present_observer.h). ReadBackBuffer copies the back buffer into memory;
//    QueueBackBufferRead and TakeBackBufferRead do the same in two halves, so that a frame
//    is copied while the next one is drawn.
//  - Textures are 32-bit ARGB in memory (bytes B, G, R, A), any size, with mip levels.
//    Every texture level and every buffer keeps a CPU copy: Lock hands it out, Unlock
//    uploads it.
//
// What it does not do
//  - No vertex layouts other than 0x1458, no programmable shaders (SetVertexShader takes
//    the format code, SetPixelShader takes 0), no vertex blending (only world matrix 0 is
//    used; the others are stored), no table fog, no lost-device handling.
//  - Not thread-safe: one thread, the one that created the device, makes every call.
//
// Ownership
//  - Every resource (Texture, VertexBuffer, IndexBuffer) is reference counted. A Create*
//    call hands out one reference (count 1); Release drops one and frees the resource at
//    zero. The device holds its own reference to what is bound to it (textures on stages,
//    stream source, indices), so releasing a bound resource is safe.
//  - Get* calls lend a pointer without a reference: a texture's surface levels live as
//    long as the texture, the back buffer and depth-stencil surfaces as long as the device.
//  - The device is destroyed with delete. Resources still alive then lose their GL objects
//    but stay valid C++ objects: their calls fail with InvalidCall, Release still works.
//
// How it fails
//  - Every call that can fail returns a gfx::Result (formats.h). A bad call (stage >= 8, a level that
//    does not exist, a draw with no stream or no index buffer bound, a primitive type
//    outside 1..6, a lock of a locked resource) is refused with InvalidCall and changes
//    nothing; it never reads or writes out of bounds. Creation failures give OutOfMemory,
//    NotAvailable or DeviceFailed and no resource (*out is set to null).
//  - Unknown render-state or stage-state numbers are stored and otherwise ignored.
#pragma once

#include "platform/gfx/formats.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace gfx {

// ---- Numbers the show passes ----------------------------------------------------------
// Each group is an unscoped enumeration inside a namespace: the names read
// RenderState::ZEnable, Blend::One, ... and convert to std::uint32_t, which is what the
// device calls take (the engine stores and forwards these values as 32-bit numbers).

namespace RenderState {
enum : std::uint32_t {
    ZEnable = 7,
    ShadeMode = 9,
    ZWriteEnable = 14,
    AlphaTestEnable = 15,
    SrcBlend = 19,
    DestBlend = 20,
    CullMode = 22,
    ZFunc = 23,
    AlphaRef = 24,         // 0..255, compared with the pixel's alpha scaled to 0..255
    AlphaFunc = 25,        // Compare
    DitherEnable = 26,     // accepted, no effect (never dithered)
    AlphaBlendEnable = 27,
    FogEnable = 28,
    SpecularEnable = 29,
    FogColor = 34,         // packed ARGB
    FogTableMode = 35,     // FogMode; only None is drawn
    FogStart = 36,         // float bits
    FogEnd = 37,           // float bits
    StencilEnable = 52,
    StencilFail = 53,
    StencilZFail = 54,
    StencilPass = 55,
    StencilFunc = 56,
    StencilRef = 57,
    StencilMask = 58,
    StencilWriteMask = 59,
    TextureFactor = 60,    // packed ARGB
    Lighting = 137,
    Ambient = 139,         // packed ARGB
    FogVertexMode = 140,   // FogMode; None or Linear
    ColorVertex = 141,
    LocalViewer = 142,
    NormalizeNormals = 143,
    PointSize = 154,       // float bits, pixels (or scaled units with PointScaleEnable)
    PointSizeMin = 155,    // float bits
    PointSpriteEnable = 156,
    PointScaleEnable = 157,
    PointScaleA = 158,     // float bits
    PointScaleB = 159,     // float bits
    PointScaleC = 160,     // float bits
    PointSizeMax = 166,    // float bits
    ColorWriteEnable = 168,  // ColorWrite bits
};
}  // namespace RenderState

// Highest render-state number the device stores; larger numbers are refused.
constexpr std::uint32_t kRenderStateCount = 256;

namespace TextureStageState {
enum : std::uint32_t {
    ColorOp = 1,
    ColorArg1 = 2,
    ColorArg2 = 3,
    AlphaOp = 4,
    AlphaArg1 = 5,
    AlphaArg2 = 6,
    TexCoordIndex = 11,
    AddressU = 13,
    AddressV = 14,
    MagFilter = 16,
    MinFilter = 17,
    MipFilter = 18,
    TextureTransformFlags = 24,
    ColorArg0 = 26,
    AlphaArg0 = 27,
};
}  // namespace TextureStageState

constexpr std::uint32_t kTextureStageStateCount = 32;  // numbers 0..31 are stored
constexpr std::uint32_t kMaxTextureStages = 8;          // stages 0..7

namespace ShadeMode {
enum : std::uint32_t { Flat = 1, Gouraud = 2 };
}

namespace CullMode {
enum : std::uint32_t { None = 1, CW = 2, CCW = 3 };  // which screen winding is culled
}

namespace Blend {
enum : std::uint32_t {
    Zero = 1,
    One = 2,
    SrcColor = 3,
    InvSrcColor = 4,
    SrcAlpha = 5,
    InvSrcAlpha = 6,
    DestAlpha = 7,
    InvDestAlpha = 8,
    DestColor = 9,
    InvDestColor = 10,
    SrcAlphaSat = 11,
};
}

namespace Compare {
enum : std::uint32_t {
    Never = 1,
    Less = 2,
    Equal = 3,
    LessEqual = 4,
    Greater = 5,
    NotEqual = 6,
    GreaterEqual = 7,
    Always = 8,
};
}

namespace StencilOp {
enum : std::uint32_t {
    Keep = 1,
    Zero = 2,
    Replace = 3,
    IncrSat = 4,
    DecrSat = 5,
    Invert = 6,
    Incr = 7,  // wraps 255 -> 0
    Decr = 8,  // wraps 0 -> 255
};
}

namespace FogMode {
enum : std::uint32_t { None = 0, Exp = 1, Exp2 = 2, Linear = 3 };
}

namespace ColorWrite {
enum : std::uint32_t { Red = 1, Green = 2, Blue = 4, Alpha = 8, All = 15 };
}

namespace TextureOp {
enum : std::uint32_t {
    Disable = 1,
    SelectArg1 = 2,
    SelectArg2 = 3,
    Modulate = 4,
    Modulate2x = 5,
    Modulate4x = 6,
    Add = 7,
    AddSigned = 8,
    AddSigned2x = 9,
    Subtract = 10,
    AddSmooth = 11,
    BlendDiffuseAlpha = 12,
    BlendTextureAlpha = 13,
    BlendFactorAlpha = 14,
    BlendTextureAlphaPM = 15,
    BlendCurrentAlpha = 16,
    Lerp = 26,  // arg0 * arg1 + (1 - arg0) * arg2
};
}

// Texture-stage arguments: a source in the low bits, optional modifier bits.
namespace TextureArg {
enum : std::uint32_t {
    Diffuse = 0,
    Current = 1,
    Texture = 2,
    TFactor = 3,
    Specular = 4,
    Temp = 5,
    SelectMask = 0x0F,
    Complement = 0x10,      // 1 - x
    AlphaReplicate = 0x20,  // x.aaaa (applied after Complement)
};
}

namespace TextureFilter {
enum : std::uint32_t { None = 0, Point = 1, Linear = 2, Anisotropic = 3 };
}

namespace TextureAddress {
enum : std::uint32_t { Wrap = 1, Mirror = 2, Clamp = 3 };
}

// Texture-stage state TexCoordIndex: the set number in the low 16 bits, a generation mode
// in the high bits.
namespace TexCoordIndex {
enum : std::uint32_t {
    PassThru = 0x00000,
    CameraSpaceNormal = 0x10000,
    CameraSpacePosition = 0x20000,
    CameraSpaceReflectionVector = 0x30000,
};
}

namespace TextureTransform {
enum : std::uint32_t { Disable = 0, Count1 = 1, Count2 = 2, Count3 = 3, Count4 = 4, Projected = 256 };
}

namespace PrimitiveType {
enum : std::uint32_t {
    PointList = 1,
    LineList = 2,
    LineStrip = 3,
    TriangleList = 4,
    TriangleStrip = 5,
    TriangleFan = 6,
};
}

namespace LightType {
enum : std::uint32_t { Point = 1, Spot = 2, Directional = 3 };
}

// Transform numbers for SetTransform.
namespace TransformType {
enum : std::uint32_t { View = 2, Projection = 3, Texture0 = 16, World0 = 256 };
}
constexpr std::uint32_t TextureTransformOf(std::uint32_t stage) { return TransformType::Texture0 + stage; }
constexpr std::uint32_t WorldTransformOf(std::uint32_t index) { return TransformType::World0 + index; }

// Clear flags (ours).
namespace ClearFlag {
enum : std::uint32_t { Target = 1, ZBuffer = 2, Stencil = 4 };
}

// Resource usage flags: UsageNone and UsageRenderTarget (formats.h) plus these. They are
// stored and reported by GetDesc; only UsageRenderTarget changes what a texture can do.
constexpr std::uint32_t UsageWriteOnly = 0x8;
constexpr std::uint32_t UsageDynamic = 0x200;

// Memory pools (ours). Default-pool textures can be drawn with and rendered to;
// system-pool textures are CPU-only staging copies for UpdateTexture.
namespace Pool {
enum : std::uint32_t { Default = 0, Managed = 1, SystemMem = 2 };
}

// Index formats (ours).
namespace IndexFormat {
enum : std::uint32_t { Index16 = 101, Index32 = 102 };
}

// The one vertex layout.
constexpr std::uint32_t kVertexFormat = 0x1458;  // position, weight, indices, normal, diffuse, 4 texture sets
constexpr std::uint32_t kVertexStride = 68;      // bytes

// ---- Records --------------------------------------------------------------------------

struct ColorValue {
    float r, g, b, a;
};

struct Float3 {
    float x, y, z;
};

// The material record: exactly four colours and a power, in this order (the engine's
// Material begins with the same layout).
struct MaterialRecord {
    ColorValue diffuse;
    ColorValue ambient;
    ColorValue specular;
    ColorValue emissive;
    float power;  // specular exponent
};
static_assert(sizeof(MaterialRecord) == 17 * sizeof(float));

// The light record. Colours are not clamped; positions and directions are world space.
struct LightRecord {
    std::uint32_t type;     // LightType
    ColorValue diffuse;
    ColorValue specular;
    ColorValue ambient;
    Float3 position;        // world units (point and spot)
    Float3 direction;       // need not be unit length (spot and directional)
    float range;            // world units; beyond it a point or spot light adds nothing
    float falloff;          // spot falloff exponent between the cones
    float attenuation0;     // constant term
    float attenuation1;     // linear term
    float attenuation2;     // quadratic term
    float theta;            // radians, full angle of the inner cone
    float phi;              // radians, full angle of the outer cone
};

// Light slots: SetLight and LightEnable accept indices below kMaxLightSlots; at most
// kMaxActiveLights of them can be enabled at a time (enabling one more is refused).
constexpr std::uint32_t kMaxLightSlots = 32;
constexpr std::uint32_t kMaxActiveLights = 8;

struct LockedRect {
    int pitch;   // bytes from one row to the next
    void* bits;  // first byte of the top row
};

struct SurfaceDesc {
    Format format;
    std::uint32_t usage;  // Usage bits
    std::uint32_t pool;   // Pool
    std::uint32_t width;  // pixels
    std::uint32_t height; // pixels
};

struct VertexBufferDesc {
    std::uint32_t size;   // bytes
    std::uint32_t usage;  // Usage bits
    std::uint32_t fvf;    // vertex format code
    std::uint32_t pool;   // Pool
};

struct IndexBufferDesc {
    std::uint32_t size;    // bytes
    std::uint32_t usage;   // Usage bits
    std::uint32_t format;  // IndexFormat
    std::uint32_t pool;    // Pool
};

// ---- Resources ------------------------------------------------------------------------

// Intrusive reference count shared by every resource.
class Resource {
public:
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    std::uint32_t AddRef() { return ++refCount; }
    // Drops one reference; deletes the object when none is left. Returns the count left.
    std::uint32_t Release() {
        std::uint32_t left = --refCount;
        if (left == 0) delete this;
        return left;
    }
    std::uint32_t RefCount() const { return refCount; }

protected:
    Resource() = default;
    virtual ~Resource() = default;

private:
    std::uint32_t refCount = 1;  // references held by callers and bindings
};

// One image: a texture level, the back buffer or the depth-stencil surface. Lent by its
// owner (no reference counting of its own).
class Surface {
public:
    virtual ~Surface() = default;
    virtual SurfaceDesc GetDesc() const = 0;
    // CPU copy of the pixels (texture levels only; the back buffer and depth-stencil
    // surfaces refuse with InvalidCall). 32-bit ARGB, top row first.
    virtual Result LockRect(LockedRect* out) = 0;
    // Uploads the CPU copy. InvalidCall when the surface is not locked.
    virtual Result UnlockRect() = 0;
};

class Texture : public Resource {
public:
    virtual std::uint32_t GetLevelCount() const = 0;
    // The surface of a level; null for a level that does not exist.
    virtual Surface* GetSurfaceLevel(std::uint32_t level) = 0;
    // InvalidCall for a level that does not exist (out stays untouched).
    virtual Result GetLevelDesc(std::uint32_t level, SurfaceDesc* out) const = 0;
    virtual Result LockRect(std::uint32_t level, LockedRect* out) = 0;
    virtual Result UnlockRect(std::uint32_t level) = 0;
    // Regenerates every level below 0 from level 0 with a 2x2 box filter and uploads them.
    virtual Result FilterMipLevels() = 0;
    // Size of a level in pixels; 0 for a level that does not exist.
    std::uint32_t Width(std::uint32_t level = 0) const {
        SurfaceDesc d{};
        return Succeeded(GetLevelDesc(level, &d)) ? d.width : 0;
    }
    std::uint32_t Height(std::uint32_t level = 0) const {
        SurfaceDesc d{};
        return Succeeded(GetLevelDesc(level, &d)) ? d.height : 0;
    }
};

class VertexBuffer : public Resource {
public:
    virtual VertexBufferDesc GetDesc() const = 0;
    // A writable CPU copy of the whole buffer, holding what was last written.
    // InvalidCall when already locked.
    virtual Result Lock(void** data) = 0;
    // Uploads the CPU copy. InvalidCall when not locked.
    virtual Result Unlock() = 0;
};

class IndexBuffer : public Resource {
public:
    virtual IndexBufferDesc GetDesc() const = 0;
    virtual Result Lock(void** data) = 0;
    virtual Result Unlock() = 0;
};

// ---- The device -----------------------------------------------------------------------

class GraphicsDevice {
public:
    virtual ~GraphicsDevice() = default;

    // Render targets. The back buffer and its depth-stencil surface are the device's own.
    virtual Surface* GetRenderTarget() = 0;        // the current colour target
    virtual Surface* GetDepthStencilSurface() = 0; // the current depth target, or null
    // color: the back buffer or level 0 of a render-target texture (required);
    // depth: the device's depth-stencil surface or null (no depth or stencil test then).
    // The viewport becomes the whole target.
    virtual Result SetRenderTarget(Surface* color, Surface* depth) = 0;

    // Clears the whole current target: ClearFlag bits, packed ARGB colour, depth 0..1,
    // stencil value. Clears honour neither the colour write mask nor the depth-write state.
    virtual Result Clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil) = 0;
    // Resolves the back buffer and shows it (window) or only resolves it (headless).
    virtual Result Present() = 0;

    // State. Values are the numbers above; float states carry the float's bits.
    virtual Result SetRenderState(std::uint32_t state, std::uint32_t value) = 0;
    virtual Result GetRenderState(std::uint32_t state, std::uint32_t* value) const = 0;
    virtual Result SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) = 0;
    virtual Result GetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t* value) const = 0;
    virtual Result SetTexture(std::uint32_t stage, Texture* texture) = 0;  // null unbinds
    // The texture bound to a stage, lent without a reference (null when none).
    virtual Result GetTexture(std::uint32_t stage, Texture** out) const = 0;
    // Row-major, row-vector matrix (a point transforms as p·M), 16 floats.
    virtual Result SetTransform(std::uint32_t transform, const float matrix[16]) = 0;
    virtual Result GetTransform(std::uint32_t transform, float matrix[16]) const = 0;
    virtual Result SetMaterial(const MaterialRecord& material) = 0;
    virtual Result SetLight(std::uint32_t index, const LightRecord& light) = 0;
    virtual Result LightEnable(std::uint32_t index, bool enable) = 0;
    // Only kVertexFormat is accepted.
    virtual Result SetVertexShader(std::uint32_t handle) = 0;
    // Only 0 (no pixel shader) is accepted.
    virtual Result SetPixelShader(std::uint32_t handle) = 0;

    // Buffers. fvf must be kVertexFormat; format an IndexFormat; size > 0.
    virtual Result CreateVertexBuffer(std::uint32_t bytes, std::uint32_t usage, std::uint32_t fvf,
                                         std::uint32_t pool, VertexBuffer** out) = 0;
    virtual Result CreateIndexBuffer(std::uint32_t bytes, std::uint32_t usage, std::uint32_t format,
                                        std::uint32_t pool, IndexBuffer** out) = 0;
    // Stream 0 only; stride must be kVertexStride. Null unbinds.
    virtual Result SetStreamSource(std::uint32_t stream, VertexBuffer* buffer, std::uint32_t stride) = 0;
    // Null unbinds. baseVertex is added to every index of DrawIndexedPrimitive.
    virtual Result SetIndices(IndexBuffer* buffer, std::uint32_t baseVertex) = 0;

    // Draws. A primitive count of 0 draws nothing and succeeds. Ranges beyond the bound
    // buffers are refused.
    virtual Result DrawPrimitive(std::uint32_t type, std::uint32_t startVertex, std::uint32_t primitiveCount) = 0;
    virtual Result DrawIndexedPrimitive(std::uint32_t type, std::uint32_t minIndex, std::uint32_t numVertices,
                                           std::uint32_t startIndex, std::uint32_t primitiveCount) = 0;
    // From memory: vertices of kVertexStride bytes. As on the emulated device, the two
    // draws from memory leave stream 0 (and, indexed, the index buffer) unbound.
    virtual Result DrawPrimitiveUP(std::uint32_t type, std::uint32_t primitiveCount, const void* vertices,
                                      std::uint32_t stride) = 0;
    // From memory: indices (IndexFormat) refer to vertices minIndex .. minIndex+numVertices-1.
    virtual Result DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t numVertices,
                                             std::uint32_t primitiveCount, const void* indices,
                                             std::uint32_t indexFormat, const void* vertices,
                                             std::uint32_t stride) = 0;

    // Textures. levels 0 = the full chain down to 1x1. usage UsageRenderTarget needs
    // the default pool. Only Format 32-bit ARGB/XRGB is offered.
    virtual Result CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                    std::uint32_t usage, Format format, std::uint32_t pool, Texture** out) = 0;
    // Copies every level of a system-pool texture into a default-pool texture of the same
    // size and level count (level by level, the smaller count when they differ).
    virtual Result UpdateTexture(Texture* source, Texture* destination) = 0;
    // A default-pool texture with a full mip chain from a JPEG or PNG file, scaled down to
    // fit the largest texture size. NotAvailable for a missing, broken or unknown file.
    virtual Result CreateTextureFromFile(const char* path, Texture** out) = 0;

    // The back buffer (resolved when multisampled) as packed ARGB, top row first.
    virtual Result ReadBackBuffer(std::vector<std::uint32_t>* pixels, std::uint32_t* width,
                                     std::uint32_t* height) = 0;
    // The same copy in two halves, for a caller that reads every frame and would rather not
    // wait for each: QueueBackBufferRead starts a copy of the back buffer (resolved) into a
    // buffer of the device's own and returns without waiting for the frame to be drawn;
    // TakeBackBufferRead waits for the oldest copy not yet taken and hands it over exactly
    // as ReadBackBuffer would have at the time of the queue. Two copies can be under way at
    // once: a third queue before a take is refused with InvalidCall, and so is a take with
    // none queued. A device that cannot copy in the background answers the queue with
    // NotAvailable (the caller then reads with ReadBackBuffer).
    virtual Result QueueBackBufferRead() { return Result::NotAvailable; }
    virtual Result TakeBackBufferRead(std::vector<std::uint32_t>* pixels, std::uint32_t* width,
                                      std::uint32_t* height) {
        (void)pixels, (void)width, (void)height;
        return Result::InvalidCall;
    }
    // Blocks until the rasteriser has finished every draw sent so far (frame timing). A
    // device that draws as it is called has nothing to wait for and returns at once.
    virtual Result WaitUntilDrawn() { return Result::Ok; }
    // Draw set-ups (draw_setup.h): what each distinct combination of generated program and pipeline state that
    // draws have used so far, plus those prepared from a list, as a list of bytes. PrepareDrawSetups draws each
    // set-up of such a list once, off screen, so that the code a software rasteriser builds for it, and keeps, is
    // built now (while the show loads) rather than at the first draw that needs it. It leaves the device's
    // state, its bindings and every target's pixels as they were. A list it cannot read is refused whole with
    // InvalidCall; an empty one does nothing. A device without such a rasteriser lists and prepares nothing.
    virtual std::vector<std::uint8_t> DrawSetups() const { return {}; }
    virtual Result PrepareDrawSetups(const std::vector<std::uint8_t>& list) {
        (void)list;
        return Result::Ok;
    }
    virtual std::uint32_t BackBufferWidth() const = 0;
    virtual std::uint32_t BackBufferHeight() const = 0;
    // Largest point size in pixels that points and sprites reach.
    virtual float MaxPointSize() const = 0;
    // Largest texture width and height.
    virtual std::uint32_t MaxTextureSize() const = 0;
};

// Regenerates all mip levels of a texture from its level 0 (2x2 box filter).
inline Result FilterTexture(Texture* texture) {
    return texture ? texture->FilterMipLevels() : Result::InvalidCall;
}

// Float render states travel as the float's bits.
// (memcpy rather than std::bit_cast: the browser build's C++ library predates it.)
inline std::uint32_t FloatBits(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
inline float BitsFloat(std::uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Creates the OpenGL device. graphics_system.cpp calls this once it has validated the
// presentation parameters. window: the os layer's WindowHandle, or null for a headless
// device on an EGL surfaceless context (no display needed); a headless window of the os
// layer (window.h, SetHeadlessWindows) also gets a headless device. On failure *out is null,
// the result says why in kind and *reason (when given) in words.
Result CreateGlDevice(const PresentParameters& params, void* window, GraphicsDevice** out, std::string* reason);

}  // namespace gfx
