// The graphics system: the one adapter, what it offers, and device creation.
//
// What it does: reports the adapter (one, backed by OpenGL): its identifier from
// the GL vendor and renderer strings, its full-screen display modes, its
// capabilities, the desktop's current mode, and answers the checks the engine
// makes before it creates a device (device type, depth-stencil and texture
// formats, multisample counts). CreateDevice validates the presentation
// parameters against those same answers and then creates the GL device
// (device.h): in the window given, or headless (EGL surfaceless) when there is
// none.
//
// What the adapter offers by default:
//   - display modes: the display's own sizes from SDL plus the common sizes
//     (640x480 ... 1920x1080) that fit the desktop, all X8R8G8B8 at the desktop
//     refresh rate; the back buffer is scaled to any window, so every size works
//     windowed. With no display at all a fixed table of the common sizes at
//     60 Hz, desktop 1920x1080.
//   - display and back-buffer formats X8R8G8B8 and A8R8G8B8; depth-stencil
//     formats D16, D24S8, D24X8 and D32 (never D15S1); textures A8R8G8B8 and
//     X8R8G8B8; multisample counts 2 to GL_MAX_SAMPLES, and 0 or 1 for none.
//   - caps: hardware transform and lighting, 8 simultaneous textures and blend
//     stages, 8 lights, texture and point sizes from GL.
//
// What it does not do: no adapter other than 0, no display mode switching here
// (the device goes full screen on the desktop's own mode and scales), no
// driver certification check.
//
// How it fails: CreateGraphicsSystem returns null when the version asked for is
// not this one or a test asked it to fail. Every other call returns a Result:
// InvalidCall for a bad adapter index or out-of-range argument, NotAvailable
// when the adapter cannot do what is asked. CreateDevice fails (InvalidCall for
// parameters outside what the checks accept, NotAvailable for a missing device
// type, vertex processing or surface size, the GL device's own result when GL
// refuses) and gives no device; when the back-buffer count is the only reason,
// it lowers params->backBufferCount to the largest count it accepts, so the
// caller may retry with the changed parameters. The GL probe (identifier, limits)
// runs once per process and falls back to safe figures if no GL can be had.
//
// Tests replace the adapter table (modes, desktop mode, caps, accepted formats
// and counts, a device-creation filter) through GraphicsSystemTestHooks, so that
// every branch of the engine's device selection can be driven; see the end of
// this file.
#pragma once

#include "platform/gfx/formats.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gfx {

class GraphicsDevice;  // device.h

// The version number a caller passes to CreateGraphicsSystem to ask for this
// interface; any other number gives no system.
constexpr std::uint32_t GraphicsSdkVersion = 220;

// Everything one adapter offers. The graphics system answers every query and
// check from this record; DescribeHostAdapter fills it from the machine, and a
// test may build or edit one.
struct AdapterDescription {
    AdapterIdentifier identifier;
    std::vector<DisplayMode> modes;     // in enumeration order
    DisplayMode desktopMode;            // the current mode of the desktop
    Caps caps;                          // reported for both device types
    bool referenceDevice = true;        // whether DeviceType::Reference exists
    std::vector<Format> displayFormats; // accepted as display/adapter and back-buffer formats
    std::vector<Format> depthFormats;   // accepted for depth-stencil use
    std::vector<Format> textureFormats; // accepted for textures and render targets
    std::vector<MultisampleType> sampleCounts;  // accepted counts above 1 (0 and 1 always are)
    std::uint32_t maxBackBufferCount = 3;        // CreateDevice lowers larger counts to this and fails
    // Called by CreateDevice after its own validation passed, before the device
    // is made. Returning anything but Ok fails the creation with that result;
    // the filter may change the parameters (as the platform may lower the
    // back-buffer count). Empty: no filter.
    std::function<Result(PresentParameters&)> createDeviceFilter;
};

// The machine's own adapter: probes GL (once per process, cached) and the display
// (SDL, when one is present) and fills the record as described at the top.
AdapterDescription DescribeHostAdapter();

// The fixed table of common sizes used when there is no display: X8R8G8B8 at 60 Hz.
std::vector<DisplayMode> HeadlessModeTable();

