// The present observer and the headless window: what a capture of the show relies on from the graphics layer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/present_observer.h"
#include "platform/os/window.h"
#include "tests/platform/gfx/gfx_test_util.h"

namespace {

using namespace gfx;

// Keeps what it sees of each present: the device and the colour at the centre of the back buffer.
class Watcher final : public PresentObserver {
public:
    void Presented(GraphicsDevice& device) override
    {
        devices.push_back(&device);
        std::vector<std::uint32_t> pixels;
        std::uint32_t w = 0, h = 0;
        waited = device.WaitUntilDrawn() == Result::Ok;
        if (device.ReadBackBuffer(&pixels, &w, &h) == Result::Ok) centres.push_back(pixels[(h / 2) * w + w / 2]);
    }
    std::vector<GraphicsDevice*> devices;
    std::vector<std::uint32_t> centres;
    bool waited = false;
};

intptr_t Procedure(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) { return 0; }

PresentParameters Windowed(std::uint32_t w, std::uint32_t h)
{
    PresentParameters p;
    p.backBufferWidth = w;
    p.backBufferHeight = h;
    p.backBufferFormat = Format::X8R8G8B8;
    p.windowed = true;
    p.enableAutoDepthStencil = true;
    p.autoDepthStencilFormat = Format::D24S8;
    return p;
}

class PresentObserverTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetWindowSystem();
        WindowClass wc;
        wc.name = "PresentTest";
        wc.procedure = Procedure;
        ASSERT_NE(RegisterClass(wc), 0u);
    }
    void TearDown() override
    {
        SetPresentObserver(nullptr);
        ResetWindowSystem();
    }
};

TEST_F(PresentObserverTest, SeesEveryPresentWithItsFrameInOrder)
{
    std::unique_ptr<GraphicsDevice> device(gfxtest::MakeDevice(32, 16, 0));
    ASSERT_TRUE(device);
    Watcher watcher;
    device->Present();  // before the observer: not seen
    SetPresentObserver(&watcher);
    const std::uint32_t colours[] = {0xFF102030u, 0xFFC08040u, 0xFF00FF00u};
    for (std::uint32_t c : colours) {
        device->Clear(ClearFlag::Target, c, 1.0f, 0);
        device->Present();
    }
    SetPresentObserver(nullptr);
    device->Present();  // after: not seen
    ASSERT_EQ(watcher.devices.size(), 3u);
    EXPECT_EQ(watcher.devices[0], device.get());
    EXPECT_TRUE(watcher.waited);
    ASSERT_EQ(watcher.centres.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(watcher.centres[i] & 0xFFFFFFu, colours[i] & 0xFFFFFFu) << "present " << i;
}

// A visible window made while headless windows are on has no screen behind it, and its device draws headless; the
// same window kind without the switch (a message-only window) is refused, since there is nothing to draw into.
TEST_F(PresentObserverTest, HeadlessWindowGetsAHeadlessDevice)
{
    WindowHandle plain = CreateWindow("PresentTest", "m", WindowStyle::MessageOnly, 0, 0, 10, 10);
    ASSERT_NE(plain, nullptr);
    GraphicsDevice* refused = nullptr;
    EXPECT_NE(CreateGlDevice(Windowed(40, 30), plain, &refused, nullptr), Result::Ok);
    EXPECT_EQ(refused, nullptr);

    SetHeadlessWindows(true);
    EXPECT_TRUE(HeadlessWindows());
    WindowHandle window =
        CreateWindow("PresentTest", "The Vorn Rizor", WindowStyle::Visible | WindowStyle::Overlapped, 0, 0, 100, 50);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(GetScreenWidth(), 0) << "no screen while headless";
    GraphicsDevice* raw = nullptr;
    std::string reason;
    ASSERT_EQ(CreateGlDevice(Windowed(40, 30), window, &raw, &reason), Result::Ok) << reason;
    std::unique_ptr<GraphicsDevice> device(raw);

    Watcher watcher;
    SetPresentObserver(&watcher);
    device->Clear(ClearFlag::Target, 0xFF4080C0u, 1.0f, 0);
    EXPECT_EQ(device->Present(), Result::Ok);
    ASSERT_EQ(watcher.centres.size(), 1u);
    EXPECT_EQ(watcher.centres[0] & 0xFFFFFFu, 0x4080C0u);
    EXPECT_EQ(device->BackBufferWidth(), 40u);

    ResetWindowSystem();
    EXPECT_FALSE(HeadlessWindows()) << "a reset system has a screen again";
}

}  // namespace
