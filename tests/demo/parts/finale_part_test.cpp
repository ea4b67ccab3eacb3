// FinalePart on the headless device with the part clock set by the test: the music fade, the camera's move, the
// close message after 1.5 s and the end of the show through the close handler and ShutDown.
#include "tests/demo/parts/part_harness.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "demo/application.h"
#include "demo/demo.h"
#include "demo/handlers.h"
#include "demo/parts/candle_part.h"
#include "demo/parts/finale_part.h"
#include "demo/startup.h"
#include "demo/window.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/scene.h"
#include "platform/os/messages.h"
#include "platform/sound/music.h"
#include "tools/makedata/scene3ds_writer.h"

namespace {

namespace fs = std::filesystem;

const Vector3 PathStart(0.0f, 5.0f, -60.0f);
const Vector3 PathEnd(0.0f, 5.0f, -20.0f);

// A lit red square in front of the path, a second camera written after "Camera01", and the path "Line01" as a
// straight line of unevenly spaced points (arc length and spline parameter differ on it).
Scene3ds FinaleScene(bool withPath = true)
{
    Scene3ds scene;
    scene.AddMaterial("red").Ambient({0.2f, 0.0f, 0.0f}).Diffuse({1.0f, 0.1f, 0.1f});
    Camera3ds& first = scene.AddCamera(FinalePart::CameraName);
    first.position = FileVector(PathStart);
    first.target = FileVector(Vector3(0.0f, 5.0f, 0.0f));
    Camera3ds& second = scene.AddCamera("Camera02");
    second.position = FileVector(Vector3(50.0f, 5.0f, 0.0f));
    second.target = FileVector(Vector3(0.0f, 5.0f, 0.0f));
    if (withPath) {
        std::vector<Vector3> points;
        for (float f : {0.0f, 0.1f, 0.2f, 0.7f, 1.0f})
            points.push_back(FileVector(PathStart + (PathEnd - PathStart) * f));
        scene.AddPath(FinalePart::PathName, points);
    }
    Mesh3ds& square = scene.AddMesh("Demon");
    for (Vector3 p : {Vector3(-8, -3, 0), Vector3(8, -3, 0), Vector3(8, 13, 0), Vector3(-8, 13, 0)})
        square.vertices.push_back(FileVector(p));
    // Facing -z, toward the cameras on the path.
    square.faces = {FileFace(0, 2, 1), FileFace(0, 3, 2)};
    square.SetMaterial("red");
    Light3ds& light = scene.AddLight("Omni01");
    light.position = FileVector(Vector3(0.0f, 5.0f, -10.0f));
    return scene;
}

intptr_t QuietProcedure(WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

class FinalePartTest : public PartHarness {
protected:
    void SetUp() override
    {
        PartHarness::SetUp();
        if (IsSkipped()) return;
        UseScratchShowFolder();
        fs::create_directories("data/geometry");
        std::string error;
        ASSERT_TRUE(WriteScene3dsFile(FinaleScene(), FinalePart::SceneFile, error)) << error;
    }
    void TearDown() override
    {
        if (application.song) MusicFreeSong(application.song);
        application = Application{};
        ResetWindowSystem();
        SetLoaderEngine(nullptr);
        PartHarness::TearDown();
    }
    // Close messages waiting for `window`, taken off the queue.
    int TakeCloseMessages(WindowHandle window)
    {
        int closes = 0;
        Message m;
        while (PeekMessage(&m, true))
            if (m.message == Msg::Close && m.window == window) ++closes;
        return closes;
    }
};

TEST_F(FinalePartTest, MusicFadesFrom250ToSilenceOverOneAndAHalfSeconds)
{
    application.song = MusicLoadSong("data/GOTH03.XM");
    ASSERT_NE(application.song, nullptr);
    MusicSetMasterVolume(application.song, 250);
    auto* part = BuildAsInShow<FinalePart>(ShowFinaleHooks());
    struct Case {
        dword ms;
        int volume;
    };
    for (const Case& c : {Case{0, 250}, Case{5, 249}, Case{6, 249}, Case{7, 248}, Case{750, 125}, Case{1494, 1},
                          Case{1495, 0}, Case{1500, 0}, Case{1501, 0}, Case{4000, 0}, Case{100000, 0}}) {
        EXPECT_EQ(FinalePart::VolumeAt(c.ms), c.volume) << c.ms;
        RenderAt(part, c.ms);
        EXPECT_EQ(MusicGetMasterVolume(application.song), c.volume) << c.ms;
    }
}

TEST_F(FinalePartTest, ClosesTheWindowInEveryFrameAfterOneAndAHalfSeconds)
{
    WindowClass windowClass;
    windowClass.procedure = QuietProcedure;
    windowClass.name = "FinaleProbe";
    ASSERT_NE(RegisterClass(windowClass), 0u);
    application.window = CreateWindow("FinaleProbe", "probe", WindowStyle::MessageOnly, 0, 0, 100, 50);
    ASSERT_TRUE(IsWindow(application.window));
    auto* part = BuildAsInShow<FinalePart>(ShowFinaleHooks());
    TakeCloseMessages(application.window);
    struct Case {
        dword ms;
        int closes;
    };
    for (const Case& c : {Case{0, 0}, Case{1000, 0}, Case{1499, 0}, Case{1500, 0}, Case{1501, 1}, Case{1534, 1},
                          Case{1999, 1}}) {
        EXPECT_EQ(FinalePart::ClosesAt(c.ms), c.closes == 1) << c.ms;
        RenderAt(part, c.ms);
        EXPECT_EQ(TakeCloseMessages(application.window), c.closes) << c.ms;
    }
}

// The part knows of the show only what its hooks give it: without them it neither fades nor asks to close; with
// them it fades the song they point at (loaded after the part was built) and asks through them.
TEST_F(FinalePartTest, FadesAndClosesOnlyThroughItsHooks)
{
    static int closeRequests;
    closeRequests = 0;
    Music* song = MusicLoadSong("data/GOTH03.XM");
    ASSERT_NE(song, nullptr);
    MusicSetMasterVolume(song, 250);
    auto* bare = BuildAsInShow<FinalePart>();
    for (dword ms : {0u, 750u, 1600u}) RenderAt(bare, ms);
    EXPECT_EQ(MusicGetMasterVolume(song), 250);

    Music* later = nullptr;
    auto* hooked = BuildAsInShow<FinalePart>(FinaleHooks{&later, [] { ++closeRequests; }});
    RenderAt(hooked, 0);
    later = song;
    RenderAt(hooked, 750);
    EXPECT_EQ(MusicGetMasterVolume(song), 125);
    EXPECT_EQ(closeRequests, 0);
    RenderAt(hooked, 1501);
    RenderAt(hooked, 1534);
    EXPECT_EQ(closeRequests, 2);
    MusicFreeSong(song);
}

TEST_F(FinalePartTest, CameraMovesAlongItsPathByLengthForOneAndAHalfSeconds)
{
    auto* part = BuildAsInShow<FinalePart>(ShowFinaleHooks());
    ASSERT_NE(part->GetScene(), nullptr);
    Camera* camera = part->GetCamera();
    ASSERT_NE(camera, nullptr);
    // The view is the file's first camera, which is the one that moves.
    EXPECT_EQ(part->GetScene()->ActiveCamera(), camera);
    struct Case {
        dword ms;
        float along;  // fraction of the way from the path's start to its end
    };
    // From 1 500 ms on the camera keeps where the last frame of its span left it.
    for (const Case& c : {Case{0, 0.0f}, Case{375, 0.25f}, Case{750, 0.5f}, Case{1499, 1.0f}, Case{1500, 1.0f},
                          Case{1900, 1.0f}}) {
        RenderAt(part, c.ms);
        const Vector3 expected = PathStart + (PathEnd - PathStart) * c.along;
        EXPECT_NEAR(camera->GetPosition().z, expected.z, 0.3f) << c.ms;
        EXPECT_NEAR(camera->GetPosition().x, expected.x, 0.01f) << c.ms;
    }
    // Closer at the end of the move: the square fills more of the frame.
    auto redShare = [&] {
        auto pixels = Pixels();
        return std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return (p >> 16 & 0xFF) > 60; });
    };
    RenderAt(part, 0);
    const auto far = redShare();
    RenderAt(part, 1499);
    SavePng("finale_part_test_end_of_move");
    EXPECT_GT(far, 0);
    EXPECT_GT(redShare(), far * 2);
}