class GraphicsSystem {
public:
    // A system over the given adapters (tests); CreateGraphicsSystem is the normal way.
    explicit GraphicsSystem(std::vector<AdapterDescription> adapters);
    ~GraphicsSystem();
    GraphicsSystem(const GraphicsSystem&) = delete;
    GraphicsSystem& operator=(const GraphicsSystem&) = delete;

    std::uint32_t GetAdapterCount() const;
    Result GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t flags, AdapterIdentifier* identifier) const;

    std::uint32_t GetAdapterModeCount(std::uint32_t adapter) const;  // 0 for a bad adapter
    Result EnumAdapterModes(std::uint32_t adapter, std::uint32_t mode, DisplayMode* displayMode) const;
    Result GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode* displayMode) const;

    // Ok when the device type can show backBufferFormat on displayFormat
    // (full screen: the two may differ only in alpha; windowed: displayFormat is
    // the desktop's format).
    Result CheckDeviceType(std::uint32_t adapter, DeviceType type, Format displayFormat, Format backBufferFormat,
                           bool windowed) const;
    // Ok when checkFormat can be used with the given usage bits for the given
    // resource kind while the display uses adapterFormat.
    Result CheckDeviceFormat(std::uint32_t adapter, DeviceType type, Format adapterFormat, std::uint32_t usage,
                             ResourceType resourceType, Format checkFormat) const;
    // Ok when a back buffer of surfaceFormat can have this many samples.
    Result CheckDeviceMultiSampleType(std::uint32_t adapter, DeviceType type, Format surfaceFormat, bool windowed,
                                      MultisampleType samples) const;
    Result GetDeviceCaps(std::uint32_t adapter, DeviceType type, Caps* caps) const;

    // Validates *params and creates the device into *device (the caller owns
    // it; see device.h for how it is released). focusWindow is the os layer's
    // window handle; params->deviceWindow, when set, is the window drawn into.
    // With neither, the device is headless. On failure *device is null and
    // params->backBufferCount may have been lowered (see the top of this file).
    Result CreateDevice(std::uint32_t adapter, DeviceType type, void* focusWindow, VertexProcessing processing,
                        PresentParameters* params, GraphicsDevice** device);

    // Only the acceptance part of CreateDevice (its checks and the adapter's
    // createDeviceFilter), with the same result and the same change to the
    // back-buffer count; no device is made. *why (when given) says what failed.
    Result ValidatePresentParameters(std::uint32_t adapter, DeviceType type, VertexProcessing processing,
                                     PresentParameters* params, std::string* why = nullptr) const;

    // Why the last CreateDevice failed, in words ("" after a success). The
    // same line also goes to standard error, since callers only see the Result.
    const std::string& LastError() const { return lastError; }

private:
    const AdapterDescription* Adapter(std::uint32_t adapter) const;

    std::vector<AdapterDescription> adapters;  // owned; index = adapter number
    std::string lastError;                     // reason of the last failed CreateDevice
};

// The normal way to get the graphics system: null when sdkVersion is not
// GraphicsSdkVersion or when GraphicsSystemTestHooks::failCreation is set.
// The adapter table is the test hooks' table when one is set, else the host's.
std::unique_ptr<GraphicsSystem> CreateGraphicsSystem(std::uint32_t sdkVersion);

// Process-wide switches for tests, read by CreateGraphicsSystem (a system made
// before a change keeps the table it was made with). The show never sets them.
struct GraphicsSystemTestHooks {
    bool failCreation = false;  // CreateGraphicsSystem returns null
    bool replaceAdapters = false;
    std::vector<AdapterDescription> adapters;  // the table used when replaceAdapters is set (may be empty)
};
GraphicsSystemTestHooks& TestHooks();

// Sets the hooks for one scope and puts the previous ones back at its end.
class ScopedGraphicsSystemHooks {
public:
    explicit ScopedGraphicsSystemHooks(GraphicsSystemTestHooks hooks);
    ~ScopedGraphicsSystemHooks();
    ScopedGraphicsSystemHooks(const ScopedGraphicsSystemHooks&) = delete;
    ScopedGraphicsSystemHooks& operator=(const ScopedGraphicsSystemHooks&) = delete;

private:
    GraphicsSystemTestHooks saved;
};

}  // namespace gfx
