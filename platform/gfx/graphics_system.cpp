// The graphics system: adapter description, checks and device creation; see graphics_system.h.
#include "platform/gfx/graphics_system.h"

#include "platform/gfx/device.h"
#include "platform/gfx/host_probe.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace gfx {

namespace {

// ---- What GL offers (probed once per process) ---------------------------------------------

const GlFacts& HostGl() {
    // Built on the first call and shared by every later one, so the adapter's identifier, its
    // texture and point limits and its sample counts all come from a single probe.
    static const GlFacts facts = ProbeGl();
    return facts;
}

// The common sizes offered on every display that is large enough, and the
// whole table when there is no display.
constexpr std::pair<std::uint32_t, std::uint32_t> kCommonSizes[] = {
    {640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},  {1280, 800},  {1280, 960},
    {1280, 1024}, {1366, 768},  {1440, 900},  {1600, 900},  {1600, 1200}, {1680, 1050}, {1920, 1080},
};
// Stands in for the desktop when no display is present: it bounds the sizes in HeadlessModeTable,
// gives them their refresh rate, and its format is the one CheckDeviceType then requires for
// windowed use.
constexpr DisplayMode kHeadlessDesktop{1920, 1080, 60, Format::X8R8G8B8};
// Small sizes a screen would not offer, but which headless drawing (tests, quick captures) uses.
constexpr std::pair<std::uint32_t, std::uint32_t> kHeadlessSmallSizes[] = {{160, 120}, {320, 240}, {400, 300}, {512, 384}};

// Turns a loose list of sizes, in any order and with repeats, into the enumeration order callers
// see: by width, then height. For example 1280x720, 800x600, 1280x720 becomes 800x600, 1280x720.
// Every mode gets the same refresh rate and X8R8G8B8.
std::vector<DisplayMode> ModesOfSizes(std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes,
                                      std::uint32_t refresh) {
    std::sort(sizes.begin(), sizes.end());
    // unique removes only neighbouring duplicates, so the sort must come first.
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    std::vector<DisplayMode> modes;
    modes.reserve(sizes.size());
    for (auto [w, h] : sizes) modes.push_back({w, h, refresh, Format::X8R8G8B8});
    return modes;
}

// ---- Identifier -----------------------------------------------------------------------------

std::uint64_t Fnv1a64(const std::string& text, std::uint64_t seed) {
    std::uint64_t h = seed;
    // Reading as unsigned char keeps bytes above 127 from being sign-extended, which would make
    // the hash depend on whether the platform's char is signed.
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h;
}

// "4.5 (Core Profile) Mesa 22.3.6": the driver's own version after "Mesa ",
// otherwise the leading GL version.
std::uint64_t DriverVersion(const std::string& version) {
    std::size_t at = version.find("Mesa ");
    // Steps over the five characters of "Mesa ", so the example above parses as 22, 3, 6 and packs
    // to 0x0016000300060000. A string without "Mesa " that starts with "4.5" gives 4, 5, 0, and
    // one that starts with a non-digit gives 0.
    at = at == std::string::npos ? 0 : at + 5;
    unsigned parts[3] = {0, 0, 0};
    for (int i = 0; i < 3 && at < version.size(); ++i) {
        if (version[at] < '0' || version[at] > '9') break;
        unsigned value = 0;
        // Stopping once the value reaches 0xFFFF keeps a long digit run from overflowing; the
        // clamp below then fits it into 16 bits. For example 123456 is stored as 65535.
        while (at < version.size() && version[at] >= '0' && version[at] <= '9' && value < 0xFFFF)
            value = value * 10 + unsigned(version[at++] - '0');
        parts[i] = std::min(value, 0xFFFFu);
        if (at >= version.size() || version[at] != '.') break;
        ++at;
    }
    // Major, minor and patch take 16 bits each from the top and the lowest 16 stay zero, so plain
    // integer comparison orders versions correctly.
    return (std::uint64_t(parts[0]) << 48) | (std::uint64_t(parts[1]) << 32) | (std::uint64_t(parts[2]) << 16);
}

// Every field is derived from the three GL strings alone, so the same driver on the same GPU
// yields the same identifier each time.
AdapterIdentifier IdentifierOf(const GlFacts& gl) {
    AdapterIdentifier id;
    id.driver = gl.vendor;
    id.description = gl.renderer;
    id.driverVersion = DriverVersion(gl.version);
    // GL reports no PCI ids: stable numbers derived from the names stand in.
    id.vendorId = static_cast<std::uint32_t>(Fnv1a64(gl.vendor, 0xCBF29CE484222325ull) & 0xFFFF);
    id.deviceId = static_cast<std::uint32_t>(Fnv1a64(gl.renderer, 0xCBF29CE484222325ull) & 0xFFFF);
    // The first hash leaves out the version and the second includes it, so a driver update changes
    // only the last eight bytes of deviceIdentifier. The second seed is the first with its 32-bit
    // halves swapped.
    const std::uint64_t a = Fnv1a64(gl.vendor + "/" + gl.renderer, 0xCBF29CE484222325ull);
    const std::uint64_t b = Fnv1a64(gl.vendor + "/" + gl.renderer + "/" + gl.version, 0x84222325CBF29CE4ull);
    for (int i = 0; i < 8; ++i) {
        // Shifting the bytes out, lowest first, gives the same array on machines of either byte
        // order.
        id.deviceIdentifier[i] = static_cast<std::uint8_t>(a >> (8 * i));
        id.deviceIdentifier[8 + i] = static_cast<std::uint8_t>(b >> (8 * i));
    }
    return id;
}

// ---- Checks -----------------------------------------------------------------------------------

bool Contains(const std::vector<Format>& list, Format f) {
    return std::find(list.begin(), list.end(), f) != list.end();
}

// The display format that shows a back buffer of this format: its alpha becomes unused bits.
Format DisplayFormatOf(Format f) {
    // Formats other than these two map to themselves, so applying the function twice changes
    // nothing. That lets the checks normalise both sides of a comparison.
    if (f == Format::A8R8G8B8) return Format::X8R8G8B8;
    if (f == Format::A1R5G5B5) return Format::X1R5G5B5;
    return f;
}

// Separates a value that is no usable device type, which callers answer with InvalidCall, from a
// reference device the adapter lacks, which they answer with NotAvailable.
bool KnownDeviceType(DeviceType type) { return type == DeviceType::Hardware || type == DeviceType::Reference; }

std::string ModeText(std::uint32_t w, std::uint32_t h, Format f, std::uint32_t refresh) {
    return std::to_string(w) + "x" + std::to_string(h) + " " + FormatName(f) + " at " + std::to_string(refresh) +
           " Hz";
}

// The single hooks object of the process, built on first use so that it exists whenever a caller,
// even a static initialiser, asks for it.
GraphicsSystemTestHooks& HookStorage() {
    static GraphicsSystemTestHooks hooks;
    return hooks;
}

}  // namespace

