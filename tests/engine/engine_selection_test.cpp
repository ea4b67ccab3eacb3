// Device selection of EngineFactory::CreateEngine, driven through a replaced adapter
// table. A device filter records the presentation parameters the engine asked for and,
// unless a test wants a real device, refuses them, so the choice is seen without a GL
// context being made.
#include "headers/3dari/3dengine.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using gfx::Format;

namespace {

gfx::DisplayMode Mode(std::uint32_t w, std::uint32_t h, std::uint32_t hz, Format f) { return {w, h, hz, f}; }

// A capable adapter as the common starting point. Tests change one ability at a time, so that an
// outcome can be tied to it. P8 is missing from the display formats and D15S1 from the depth
// formats, and some tests rely on that.
gfx::AdapterDescription TestAdapter(std::vector<gfx::DisplayMode> modes)
{
    gfx::AdapterDescription a;
    a.identifier.driver = "test driver";
    a.identifier.description = "test adapter";
    a.identifier.vendorId = 0x1234;
    a.modes = std::move(modes);
    // Windowed requests take their back buffer format from here, not from the mode that matched.
    a.desktopMode = Mode(1024, 768, 60, Format::X8R8G8B8);
    a.caps.devCaps = gfx::DevCapsHwTransformAndLight;
    a.caps.maxSimultaneousTextures = 8;
    a.caps.maxTextureBlendStages = 8;
    a.caps.maxTextureWidth = a.caps.maxTextureHeight = 4096;
    a.displayFormats = {Format::X8R8G8B8, Format::A8R8G8B8, Format::R5G6B5, Format::X1R5G5B5, Format::A1R5G5B5};
    a.depthFormats = {Format::D16, Format::D24S8, Format::D24X8, Format::D32};
    a.textureFormats = {Format::A8R8G8B8, Format::X8R8G8B8};
    a.sampleCounts = {2, 4};
    return a;
}

// A usable windowed 640x480 request on the test adapter.
EngineSettings Windowed(std::int32_t w = 640, std::int32_t h = 480)
{
    // Size, bits per pixel and refresh rate have to match a listed mode even for a window, unless
    // dontCare relaxes the bits or the refresh rate. Tests that change the mode list must keep
    // this in step.
    EngineSettings s;
    s.width = w;
    s.height = h;
    s.bitsPerPixel = 32;
    s.refreshRate = 60;
    s.zBufferDepth = 24;
    s.deviceType = 1;
    s.hardwareTnl = 1;
    s.backBufferCount = 1;
    return s;
}

// Tells three outcomes apart: an engine, an exception with its reason, or neither. The requests
// show whether the selection got as far as creating a device.
struct Attempt {
    std::unique_ptr<Engine> engine;
    std::optional<std::string> thrown;              // the reason, when it threw
    std::vector<gfx::PresentParameters> requested;  // what reached the device filter, in order
    EngineSettings settings;                        // the record after the call
};

// Runs CreateEngine on the adapters. refusals: how many device creations the filter
// refuses before it lets one through (a real headless device is made then).
Attempt TryCreate(std::vector<gfx::AdapterDescription> adapters, EngineSettings settings, int refusals = 1000,
            dword adapter = 0)
{
    Attempt attempt;
    // The filters of all adapters write through this one pointer, so they share a single list and
    // a single count of refusals.
    auto* requested = &attempt.requested;
    for (auto& a : adapters)
        a.createDeviceFilter = [requested, refusals](gfx::PresentParameters& p) {
            // Recorded before the decision, so refused requests are seen too. With refusals = 0
            // the first request makes the size 1 and passes; with 1000 the first thousand are
            // refused.
            requested->push_back(p);
            return int(requested->size()) > refusals ? gfx::Result::Ok : gfx::Result::NotAvailable;
        };
    gfx::GraphicsSystemTestHooks hooks;
    hooks.replaceAdapters = true;
    hooks.adapters = std::move(adapters);
    // Must be in place before the factory exists, because the factory's constructor already
    // contacts the graphics system. Destruction runs in reverse, so the factory goes first.
    gfx::ScopedGraphicsSystemHooks scope(std::move(hooks));
    EngineFactory factory;
    try {
        // CreateEngine returns a raw pointer that the caller owns. The engine is kept in the
        // attempt and may be used after this factory is gone.
        attempt.engine.reset(factory.CreateEngine(nullptr, adapter, &settings));
    } catch (const EngineInitException& e) {
        attempt.thrown = e.reason;
    }
    // Copied after the call, because CreateEngine writes its adjustments back into the record it
    // was given.
    attempt.settings = settings;
    return attempt;
}

// Where the filter refuses everything, this reason also shows that mode, depth and sample
// selection all succeeded, since device creation comes after them.
const char* const NoDevice = "Could not create Direct3D device";

}  // namespace

