// Formats and records shared by the graphics system and the graphics device.
//
// What it is: the plain value types that the engine passes to and reads from the
// graphics layer when it picks a display mode and creates a device: pixel and
// depth formats, device types, multisample counts, display modes, the adapter
// identifier, the capability record and the presentation parameters, plus the
// result codes every graphics call returns.
//
// What it is not: no behaviour lives here. Which formats, modes and counts a
// machine offers is decided by GraphicsSystem (graphics_system.h); drawing is
// GraphicsDevice (device.h).
//
// Numeric values: device types 1 (hardware) and 2 (reference) are the values the
// configuration file names; every other number here is this layer's own choice
// and callers must use the names, never the numbers.
#pragma once

#include <cstdint>
#include <string>

namespace gfx {

// Result of a graphics call. Ok is the only success.
enum class Result : std::int32_t {
    Ok = 0,
    InvalidCall,    // the arguments break the call's contract (bad adapter, zero size, ...)
    NotAvailable,   // well formed, but this adapter or device cannot do it
    OutOfMemory,    // an allocation of the platform failed
    DeviceFailed,   // the underlying API failed (context or framebuffer creation, ...)
};

inline bool Succeeded(Result r) { return r == Result::Ok; }
inline bool Failed(Result r) { return r != Result::Ok; }
// "Ok", "InvalidCall", ... for messages and test output.
inline const char* ResultName(Result r) {
    switch (r) {
    case Result::Ok: return "Ok";
    case Result::InvalidCall: return "InvalidCall";
    case Result::NotAvailable: return "NotAvailable";
    case Result::OutOfMemory: return "OutOfMemory";
    case Result::DeviceFailed: return "DeviceFailed";
    }
    return "Result?";
}

// Surface formats: colour formats first, then depth-stencil formats. One
// enumeration for both, because the checks take either kind in the same slot.
enum class Format : std::uint32_t {
    Unknown = 0,
    // colour, channel names from the most significant bit down
    R8G8B8 = 1,     // 24 bits
    A8R8G8B8 = 2,   // 32 bits, alpha in the top byte; the only texture format of the show
    X8R8G8B8 = 3,   // 32 bits, top byte unused; the display and back-buffer format
    R5G6B5 = 4,     // 16 bits
    X1R5G5B5 = 5,   // 16 bits
    A1R5G5B5 = 6,   // 16 bits
    P8 = 7,         // 8-bit palette index
    // depth-stencil
    D16 = 20,       // 16-bit depth
    D15S1 = 21,     // 15-bit depth, 1-bit stencil (never offered)
    D24S8 = 22,     // 24-bit depth, 8-bit stencil
    D24X8 = 23,     // 24-bit depth
    D32 = 24,       // 32-bit depth
};

// "X8R8G8B8", "D24S8", ...; "Unknown" also for values outside the enumeration.
inline const char* FormatName(Format f) {
    switch (f) {
    case Format::Unknown: return "Unknown";
    case Format::R8G8B8: return "R8G8B8";
    case Format::A8R8G8B8: return "A8R8G8B8";
    case Format::X8R8G8B8: return "X8R8G8B8";
    case Format::R5G6B5: return "R5G6B5";
    case Format::X1R5G5B5: return "X1R5G5B5";
    case Format::A1R5G5B5: return "A1R5G5B5";
    case Format::P8: return "P8";
    case Format::D16: return "D16";
    case Format::D15S1: return "D15S1";
    case Format::D24S8: return "D24S8";
    case Format::D24X8: return "D24X8";
    case Format::D32: return "D32";
    }
    return "Unknown";
}

inline bool IsDepthFormat(Format f) {
    return f == Format::D16 || f == Format::D15S1 || f == Format::D24S8 || f == Format::D24X8 ||
           f == Format::D32;
}

inline bool HasStencil(Format f) { return f == Format::D15S1 || f == Format::D24S8; }

// Storage bits of one pixel; 0 for Unknown and values outside the enumeration.
inline unsigned BitsPerPixel(Format f) {
    switch (f) {
    case Format::R8G8B8: return 24;
    case Format::A8R8G8B8: case Format::X8R8G8B8: return 32;
    case Format::R5G6B5: case Format::X1R5G5B5: case Format::A1R5G5B5: return 16;
    case Format::P8: return 8;
    case Format::D16: case Format::D15S1: return 16;
    case Format::D24S8: case Format::D24X8: case Format::D32: return 32;
    case Format::Unknown: return 0;
    }
    return 0;
}

enum class DeviceType : std::uint32_t {
    Hardware = 1,    // "device" other than "ref" in the configuration
    Reference = 2,   // "device = ref"; here the same renderer as Hardware
};

// How vertices are transformed and lit. Hardware needs the capability bit
// DevCapsHwTransformAndLight; software is always accepted.
enum class VertexProcessing : std::uint32_t {
    Software = 1,
    Hardware = 2,
};

// Multisample counts are plain sample numbers: 0 means no multisampling and 1
// (one sample per pixel) is accepted and treated the same way; 2 to 16 ask for
// that many samples.
using MultisampleType = std::uint32_t;
constexpr MultisampleType MultisampleNone = 0;
constexpr MultisampleType MultisampleMax = 16;

// Usage bits and resource kinds for CheckDeviceFormat; the same bits describe a
// texture's usage at creation (device.h).
enum Usage : std::uint32_t {
    UsageNone = 0,
    UsageRenderTarget = 0x1,
    UsageDepthStencil = 0x2,
};

enum class ResourceType : std::uint32_t {
    Surface = 1,
    Texture = 2,
    VertexBuffer = 3,
    IndexBuffer = 4,
};

enum class SwapEffect : std::uint32_t {
    Discard = 1,   // contents of the back buffer are undefined after Present
    Flip = 2,
    Copy = 3,
};

// Presentation interval: how Present waits for the display's vertical retrace.
// Windowed devices must use Default.
enum class PresentInterval : std::uint32_t {
    Default = 0,            // windowed: no waiting; full screen: like One
    One = 1,                // wait for one retrace (vertical sync on)
    Immediate = 0x80000000, // never wait
};

struct DisplayMode {
    std::uint32_t width = 0;        // pixels
    std::uint32_t height = 0;       // pixels
    std::uint32_t refreshRate = 0;  // Hz; 0 = the display's default
    Format format = Format::Unknown;

    friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

// Who made the adapter and its driver. Text fields are copied out of the GL
// vendor and renderer strings; the numeric ids are derived from them (a stable
// hash), since GL does not report PCI ids.
struct AdapterIdentifier {
    std::string driver;                  // e.g. "Mesa" (GL vendor)
    std::string description;             // e.g. "llvmpipe (LLVM 15.0.6, 256 bits)" (GL renderer)
    std::uint64_t driverVersion = 0;     // major<<48 | minor<<32 | patch<<16 from the GL version string
    std::uint32_t vendorId = 0;
    std::uint32_t deviceId = 0;
    std::uint32_t subSysId = 0;
    std::uint32_t revision = 0;
    std::uint8_t deviceIdentifier[16] = {};  // stable identity of driver + renderer
};

// Flag accepted by GetAdapterIdentifier: skip the driver certification check
// (which this layer never makes; accepted for the callers that pass it).
constexpr std::uint32_t IdentifierNoCertification = 0x2;

// Capability bits of Caps::devCaps.
constexpr std::uint32_t DevCapsHwTransformAndLight = 0x00010000;

struct Caps {
    DeviceType deviceType = DeviceType::Hardware;
    std::uint32_t adapterOrdinal = 0;
    std::uint32_t devCaps = 0;                 // DevCaps* bits
    std::uint32_t maxTextureWidth = 0;         // pixels
    std::uint32_t maxTextureHeight = 0;        // pixels
    std::uint32_t maxTextureBlendStages = 0;   // texture stages with their own operations
    std::uint32_t maxSimultaneousTextures = 0; // textures bound at once; the engine's material path depends on it
    std::uint32_t maxActiveLights = 0;         // lights enabled at once
    float maxPointSize = 0.0f;                 // pixels, largest point sprite
    std::uint32_t maxPrimitiveCount = 0;       // primitives in one draw
    std::uint32_t maxVertexIndex = 0;          // largest index a draw may use
};

// Flags of PresentParameters::flags: none are defined; the field must be 0.
constexpr std::uint32_t PresentFlagsNone = 0;

// How CreateDevice sets up the back buffer and presentation, in this order.
// CreateDevice may lower backBufferCount when it fails for that reason.
struct PresentParameters {
    std::uint32_t backBufferWidth = 0;     // pixels, nonzero
    std::uint32_t backBufferHeight = 0;    // pixels, nonzero
    Format backBufferFormat = Format::Unknown;
    std::uint32_t backBufferCount = 1;     // 0 is taken as 1; 2 = triple buffering
    MultisampleType multiSampleType = MultisampleNone;
    SwapEffect swapEffect = SwapEffect::Discard;
    void* deviceWindow = nullptr;          // the os layer's window handle; null: the focus window
    bool windowed = true;
    bool enableAutoDepthStencil = false;   // create a depth-stencil surface with the back buffer
    Format autoDepthStencilFormat = Format::Unknown;
    std::uint32_t flags = PresentFlagsNone;
    std::uint32_t fullScreenRefreshRateInHz = 0;  // Hz; windowed: must be 0
    PresentInterval presentationInterval = PresentInterval::Default;
};

}  // namespace gfx