// ---- Host adapter -------------------------------------------------------------------------------

std::vector<DisplayMode> HeadlessModeTable() {
    // Both dimensions must fit the headless desktop, which drops 1600x1200 because 1200 exceeds
    // 1080. The other 13 common sizes and the 4 small ones give 17 modes, from 160x120 to
    // 1920x1080.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    for (auto size : kCommonSizes)
        if (size.first <= kHeadlessDesktop.width && size.second <= kHeadlessDesktop.height) sizes.push_back(size);
    for (auto size : kHeadlessSmallSizes) sizes.push_back(size);
    return ModesOfSizes(std::move(sizes), kHeadlessDesktop.refreshRate);
}

AdapterDescription DescribeHostAdapter() {
    // Probed once per process, like GL: a monitor plugged in or a desktop mode changed later does
    // not alter the adapters described afterwards.
    static const DisplayFacts display = ProbeDisplay();
    const GlFacts& gl = HostGl();

    AdapterDescription a;
    a.identifier = IdentifierOf(gl);
    if (display.present) {
        a.desktopMode = display.desktop;
        // A copy, because the probed facts are shared by later calls and must stay as they are.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes = display.sizes;
        // Adding the desktop's own size guarantees it is offered even if the probe did not list
        // it; ModesOfSizes removes the repeat otherwise. On a 1366x768 desktop the common sizes
        // that fit are 640x480, 800x600, 1024x768, 1280x720 and 1366x768.
        sizes.emplace_back(display.desktop.width, display.desktop.height);
        for (auto size : kCommonSizes)
            if (size.first <= display.desktop.width && size.second <= display.desktop.height) sizes.push_back(size);
        a.modes = ModesOfSizes(std::move(sizes), display.desktop.refreshRate);
    } else {
        a.desktopMode = kHeadlessDesktop;
        a.modes = HeadlessModeTable();
    }

    a.caps.deviceType = DeviceType::Hardware;
    a.caps.adapterOrdinal = 0;
    a.caps.devCaps = DevCapsHwTransformAndLight;
    // These limits also bound the back buffer: ValidatePresentParameters refuses one that is wider
    // or higher.
    a.caps.maxTextureWidth = gl.maxTextureSize;
    a.caps.maxTextureHeight = gl.maxTextureSize;
    a.caps.maxTextureBlendStages = 8;
    a.caps.maxSimultaneousTextures = 8;
    a.caps.maxActiveLights = 8;
    a.caps.maxPointSize = gl.maxPointSize;
    a.caps.maxPrimitiveCount = 0xFFFFFF;
    a.caps.maxVertexIndex = 0xFFFFFF;

    a.referenceDevice = true;  // the same renderer answers for both device types
    a.displayFormats = {Format::X8R8G8B8, Format::A8R8G8B8};
    a.depthFormats = {Format::D16, Format::D24S8, Format::D24X8, Format::D32};
    a.textureFormats = {Format::A8R8G8B8, Format::X8R8G8B8};
    // Lists every count from 2 up, not just powers of two: a GL limit of 4 gives 2, 3 and 4. A
    // limit of 0 or 1 leaves the list empty, and then only single-sample surfaces pass the checks.
    for (std::uint32_t n = 2; n <= std::min<std::uint32_t>(gl.maxSamples, MultisampleMax); ++n)
        a.sampleCounts.push_back(n);
    a.maxBackBufferCount = 3;
    return a;
}

