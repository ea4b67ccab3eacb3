// The graphics system: creation, the host adapter's modes and capabilities,
// the checks, validation of presentation parameters (including the lowered
// back-buffer count the engine retries with), replaced adapters, and real
// headless devices made through CreateDevice.
#include "platform/gfx/graphics_system.h"

#include "platform/gfx/device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using gfx::DeviceType;
using gfx::Format;
using gfx::Result;
using gfx::VertexProcessing;

// The tests ask about these two device types. Where they need a value that is neither, they cast 0
// or 7 to DeviceType.
constexpr DeviceType HAL = DeviceType::Hardware;
constexpr DeviceType REF = DeviceType::Reference;

// Creation runs under a scope of default hooks, so hooks set by an enclosing scope cannot replace
// the host adapter or make the call fail. The scope ends on return, after the system has been
// built, and puts the earlier hooks back.
std::unique_ptr<gfx::GraphicsSystem> HostSystem() {
    gfx::ScopedGraphicsSystemHooks plain{gfx::GraphicsSystemTestHooks{}};
    return gfx::CreateGraphicsSystem(gfx::GraphicsSdkVersion);
}

// A small adapter of known content, independent of the machine (and quick:
// no GL probe).
gfx::AdapterDescription FakeAdapter() {
    // Later tests depend on these exact values: which counts, formats and modes are listed, which
    // are absent, and the order of the modes. Changing one can turn an expected refusal into a
    // pass.
    gfx::AdapterDescription a;
    a.identifier.driver = "test";
    a.identifier.description = "adapter of the graphics system tests";
    a.caps.devCaps = gfx::DevCapsHwTransformAndLight;
    a.caps.maxTextureWidth = a.caps.maxTextureHeight = 4096;
    a.caps.maxTextureBlendStages = a.caps.maxSimultaneousTextures = 8;
    a.caps.maxActiveLights = 8;
    a.caps.maxPointSize = 64.0f;
    a.textureFormats = {Format::A8R8G8B8, Format::X8R8G8B8};
    // 800x600 is listed three times: at 60 Hz, at 85 Hz and once as a 16-bit mode. Index 3 must
    // stay the R5G6B5 entry, because the hooks test reads it by position.
    a.modes = {{640, 480, 60, Format::X8R8G8B8}, {800, 600, 60, Format::X8R8G8B8},
               {800, 600, 85, Format::X8R8G8B8}, {800, 600, 60, Format::R5G6B5}};
    // The desktop size is not among the modes above, so a full-screen request for 1024x768 is
    // refused. The 32-bit format is what rules out an R5G6B5 back buffer in a window.
    a.desktopMode = {1024, 768, 60, Format::X8R8G8B8};
    a.displayFormats = {Format::X8R8G8B8, Format::A8R8G8B8, Format::R5G6B5};
    // D24S8, D32 and D15S1 are left out, and tests use each of them as a depth format this adapter
    // must refuse.
    a.depthFormats = {Format::D16, Format::D24X8};
    // The list has a gap: 3 lies between two offered counts and still has to be refused, not
    // rounded to a neighbour.
    a.sampleCounts = {2, 4};
    a.maxBackBufferCount = 1;
    return a;
}

// Gives parameters that FakeAdapter accepts as they are: D16 is one of its depth formats, one back
// buffer is its limit, and the format is that of its desktop. Tests change one or two fields from
// here, so a refusal can be put down to that change. Sample count, flags, refresh rate and
// interval keep their defaults, which have to be valid for a window.
gfx::PresentParameters Windowed(std::uint32_t w, std::uint32_t h) {
    gfx::PresentParameters p;
    p.backBufferWidth = w;
    p.backBufferHeight = h;
    p.backBufferFormat = Format::X8R8G8B8;
    p.backBufferCount = 1;
    p.swapEffect = gfx::SwapEffect::Discard;
    p.windowed = true;
    p.enableAutoDepthStencil = true;
    p.autoDepthStencilFormat = Format::D16;
    return p;
}

