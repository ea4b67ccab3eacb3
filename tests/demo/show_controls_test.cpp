// The show's keys, sent as the window system sends them: KeyDown messages posted to the show's window and
// dispatched through the window procedure to the key handler, on a Demo of three parts (one overlap, one gap).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/application.h"
#include "demo/demo.h"
#include "demo/handlers.h"
#include "demo/show_controls.h"
#include "demo/window.h"
#include "platform/os/clock.h"
#include "platform/os/messages.h"

namespace {

class CountingPart : public DemoPart {
public:
    void Draw(dword ms) override { ++draws; }
    int draws = 0;
};

// Windows of the three parts, demo ms: A [0, 10 000), B [9 000, 20 000), C [21 000, 30 000).
constexpr dword Windows[3][2] = {{0, 10000}, {9000, 20000}, {21000, 30000}};
constexpr int NoChange = -2;  // an expected loop left as it was
// A seek lands on the first frame of its replay at or after the instant asked for: within one replay frame.
constexpr int64_t ReplayFrameMs = 1000 / SeekFramesPerSecond + 1;

::testing::AssertionResult Landed(int64_t actualMs, int64_t askedMs)
{
    if (actualMs >= askedMs && actualMs < askedMs + ReplayFrameMs) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "demo time " << actualMs << " ms, asked for " << askedMs << " ms";
}

class ShowKeysTest : public testing::Test {
protected:
    VirtualClock clock{1000};  // a count a millisecond
    ScopedCounterSource use{&clock};
    CountingPart parts[3];