// ---- GraphicsSystem -------------------------------------------------------------------------------

GraphicsSystem::GraphicsSystem(std::vector<AdapterDescription> adapters) : adapters(std::move(adapters)) {}

GraphicsSystem::~GraphicsSystem() = default;

// The bounds check behind every query: a bad index gives null, which callers turn into InvalidCall
// or a count of 0. The pointer stays valid for the system's life, since the table does not change
// after construction.
const AdapterDescription* GraphicsSystem::Adapter(std::uint32_t adapter) const {
    return adapter < adapters.size() ? &adapters[adapter] : nullptr;
}

std::uint32_t GraphicsSystem::GetAdapterCount() const { return static_cast<std::uint32_t>(adapters.size()); }

Result GraphicsSystem::GetAdapterIdentifier(std::uint32_t adapter, std::uint32_t flags,
                                            AdapterIdentifier* identifier) const {
    const AdapterDescription* a = Adapter(adapter);
    // Any flag bit other than IdentifierNoCertification is refused. As in the other queries, the
    // output is written only on success.
    if (!a || !identifier || (flags & ~IdentifierNoCertification) != 0) return Result::InvalidCall;
    *identifier = a->identifier;
    return Result::Ok;
}

std::uint32_t GraphicsSystem::GetAdapterModeCount(std::uint32_t adapter) const {
    const AdapterDescription* a = Adapter(adapter);
    return a ? static_cast<std::uint32_t>(a->modes.size()) : 0;
}