// Asking for a version one below the expected one yields null, not an older system. The scopes
// below show that hooks nest like a stack: each scope replaces the whole set and its end restores
// the set before it.
TEST(GraphicsSystem, CreationAsksForThisVersionAndCanBeMadeToFail) {
    EXPECT_NE(HostSystem(), nullptr);
    EXPECT_EQ(gfx::CreateGraphicsSystem(gfx::GraphicsSdkVersion - 1), nullptr);
    {
        gfx::GraphicsSystemTestHooks hooks;
        hooks.failCreation = true;
        gfx::ScopedGraphicsSystemHooks scoped(hooks);
        EXPECT_EQ(gfx::CreateGraphicsSystem(gfx::GraphicsSdkVersion), nullptr);
        {
            // Default hooks hide the outer failCreation while this scope lasts, so creation
            // succeeds here although the outer scope forbids it.
            gfx::ScopedGraphicsSystemHooks inner{gfx::GraphicsSystemTestHooks{}};
            EXPECT_NE(gfx::CreateGraphicsSystem(gfx::GraphicsSdkVersion), nullptr);
        }
        EXPECT_TRUE(gfx::TestHooks().failCreation) << "the inner scope puts the outer hooks back";
    }
    EXPECT_FALSE(gfx::TestHooks().failCreation);
    EXPECT_NE(gfx::CreateGraphicsSystem(gfx::GraphicsSdkVersion), nullptr);
}

// Checks the adapter built from the real machine, so it asserts relations and minimums where
// values differ between hosts, and exact values only where the adapter promises them.
TEST(GraphicsSystem, HostAdapterDescribesGlAndOffersCommonModes) {
    auto system = HostSystem();
    ASSERT_EQ(system->GetAdapterCount(), 1u);

    gfx::AdapterIdentifier id;
    ASSERT_EQ(system->GetAdapterIdentifier(0, gfx::IdentifierNoCertification, &id), Result::Ok);
    EXPECT_FALSE(id.driver.empty());
    EXPECT_FALSE(id.description.empty());
    // Some zero bytes are fine in an identifier. Only a count of 16 zeros, meaning that nothing
    // was written, fails.
    EXPECT_NE(std::count(std::begin(id.deviceIdentifier), std::end(id.deviceIdentifier), 0), 16)
        << "device identifier filled";
    // Ordinals start at 0, so with one adapter 1 is the first that is out of range. The call
    // reports that as InvalidCall, while GetAdapterModeCount below can only answer with 0.
    EXPECT_EQ(system->GetAdapterIdentifier(1, 0, &id), Result::InvalidCall);

    gfx::DisplayMode desktop;
    ASSERT_EQ(system->GetAdapterDisplayMode(0, &desktop), Result::Ok);
    EXPECT_EQ(desktop.format, Format::X8R8G8B8);
    EXPECT_GT(desktop.refreshRate, 0u);

    const std::uint32_t count = system->GetAdapterModeCount(0);
    // With no modes, the loop over them further down would pass without checking anything, so the
    // test stops here.
    ASSERT_GT(count, 0u);
    std::vector<gfx::DisplayMode> modes(count);
    for (std::uint32_t i = 0; i < count; ++i) ASSERT_EQ(system->EnumAdapterModes(0, i, &modes[i]), Result::Ok);
    gfx::DisplayMode beyond;
    // Valid indices run from 0 to count - 1, which makes count itself the first one to be refused.
    EXPECT_EQ(system->EnumAdapterModes(0, count, &beyond), Result::InvalidCall);
    EXPECT_EQ(system->GetAdapterModeCount(1), 0u);

    for (const auto& m : modes) {
        EXPECT_EQ(m.format, Format::X8R8G8B8);
        EXPECT_EQ(m.refreshRate, desktop.refreshRate) << "every mode at the desktop's refresh rate";
        // Every listed mode passes the full-screen check the engine makes while enumerating.
        EXPECT_EQ(system->CheckDeviceType(0, HAL, Format::X8R8G8B8, m.format, false), Result::Ok);
    }
    // Compares the size only; the loop above has already pinned the format and refresh rate of the
    // modes.
    auto has = [&](std::uint32_t w, std::uint32_t h) {
        return std::any_of(modes.begin(), modes.end(), [&](auto& m) { return m.width == w && m.height == h; });
    };
    EXPECT_TRUE(has(640, 480));
    EXPECT_TRUE(has(desktop.width, desktop.height));
    // Pairs compare by width first and then by height, so 1280x720 comes before 1280x1024. The
    // strict comparison also rejects equal neighbours, which is how a size listed twice would show
    // up. The loop starts at 1 because it looks back one entry.
    for (std::size_t i = 1; i < modes.size(); ++i)
        EXPECT_TRUE(std::pair(modes[i - 1].width, modes[i - 1].height) < std::pair(modes[i].width, modes[i].height))
            << "sizes listed once, in order";
}