    void SetUp() override
    {
        ResetWindowSystem();
        ClearHandlers();
        RegisterWindowClass();
        application = Application{};
        application.window = CreateWindow(WindowClassName, "t", WindowStyle::MessageOnly, 0, 0, 100, 50);
        ASSERT_NE(application.window, nullptr);
        mouseControl = MouseControlState{};
        ResetControls();
        InstallHandlers();
        application.demo = new Demo(nullptr);
        for (int i = 0; i < 3; ++i) {
            parts[i].SetStartEnd(Windows[i][0], Windows[i][1]);
            application.demo->AddPart(&parts[i]);
        }
        clock.SetCount(0);
        application.demo->Start();
    }
    void TearDown() override
    {
        ResetControls();
        delete application.demo;
        application = Application{};
        ClearHandlers();
        ResetWindowSystem();
    }
    Demo& demo() { return *application.demo; }
    // The demo at `ms`, as a straight play gets there: the clock moved on and one frame.
    void PlayTo(int64_t ms)
    {
        clock.SetCount(ms);
        OnIdle();
        ASSERT_EQ(demo().ElapsedMs(), ms);
    }
    // One key press (or a held key's repeat) through the window system: posted, taken from the queue and
    // dispatched; what the handler posts stays in the queue. The handler's result.
    intptr_t Press(uintptr_t key, bool repeat = false)
    {
        EXPECT_EQ(PendingMessageCount(), 0);
        EXPECT_TRUE(PostMessage(application.window, Msg::KeyDown, key, repeat ? KeyRepeatFlag | 1 : 1));
        Message m;
        if (!PeekMessage(&m, true) || m.message != Msg::KeyDown) return -1;
        return DispatchMessage(m);
    }
};

struct KeyCase {
    const char* what;
    int64_t atMs;           // the demo is played to here first
    int loopBefore;         // the loop set before the key (-1: none)
    uintptr_t key;
    bool repeat;
    int64_t expectedMs;     // demo time after the key
    int expectedLoop;       // LoopedPart after the key; NoChange: as before
    int64_t nextFrameMs = -1;  // demo time of the next frame; -1: expectedMs
};

TEST_F(ShowKeysTest, SeeksJumpsAndLoopsTable)
{
    using VK = uintptr_t;
    const VK left = VirtualKey::Left, right = VirtualKey::Right, up = VirtualKey::PageUp, down = VirtualKey::PageDown;
    const std::vector<KeyCase> cases = {
        {"Right: 5 s on", 3000, -1, right, false, 8000, NoChange},
        {"Right held: each repeat 5 s more", 3000, -1, right, true, 8000, NoChange},
        {"Left: 5 s back", 8000, -1, left, false, 3000, NoChange},
        {"Left near the start: to the start", 3000, -1, left, false, 0, NoChange},
        {"Page Down in the first part: the second's start", 3000, -1, down, false, 9000, NoChange},
        {"Page Down in an overlap: after the newer part", 9500, -1, down, false, 21000, NoChange},
        {"Page Down in a gap: the next part's start", 20500, -1, down, false, 21000, NoChange},
        {"Page Down in the last part: nothing", 25000, -1, down, false, 25000, NoChange},
        {"Page Up in the last part: the one before", 25000, -1, up, false, 9000, NoChange},
        {"Page Up in an overlap: before the newer part", 9500, -1, up, false, 0, NoChange},
        {"Page Up in the first part: its start", 3000, -1, up, false, 0, NoChange},
        {"Home", 25000, -1, VirtualKey::Home, false, 0, NoChange},
        {"L: loops the part playing", 3000, -1, 'L', false, 3000, 0},
        {"L in an overlap: loops the newer part", 9500, -1, 'L', false, 9500, 1},
        {"L in a gap: loops the part that ended last", 20500, -1, 'L', false, 20500, 1, 9000},
        {"L again: the loop stops", 3000, 0, 'L', false, 3000, -1},
        {"L held: nothing more", 3000, 0, 'L', true, 3000, 0},
        {"a jump while looping: the loop follows", 3000, 0, down, false, 9000, 1},
        {"Right while looping: the part landed in", 8000, 0, right, false, 13000, 1},
        {"Home while looping: the first part", 25000, 2, VirtualKey::Home, false, 0, 0},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        PlayTo(c.atMs);
        if (c.loopBefore >= 0) demo().SetLoop(c.loopBefore);
        EXPECT_EQ(Press(c.key, c.repeat), 0) << "every key returns 0";
        EXPECT_TRUE(Landed(demo().ElapsedMs(), c.expectedMs));
        EXPECT_EQ(demo().LoopedPart(), c.expectedLoop == NoChange ? c.loopBefore : c.expectedLoop);
        EXPECT_FALSE(demo().Paused());
        EXPECT_EQ(PendingMessageCount(), 0) << "nothing closes the show";
        // The next frame draws there (a loop of a part already over goes back to its start first).
        OnIdle();
        EXPECT_TRUE(Landed(demo().ElapsedMs(), c.nextFrameMs >= 0 ? c.nextFrameMs : c.expectedMs));
    }
}

TEST_F(ShowKeysTest, SpacePausesAndResumesTheShow)
{
    PlayTo(3000);
    EXPECT_EQ(Press(VirtualKey::Space), 0);
    EXPECT_TRUE(demo().Paused());
    const int draws = parts[0].draws;
    clock.Advance(2000);
    OnIdle();
    EXPECT_EQ(demo().ElapsedMs(), 3000) << "the demo clock holds";
    EXPECT_EQ(parts[0].draws, draws + 1) << "the held frame is drawn again";
    Press(VirtualKey::Space, true);
    EXPECT_TRUE(demo().Paused()) << "a held Space does not toggle again";
    // Seeking while paused: the new instant, still paused.
    Press(VirtualKey::Right);
    EXPECT_TRUE(Landed(demo().ElapsedMs(), 8000));
    EXPECT_TRUE(demo().Paused());
    const int64_t seekedMs = demo().ElapsedMs();
    Press(VirtualKey::Space);
    EXPECT_FALSE(demo().Paused());
    clock.Advance(1000);
    OnIdle();
    EXPECT_TRUE(Landed(demo().ElapsedMs(), seekedMs + 1000)) << "time runs on from where it was";
}

TEST_F(ShowKeysTest, RightPastTheEndEndsTheShowAsEscapeDoes)
{
    PlayTo(28000);
    Press(VirtualKey::Right);
    clock.Advance(16);
    OnIdle();
    ASSERT_EQ(PendingMessageCount(), 1);
    Message m;
    ASSERT_TRUE(PeekMessage(&m, true));
    EXPECT_EQ(m.message, Msg::Close);
    EXPECT_EQ(m.window, application.window);
}

TEST_F(ShowKeysTest, SwitchesActOnTheFirstPressOnly)
{
    PlayTo(3000);
    struct Switch {
        uintptr_t key;
        bool (*state)();
    };
    const Switch switches[] = {
        {VirtualKey::F1, [] { return showControls.overlayShown; }},
        {VirtualKey::F11, [] { return IsWindowFullScreen(application.window); }},
        {VirtualKey::F12, [] { return showControls.screenshotWanted; }},
    };
    for (const Switch& s : switches) {
        SCOPED_TRACE(s.key);
        EXPECT_FALSE(s.state());
        Press(s.key, true);
        EXPECT_FALSE(s.state()) << "a repeat alone does nothing";
        Press(s.key);
        EXPECT_TRUE(s.state());
        Press(s.key, true);
        EXPECT_TRUE(s.state());
    }
    Press(VirtualKey::F1);
    EXPECT_FALSE(showControls.overlayShown);
    Press(VirtualKey::F11);
    EXPECT_FALSE(IsWindowFullScreen(application.window));
    EXPECT_EQ(demo().ElapsedMs(), 3000);
    EXPECT_FALSE(demo().Paused());
}

TEST_F(ShowKeysTest, EscapeAndOtherKeysAreAsBefore)
{
    PlayTo(3000);
    for (uintptr_t key : {uintptr_t('A'), uintptr_t('7'), VirtualKey::Return, VirtualKey::Up, VirtualKey::End}) {
        EXPECT_EQ(Press(key), 0);
        EXPECT_EQ(demo().ElapsedMs(), 3000);
    }
    EXPECT_FALSE(showControls.overlayShown);
    EXPECT_EQ(Press(VirtualKey::Escape), 0);
    ASSERT_EQ(PendingMessageCount(), 1) << "one close, as before";
    Message m;
    ASSERT_TRUE(PeekMessage(&m, true));
    EXPECT_EQ(m.message, Msg::Close);
    EXPECT_EQ(demo().ElapsedMs(), 3000);
}

TEST_F(ShowKeysTest, NothingHappensWithoutARunningShow)
{
    delete application.demo;
    application.demo = new Demo(nullptr);  // not started
    for (uintptr_t key : {VirtualKey::Space, VirtualKey::Right, VirtualKey::PageDown, VirtualKey::Home, uintptr_t('L')})
        EXPECT_EQ(Press(key), 0);
    EXPECT_FALSE(application.demo->Paused());
    EXPECT_EQ(application.demo->LoopedPart(), -1);
    delete application.demo;
    application.demo = nullptr;
    for (uintptr_t key : {VirtualKey::Space, VirtualKey::Left, VirtualKey::PageUp, uintptr_t('L'), VirtualKey::F12})
        EXPECT_EQ(Press(key), 0);
    OnIdle();  // a screenshot asked for without an engine: nothing
}

}  // namespace