Result GraphicsSystem::EnumAdapterModes(std::uint32_t adapter, std::uint32_t mode, DisplayMode* displayMode) const {
    const AdapterDescription* a = Adapter(adapter);
    // Valid mode indices run from 0 to GetAdapterModeCount minus 1; the first index past the end
    // gives InvalidCall, which can end an enumeration loop.
    if (!a || !displayMode || mode >= a->modes.size()) return Result::InvalidCall;
    *displayMode = a->modes[mode];
    return Result::Ok;
}

Result GraphicsSystem::GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode* displayMode) const {
    const AdapterDescription* a = Adapter(adapter);
    if (!a || !displayMode) return Result::InvalidCall;
    *displayMode = a->desktopMode;
    return Result::Ok;
}

Result GraphicsSystem::CheckDeviceType(std::uint32_t adapter, DeviceType type, Format displayFormat,
                                       Format backBufferFormat, bool windowed) const {
    const AdapterDescription* a = Adapter(adapter);
    if (!a || !KnownDeviceType(type)) return Result::InvalidCall;
    if (type == DeviceType::Reference && !a->referenceDevice) return Result::NotAvailable;
    if (!Contains(a->displayFormats, displayFormat) || !Contains(a->displayFormats, backBufferFormat))
        return Result::NotAvailable;
    // A back buffer differs from the display at most in its alpha bits.
    if (DisplayFormatOf(backBufferFormat) != DisplayFormatOf(displayFormat)) return Result::NotAvailable;
    // This comparison is exact, with no allowance for alpha: on an X8R8G8B8 desktop a windowed
    // A8R8G8B8 display format is refused, while an A8R8G8B8 back buffer on an X8R8G8B8 display
    // passes.
    if (windowed && displayFormat != a->desktopMode.format) return Result::NotAvailable;
    return Result::Ok;
}

Result GraphicsSystem::CheckDeviceFormat(std::uint32_t adapter, DeviceType type, Format adapterFormat,
                                         std::uint32_t usage, ResourceType resourceType, Format checkFormat) const {
    const AdapterDescription* a = Adapter(adapter);
    if (!a || !KnownDeviceType(type)) return Result::InvalidCall;
    if (type == DeviceType::Reference && !a->referenceDevice) return Result::NotAvailable;
    if ((usage & ~(UsageRenderTarget | UsageDepthStencil)) != 0) return Result::InvalidCall;
    // One resource cannot be both a colour target and a depth-stencil buffer, so asking for both
    // is a bad call rather than a missing feature.
    if ((usage & UsageRenderTarget) && (usage & UsageDepthStencil)) return Result::InvalidCall;
    if (!Contains(a->displayFormats, adapterFormat)) return Result::NotAvailable;

    switch (resourceType) {
    case ResourceType::Surface:
    case ResourceType::Texture:
        break;
    case ResourceType::VertexBuffer:
    case ResourceType::IndexBuffer:
        return Result::InvalidCall;  // buffers have no pixel format
    default:
        return Result::InvalidCall;
    }
    if (usage & UsageDepthStencil) {
        // Depth-stencil buffers are surfaces; depth textures are not offered.
        if (resourceType != ResourceType::Surface) return Result::NotAvailable;
        return Contains(a->depthFormats, checkFormat) ? Result::Ok : Result::NotAvailable;
    }
    // Reached with no usage bits or with UsageRenderTarget: both are answered from the texture
    // list, so a format accepted for sampling is also accepted for rendering.
    return Contains(a->textureFormats, checkFormat) ? Result::Ok : Result::NotAvailable;
}