// The seven sizes looked up below must be present, but the table may hold more. Any further entry
// still has to stay within 1920x1080 at 60 Hz in X8R8G8B8.
TEST(GraphicsSystem, HeadlessTableIsTheCommonSizesAt60Hz) {
    const auto modes = gfx::HeadlessModeTable();
    ASSERT_GE(modes.size(), 8u);
    for (const auto& m : modes) {
        EXPECT_EQ(m.refreshRate, 60u);
        EXPECT_EQ(m.format, Format::X8R8G8B8);
        EXPECT_LE(m.width, 1920u);
        EXPECT_LE(m.height, 1080u);
    }
    for (auto [w, h] : {std::pair{160u, 120u}, {320u, 240u}, {640u, 480u}, {800u, 600u}, {1024u, 768u}, {1280u, 720u},
                        {1920u, 1080u}})
        EXPECT_TRUE(std::find(modes.begin(), modes.end(), gfx::DisplayMode{w, h, 60, Format::X8R8G8B8}) !=
                    modes.end())
            << w << "x" << h;
}

// The same Caps object is used for both types, so the second deviceType check shows that the call
// for REF overwrote what the HAL call had stored.
TEST(GraphicsSystem, CapsOfBothDeviceTypes) {
    auto system = HostSystem();
    gfx::Caps caps;
    ASSERT_EQ(system->GetDeviceCaps(0, HAL, &caps), Result::Ok);
    EXPECT_TRUE(caps.devCaps & gfx::DevCapsHwTransformAndLight);
    EXPECT_EQ(caps.maxSimultaneousTextures, 8u);
    EXPECT_EQ(caps.maxTextureBlendStages, 8u);
    EXPECT_EQ(caps.maxActiveLights, 8u);
    EXPECT_GE(caps.maxTextureWidth, 1024u);
    EXPECT_GE(caps.maxPointSize, 1.0f);
    EXPECT_EQ(caps.deviceType, HAL);

    ASSERT_EQ(system->GetDeviceCaps(0, REF, &caps), Result::Ok);
    EXPECT_EQ(caps.deviceType, REF);
    EXPECT_EQ(caps.maxSimultaneousTextures, 8u);
    // A type value that does not exist is a faulty call. A known type the adapter lacks gives
    // NotAvailable instead, as the test of an adapter without a reference device shows.
    EXPECT_EQ(system->GetDeviceCaps(0, DeviceType(0), &caps), Result::InvalidCall);
    EXPECT_EQ(system->GetDeviceCaps(3, HAL, &caps), Result::InvalidCall);
}