// The show's own handlers and message loop over a sequencer holding only the finale, one frame every 1/30 s:
// the loop ends by itself with exit code 0 shortly after 1.5 s of the part, through the close handler.
TEST_F(FinalePartTest, EndsTheShowThroughTheCloseHandlerAndShutDown)
{
    RegisterWindowClass();
    application.window = CreateWindow("TrelWin", "The Vorn Rizor", WindowStyle::MessageOnly, 0, 0, 100, 50);
    ASSERT_TRUE(IsWindow(application.window));
    application.engine = engine.get();
    application.song = MusicLoadSong("data/GOTH03.XM");
    ASSERT_NE(application.song, nullptr);
    auto* part = Build<FinalePart>(0, 2000, ShowFinaleHooks());
    application.demo = new Demo(engine.get());
    application.demo->AddPart(part);
    InstallHandlers();

    static VirtualClock* frameClock;
    static int frames;
    static dword lastPartMs;
    static FinalePart* finale;
    frameClock = &clock;
    frames = 0;
    finale = part;
    SetIdleHandler([] {
        ++frames;
        ASSERT_LT(frames, 200) << "the show did not end";
        OnIdle();
        lastPartMs = dword(finale->ElapsedMs());
        frameClock->Advance(frameClock->Frequency() / 30);
    });
    application.demo->Start();
    const int exitCode = RunMessageLoop(1);

    EXPECT_EQ(exitCode, 0);
    EXPECT_GT(lastPartMs, 1500u);
    EXPECT_LT(lastPartMs, 1500u + 34u);
    // Frames at 0, 1/30, ..., 46/30 s: the one at 1 533 ms is the first after 1.5 s, and its close is handled
    // before another frame is drawn.
    EXPECT_EQ(frames, 47);
    // ShutDown ran: the song is freed, the sequencer gone, and the window destroyed.
    EXPECT_EQ(application.song, nullptr);
    EXPECT_EQ(application.demo, nullptr);
    EXPECT_FALSE(IsWindow(application.window));
    SetIdleHandler(nullptr);
}