TEST(EngineFactory, NoGraphicsSystemThrowsTheVersionReason)
{
    gfx::GraphicsSystemTestHooks hooks;
    hooks.failCreation = true;
    gfx::ScopedGraphicsSystemHooks scope(std::move(hooks));
    try {
        // The exception comes from the constructor, so no factory exists afterwards and
        // CreateEngine is never reached.
        EngineFactory factory;
        FAIL() << "no exception";
    } catch (const EngineError& e) {
        // `reason` is the bare cause; message() puts the fixed introduction in front of it.
        EXPECT_EQ(e.reason, "DirectX 8.1 is required to run this program");
        EXPECT_EQ(e.message(),
                  "An error occured while initializing the 3D Engine\nReason: DirectX 8.1 is required to run this "
                  "program");
    }
}

TEST(EngineFactory, EnumerationKeepsTheModesTheHardwareDeviceCanShow)
{
    auto adapter = TestAdapter({Mode(640, 480, 60, Format::X8R8G8B8), Mode(640, 480, 60, Format::P8),
                                Mode(800, 600, 85, Format::R5G6B5), Mode(800, 600, 60, Format::A8R8G8B8)});
    gfx::GraphicsSystemTestHooks hooks;
    hooks.replaceAdapters = true;
    hooks.adapters = {adapter};
    gfx::ScopedGraphicsSystemHooks scope(std::move(hooks));
    EngineFactory factory;
    ASSERT_EQ(factory.AdapterCount(), 1u);
    const AdapterInfo& info = factory.Adapter(0);
    EXPECT_EQ(info.description, "test adapter");
    EXPECT_EQ(info.vendorId, 0x1234u);
    ASSERT_EQ(info.modeCount, 3u);  // P8 is not a display format of the adapter
    // The last three numbers are bits per pixel, colour bits and alpha bits: X8R8G8B8 takes 32
    // bits but carries 24 of colour and no alpha. Dropping P8 leaves no gap, so the third mode of
    // the adapter is found at index 1.
    EXPECT_EQ(info.modes[0], (DisplayModeInfo{640, 480, 60, 32, 24, 0}));
    EXPECT_EQ(info.modes[1], (DisplayModeInfo{800, 600, 85, 16, 16, 0}));
    EXPECT_EQ(info.modes[2], (DisplayModeInfo{800, 600, 60, 32, 24, 8}));
    EXPECT_EQ(info.caps.maxSimultaneousTextures, 8u);
}