TEST(GraphicsSystem, FormatTypeAndMultisampleChecks) {
    auto system = HostSystem();
    using gfx::ResourceType;
    const std::uint32_t DS = gfx::UsageDepthStencil, RT = gfx::UsageRenderTarget;
    // The expected results separate two kinds of no. A proper question about something not offered
    // gives NotAvailable, such as D15S1 depth or a depth format as a texture. A question that
    // makes no sense gives InvalidCall: an adapter or type that does not exist, or depth and
    // render-target usage together.
    const struct {
        std::uint32_t adapter;
        DeviceType type;
        Format adapterFormat;
        std::uint32_t usage;
        ResourceType resource;
        Format format;
        Result expected;
    } formatCases[] = {
        {0, HAL, Format::X8R8G8B8, DS, ResourceType::Surface, Format::D16, Result::Ok},
        {0, HAL, Format::X8R8G8B8, DS, ResourceType::Surface, Format::D24S8, Result::Ok},
        {0, HAL, Format::X8R8G8B8, DS, ResourceType::Surface, Format::D24X8, Result::Ok},
        {0, HAL, Format::X8R8G8B8, DS, ResourceType::Surface, Format::D32, Result::Ok},
        {0, REF, Format::X8R8G8B8, DS, ResourceType::Surface, Format::D24S8, Result::Ok},
        {0, HAL, Format::X8R8G8B8, DS, ResourceType::Surface, Format::D15S1, Result::NotAvailable},
        {0, HAL, Format::X8R8G8B8, DS, ResourceType::Surface, Format::X8R8G8B8, Result::NotAvailable},
        {0, HAL, Format::X8R8G8B8, DS, ResourceType::Texture, Format::D24S8, Result::NotAvailable},
        {0, HAL, Format::X8R8G8B8, 0, ResourceType::Texture, Format::A8R8G8B8, Result::Ok},
        {0, HAL, Format::X8R8G8B8, RT, ResourceType::Texture, Format::A8R8G8B8, Result::Ok},
        {0, HAL, Format::X8R8G8B8, 0, ResourceType::Texture, Format::R5G6B5, Result::NotAvailable},
        {0, HAL, Format::X8R8G8B8, 0, ResourceType::Texture, Format::D16, Result::NotAvailable},
        {0, HAL, Format::R5G6B5, DS, ResourceType::Surface, Format::D16, Result::NotAvailable},
        {0, HAL, Format::X8R8G8B8, DS | RT, ResourceType::Surface, Format::D16, Result::InvalidCall},
        {1, HAL, Format::X8R8G8B8, DS, ResourceType::Surface, Format::D16, Result::InvalidCall},
        {0, DeviceType(7), Format::X8R8G8B8, DS, ResourceType::Surface, Format::D16, Result::InvalidCall},
    };
    for (const auto& c : formatCases)
        EXPECT_EQ(system->CheckDeviceFormat(c.adapter, c.type, c.adapterFormat, c.usage, c.resource, c.format),
                  c.expected)
            << gfx::FormatName(c.format) << " on " << gfx::FormatName(c.adapterFormat) << " usage " << c.usage;

    // The back buffer may differ from the display format in alpha only: A8R8G8B8 passes on an
    // X8R8G8B8 display, R5G6B5 does not. An Unknown back buffer is refused even for a window; it
    // is not filled in from the desktop.
    const struct {
        Format display, backBuffer;
        bool windowed;
        Result expected;
    } typeCases[] = {
        {Format::X8R8G8B8, Format::X8R8G8B8, false, Result::Ok},
        {Format::X8R8G8B8, Format::A8R8G8B8, false, Result::Ok},
        {Format::X8R8G8B8, Format::X8R8G8B8, true, Result::Ok},
        {Format::A8R8G8B8, Format::A8R8G8B8, true, Result::NotAvailable},  // not the desktop's format
        {Format::X8R8G8B8, Format::R5G6B5, false, Result::NotAvailable},
        {Format::R5G6B5, Format::R5G6B5, false, Result::NotAvailable},
        {Format::X8R8G8B8, Format::Unknown, true, Result::NotAvailable},
    };
    for (const auto& c : typeCases)
        EXPECT_EQ(system->CheckDeviceType(0, HAL, c.display, c.backBuffer, c.windowed), c.expected)
            << gfx::FormatName(c.display) << "/" << gfx::FormatName(c.backBuffer) << " windowed " << c.windowed;

    // Sample counts: none (0 and 1) always, 2 .. GL_MAX_SAMPLES, nothing above.
    const gfx::AdapterDescription host = gfx::DescribeHostAdapter();
    // Has to be an ASSERT, since back() on an empty vector is undefined.
    ASSERT_FALSE(host.sampleCounts.empty()) << "GL 3.3 offers at least 4 samples";
    // Takes the last entry as the largest, which holds only while the list is in ascending order.
    const std::uint32_t most = host.sampleCounts.back();
    EXPECT_GE(most, 4u);
    // Expects no gaps up to the host's maximum. If that is 8, then 0 to 8 give Ok and every count
    // from 9 up to MultisampleMax gives NotAvailable.
    for (std::uint32_t n = 0; n <= gfx::MultisampleMax; ++n)
        EXPECT_EQ(system->CheckDeviceMultiSampleType(0, HAL, Format::X8R8G8B8, true, n),
                  n <= most ? Result::Ok : Result::NotAvailable)
            << n << " samples";
    // 17 is outside the range of the type itself, so the call is invalid, unlike a count within
    // the range that the host merely lacks.
    EXPECT_EQ(system->CheckDeviceMultiSampleType(0, HAL, Format::X8R8G8B8, false, 17), Result::InvalidCall);
    // Depth formats go through the same check, as a depth buffer needs the sample count of the
    // colour target it is used with.
    EXPECT_EQ(system->CheckDeviceMultiSampleType(0, HAL, Format::D24S8, false, 2), Result::Ok);
    EXPECT_EQ(system->CheckDeviceMultiSampleType(0, HAL, Format::P8, false, 2), Result::NotAvailable);
}