Result GraphicsSystem::CheckDeviceMultiSampleType(std::uint32_t adapter, DeviceType type, Format surfaceFormat,
                                                  bool windowed, MultisampleType samples) const {
    const AdapterDescription* a = Adapter(adapter);
    // A count above MultisampleMax is a bad argument, while one within it that the adapter does
    // not list falls through to NotAvailable at the end.
    if (!a || !KnownDeviceType(type) || samples > MultisampleMax) return Result::InvalidCall;
    if (type == DeviceType::Reference && !a->referenceDevice) return Result::NotAvailable;
    const bool knownSurface = Contains(a->displayFormats, surfaceFormat) ||
                              Contains(a->textureFormats, surfaceFormat) || Contains(a->depthFormats, surfaceFormat);
    if (!knownSurface) return Result::NotAvailable;
    // Comes after the format check, so even a single-sample request fails for a format the adapter
    // does not know.
    if (samples <= 1) return Result::Ok;  // one sample: no multisampling, always there
    return std::find(a->sampleCounts.begin(), a->sampleCounts.end(), samples) != a->sampleCounts.end()
               ? Result::Ok
               : Result::NotAvailable;
}

Result GraphicsSystem::GetDeviceCaps(std::uint32_t adapter, DeviceType type, Caps* caps) const {
    const AdapterDescription* a = Adapter(adapter);
    if (!a || !caps || !KnownDeviceType(type)) return Result::InvalidCall;
    if (type == DeviceType::Reference && !a->referenceDevice) return Result::NotAvailable;
    *caps = a->caps;
    // The record is shared by both device types and may sit at any index in a replaced table, so
    // these two fields are set from the request instead of the stored values.
    caps->deviceType = type;
    caps->adapterOrdinal = adapter;
    return Result::Ok;
}