TEST(EngineFactory, PixelFormatTableMapsBothWays)
{
    struct Row {
        Format format;
        PixelFormatInfo info;
        Format back;
        // Asked for as a display format, a layout gives up its alpha: A8R8G8B8 becomes X8R8G8B8
        // and A1R5G5B5 becomes X1R5G5B5. Layouts without alpha map to themselves. A depth format
        // such as D24S8 has no colour layout, so it yields zeros and maps back to Unknown.
        Format backAsDisplay;
    };
    const Row rows[] = {
        {Format::R8G8B8, {24, 24, 0}, Format::R8G8B8, Format::R8G8B8},
        {Format::A8R8G8B8, {32, 24, 8}, Format::A8R8G8B8, Format::X8R8G8B8},
        {Format::X8R8G8B8, {32, 24, 0}, Format::X8R8G8B8, Format::X8R8G8B8},
        {Format::R5G6B5, {16, 16, 0}, Format::R5G6B5, Format::R5G6B5},
        {Format::X1R5G5B5, {16, 15, 0}, Format::X1R5G5B5, Format::X1R5G5B5},
        {Format::A1R5G5B5, {16, 15, 1}, Format::A1R5G5B5, Format::X1R5G5B5},
        {Format::P8, {8, 8, 0}, Format::P8, Format::P8},
        {Format::D24S8, {0, 0, 0}, Format::Unknown, Format::Unknown},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(PixelFormatOf(r.format), r.info) << gfx::FormatName(r.format);
        EXPECT_EQ(FormatOf(r.info, false), r.back) << gfx::FormatName(r.format);
        EXPECT_EQ(FormatOf(r.info, true), r.backAsDisplay) << gfx::FormatName(r.format);
    }
    EXPECT_EQ(FormatOf({32, 32, 0}, false), Format::Unknown);
    // The flag asks for stencil bits, which come out of the given total: 16 becomes 15 + 1 and 32
    // becomes 24 + 8. Without stencil, 24 maps to D24X8 and 32 to D32. A depth with no matching
    // format gives Unknown.
    EXPECT_EQ(DepthFormatOf(16, true), Format::D15S1);
    EXPECT_EQ(DepthFormatOf(24, false), Format::D24X8);
    EXPECT_EQ(DepthFormatOf(32, true), Format::D24S8);
    EXPECT_EQ(DepthFormatOf(32, false), Format::D32);
    EXPECT_EQ(DepthFormatOf(8, true), Format::Unknown);
}

// Every row of the failure table that ends without an engine, and what it says.
TEST(EngineFactory, FailuresReturnNoEngineOrThrowTheirReason)
{
    const auto modes = std::vector<gfx::DisplayMode>{Mode(640, 480, 60, Format::X8R8G8B8)};
    struct Case {
        const char* name;
        std::vector<gfx::AdapterDescription> adapters;
        EngineSettings settings;
        dword adapter;
        const char* reason;  // null: no engine returned without an exception
    };
    auto noTnl = TestAdapter(modes);
    noTnl.caps.devCaps = 0;
    // Offers a deeper buffer than the 24 bits asked for; the request must still fail, since a
    // deeper format is not taken instead.
    auto noDepth24 = TestAdapter(modes);
    noDepth24.depthFormats = {Format::D32};
    auto noDepthAtAll = TestAdapter(modes);
    noDepthAtAll.depthFormats = {};
    // Offers four samples but not two. The request wants exactly two, and four are not taken in
    // their place.
    auto noSamples = TestAdapter(modes);
    noSamples.sampleCounts = {4};

    // Applies one edit to a fresh usable request, so each row shows just the field that makes it
    // fail.
    auto s = [](auto edit) {
        EngineSettings settings = Windowed();
        edit(settings);
        return settings;
    };
    // The depth rows end in different ways. 24 bits without the fallback return no engine quietly.
    // 24 bits with the fallback try 16 next and throw when that is missing too. A request that
    // starts at 16 has nothing lower to try, so it returns no engine even with the fallback
    // allowed.
    const Case cases[] = {
        {"no adapters", {}, Windowed(), 0, nullptr},
        {"adapter index out of range", {TestAdapter(modes)}, Windowed(), 1, nullptr},
        {"hardware T&L asked of an adapter without it", {noTnl}, Windowed(), 0, nullptr},
        {"no mode of the size (windowed too)", {TestAdapter(modes)}, Windowed(800, 600), 0,
         "Requested video mode parameters not available"},
        {"resolution only in one dimension", {TestAdapter(modes)}, Windowed(640, 400), 0,
         "Requested video mode parameters not available"},
        {"bits per pixel", {TestAdapter(modes)}, s([](EngineSettings& e) { e.bitsPerPixel = 16; }), 0,
         "Requested video mode parameters not available"},
        {"alpha wanted", {TestAdapter(modes)}, s([](EngineSettings& e) { e.alpha = 1; }), 0,
         "Requested video mode parameters not available"},
        {"refresh rate", {TestAdapter(modes)}, s([](EngineSettings& e) { e.refreshRate = 75; }), 0,
         "Requested video mode parameters not available"},
        {"depth unavailable, no fallback allowed", {noDepth24}, Windowed(), 0, nullptr},
        {"16-bit depth unavailable even with the fallback allowed", {noDepthAtAll},
         s([](EngineSettings& e) { e.zBufferDepth = 16; e.dontCare = DontCare_ZBufferDepth; }), 0, nullptr},
        {"a depth of no known format", {TestAdapter(modes)}, s([](EngineSettings& e) { e.zBufferDepth = 8; }), 0,
         nullptr},
        {"fallback allowed but 16 bits unavailable too", {noDepthAtAll},
         s([](EngineSettings& e) { e.dontCare = DontCare_ZBufferDepth; }), 0, "Requested ZBuffer depth not available"},
        {"two samples not offered", {noSamples}, s([](EngineSettings& e) { e.antialiasing = 1; }), 0,
         "Requested Antialiasing mode not available"},
        {"device creation refused", {TestAdapter(modes)}, Windowed(), 0, NoDevice},
    };
    for (const Case& c : cases) {
        Attempt a = TryCreate(c.adapters, c.settings, 1000, c.adapter);
        EXPECT_EQ(a.engine, nullptr) << c.name;
        if (c.reason) {
            // Fatal, because the optional is dereferenced on the next line.
            ASSERT_TRUE(a.thrown.has_value()) << c.name;
            EXPECT_EQ(*a.thrown, c.reason) << c.name;
        } else {
            EXPECT_FALSE(a.thrown.has_value()) << c.name << ": threw " << a.thrown.value_or("");
            // A quiet refusal must come before any device is requested. Rows that throw are not
            // held to this, since the last one does reach the filter.
            EXPECT_TRUE(a.requested.empty()) << c.name;
        }
    }
}