TEST(GraphicsSystem, PresentParametersThatCannotBeMetAreRefused) {
    gfx::AdapterDescription fake = FakeAdapter();
    // No case below asks for more than one back buffer, so this limit never decides a result here.
    // The lowering of the count has its own test.
    fake.maxBackBufferCount = 3;
    gfx::GraphicsSystem system({fake});
    using P = gfx::PresentParameters;
    // The change is a plain function pointer, so the lambdas in the table cannot capture anything.
    // Rows that leave out the last field use hardware processing.
    const struct {
        const char* name;
        void (*change)(P&);
        Result expected;
        VertexProcessing processing = VertexProcessing::Hardware;
    } cases[] = {
        {"valid window", [](P&) {}, Result::Ok},
        {"window of a size no mode has", [](P& p) { p.backBufferWidth = 333; }, Result::Ok},
        {"software processing", [](P&) {}, Result::Ok, VertexProcessing::Software},
        {"zero width", [](P& p) { p.backBufferWidth = 0; }, Result::InvalidCall},
        {"zero height", [](P& p) { p.backBufferHeight = 0; }, Result::InvalidCall},
        {"larger than any surface", [](P& p) { p.backBufferWidth = 1u << 20; }, Result::NotAvailable},
        {"unknown back-buffer format", [](P& p) { p.backBufferFormat = Format::Unknown; }, Result::InvalidCall},
        {"16-bit back buffer on a 32-bit desktop", [](P& p) { p.backBufferFormat = Format::R5G6B5; },
         Result::InvalidCall},
        {"depth format not offered", [](P& p) { p.autoDepthStencilFormat = Format::D24S8; }, Result::InvalidCall},
        {"D15S1", [](P& p) { p.autoDepthStencilFormat = Format::D15S1; }, Result::InvalidCall},
        {"depth format not offered but not asked for",
         [](P& p) {
             // The depth format counts only when a depth buffer is asked for: D15S1 is refused in
             // the row above and passes here.
             p.enableAutoDepthStencil = false;
             p.autoDepthStencilFormat = Format::D15S1;
         },
         Result::Ok},
        {"4 samples", [](P& p) { p.multiSampleType = 4; }, Result::Ok},
        {"3 samples", [](P& p) { p.multiSampleType = 3; }, Result::InvalidCall},
        {"17 samples", [](P& p) { p.multiSampleType = 17; }, Result::InvalidCall},
        {"samples with the flip swap", [](P& p) {
             // The adapter offers 2 samples, and 4 samples pass above with the Discard swap, so it
             // is the pairing with Flip that is refused.
             p.multiSampleType = 2;
             p.swapEffect = gfx::SwapEffect::Flip;
         },
         Result::InvalidCall},
        {"unknown swap effect", [](P& p) { p.swapEffect = gfx::SwapEffect(9); }, Result::InvalidCall},
        {"flags", [](P& p) { p.flags = 1; }, Result::InvalidCall},
        {"refresh rate for a window", [](P& p) { p.fullScreenRefreshRateInHz = 60; }, Result::InvalidCall},
        {"vsync interval for a window", [](P& p) { p.presentationInterval = gfx::PresentInterval::One; },
         Result::InvalidCall},
        {"full screen on a listed mode", [](P& p) {
             // Matches the single 85 Hz mode. A refresh rate and an interval may be given here,
             // whereas a window is refused for setting 60 Hz or interval One.
             p.windowed = false;
             p.fullScreenRefreshRateInHz = 85;
             p.presentationInterval = gfx::PresentInterval::Immediate;
         },
         Result::Ok},
        {"full screen at the default refresh", [](P& p) {
             // The refresh rate stays at its default, which is accepted without naming either of
             // the rates listed for 800x600.
             p.windowed = false;
             p.presentationInterval = gfx::PresentInterval::One;
         },
         Result::Ok},
        {"full screen on a 16-bit mode", [](P& p) {
             // Full screen, the back-buffer format selects the mode, and the fourth mode is
             // 800x600 in R5G6B5. The same format fails for a window because the desktop is
             // 32-bit.
             p.windowed = false;
             p.backBufferFormat = Format::R5G6B5;
         },
         Result::Ok},
        {"full screen of a size no mode has", [](P& p) {
             // This is the desktop's own size, yet the list of modes is what counts, and it has no
             // 1024x768.
             p.windowed = false;
             p.backBufferWidth = 1024;
             p.backBufferHeight = 768;
         },
         Result::InvalidCall},
        {"full screen at a refresh no mode has", [](P& p) {
             // 800x600 exists at 60 and 85 Hz. A rate between them is refused, not moved to the
             // nearest one.
             p.windowed = false;
             p.fullScreenRefreshRateInHz = 75;
         },
         Result::InvalidCall},
        {"full screen with an unknown interval", [](P& p) {
             p.windowed = false;
             p.presentationInterval = gfx::PresentInterval(5);
         },
         Result::InvalidCall},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs fresh parameters, both to undo the previous change and because
        // validation may write to the structure it is given.
        P p = Windowed(800, 600);
        c.change(p);
        std::string why;
        EXPECT_EQ(system.ValidatePresentParameters(0, HAL, c.processing, &p, &why), c.expected) << why;
        // Checks both directions: a refusal must give a reason, and a success must leave the text
        // empty.
        EXPECT_EQ(why.empty(), c.expected == Result::Ok) << why;
    }

    // Adapter and device-type errors.
    P p = Windowed(800, 600);
    // The reason argument is optional and left out here. The parameters are valid, so the ordinal
    // is the only fault.
    EXPECT_EQ(system.ValidatePresentParameters(1, HAL, VertexProcessing::Hardware, &p), Result::InvalidCall);
    EXPECT_EQ(system.ValidatePresentParameters(0, DeviceType(0), VertexProcessing::Hardware, &p),
              Result::InvalidCall);
    EXPECT_EQ(system.ValidatePresentParameters(0, HAL, VertexProcessing(0), &p), Result::InvalidCall);
    EXPECT_EQ(system.ValidatePresentParameters(0, HAL, VertexProcessing::Hardware, nullptr), Result::InvalidCall);
}