TEST_F(FinalePartTest, WithoutItsSceneOrPathItStillFadesAndCloses)
{
    for (bool sceneThere : {true, false}) {
        SCOPED_TRACE(sceneThere ? "no path" : "no scene");
        std::string error;
        if (sceneThere)
            ASSERT_TRUE(WriteScene3dsFile(FinaleScene(false), FinalePart::SceneFile, error)) << error;
        else
            fs::remove(FinalePart::SceneFile);
        application.song = MusicLoadSong("data/GOTH03.XM");
        ASSERT_NE(application.song, nullptr);
        auto* part = BuildAsInShow<FinalePart>(ShowFinaleHooks());
        EXPECT_EQ(part->GetScene() != nullptr, sceneThere);
        EXPECT_EQ(part->GetPath(), nullptr);
        for (dword ms : {0u, 750u, 1600u}) RenderAt(part, ms);
        EXPECT_EQ(MusicGetMasterVolume(application.song), 0);
        MusicFreeSong(application.song);
        application.song = nullptr;
    }
}

}  // namespace

namespace {

// The candle and the finale are the last two rows of the show's timeline, built by their own constructors.
class LastPartsTimelineTest : public PartHarness {};

TEST_F(LastPartsTimelineTest, CandleAndFinaleJoinTheTimeline)
{
    UseScratchShowFolder();
    struct Row {
        int index;
        const char* part;
        dword start, duration;
    };
    for (const Row& r : {Row{5, "CandlePart", 196000, 12000}, Row{6, "FinalePart", 208000, 2000}}) {
        const TimelineEntry& row = Timeline[r.index];
        EXPECT_STREQ(row.part, r.part);
        EXPECT_EQ(row.startMs, r.start);
        EXPECT_EQ(row.durationMs, r.duration);
        ASSERT_NE(row.construct, nullptr) << r.part;
        DemoPart* part = row.construct(engine.get());
        ASSERT_NE(part, nullptr);
        if (r.index == 5) {
            EXPECT_NE(dynamic_cast<CandlePart*>(part), nullptr);
            delete dynamic_cast<CandlePart*>(part);
        } else {
            EXPECT_NE(dynamic_cast<FinalePart*>(part), nullptr);
            delete dynamic_cast<FinalePart*>(part);
        }
    }
    SetLoaderEngine(nullptr);
}

}  // namespace