// The size is never relaxed: 800x600 at 100 Hz loses to 640x480 at 85 Hz. Among modes that fit,
// more bits per pixel win, then alpha even when it was not asked for, and for 16-bit modes the
// colour bits decide, 16 over 15. The preferred mode is not first in the list, so taking the first
// match would fail.
TEST(EngineFactory, ModePreferencesPickSizeAlphaDepthAndRefresh)
{
    struct Case {
        const char* name;
        std::vector<gfx::DisplayMode> modes;
        word dontCare;
        Format backBuffer;   // full screen: the chosen mode's format
        std::uint32_t refresh;
    };
    const Case cases[] = {
        {"bpp relaxed: 32 over 16",
         {Mode(640, 480, 60, Format::R5G6B5), Mode(640, 480, 60, Format::X8R8G8B8),
          Mode(640, 480, 60, Format::X1R5G5B5)},
         DontCare_Bpp, Format::X8R8G8B8, 60},
        {"alpha preferred among 32-bit modes",
         {Mode(640, 480, 60, Format::X8R8G8B8), Mode(640, 480, 60, Format::A8R8G8B8)},
         0, Format::A8R8G8B8, 60},
        {"refresh relaxed: 85 over 60",
         {Mode(640, 480, 60, Format::X8R8G8B8), Mode(640, 480, 85, Format::X8R8G8B8),
          Mode(800, 600, 100, Format::X8R8G8B8)},
         DontCare_Refresh, Format::X8R8G8B8, 85},
        {"16-bit tie on colour bits: 16 over 15",
         {Mode(640, 480, 60, Format::X1R5G5B5), Mode(640, 480, 60, Format::R5G6B5)},
         DontCare_Bpp, Format::R5G6B5, 60},
    };
    for (const Case& c : cases) {
        EngineSettings settings = Windowed();
        // Only full screen passes the chosen mode's format and refresh rate on to the device; a
        // window would show the desktop's format and a rate of 0.
        settings.fullscreen = 1;
        settings.dontCare = c.dontCare;
        Attempt a = TryCreate({TestAdapter(c.modes)}, settings);
        ASSERT_EQ(a.thrown.value_or(""), NoDevice) << c.name;
        // Fatal, because the first request is read below.
        ASSERT_EQ(a.requested.size(), 1u) << c.name;
        EXPECT_EQ(a.requested[0].backBufferFormat, c.backBuffer) << c.name;
        EXPECT_EQ(a.requested[0].fullScreenRefreshRateInHz, c.refresh) << c.name;
    }
}