// Without hardware transform and lighting, the adapter still serves software processing. Without a
// reference device, each question about REF gets NotAvailable, because the type is known and
// merely missing.
TEST(GraphicsSystem, AdapterWithoutHardwareProcessingOrReferenceDevice) {
    gfx::AdapterDescription fake = FakeAdapter();
    fake.caps.devCaps = 0;
    fake.referenceDevice = false;
    gfx::GraphicsSystem system({fake});
    gfx::PresentParameters p = Windowed(640, 480);
    EXPECT_EQ(system.ValidatePresentParameters(0, HAL, VertexProcessing::Hardware, &p), Result::NotAvailable);
    EXPECT_EQ(system.ValidatePresentParameters(0, HAL, VertexProcessing::Software, &p), Result::Ok);
    EXPECT_EQ(system.ValidatePresentParameters(0, REF, VertexProcessing::Software, &p), Result::NotAvailable);
    gfx::Caps caps;
    EXPECT_EQ(system.GetDeviceCaps(0, REF, &caps), Result::NotAvailable);
    EXPECT_EQ(system.CheckDeviceType(0, REF, Format::X8R8G8B8, Format::X8R8G8B8, true), Result::NotAvailable);
    ASSERT_EQ(system.GetDeviceCaps(0, HAL, &caps), Result::Ok);
    EXPECT_EQ(caps.devCaps & gfx::DevCapsHwTransformAndLight, 0u);
}

// Validation writes to its input. Asked for 2 buffers with a limit of 1, it fails and sets the
// count to 1, so the caller can pass the same structure again and succeed.
TEST(GraphicsSystem, TooManyBackBuffersLowersTheCountForARetry) {
    gfx::GraphicsSystem system({FakeAdapter()});  // at most one back buffer
    gfx::PresentParameters p = Windowed(640, 480);
    p.backBufferCount = 2;
    EXPECT_EQ(system.ValidatePresentParameters(0, HAL, VertexProcessing::Hardware, &p), Result::InvalidCall);
    EXPECT_EQ(p.backBufferCount, 1u) << "the count the adapter can give";
    EXPECT_EQ(system.ValidatePresentParameters(0, HAL, VertexProcessing::Hardware, &p), Result::Ok);

    // Another fault as well: the count is left alone, since it is not the reason.
    p.backBufferCount = 2;
    p.backBufferWidth = 0;
    EXPECT_EQ(system.ValidatePresentParameters(0, HAL, VertexProcessing::Hardware, &p), Result::InvalidCall);
    EXPECT_EQ(p.backBufferCount, 2u);

    // Zero is taken as one.
    p = Windowed(640, 480);
    // The structure is adjusted on success too: the zero comes back as 1, so callers can rely on
    // the count afterwards.
    p.backBufferCount = 0;
    EXPECT_EQ(system.ValidatePresentParameters(0, HAL, VertexProcessing::Hardware, &p), Result::Ok);
    EXPECT_EQ(p.backBufferCount, 1u);
}

