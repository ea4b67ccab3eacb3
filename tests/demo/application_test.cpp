// The show's own handlers: Escape, the close path through ShutDown, and the mouse camera control.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "demo/application.h"
#include "demo/demo.h"
#include "demo/handlers.h"
#include "demo/startup.h"
#include "demo/window.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/scene.h"
#include "platform/os/clock.h"
#include "platform/os/messages.h"

namespace {

class ScenePart : public DemoPart {
public:
    explicit ScenePart(Scene* s) { scene = s; }
    void Render() override {}
};

class ApplicationTest : public testing::Test {
protected:
    VirtualClock clock{1000000};
    ScopedCounterSource use{&clock};
    void SetUp() override
    {
        ResetWindowSystem();
        ClearHandlers();
        RegisterWindowClass();
        application = Application{};
        application.window = CreateWindow(WindowClassName, "t", WindowStyle::MessageOnly, 0, 0, 100, 50);
        ASSERT_NE(application.window, nullptr);
        mouseControl = MouseControlState{};
        InstallHandlers();
    }
    void TearDown() override
    {
        delete application.demo;
        application = Application{};
        ClearHandlers();
        ResetWindowSystem();
    }
};

TEST_F(ApplicationTest, EscapePostsExactlyOneClose)
{
    EXPECT_EQ(OnKeyDown(application.window, 'A'), 0);
    EXPECT_EQ(OnKeyDown(application.window, VirtualKey::Return), 0);
    EXPECT_EQ(PendingMessageCount(), 0);
    EXPECT_EQ(OnKeyDown(application.window, VirtualKey::Escape), 0);
    ASSERT_EQ(PendingMessageCount(), 1);
    Message m;
    ASSERT_TRUE(PeekMessage(&m, true));
    EXPECT_EQ(m.message, Msg::Close);
    EXPECT_EQ(m.window, application.window);
    // Through the window procedure the key handler's 0 comes back (no default processing).
    EXPECT_EQ(MainWindowProcedure(application.window, Msg::KeyDown, VirtualKey::Escape, 0), 0);
    EXPECT_EQ(PendingMessageCount(), 1);
}

// The close path, observed from inside: ShutDown runs while the window still exists, and no frame follows it.
struct CloseObservation {
    int shutDowns = 0;
    bool windowAliveAtShutDown = false;
    int framesAfterShutDown = 0;
    int frames = 0;
} seen;

intptr_t ObservingClose(WindowHandle window, intptr_t zero)
{
    ++seen.shutDowns;
    seen.windowAliveAtShutDown = IsWindow(application.window);
    return OnClose(window, zero);
}

void ObservingIdle()
{
    ++seen.frames;
    if (seen.shutDowns) ++seen.framesAfterShutDown;
    OnIdle();
    // Escape arrives after a few frames.
    if (seen.frames == 3) PostMessage(application.window, Msg::KeyDown, VirtualKey::Escape, 0);
}

TEST_F(ApplicationTest, EscapeEndsTheLoopThroughShutDownBeforeTheWindowGoes)
{
    seen = {};
    SetHandler(HandlerClose, ObservingClose);
    SetIdleHandler(ObservingIdle);
    application.demo = new Demo(nullptr);
    application.demo->Start();
    EXPECT_EQ(ShowCursor(false), -1);  // as start-up leaves it
    EXPECT_EQ(RunMessageLoop(1), 0);
    EXPECT_EQ(seen.shutDowns, 1);
    EXPECT_TRUE(seen.windowAliveAtShutDown);
    EXPECT_EQ(seen.frames, 3);
    EXPECT_EQ(seen.framesAfterShutDown, 0);
    EXPECT_EQ(application.demo, nullptr) << "ShutDown destroyed the Demo";
    EXPECT_FALSE(IsWindow(application.window));
    EXPECT_EQ(ShowCursor(true), 1) << "ShutDown showed the cursor again";
}

// A part that never closes the show itself: only the end of the timeline can.
class SilentPart : public DemoPart {
public:
    void Render() override { ++frames; }
    int frames = 0;
};

struct EndObservation {
    VirtualClock* clock = nullptr;
    int64_t stepMs = 0;
    int frames = 0;
    int64_t lastFrameMs = -1;
    int shutDowns = 0;
} end;

void SteppingIdle()
{
    end.lastFrameMs = application.demo ? application.demo->ElapsedMs() : -1;
    ++end.frames;
    OnIdle();
    end.clock->AdvanceMs(end.stepMs);  // the next frame's time
    // A show that never closes would hang the test: end it here, long after its timeline, so the checks fail.
    if (end.frames == 1000) PostMessage(application.window, Msg::Close, 0, 0);
}

intptr_t CountingClose(WindowHandle window, intptr_t zero)
{
    ++end.shutDowns;
    return OnClose(window, zero);
}

// Whatever the frame rate, the first frame at or past the end of the last window closes the show, once, through
// the usual close path; at a low rate no frame ever falls inside the last part's own closing moment.
TEST_F(ApplicationTest, TheShowClosesInItsFirstFramePastTheEndOfTheTimeline)
{
    for (int64_t stepMs : {1000, 500, 33}) {
        SCOPED_TRACE(stepMs);
        SetUp();
        end = {&clock, stepMs};
        SetHandler(HandlerClose, CountingClose);
        SetIdleHandler(SteppingIdle);
        SilentPart first, last;
        first.SetStartDuration(0, 1200);
        last.SetStartDuration(1200, 900);  // the timeline ends at 2100 ms
        application.demo = new Demo(nullptr);
        application.demo->AddPart(&first);
        application.demo->AddPart(&last);
        application.demo->Start();
        EXPECT_EQ(RunMessageLoop(1), 0);
        EXPECT_EQ(end.shutDowns, 1);
        EXPECT_GE(end.lastFrameMs, 2100) << "nothing closed the show before its end";
        EXPECT_LT(end.lastFrameMs, 2100 + stepMs) << "the first frame past the end closed it";
        EXPECT_GT(last.frames, 0);
        EXPECT_EQ(application.demo, nullptr);
        TearDown();
    }
}

TEST_F(ApplicationTest, AShowWithoutPartsIsNeverOver)
{
    application.demo = new Demo(nullptr);
    application.demo->Start();
    OnIdle();
    EXPECT_FALSE(application.demo->Over());
    EXPECT_EQ(PendingMessageCount(), 0);
}

TEST_F(ApplicationTest, ShutDownWithNothingStartedIsHarmless)
{
    ShutDown();
    ShutDown();
    EXPECT_EQ(application.demo, nullptr);
    OnIdle();  // no demo, no engine: nothing to do
}

class CameraControlTest : public ApplicationTest {
protected:
    Scene scene{nullptr};
    Camera camera;
    ScenePart part{&scene};
    Path* somePath = reinterpret_cast<Path*>(0x40);  // only stored by the camera, never followed here
    void SetUp() override
    {
        ApplicationTest::SetUp();
        camera.Place(Vector3(0, 0, -10), Vector3(0, 0, 0), Vector3(0, 1, 0));
        camera.SetPaths(somePath, somePath, 0, 1000);
        scene.AddCamera(&camera);
        part.SetStartDuration(100, 1000);
        application.demo = new Demo(nullptr);
        application.demo->AddPart(&part);
        clock.SetCount(0);
        application.demo->Start();
    }
    void Activate()
    {
        clock.SetCount(100 * 1000);
        application.demo->Update();
        ASSERT_EQ(application.demo->FirstActivePart(), &part);
    }
};

TEST_F(CameraControlTest, NothingMovesWithoutARunningPart)
{
    OnMouseMove(application.window, 50, 60, 0, 0, 1);
    OnWheel(application.window, 0, 0, 120);
    EXPECT_EQ(camera.PositionPath(), somePath);
    EXPECT_FLOAT_EQ(camera.GetPosition().z, -10.0f);
    EXPECT_EQ(mouseControl.lastX, 50) << "the position is remembered all the same";
    EXPECT_EQ(mouseControl.lastY, 60);
}

TEST_F(CameraControlTest, LeftAndMiddleDragsOnlyRememberThePosition)
{
    Activate();
    OnMouseMove(application.window, 30, 40, 1, 0, 0);
    OnMouseMove(application.window, 35, 45, 0, 1, 0);
    EXPECT_EQ(camera.PositionPath(), somePath);
    EXPECT_FLOAT_EQ(camera.GetPosition().x, 0.0f);
    EXPECT_EQ(mouseControl.lastX, 35);
    EXPECT_EQ(mouseControl.lastY, 45);
}

TEST_F(CameraControlTest, RightDragTurnsAboutTheTargetAndLiftsDetached)
{
    Activate();
    mouseControl = {100, 100};
    OnMouseMove(application.window, 110, 105, 0, 0, 1);  // dx 10, dy 5
    EXPECT_EQ(camera.PositionPath(), nullptr) << "detached from its paths";
    EXPECT_EQ(camera.TargetPath(), nullptr);
    Vector3 p = camera.GetPosition();
    EXPECT_NEAR(p.y, 5.0f, 1e-5f) << "one world unit a pixel of y";
    EXPECT_NEAR(std::hypot(p.x, p.z), 10.0f, 1e-4f) << "the turn keeps the distance";
    EXPECT_NEAR(std::fabs(std::atan2(p.x, -p.z)), 0.2f, 1e-4f) << "0.02 rad a pixel about the vertical";
    // A press without motion moves by the distance from the last position seen: here none.
    OnMouseMove(application.window, 110, 105, 0, 0, 1);
    EXPECT_NEAR(camera.GetPosition().y, 5.0f, 1e-5f);
}

TEST_F(CameraControlTest, WheelNotchesApproachWithoutPassingTheTarget)
{
    Activate();
    OnWheel(application.window, 0, 0, 120);
    EXPECT_EQ(camera.PositionPath(), nullptr);
    EXPECT_NEAR(camera.GetPosition().z, -9.5f, 1e-5f);
    OnWheel(application.window, 0, 0, -240);
    EXPECT_NEAR(camera.GetPosition().z, -9.975f, 1e-5f);
    OnWheel(application.window, 0, 0, 0);  // zero counts as away
    EXPECT_NEAR(camera.GetPosition().z, -10.47375f, 1e-4f);
    for (int i = 0; i < 500; ++i) OnWheel(application.window, 0, 0, 120);
    EXPECT_LT(camera.GetPosition().z, 0.0f);
    EXPECT_GT(camera.GetPosition().z, -1e-3f);
}

}  // namespace