TEST(EngineFactory, DepthChoiceAndItsWriteBack)
{
    const auto modes = std::vector<gfx::DisplayMode>{Mode(640, 480, 60, Format::X8R8G8B8)};
    struct Case {
        const char* name;
        std::vector<Format> depthFormats;
        std::int32_t asked;
        word dontCare;
        Format chosen;
        // The record is updated to the depth settled on: 0 becomes 32, and 24 becomes 16 after the
        // fallback. A 32-bit request met by D24S8 stays 32, since depth and stencil together fill
        // 32 bits.
        std::int32_t writtenBack;
    };
    const Case cases[] = {
        {"0 is taken as 32, stencil first", {Format::D16, Format::D24S8, Format::D32}, 0, 0, Format::D24S8, 32},
        {"32 without stencil", {Format::D16, Format::D32}, 32, 0, Format::D32, 32},
        {"24 with stencil", {Format::D24S8, Format::D24X8}, 24, 0, Format::D24S8, 24},
        {"24 without stencil", {Format::D24X8}, 24, 0, Format::D24X8, 24},
        {"24 falls back to 16", {Format::D16}, 24, DontCare_ZBufferDepth, Format::D16, 16},
        {"16 bits: D15S1 is not offered, D16 is", {Format::D16}, 16, 0, Format::D16, 16},
    };
    for (const Case& c : cases) {
        auto adapter = TestAdapter(modes);
        adapter.depthFormats = c.depthFormats;
        EngineSettings settings = Windowed();
        settings.zBufferDepth = c.asked;
        settings.dontCare = c.dontCare;
        // The filter refuses the device, yet the write-back is visible, so the record is changed
        // before creation is tried.
        Attempt a = TryCreate({adapter}, settings);
        ASSERT_EQ(a.requested.size(), 1u) << c.name << " " << a.thrown.value_or("");
        EXPECT_TRUE(a.requested[0].enableAutoDepthStencil) << c.name;
        EXPECT_EQ(a.requested[0].autoDepthStencilFormat, c.chosen) << c.name;
        EXPECT_EQ(a.settings.zBufferDepth, c.writtenBack) << c.name;
    }
}