TEST(GraphicsSystem, HooksReplaceTheAdapterTable) {
    {
        gfx::GraphicsSystemTestHooks hooks;
        // An empty adapter table still gives a working system object, unlike failCreation, which
        // gives null. Its queries then refuse even ordinal 0.
        hooks.replaceAdapters = true;  // and no adapters at all
        gfx::ScopedGraphicsSystemHooks scoped(hooks);
        auto system = gfx::CreateGraphicsSystem(gfx::GraphicsSdkVersion);
        ASSERT_NE(system, nullptr);
        EXPECT_EQ(system->GetAdapterCount(), 0u);
        gfx::DisplayMode mode;
        EXPECT_EQ(system->GetAdapterDisplayMode(0, &mode), Result::InvalidCall);
    }
    gfx::GraphicsSystemTestHooks hooks;
    hooks.replaceAdapters = true;
    gfx::AdapterDescription two = FakeAdapter();
    two.caps.maxSimultaneousTextures = 2;  // the engine's two-stage material path
    hooks.adapters = {FakeAdapter(), two};
    // The hooks must be in place before the system is created, since creation is where the adapter
    // table is chosen.
    gfx::ScopedGraphicsSystemHooks scoped(hooks);
    auto system = gfx::CreateGraphicsSystem(gfx::GraphicsSdkVersion);
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->GetAdapterCount(), 2u);
    gfx::Caps caps;
    ASSERT_EQ(system->GetDeviceCaps(1, HAL, &caps), Result::Ok);
    EXPECT_EQ(caps.maxSimultaneousTextures, 2u);
    // Neither description sets an ordinal, so this value comes from the adapter's position in the
    // list.
    EXPECT_EQ(caps.adapterOrdinal, 1u);
    ASSERT_EQ(system->GetAdapterModeCount(0), 4u);
    gfx::DisplayMode mode;
    ASSERT_EQ(system->EnumAdapterModes(0, 3, &mode), Result::Ok);
    // Index 3 is the last of FakeAdapter's four modes, so the list is passed on in its given
    // order.
    EXPECT_EQ(mode, (gfx::DisplayMode{800, 600, 60, Format::R5G6B5}));
    // The host adapter offers D32, but this table does not, so the answer has to come from the
    // replaced description.
    EXPECT_EQ(system->CheckDeviceFormat(0, HAL, Format::X8R8G8B8, gfx::UsageDepthStencil,
                                        gfx::ResourceType::Surface, Format::D32),
              Result::NotAvailable);
    EXPECT_EQ(system->CheckDeviceMultiSampleType(0, HAL, Format::X8R8G8B8, true, 4), Result::Ok);
    // Here the uneven list {2, 4} is used as a set. The direct question gives NotAvailable for 3,
    // while presentation parameters asking for 3 samples give InvalidCall.
    EXPECT_EQ(system->CheckDeviceMultiSampleType(0, HAL, Format::X8R8G8B8, true, 3), Result::NotAvailable);
}

// ---- Real devices -------------------------------------------------------------------------

std::vector<std::uint32_t> ClearAndRead(gfx::GraphicsDevice* device, std::uint32_t argb, std::uint32_t* w,
                                        std::uint32_t* h) {
    // EXPECT is used because ASSERT needs a function returning void. After a failure the vector
    // may therefore be empty or short, and callers must check its size before reading pixels. The
    // clear covers depth as well, so the device needs a depth buffer.
    std::vector<std::uint32_t> pixels;
    EXPECT_EQ(device->Clear(gfx::ClearFlag::Target | gfx::ClearFlag::ZBuffer, argb, 1.0f, 0), Result::Ok);
    EXPECT_EQ(device->ReadBackBuffer(&pixels, w, h), Result::Ok);
    return pixels;
}

