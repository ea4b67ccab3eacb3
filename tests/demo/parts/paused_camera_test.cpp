// Pausing the show holds its picture, and the mouse camera control still turns the camera around the held frame:
// the tunnel over the show's data, in a Demo run by the show's own handlers, with keys and mouse sent as window
// messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "demo/application.h"
#include "demo/demo.h"
#include "demo/handlers.h"
#include "demo/parts/tunnel_part.h"
#include "demo/show_controls.h"
#include "demo/window.h"
#include "platform/gfx/device.h"
#include "platform/os/messages.h"
#include "tests/demo/parts/part_harness.h"

namespace {

class PausedCameraTest : public PartHarness {
protected:
    void SetUp() override
    {
        PartHarness::SetUp();
        if (IsSkipped()) return;
        ResetWindowSystem();
        ClearHandlers();
        RegisterWindowClass();
        application = Application{};
        application.window = CreateWindow(WindowClassName, "t", WindowStyle::MessageOnly, 0, 0, width, height);
        application.engine = engine.get();
        mouseControl = MouseControlState{};
        ResetControls();
        InstallHandlers();
    }
    void TearDown() override
    {
        application = Application{};  // the demo and the engine are the fixture's
        ResetControls();
        ClearHandlers();
        ResetWindowSystem();
        PartHarness::TearDown();
    }
    void Send(uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        ASSERT_TRUE(PostMessage(application.window, message, wParam, lParam));
        Message m;
        while (PeekMessage(&m, true)) DispatchMessage(m);
    }
    // One frame of the show at demo time ms (the virtual clock there, then the frame handler).
    std::vector<uint32_t> FrameAt(int64_t ms)
    {
        clock.SetCount(ms * clock.Frequency() / 1000);
        OnIdle();
        std::vector<uint32_t> pixels;
        uint32_t w = 0, h = 0;
        EXPECT_EQ(engine->GetDevice()->ReadBackBuffer(&pixels, &w, &h), gfx::Result::Ok);
        return pixels;
    }
};

size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
}

TEST_F(PausedCameraTest, TheMouseTurnsTheCameraAroundAHeldFrame)
{
    TunnelPart* tunnel = Build<TunnelPart>(0, 30000);
    Demo demo(engine.get());
    demo.AddPart(tunnel);
    application.demo = &demo;
    clock.SetCount(0);
    demo.Start();
    for (int64_t ms = 0; ms <= 5000; ms += 250) FrameAt(ms);

    Send(Msg::KeyDown, VirtualKey::Space, 1);
    ASSERT_TRUE(demo.Paused());
    const std::vector<uint32_t> held = FrameAt(5000);
    const std::vector<uint32_t> later = FrameAt(6500);
    EXPECT_EQ(demo.ElapsedMs(), 5000);
    EXPECT_EQ(Differing(held, later), 0u) << "the picture holds";

    // A right-button drag of 40 pixels turns the camera by 0.8 rad about its target.
    Send(Msg::MouseMove, MouseButton::Right, MakeLParam(0, 0));
    Send(Msg::MouseMove, MouseButton::Right, MakeLParam(40, 0));
    const std::vector<uint32_t> turned = FrameAt(7000);
    EXPECT_EQ(demo.ElapsedMs(), 5000) << "still paused";
    EXPECT_GT(Differing(held, turned), held.size() / 4) << "the held frame seen from elsewhere";
    EXPECT_EQ(Differing(turned, FrameAt(7500)), 0u) << "and held there";

    // Resumed, the show goes on from where it stood.
    Send(Msg::KeyDown, VirtualKey::Space, 1);
    EXPECT_FALSE(demo.Paused());
    FrameAt(8000);
    EXPECT_EQ(demo.ElapsedMs(), 5500);
    application.demo = nullptr;
}

}  // namespace
