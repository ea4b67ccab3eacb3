// Headless windows: a window system without a screen, in which the show's visible window still exists.
#include <gtest/gtest.h>

#include <vector>

#include "platform/os/messages.h"
#include "platform/os/sdl_window.h"
#include "platform/os/window.h"

namespace {

// Global because the window procedure is a plain function with no test object to reach; SetUp
// clears it so each test sees only its own messages.
std::vector<uint32_t> received;

// Records the message before default processing, so a message sent from inside that processing,
// such as Destroy during Close, lands after its cause.
intptr_t Procedure(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    received.push_back(message);
    return DefWindowProc(window, message, wParam, lParam);
}

class HeadlessWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetWindowSystem();
        received.clear();
        WindowClass wc;
        wc.name = "Headless";
        wc.procedure = Procedure;
        ASSERT_NE(RegisterClass(wc), 0u);
        SetHeadlessWindows(true);
    }
    void TearDown() override { ResetWindowSystem(); }
};

TEST_F(HeadlessWindowTest, VisibleWindowLivesWithoutAScreen)
{
    WindowHandle w = CreateWindow("Headless", "The Vorn Rizor", WindowStyle::Visible | WindowStyle::Overlapped,
                                  -350, -275, 100, 50);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(IsWindow(w));
    EXPECT_TRUE(IsHeadlessWindow(w));
    EXPECT_EQ(SdlWindowOf(w), nullptr);
    EXPECT_FALSE(DisplayAvailable());
    EXPECT_EQ(GetScreenWidth(), 0);

    // Sizing, messages and closing work as for any window.
    ASSERT_TRUE(MoveWindow(w, 10, 20, 800, 600, true));
    Rect r;
    ASSERT_TRUE(GetWindowRect(w, &r));
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 600);
    ASSERT_TRUE(PostMessage(w, Msg::Close, 0, 0));
    // Dispatching runs the procedure above, whose default handling of Close destroys the window;
    // the loop ends once the queue is empty.
    Message m;
    while (PeekMessage(&m, true)) DispatchMessage(m);
    EXPECT_FALSE(IsWindow(w)) << "Close's default processing destroys it";
    // Checks the order at both ends: nothing may reach the procedure ahead of Move, and nothing
    // may follow Destroy.
    EXPECT_EQ(received.front(), Msg::Move);
    EXPECT_EQ(received.back(), Msg::Destroy);
}

TEST_F(HeadlessWindowTest, OnlyWindowsMadeWhileOnAreHeadless)
{
    // Created while headless mode is on, yet still not counted as headless, because the
    // message-only style decides; the second window repeats the check with the mode off.
    WindowHandle before = CreateWindow("Headless", "m", WindowStyle::MessageOnly, 0, 0, 1, 1);
    SetHeadlessWindows(false);
    WindowHandle messageOnly = CreateWindow("Headless", "m", WindowStyle::MessageOnly, 0, 0, 1, 1);
    ASSERT_NE(before, nullptr);
    ASSERT_NE(messageOnly, nullptr);
    EXPECT_FALSE(IsHeadlessWindow(before)) << "a message-only window stands for no screen window";
    EXPECT_FALSE(IsHeadlessWindow(messageOnly));
    EXPECT_FALSE(IsHeadlessWindow(nullptr));
}

}  // namespace