TEST(GraphicsSystem, CreatesAWorkingHeadlessDevice) {
    auto system = HostSystem();
    // 33x17 with 4 samples covers an odd width and the resolve before reading back: 561 pixels
    // have to arrive without padding between rows. Counts 0 and 1 both mean no multisampling.
    const struct {
        std::uint32_t w, h;
        gfx::MultisampleType samples;
        Format depth;
    } cases[] = {{64, 48, 0, Format::D24S8}, {33, 17, 4, Format::D16}, {20, 20, 1, Format::D32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " samples " + std::to_string(c.samples));
        gfx::PresentParameters p = Windowed(c.w, c.h);
        p.multiSampleType = c.samples;
        p.autoDepthStencilFormat = c.depth;
        gfx::GraphicsDevice* raw = nullptr;
        ASSERT_EQ(system->CreateDevice(0, HAL, nullptr, VertexProcessing::Hardware, &p, &raw), Result::Ok)
            << system->LastError();
        // The caller owns the device. Holding it inside the loop body releases it before the next
        // case creates its own.
        std::unique_ptr<gfx::GraphicsDevice> device(raw);
        ASSERT_NE(device, nullptr);
        EXPECT_TRUE(system->LastError().empty());
        EXPECT_EQ(device->BackBufferWidth(), c.w);
        EXPECT_EQ(device->BackBufferHeight(), c.h);
        std::uint32_t w = 0, h = 0;
        const auto pixels = ClearAndRead(device.get(), 0xFF3366CCu, &w, &h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        // Must stop the test on a mismatch, since front() and back() below need a filled vector.
        ASSERT_EQ(pixels.size(), std::size_t(c.w) * c.h);
        // The top byte is masked off because an X8R8G8B8 back buffer gives its value no meaning.
        // First and last pixel are opposite corners, so a clear that covers only part of the
        // target is noticed.
        EXPECT_EQ(pixels.front() & 0xFFFFFF, 0x3366CCu);
        EXPECT_EQ(pixels.back() & 0xFFFFFF, 0x3366CCu);
    }
}

TEST(GraphicsSystem, EngineRetryPathWithALoweredBackBufferCount) {
    // The engine's flow: create with two back buffers, fail, find the count
    // changed, create once more with the changed parameters.
    gfx::GraphicsSystem system({FakeAdapter()});
    gfx::PresentParameters p = Windowed(800, 600);
    p.backBufferCount = 2;
    gfx::GraphicsDevice* raw = nullptr;
    EXPECT_EQ(system.CreateDevice(0, HAL, nullptr, VertexProcessing::Hardware, &p, &raw), Result::InvalidCall);
    EXPECT_EQ(raw, nullptr);
    EXPECT_NE(system.LastError().find("back buffers"), std::string::npos) << system.LastError();
    // A second try makes sense only if the count was lowered; with 2 still in place it would fail
    // in the same way.
    ASSERT_EQ(p.backBufferCount, 1u);
    ASSERT_EQ(system.CreateDevice(0, HAL, nullptr, VertexProcessing::Hardware, &p, &raw), Result::Ok)
        << system.LastError();
    std::unique_ptr<gfx::GraphicsDevice> device(raw);
    EXPECT_EQ(device->BackBufferWidth(), 800u);
}

TEST(GraphicsSystem, DeviceFilterAndGlFailuresGiveNoDevice) {
    // A filter that refuses the first attempt and lowers the count, as a platform might.
    gfx::AdapterDescription fake = FakeAdapter();
    // The limit must be above 1. Otherwise validation would refuse the 2 buffers and lower the
    // count itself, and the filter would never be reached.
    fake.maxBackBufferCount = 3;
    int calls = 0;
    // The filter takes the parameters by reference, so its change reaches the caller's structure.
    // It captures calls by reference too, so that counter is declared ahead of the system and
    // outlives it.
    fake.createDeviceFilter = [&calls](gfx::PresentParameters& p) {
        ++calls;
        if (p.backBufferCount == 2) {
            p.backBufferCount = 1;
            return Result::NotAvailable;
        }
        return Result::Ok;
    };
    // More samples than GL has: the adapter claims them, the GL device cannot make them.
    fake.sampleCounts = {16};
    gfx::GraphicsSystem system({fake});

    gfx::PresentParameters p = Windowed(640, 480);
    p.backBufferCount = 2;
    // Starts as a non-null dummy so that the null check below proves that CreateDevice clears the
    // output on failure. It is never dereferenced.
    gfx::GraphicsDevice* raw = reinterpret_cast<gfx::GraphicsDevice*>(0x1);
    EXPECT_EQ(system.CreateDevice(0, HAL, nullptr, VertexProcessing::Hardware, &p, &raw), Result::NotAvailable);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(p.backBufferCount, 1u);
    // One call means that CreateDevice does not try again by itself after the filter lowers the
    // count; the retry is left to the caller.
    EXPECT_EQ(calls, 1);
    EXPECT_NE(system.LastError().find("filter"), std::string::npos) << system.LastError();

    const gfx::AdapterDescription host = gfx::DescribeHostAdapter();
    // Runs only where GL offers fewer than 16 samples. On a host with 16 the device could really
    // be created, and the expected failure would not occur.
    if (host.sampleCounts.empty() || host.sampleCounts.back() < 16) {
        // The filter has lowered the count to 1 by now, so it lets this attempt through, and the
        // adapter's own list contains 16. The failure therefore comes from making the GL device.
        p.multiSampleType = 16;
        EXPECT_TRUE(gfx::Failed(system.CreateDevice(0, HAL, nullptr, VertexProcessing::Hardware, &p, &raw)));
        EXPECT_EQ(raw, nullptr);
        EXPECT_FALSE(system.LastError().empty());
    }
    // Back to parameters that can be met, which leaves the missing output pointer as the only
    // fault.
    p.multiSampleType = 0;
    EXPECT_EQ(system.CreateDevice(0, HAL, nullptr, VertexProcessing::Hardware, &p, nullptr), Result::InvalidCall);
}

}  // namespace