TEST(EngineFactory, MultisampleSearch)
{
    const auto modes = std::vector<gfx::DisplayMode>{Mode(640, 480, 60, Format::X8R8G8B8)};
    struct Case {
        const char* name;
        std::vector<gfx::MultisampleType> offered;
        // A quality of 1 searches down from the highest count; 0 asks for two samples and nothing
        // else. With antialiasing off, quality has no effect.
        byte antialiasing, quality;
        word dontCare;
        // An unsuccessful search for the highest count stops at 1, which is not the same as the 0
        // used for off. With DontCare_AaMode a missing two-sample mode gives 0, although four
        // samples are on offer.
        std::uint32_t samples;
    };
    const Case cases[] = {
        {"highest offered", {2, 4}, 1, 1, 0, 4},
        {"speed: two samples", {2, 4}, 1, 0, 0, 2},
        {"off", {2, 4}, 0, 1, 0, 0},
        {"two not offered, aamode relaxed", {4}, 1, 0, DontCare_AaMode, 0},
        {"highest search ends at one sample", {}, 1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        auto adapter = TestAdapter(modes);
        adapter.sampleCounts = c.offered;
        EngineSettings settings = Windowed();
        settings.antialiasing = c.antialiasing;
        settings.antialiasingQuality = c.quality;
        settings.dontCare = c.dontCare;
        Attempt a = TryCreate({adapter}, settings);
        ASSERT_EQ(a.requested.size(), 1u) << c.name << " " << a.thrown.value_or("");
        EXPECT_EQ(a.requested[0].multiSampleType, c.samples) << c.name;
    }
}

TEST(EngineFactory, PresentationParametersWindowedAndFullScreen)
{
    // Differs from the adapter's desktop mode in both format and refresh rate, so the expected
    // values show which of the two a parameter was taken from.
    const auto modes = std::vector<gfx::DisplayMode>{Mode(640, 480, 75, Format::A8R8G8B8)};
    struct Case {
        byte fullscreen, vsync;
        Format backBuffer;
        std::uint32_t refresh;
        // vsync matters in full screen only: on gives One, off gives Immediate. A window gets
        // Default either way, and its refresh rate must be 0.
        gfx::PresentInterval interval;
    };
    const Case cases[] = {
        {0, 1, Format::X8R8G8B8, 0, gfx::PresentInterval::Default},  // the desktop's format
        {0, 0, Format::X8R8G8B8, 0, gfx::PresentInterval::Default},
        {1, 1, Format::A8R8G8B8, 75, gfx::PresentInterval::One},
        {1, 0, Format::A8R8G8B8, 75, gfx::PresentInterval::Immediate},
    };
    for (const Case& c : cases) {
        EngineSettings settings = Windowed();
        // Has to equal the rate of the only mode, for the windowed rows too, or the selection
        // would throw before the filter is reached.
        settings.refreshRate = 75;
        settings.fullscreen = c.fullscreen;
        settings.vsync = c.vsync;
        settings.backBufferCount = 2;
        Attempt a = TryCreate({TestAdapter(modes)}, settings);
        ASSERT_EQ(a.requested.size(), 1u) << a.thrown.value_or("");
        const gfx::PresentParameters& p = a.requested[0];
        EXPECT_EQ(p.backBufferWidth, 640u);
        EXPECT_EQ(p.backBufferHeight, 480u);
        EXPECT_EQ(p.backBufferFormat, c.backBuffer);
        EXPECT_EQ(p.backBufferCount, 2u);
        EXPECT_EQ(p.swapEffect, gfx::SwapEffect::Discard);
        EXPECT_EQ(p.windowed, c.fullscreen == 0);
        EXPECT_EQ(p.flags, 0u);
        EXPECT_EQ(p.fullScreenRefreshRateInHz, c.refresh);
        EXPECT_EQ(p.presentationInterval, c.interval);
    }
}

TEST(EngineFactory, TnlIsTakenFromTheAdapterWhenRelaxed)
{
    const auto modes = std::vector<gfx::DisplayMode>{Mode(640, 480, 60, Format::X8R8G8B8)};
    auto noTnl = TestAdapter(modes);
    noTnl.caps.devCaps = 0;
    EngineSettings settings = Windowed();
    settings.dontCare = DontCare_Tnl;
    Attempt relaxed = TryCreate({noTnl}, settings);
    // The request asked for 1. Relaxed, it is overwritten with what the adapter can do, where the
    // strict request returns no engine.
    EXPECT_EQ(relaxed.settings.hardwareTnl, 0);
    EXPECT_EQ(relaxed.requested.size(), 1u);  // it went on to create the device

    // Software processing on a capable adapter is allowed, and kept.
    settings = Windowed();
    settings.hardwareTnl = 0;
    Attempt software = TryCreate({TestAdapter(modes)}, settings);
    // DontCare_Tnl is not set here, so the adapter's ability does not replace the 0 that was asked
    // for.
    EXPECT_EQ(software.settings.hardwareTnl, 0);
    EXPECT_EQ(software.requested.size(), 1u);
}

TEST(EngineFactory, BackBufferCountRetryOnlyWithFlipchainRelaxed)
{
    const auto modes = std::vector<gfx::DisplayMode>{Mode(640, 480, 60, Format::X8R8G8B8)};
    auto oneBuffer = TestAdapter(modes);
    oneBuffer.maxBackBufferCount = 1;  // asking for 2 fails and proposes 1

    EngineSettings settings = Windowed();
    settings.backBufferCount = 2;
    // Without the flag the proposed count is not taken up, and the failure is reported as a
    // refused device.
    Attempt strict = TryCreate({oneBuffer}, settings);
    EXPECT_EQ(strict.thrown.value_or(""), NoDevice);

    settings.dontCare = DontCare_FlipChain;
    // TryCreate takes the record by value, so a count changed during one attempt does not leak
    // into the next; each starts from 2.
    Attempt relaxedButRefused = TryCreate({oneBuffer}, settings, 1000);
    EXPECT_EQ(relaxedButRefused.thrown.value_or(""), NoDevice);
    // The first try, with 2 buffers, fails on the adapter's limit before the filter is asked, so
    // the single entry is the retry with 1.
    ASSERT_EQ(relaxedButRefused.requested.size(), 1u);  // the retry reached the filter once
    EXPECT_EQ(relaxedButRefused.requested[0].backBufferCount, 1u);

    // A refusal that leaves the count as asked is not retried, flipchain or not.
    Attempt sameCount = TryCreate({TestAdapter(modes)}, settings, 1000);
    // This adapter has no limit of one buffer, so the request for 2 reaches the filter and is
    // refused with the count unchanged. A retry would have left a second entry.
    EXPECT_EQ(sameCount.thrown.value_or(""), NoDevice);
    EXPECT_EQ(sameCount.requested.size(), 1u);
}

TEST(EngineFactory, StartUpReportsANullEngineClearly)
{
    const auto modes = std::vector<gfx::DisplayMode>{Mode(640, 480, 60, Format::X8R8G8B8)};
    auto noTnl = TestAdapter(modes);
    noTnl.caps.devCaps = 0;
    struct Case {
        std::vector<gfx::AdapterDescription> adapters;
        EngineSettings settings;
        const char* reason;
    };
    EngineSettings deep = Windowed();
    // Matches no depth format, and no fallback is allowed, so the selection ends without an
    // exception.
    deep.zBufferDepth = 8;
    const Case cases[] = {
        {{}, Windowed(), "Display adapter 0 not found"},
        {{noTnl}, Windowed(), "Hardware transform and lighting not available"},
        {{TestAdapter(modes)}, deep, "Requested ZBuffer depth not available and no fallback allowed"},
    };
    for (const Case& c : cases) {
        gfx::GraphicsSystemTestHooks hooks;
        hooks.replaceAdapters = true;
        hooks.adapters = c.adapters;
        gfx::ScopedGraphicsSystemHooks scope(std::move(hooks));
        EngineFactory factory;
        // A copy that CreateEngine may write to. The second call below receives it with any
        // adjustments from the first.
        EngineSettings settings = c.settings;
        EXPECT_EQ(factory.CreateEngine(nullptr, 0, &settings), nullptr);
        // The null result carries no cause, so the factory keeps the reason for the caller to ask
        // afterwards.
        EXPECT_EQ(factory.NoEngineReason(), c.reason);
        try {
            // Fails for the same cause, but turns the missing engine into an exception that
            // carries the reason behind the usual introduction.
            factory.CreateEngineOrThrow(nullptr, 0, &settings);
            // Not fatal, so the remaining rows still run.
            ADD_FAILURE() << "no exception for " << c.reason;
        } catch (const EngineInitException& e) {
            EXPECT_EQ(e.message(), std::string("An error occured while initializing the 3D Engine\nReason: ") + c.reason);
        }
        // A failed attempt must leave no entry in the factory's list, whichever of the two calls
        // was used.
        EXPECT_TRUE(factory.Engines().empty());
    }
}

TEST(EngineFactory, CreatesARealHeadlessEngine)
{
    const auto modes = std::vector<gfx::DisplayMode>{Mode(640, 480, 60, Format::X8R8G8B8)};
    auto adapter = TestAdapter(modes);
    // The blend stage limit stays at 8, so the 2 expected from MaxTextureStages shows that the
    // simultaneous texture count bounds it.
    adapter.caps.maxSimultaneousTextures = 2;
    EngineSettings settings = Windowed();
    // Taken as 32 with stencil preferred, which is why the engine reports D24S8 and a recorded
    // depth of 32.
    settings.zBufferDepth = 0;
    // No refusals, so the first request passes the filter and a real device is made.
    Attempt a = TryCreate({adapter}, settings, 0);
    ASSERT_TRUE(a.engine) << a.thrown.value_or("");
    Engine& e = *a.engine;
    EXPECT_NE(e.GetDevice(), nullptr);
    EXPECT_NE(e.GetTextureManager(), nullptr);
    EXPECT_EQ(e.MaxTextureStages(), 2u);
    EXPECT_EQ(e.DepthFormat(), Format::D24S8);
    EXPECT_EQ(e.BackBufferFormat(), Format::X8R8G8B8);
    EXPECT_EQ(e.MultisampleType(), 0u);
    EXPECT_EQ(e.Settings().zBufferDepth, 32);  // the adjusted record is the engine's
    EXPECT_EQ(e.GetDevice()->BackBufferWidth(), 640u);
}
