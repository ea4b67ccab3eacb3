#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/os/messages.h"
#include "platform/os/window.h"

namespace {

struct Seen {
    WindowHandle window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};
std::vector<Seen> seen;

intptr_t Recorder(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    seen.push_back({window, message, wParam, lParam});
    if (message == Msg::User) return 1234;
    return DefWindowProc(window, message, wParam, lParam);
}

class WindowSystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetWindowSystem();
        seen.clear();
        WindowClass wc;
        wc.name = "Test";
        wc.procedure = Recorder;
        ASSERT_NE(RegisterClass(wc), 0u);
    }
    void TearDown() override { ResetWindowSystem(); }
    WindowHandle MessageWindow(int x = 10, int y = 20, int w = 100, int h = 50)
    {
        return CreateWindow("Test", "t", WindowStyle::MessageOnly, x, y, w, h);
    }
};

TEST_F(WindowSystemTest, ClassesAreRegisteredOnceByName)
{
    WindowClass wc;
    wc.name = "Test";
    wc.procedure = Recorder;
    EXPECT_EQ(RegisterClass(wc), 0u) << "name taken";
    wc.name = "Other";
    wc.procedure = nullptr;
    EXPECT_EQ(RegisterClass(wc), 0u) << "no procedure";
    EXPECT_EQ(CreateWindow("Nope", "t", WindowStyle::MessageOnly, 0, 0, 1, 1), nullptr);
}

TEST_F(WindowSystemTest, MessageWindowKeepsItsRectangleAndHearsMoves)
{
    WindowHandle w = MessageWindow(10, 20, 100, 50);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, Msg::Move);
    EXPECT_EQ(seen[0].lParam, MakeLParam(10, 20));
    Rect r;
    ASSERT_TRUE(GetWindowRect(w, &r));
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 70);
    EXPECT_TRUE(MoveWindow(w, -5, 7, 640, 480, true));
    ASSERT_TRUE(GetWindowRect(w, &r));
    EXPECT_EQ(r.left, -5);
    EXPECT_EQ(r.top, 7);
    EXPECT_EQ(r.right, 635);
    EXPECT_EQ(r.bottom, 487);
    EXPECT_EQ(seen.back().message, Msg::Move);
    EXPECT_EQ(seen.back().lParam, MakeLParam(-5, 7)) << "negative positions travel as 16-bit halves";
    // The repaint comes through the queue.
    Message m;
    ASSERT_TRUE(PeekMessage(&m, true));
    EXPECT_EQ(m.message, Msg::Paint);
    EXPECT_EQ(m.window, w);
    // No frames in this system: the outer rectangle is the client area.
    Rect client{0, 0, 800, 600};
    EXPECT_TRUE(AdjustWindowRect(&client, WindowStyle::Overlapped, false));
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
}

TEST_F(WindowSystemTest, QueueIsFirstInFirstOutAndPeekCanLeaveTheMessage)
{
    WindowHandle w = MessageWindow();
    seen.clear();
    EXPECT_TRUE(PostMessage(w, Msg::KeyDown, 27, 0));
    EXPECT_TRUE(PostMessage(w, Msg::User, 1, 2));
    PostQuitMessage(7);
    EXPECT_EQ(PendingMessageCount(), 3);
    Message m;
    ASSERT_TRUE(PeekMessage(&m, false));
    EXPECT_EQ(m.message, Msg::KeyDown);
    EXPECT_EQ(PendingMessageCount(), 3);
    ASSERT_TRUE(GetMessage(&m));
    EXPECT_EQ(m.wParam, 27u);
    EXPECT_EQ(DispatchMessage(m), 0);
    ASSERT_TRUE(GetMessage(&m));
    EXPECT_EQ(DispatchMessage(m), 1234) << "the procedure's result comes back";
    EXPECT_FALSE(GetMessage(&m)) << "quit ends GetMessage";
    EXPECT_EQ(m.message, Msg::Quit);
    EXPECT_EQ(int(m.wParam), 7);
    EXPECT_FALSE(PeekMessage(&m, true));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].lParam, 2);
}