// Runs the checks from cheap argument tests to the adapter's own answers and stops at the first
// failure, whose text goes to *why. It writes to *params only in the final steps, so a request
// refused earlier leaves the caller's parameters untouched.
Result GraphicsSystem::ValidatePresentParameters(std::uint32_t adapter, DeviceType type,
                                                 VertexProcessing processing, PresentParameters* params,
                                                 std::string* why) const {
    // Lets each check report its reason and return its result in one statement; why may be null,
    // and then the text is dropped.
    auto fail = [why](Result r, std::string text) {
        if (why) *why = std::move(text);
        return r;
    };
    const AdapterDescription* a = Adapter(adapter);
    if (!a) return fail(Result::InvalidCall, "no adapter " + std::to_string(adapter));
    if (!params) return fail(Result::InvalidCall, "no presentation parameters");
    if (!KnownDeviceType(type)) return fail(Result::InvalidCall, "unknown device type");
    if (type == DeviceType::Reference && !a->referenceDevice)
        return fail(Result::NotAvailable, "no reference device on this adapter");
    PresentParameters& p = *params;

    if (processing == VertexProcessing::Hardware) {
        if (!(a->caps.devCaps & DevCapsHwTransformAndLight))
            return fail(Result::NotAvailable, "no hardware vertex processing on this adapter");
    } else if (processing != VertexProcessing::Software) {
        return fail(Result::InvalidCall, "unknown vertex processing");
    }
    if (p.flags != PresentFlagsNone) return fail(Result::InvalidCall, "unknown presentation flags");
    if (p.backBufferWidth == 0 || p.backBufferHeight == 0)
        return fail(Result::InvalidCall, "back buffer of zero size");
    if (p.backBufferWidth > a->caps.maxTextureWidth || p.backBufferHeight > a->caps.maxTextureHeight)
        return fail(Result::NotAvailable, "back buffer larger than the largest surface");
    if (p.swapEffect != SwapEffect::Discard && p.swapEffect != SwapEffect::Flip && p.swapEffect != SwapEffect::Copy)
        return fail(Result::InvalidCall, "unknown swap effect");
    // Counts 0 and 1 both mean no multisampling, so they go with any of the three swap effects.
    if (p.multiSampleType > 1 && p.swapEffect != SwapEffect::Discard)
        return fail(Result::InvalidCall, "multisampling needs the discarding swap effect");

    if (p.windowed) {
        if (p.fullScreenRefreshRateInHz != 0) return fail(Result::InvalidCall, "refresh rate given for a window");
        if (p.presentationInterval != PresentInterval::Default)
            return fail(Result::InvalidCall, "a window takes the default presentation interval");
        // A window needs no matching display mode, so its size is limited only by the checks
        // above. A failure here is reported as InvalidCall even when CheckDeviceType said
        // NotAvailable, and the public checks called below are treated the same way.
        if (Failed(CheckDeviceType(adapter, type, a->desktopMode.format, p.backBufferFormat, true)))
            return fail(Result::InvalidCall, std::string("back-buffer format ") + FormatName(p.backBufferFormat) +
                                                 " cannot be shown on the desktop");
    } else {
        // Full screen must match a listed mode in size and format, ignoring alpha: 1024x768 in
        // A8R8G8B8 matches a 1024x768 X8R8G8B8 mode. A refresh rate of 0 accepts any rate, while
        // 75 fails on a host adapter whose desktop runs at 60 Hz, because all its modes carry the
        // desktop's rate.
        const Format display = DisplayFormatOf(p.backBufferFormat);
        const bool modeExists = std::any_of(a->modes.begin(), a->modes.end(), [&](const DisplayMode& m) {
            return m.width == p.backBufferWidth && m.height == p.backBufferHeight &&
                   DisplayFormatOf(m.format) == display &&
                   (p.fullScreenRefreshRateInHz == 0 || m.refreshRate == p.fullScreenRefreshRateInHz);
        });
        if (!modeExists)
            return fail(Result::InvalidCall, "no display mode " + ModeText(p.backBufferWidth, p.backBufferHeight,
                                                                           p.backBufferFormat,
                                                                           p.fullScreenRefreshRateInHz));
        // The mode list and the accepted formats are separate fields of the record, so a mode in a
        // replaced table may name a format that displayFormats lacks; this check catches that.
        if (Failed(CheckDeviceType(adapter, type, display, p.backBufferFormat, false)))
            return fail(Result::InvalidCall,
                        std::string("back-buffer format ") + FormatName(p.backBufferFormat) + " not available");
        if (p.presentationInterval != PresentInterval::Default && p.presentationInterval != PresentInterval::One &&
            p.presentationInterval != PresentInterval::Immediate)
            return fail(Result::InvalidCall, "unknown presentation interval");
    }

    const Format adapterFormat = p.windowed ? a->desktopMode.format : DisplayFormatOf(p.backBufferFormat);
    if (Failed(CheckDeviceMultiSampleType(adapter, type, p.backBufferFormat, p.windowed, p.multiSampleType)))
        return fail(Result::InvalidCall, std::to_string(p.multiSampleType) + " samples not available");
    if (p.enableAutoDepthStencil) {
        if (Failed(CheckDeviceFormat(adapter, type, adapterFormat, UsageDepthStencil, ResourceType::Surface,
                                     p.autoDepthStencilFormat)))
            return fail(Result::InvalidCall,
                        std::string("depth-stencil format ") + FormatName(p.autoDepthStencilFormat) + " not available");
        // The depth-stencil buffer is used together with the back buffer, so it has to support the
        // same sample count.
        if (Failed(CheckDeviceMultiSampleType(adapter, type, p.autoDepthStencilFormat, p.windowed,
                                              p.multiSampleType)))
            return fail(Result::InvalidCall, "depth-stencil format cannot be multisampled");
    }

    // Last, so that a lowered count is the only thing between the caller and a device.
    if (p.backBufferCount == 0) p.backBufferCount = 1;
    // The lowered count is written back before failing: with a maximum of 3, a request for 5
    // returns InvalidCall and leaves 3 in *params, so an otherwise unchanged second call gets past
    // this check.
    if (p.backBufferCount > a->maxBackBufferCount) {
        const std::uint32_t asked = p.backBufferCount;
        p.backBufferCount = a->maxBackBufferCount;
        return fail(Result::InvalidCall, std::to_string(asked) + " back buffers not available; at most " +
                                             std::to_string(a->maxBackBufferCount));
    }
    if (a->createDeviceFilter) {
        // The filter works on the caller's own parameters, and nothing is checked again
        // afterwards, so a filter that returns Ok must leave them acceptable. Its failure result
        // is passed on unchanged.
        const Result r = a->createDeviceFilter(p);
        if (Failed(r)) return fail(r, std::string("refused by the adapter's device filter (") + ResultName(r) + ")");
    }
    return Result::Ok;
}

