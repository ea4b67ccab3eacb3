/*
 * Sends messages straight to MainWindowProcedure, or through RunMessageLoop, and checks which
 * installed handler runs, with which arguments, and what comes back. The stub handlers log to the
 * shared `calls` list as text, which the tests compare. The fixture empties the handler table and
 * resets the window system around each test, because both are reached through free functions and
 * would otherwise carry over. The loop tests must set their idle counters before running the loop.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/window.h"
#include "platform/os/messages.h"
#include "platform/os/window.h"

namespace {

// Every handler call as text: "<type> <arguments...>".
std::vector<std::string> calls;
// Written by Key and Mouse; cleared before each message so that a handle from an earlier row
// cannot satisfy the check.
WindowHandle lastWindow;

// Returns a value other than 0 so the test can tell a passed-on handler result from default
// processing.
intptr_t Key(WindowHandle w, uintptr_t vk)
{
    lastWindow = w;
    calls.push_back("key " + std::to_string(vk));
    return 77;
}
// Logs whether the handle is null, because the close path is expected to pass null and not the
// window. The 5 must not reach the caller.
intptr_t Close(WindowHandle w, intptr_t zero)
{
    calls.push_back(std::string("close ") + (w ? "window" : "null") + " " + std::to_string(zero));
    return 5;
}
// The button flags are joined without spaces, so left and right held together read "101".
intptr_t Mouse(WindowHandle w, int x, int y, int l, int m, int r)
{
    lastWindow = w;
    calls.push_back("mouse " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(l) +
                    std::to_string(m) + std::to_string(r));
    return 9;
}
// Shares Mouse's signature, so the "up" prefix tells them apart. The flags name the released
// button: LButtonUp with an empty wParam still gives "100".
intptr_t Up(WindowHandle w, int x, int y, int l, int m, int r)
{
    calls.push_back("up " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(l) +
                    std::to_string(m) + std::to_string(r));
    return 9;
}
intptr_t Wheel(WindowHandle w, int x, int y, int delta)
{
    calls.push_back("wheel " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(delta));
    return 9;
}
void Moved(WindowHandle w, int x, int y) { calls.push_back("moved " + std::to_string(x) + " " + std::to_string(y)); }
void Paint(WindowHandle w) { calls.push_back("paint"); }

class WindowLayerTest : public testing::Test {
protected:
    WindowHandle window = nullptr;
    // The class must be registered before CreateWindow can use its name. The log is cleared last,
    // so nothing recorded during creation counts.
    void SetUp() override
    {
        ResetWindowSystem();
        ClearHandlers();
        RegisterWindowClass();
        // The show's class on a window that needs no display.
        window = CreateWindow(WindowClassName, "t", WindowStyle::MessageOnly, 0, 0, 100, 50);
        ASSERT_NE(window, nullptr);
        calls.clear();
    }
    void TearDown() override
    {
        ClearHandlers();
        ResetWindowSystem();
    }
    void InstallAll()
    {
        SetHandler(HandlerKeyDown, Key);
        SetHandler(HandlerClose, Close);
        SetHandler(HandlerMouse, Mouse);
        SetHandler(HandlerWheel, Wheel);
        SetHandler(HandlerMoved, Moved);
        SetHandler(HandlerButtonUp, Up);
        SetHandler(HandlerPaint, Paint);
    }
};

TEST_F(WindowLayerTest, EachMessageCallsItsHandlerWithTheRightArguments)
{
    InstallAll();
    const intptr_t pos = MakeLParam(0xFFFE, 0x8001);  // halves read as unsigned: 65534, 32769
    struct Case {
        uint32_t message;
        // For a wheel row the upper half holds the signed delta: -120 is stored as 0xFF88 and must
        // come back as -120, whatever button bits sit in the lower half.
        uintptr_t wParam;
        intptr_t lParam;
        // A button-down row names just the button of its message: RButtonDown with left also held
        // gives 001, while MouseMove reports the whole mask.
        std::string expected;  // empty: no handler call
    } cases[] = {
        {Msg::Move, 0, MakeLParam(-3, 20), "moved 65533 20"},
        {Msg::Paint, 0, 0, "paint"},
        {Msg::KeyDown, 27, 0, "key 27"},
        {Msg::MouseMove, MouseButton::Left | MouseButton::Right, pos, "mouse 65534 32769 101"},
        {Msg::MouseMove, MouseButton::Middle, pos, "mouse 65534 32769 010"},
        {Msg::MouseMove, 0, pos, "mouse 65534 32769 000"},
        {Msg::LButtonDown, MouseButton::Left, pos, "mouse 65534 32769 100"},
        {Msg::RButtonDown, MouseButton::Right | MouseButton::Left, pos, "mouse 65534 32769 001"},
        {Msg::MButtonDown, MouseButton::Middle, pos, "mouse 65534 32769 010"},
        {Msg::LButtonUp, 0, pos, "up 65534 32769 100"},
        {Msg::RButtonUp, 0, pos, "up 65534 32769 001"},
        {Msg::MButtonUp, 0, pos, "up 65534 32769 010"},
        {Msg::MouseWheel, (uintptr_t(uint16_t(-120)) << 16) | MouseButton::Right, MakeLParam(5, 6), "wheel 5 6 -120"},
        {Msg::MouseWheel, uintptr_t(360) << 16, MakeLParam(5, 6), "wheel 5 6 360"},
        {Msg::LButtonDoubleClick, 0, pos, ""},
        {Msg::RButtonDoubleClick, 0, pos, ""},
        {Msg::MButtonDoubleClick, 0, pos, ""},
        {Msg::KeyUp, 27, 0, ""},
        {Msg::User, 0, 0, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE("message " + std::to_string(c.message));
        calls.clear();
        lastWindow = nullptr;
        intptr_t result = MainWindowProcedure(window, c.message, c.wParam, c.lParam);
        if (c.expected.empty()) {
            EXPECT_TRUE(calls.empty());
        } else {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0], c.expected);
        }
        // Only the key handler's result reaches the system; everything else is default processing (0).
        EXPECT_EQ(result, c.message == Msg::KeyDown ? 77 : 0);
        if (c.message == Msg::KeyDown || c.message == Msg::MouseMove) {
            EXPECT_EQ(lastWindow, window);
        }
    }
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(WindowLayerTest, CloseCallsTheHandlerThenDestroysAndQuits)
{
    InstallAll();
    EXPECT_EQ(MainWindowProcedure(window, Msg::Close, 0, 0), 0) << "the handler's result is ignored";
    // The 5 returned by Close neither stops the destruction nor becomes the result.
    EXPECT_EQ(calls, std::vector<std::string>({"close null 0"}));
    EXPECT_FALSE(IsWindow(window));
    Message m;
    ASSERT_TRUE(PeekMessage(&m, true));
    EXPECT_EQ(m.message, Msg::Quit);
    EXPECT_EQ(m.wParam, 0u);
}

TEST_F(WindowLayerTest, HandlerTableIgnoresUnknownTypesAndWrongKinds)
{
    SetHandler(-1, Key);
    SetHandler(7, Key);
    SetHandler(HandlerMouse, Key);     // a key handler is no mouse handler
    SetHandler(HandlerKeyDown, Wheel); // nor a wheel handler a key handler
    // Both slots must still be empty here; a wrongly stored function would leave a line in the
    // log.
    MainWindowProcedure(window, Msg::KeyDown, 27, 0);
    MainWindowProcedure(window, Msg::MouseMove, 0, 0);
    EXPECT_TRUE(calls.empty());
    // Without a close handler the close path still destroys and quits.
    MainWindowProcedure(window, Msg::Close, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    // A handler can be removed again.
    SetHandler(HandlerPaint, Paint);
    SetHandler(HandlerPaint, HandlerFunction{});
    // The close above destroyed the fixture's window, so the paint check needs a new one.
    WindowHandle other = CreateWindow(WindowClassName, "t", WindowStyle::MessageOnly, 0, 0, 1, 1);
    MainWindowProcedure(other, Msg::Paint, 0, 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(WindowLayerTest, CentringAndClientFitting)
{
    // A fixed screen size makes the results independent of a display: (1024 - 800) / 2 = 112 and
    // (768 - 600) / 2 = 84.
    SetScreenSizeOverride(1024, 768);
    CentreWindow(window, 800, 600);
    Rect r;
    ASSERT_TRUE(GetWindowRect(window, &r));
    EXPECT_EQ(r.left, 112);
    EXPECT_EQ(r.top, 84);
    EXPECT_EQ(r.right - r.left, 800);
    EXPECT_EQ(r.bottom - r.top, 600);
    FitClientArea(window, WindowStyle::Overlapped);
    ASSERT_TRUE(GetWindowRect(window, &r));
    EXPECT_EQ(r.right - r.left, 800) << "the client area is the configured resolution";
    EXPECT_EQ(r.bottom - r.top, 600);
    // Larger than the screen: the shift keeps the sign.
    SetScreenSizeOverride(640, 480);
    // The odd width tells a shift from a division: -385 >> 1 rounds down to -193, while -385 / 2
    // would give -192. The height difference of -120 gives -60 either way.
    CentreWindow(window, 1025, 600);
    ASSERT_TRUE(GetWindowRect(window, &r));
    EXPECT_EQ(r.left, -193);  // (640 - 1025) >> 1 = -385 >> 1
    EXPECT_EQ(r.top, -60);
    // Null and dead windows are ignored.
    CentreWindow(nullptr, 10, 10);
    FitClientArea(nullptr, WindowStyle::Overlapped);
}

int idleCalls;
int idleCallsToQuit;
// Stands in for a frame and ends the loop from inside. The test is for equality, so idleCalls must
// start below idleCallsToQuit or the quit is never posted.
void CountingIdle()
{
    ++idleCalls;
    if (idleCalls == idleCallsToQuit) PostQuitMessage(42);
}
// The number of frames already run when each key arrived.
std::vector<int> idleCountAtKey;
intptr_t KeyRecordingIdle(WindowHandle w, uintptr_t vk)
{
    idleCountAtKey.push_back(idleCalls);
    return 0;
}

TEST_F(WindowLayerTest, RealTimeLoopDispatchesWaitingMessagesBeforeEachFrame)
{
    idleCalls = 0;
    idleCallsToQuit = 3;
    idleCountAtKey.clear();
    SetIdleHandler(CountingIdle);
    SetHandler(HandlerKeyDown, KeyRecordingIdle);
    PostMessage(window, Msg::KeyDown, 'A', 0);
    PostMessage(window, Msg::KeyDown, 'B', 0);
    // The third frame posts the quit, so the loop returns its code 42 and no fourth frame runs.
    EXPECT_EQ(RunMessageLoop(1), 42);
    EXPECT_EQ(idleCalls, 3);
    EXPECT_EQ(idleCountAtKey, std::vector<int>({0, 0})) << "both messages went before the first frame";
}

TEST_F(WindowLayerTest, BlockingLoopNeverCallsIdle)
{
    idleCalls = 0;
    idleCallsToQuit = 1;
    SetIdleHandler(CountingIdle);
    SetHandler(HandlerKeyDown, Key);
    PostMessage(window, Msg::KeyDown, 'Q', 0);
    // Posted in advance because no idle call will end this loop. The key is queued ahead of it and
    // is still handled, and the negative code must come back unchanged.
    PostQuitMessage(-3);
    EXPECT_EQ(RunMessageLoop(0), -3);
    EXPECT_EQ(idleCalls, 0);
    EXPECT_EQ(calls, std::vector<std::string>({"key 81"}));
}

}  // namespace