TEST_F(WindowSystemTest, DestroyingAWindowDropsItsMessagesAndFurtherPosts)
{
    WindowHandle a = MessageWindow(), b = MessageWindow();
    PostMessage(a, Msg::User, 0, 0);
    PostMessage(b, Msg::User, 0, 0);
    PostMessage(a, Msg::User, 0, 0);
    seen.clear();
    EXPECT_TRUE(DestroyWindow(a));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, Msg::Destroy);
    EXPECT_FALSE(IsWindow(a));
    EXPECT_EQ(PendingMessageCount(), 1);
    EXPECT_FALSE(PostMessage(a, Msg::User, 0, 0));
    EXPECT_FALSE(DestroyWindow(a));
    EXPECT_EQ(SendMessage(a, Msg::User, 0, 0), 0);
    EXPECT_FALSE(MoveWindow(a, 0, 0, 1, 1, false));
    // Default processing of Close destroys the window.
    PostMessage(b, Msg::Close, 0, 0);
    Message m;
    while (PeekMessage(&m, true)) DispatchMessage(m);
    EXPECT_FALSE(IsWindow(b));
    // A message for no window reaches nobody.
    PostMessage(nullptr, Msg::User, 0, 0);
    ASSERT_TRUE(PeekMessage(&m, true));
    EXPECT_EQ(DispatchMessage(m), 0);
}

TEST_F(WindowSystemTest, ScreenOverrideAndCursorCount)
{
    SetScreenSizeOverride(1280, 1024);
    EXPECT_EQ(GetScreenWidth(), 1280);
    EXPECT_EQ(GetScreenHeight(), 1024);
    EXPECT_EQ(ShowCursor(false), -1);
    EXPECT_EQ(ShowCursor(false), -2);
    EXPECT_EQ(ShowCursor(true), -1);
    EXPECT_EQ(ShowCursor(true), 0);
}

// A window without a screen (message-only, or headless) keeps its full-screen state and reports it; no handle but a
// live window takes it.
TEST_F(WindowSystemTest, FullScreenIsKeptForWindowsWithoutAScreen)
{
    SetHeadlessWindows(true);
    WindowHandle headless = CreateWindow("Test", "h", WindowStyle::Visible | WindowStyle::Overlapped, 0, 0, 64, 48);
    SetHeadlessWindows(false);
    const std::pair<WindowHandle, int> windows[] = {{MessageWindow(10, 20, 100, 50), 100}, {headless, 64}};
    for (auto [w, width] : windows) {
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(IsWindowFullScreen(w));
        EXPECT_TRUE(SetWindowFullScreen(w, true));
        EXPECT_TRUE(IsWindowFullScreen(w));
        Rect r;
        ASSERT_TRUE(GetWindowRect(w, &r));
        EXPECT_EQ(r.right - r.left, width) << "the rectangle is kept for the way back";
        EXPECT_TRUE(SetWindowFullScreen(w, false));
        EXPECT_FALSE(IsWindowFullScreen(w));
        EXPECT_TRUE(SetWindowFullScreen(w, true));
        ASSERT_TRUE(DestroyWindow(w));
        EXPECT_FALSE(IsWindowFullScreen(w));
        EXPECT_FALSE(SetWindowFullScreen(w, true));
    }
    EXPECT_FALSE(SetWindowFullScreen(nullptr, true));
    EXPECT_FALSE(IsWindowFullScreen(nullptr));
}

// A run with only the invisible SDL drivers has no display: a visible window is refused, not faked.
TEST(WindowSystemDeathTest, NoWindowWithoutADisplay)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
            WindowClass wc;
            wc.name = "Test";
            wc.procedure = Recorder;
            RegisterClass(wc);
            WindowHandle w = CreateWindow("Test", "t", WindowStyle::Visible | WindowStyle::Overlapped, 0, 0, 100, 50);
            WindowHandle m = CreateWindow("Test", "t", WindowStyle::MessageOnly, 0, 0, 100, 50);
            std::exit(w == nullptr && m != nullptr && GetScreenWidth() == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