Result GraphicsSystem::CreateDevice(std::uint32_t adapter, DeviceType type, void* focusWindow,
                                    VertexProcessing processing, PresentParameters* params,
                                    GraphicsDevice** device) {
    // Cleared first, so that a success leaves no reason from an earlier call behind.
    lastError.clear();
    if (!device) {
        lastError = "no place for the device";
        return Result::InvalidCall;
    }
    *device = nullptr;
    std::string why;
    Result r = ValidatePresentParameters(adapter, type, processing, params, &why);
    if (Succeeded(r)) {
        // Works on a copy so that the window chosen below is not written into the caller's
        // parameters. Changes made during validation, such as a count of 0 raised to 1, are
        // already in *params and are carried into the copy.
        PresentParameters actual = *params;
        // The device window wins over the focus window; if both are null, the null handle asks for
        // a headless device.
        void* window = actual.deviceWindow ? actual.deviceWindow : focusWindow;
        actual.deviceWindow = window;
        r = CreateGlDevice(actual, window, device, &why);
        if (Failed(r) && *device) {  // a failed creation hands out nothing
            delete *device;
            *device = nullptr;
        }
        // Turns a success without a device into a failure, so a caller that sees success can use
        // *device without testing it for null.
        if (Succeeded(r) && !*device) {
            r = Result::DeviceFailed;
            why = "device creation gave no device";
        }
    }
    // Validation and GL creation failures meet here, so both leave their reason in LastError and
    // on standard error.
    if (Failed(r)) {
        lastError = "device creation failed: " + why;
        std::fprintf(stderr, "graphics: %s\n", lastError.c_str());
    }
    return r;
}

// ---- Creation and test hooks ----------------------------------------------------------------------

GraphicsSystemTestHooks& TestHooks() { return HookStorage(); }

// The exchange installs the new hooks and keeps the old ones in one step. Scopes must end in the
// reverse order of their creation, as nested locals do, or an outer set would be restored too
// early.
ScopedGraphicsSystemHooks::ScopedGraphicsSystemHooks(GraphicsSystemTestHooks hooks)
    : saved(std::exchange(HookStorage(), std::move(hooks))) {}

ScopedGraphicsSystemHooks::~ScopedGraphicsSystemHooks() { HookStorage() = std::move(saved); }

std::unique_ptr<GraphicsSystem> CreateGraphicsSystem(std::uint32_t sdkVersion) {
    const GraphicsSystemTestHooks& hooks = HookStorage();
    // Both refusals come before any adapter is described, so they trigger no GL or display probe.
    if (hooks.failCreation || sdkVersion != GraphicsSdkVersion) return nullptr;
    // The system gets its own copy of the table, so later edits to the hooks do not reach it. An
    // empty table is used as it is and gives a system with zero adapters, on which every indexed
    // query fails.
    if (hooks.replaceAdapters) return std::make_unique<GraphicsSystem>(hooks.adapters);
    // The host record is built anew for each system, but from the cached probe results, so
    // creating further systems does not probe again.
    return std::make_unique<GraphicsSystem>(std::vector<AdapterDescription>{DescribeHostAdapter()});
}

}  // namespace gfx
