// Seeking the whole show: the seven parts of the timeline built as start-up builds them, on one headless engine at
// 160x120, driven through the sequencer on a virtual clock at 10 frames a second. A straight play keeps its frames
// at chosen instants; a seek to each instant must then draw the same frame, byte for byte, and so must the frames
// that follow it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "demo/application.h"
#include "demo/demo.h"
#include "demo/draw_setup_cache.h"
#include "demo/parts/finale_part.h"
#include "demo/startup.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/settings.h"
#include "platform/gfx/device.h"
#include "platform/os/clock.h"
#include "platform/sound/music.h"

namespace fs = std::filesystem;

namespace {

constexpr int Fps = 10;
constexpr int64_t FrameStepMs = 1000 / Fps;

// Demo milliseconds of show frame n at 10 frames a second.
constexpr int64_t FrameMs(int64_t n) { return n * FrameStepMs; }

// The show as start-up builds it, without a window: every part of the timeline on one headless engine.
class ShowSeek : public testing::Test {
protected:
    void SetUp() override
    {
        const char* show = std::getenv("VORN_SHOW_DIR");
        if (!show || !fs::exists(fs::path(show) / "data/geometry/begin.3ds")) GTEST_SKIP() << "no generated data";
        previous = fs::current_path();
        fs::current_path(show);
        factory = std::make_unique<EngineFactory>();
        EngineSettings settings = EngineFactory::LoadSettings(ConfigurationFile);
        settings.width = 160;
        settings.height = 120;
        engine.reset(factory->CreateEngine(nullptr, 0, &settings));
        if (!engine) GTEST_SKIP() << "no headless engine";
        clockGuard = std::make_unique<ScopedCounterSource>(&clock);
        SetLoaderEngine(engine.get());
        PrepareCachedDrawSetups(engine.get());
        demo = std::make_unique<Demo>(engine.get());
        for (size_t i = 0; i < std::size(Timeline); ++i) {
            parts[i] = Timeline[i].construct(engine.get());
            parts[i]->SetStartDuration(Timeline[i].startMs, Timeline[i].durationMs);
            demo->AddPart(parts[i]);
        }
        engine->SetCulling(1);
        engine->SetDepthTest(1);
        engine->SetLighting(1);
        demo->Start();
    }

    void TearDown() override
    {
        demo.reset();
        for (size_t i = 0; i < std::size(Timeline); ++i)
            if (parts[i]) Timeline[i].destroy(parts[i]);
        if (application.song) MusicFreeSong(application.song);
        application.song = nullptr;
        MusicClose();
        SetLoaderEngine(nullptr);
        engine.reset();
        factory.reset();
        if (!previous.empty()) fs::current_path(previous);
    }

    // One frame as the idle handler draws it, at the clock's current count, read back; then the clock moves on a
    // frame.
    std::vector<uint32_t> Frame()
    {
        demo->Update();
        engine->Present();
        std::vector<uint32_t> pixels;
        uint32_t w = 0, h = 0;
        engine->GetDevice()->ReadBackBuffer(&pixels, &w, &h);
        clock.Advance(clock.Frequency() / Fps);
        return pixels;
    }

    // Plays straight from 0 to frame `last`, keeping the frames listed.
    std::map<int64_t, std::vector<uint32_t>> PlayStraight(int64_t last, const std::set<int64_t>& keep)
    {
        std::map<int64_t, std::vector<uint32_t>> kept;
        for (int64_t n = 0; n <= last; ++n) {
            std::vector<uint32_t> pixels = Frame();
            if (keep.count(n)) kept[n] = std::move(pixels);
        }
        return kept;
    }

    fs::path previous;
    std::unique_ptr<EngineFactory> factory;
    std::unique_ptr<Engine> engine;
    VirtualClock clock;
    std::unique_ptr<ScopedCounterSource> clockGuard;
    std::unique_ptr<Demo> demo;
    DemoPart* parts[std::size(Timeline)] = {};
};

// The instants, as show frames at 10 frames a second, in the order they are sought: forwards, backwards, twice,
// into the overlap of the hall and the graveyard and next to the gap before the candle.
struct Instant {
    int64_t frame;
    const char* what;
};
const Instant Instants[] = {
    {40, "the opening's emblem reddening"},
    {105, "the opening's echoes under the fade, reddened for 8 s"},
    {110, "the hall's first frame: the floor mask as loaded"},
    {115, "the hall's title card and fade-in"},
    {285, "the hall's first spin"},
    {335, "the hall's second spin, the free camera's up turned by the first"},
    {108, "back into the opening from the hall: the lights the hall's scene enabled must not light it"},
    {859, "the overlap: the hall's last frame and the graveyard's first"},
    {860, "the graveyard alone"},
    {1103, "inside the graveyard's trails"},
    {1400, "the tunnel"},
    {1752, "the hell credits (second card)"},
    {1915, "the hell pool after the path camera holds"},
    {1960, "the candle's first frame, after the gap"},
    {2000, "the candle's flicker"},
    {2079, "the candle's last frame"},
    {2090, "the finale's fade"},
    {1103, "back to the graveyard's trails"},
    {40, "back to the opening"},
    {40, "the same instant twice"},
    {2000, "the candle again"},
};

TEST_F(ShowSeek, FrameAfterASeekIsTheStraightPlayFrameAndSoAreTheFramesAfterIt)
{
    constexpr int FramesAfter = 2;
    std::set<int64_t> keep;
    int64_t last = 0;
    for (const Instant& at : Instants) {
        for (int k = 0; k <= FramesAfter; ++k) keep.insert(at.frame + k);
        last = std::max(last, at.frame + FramesAfter);
    }
    keep.insert(1959);
    const auto straight = PlayStraight(last, keep);

    for (const Instant& at : Instants) {
        SCOPED_TRACE(std::string(at.what) + " at " + std::to_string(FrameMs(at.frame)) + " ms");
        demo->Seek(FrameMs(at.frame), Fps);
        for (int k = 0; k <= FramesAfter; ++k) {
            const std::vector<uint32_t> pixels = Frame();
            ASSERT_FALSE(pixels.empty());
            EXPECT_TRUE(pixels == straight.at(at.frame + k)) << "frame " << k << " after the seek differs";
        }
    }

    // The gap: nothing is active and nothing draws; the frame after it is the candle's first.
    demo->Seek(FrameMs(1959), Fps);
    EXPECT_EQ(demo->CurrentPartIndex(), 4) << "hell ended last";
    Frame();
    EXPECT_TRUE(demo->ActiveParts().empty());
    EXPECT_EQ(demo->CurrentPartIndex(), 4);
    EXPECT_TRUE(Frame() == straight.at(1960));
    EXPECT_EQ(demo->CurrentPartIndex(), 5);
}

TEST_F(ShowSeek, InTheOverlapBothPartsAreActiveInTheirOrder)
{
    demo->Seek(85900, Fps);
    Frame();
    ASSERT_EQ(demo->ActiveParts().size(), 2u);
    EXPECT_EQ(demo->ActiveParts()[0], parts[1]);
    EXPECT_EQ(demo->ActiveParts()[1], parts[2]);
    EXPECT_EQ(demo->CurrentPartIndex(), 1);
    // Each at its own part time: the graveyard's first frame, the hall's last.
    EXPECT_EQ(parts[2]->FrameMs(), 0u);
    EXPECT_EQ(parts[1]->FrameMs(), 74900u);
}

TEST_F(ShowSeek, APauseHoldsThePictureAndTheClocksAcrossAPartChange)
{
    const auto straight = PlayStraight(113, {107, 108, 109, 110, 111, 112, 113});
    demo->Seek(FrameMs(108), Fps);
    ASSERT_TRUE(Frame() == straight.at(108));

    // Paused over what would be the opening's end and the hall's start: the picture holds, time stands.
    demo->SetPaused(true);
    EXPECT_TRUE(demo->Paused());
    const int64_t held = demo->ElapsedMs();
    EXPECT_EQ(held, FrameMs(108));
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(Frame() == straight.at(108)) << "paused frame " << i;
        EXPECT_EQ(demo->ElapsedMs(), held);
        EXPECT_EQ(demo->CurrentPartIndex(), 0);
    }

    // Released, the show goes on from the frame after the held one, through the part change.
    demo->SetPaused(false);
    for (int64_t n = 109; n <= 113; ++n) EXPECT_TRUE(Frame() == straight.at(n)) << "frame " << n;
    EXPECT_EQ(demo->CurrentPartIndex(), 1);

    // A seek while paused shows the frame sought and stays paused; releasing goes on from there.
    demo->SetPaused(true);
    demo->Seek(FrameMs(107), Fps);
    EXPECT_TRUE(Frame() == straight.at(107));
    EXPECT_TRUE(Frame() == straight.at(107));
    EXPECT_EQ(demo->ElapsedMs(), FrameMs(107));
    demo->SetPaused(false);
    EXPECT_TRUE(Frame() == straight.at(108));
    EXPECT_TRUE(Frame() == straight.at(109));
}

TEST_F(ShowSeek, ALoopedPartStartsAgainAtItsEnd)
{
    demo->SetLoop(3);  // the tunnel, 125.9 to 155.9 s
    demo->Seek(155800, Fps);
    Frame();  // 155.8 s
    EXPECT_EQ(demo->FirstActivePart(), parts[3]);
    Frame();  // 155.9 s: the end, so back to the start
    EXPECT_EQ(demo->FirstActivePart(), parts[3]);
    EXPECT_EQ(demo->ElapsedMs() / FrameStepMs, 1259 + 1) << "one frame after the start";
    EXPECT_EQ(demo->LoopedPart(), 3);
    demo->SetLoop(-1);
    EXPECT_EQ(demo->LoopedPart(), -1);
}

TEST_F(ShowSeek, TheSongFollowsPositionVolumeAndPause)
{
    MusicSetOutput(MusicOutput::NoSound);
    ASSERT_TRUE(MusicInit(MusicMixRate, 32, MusicInitFlags::GlobalFocus));
    application.song = MusicLoadSong(SongFile);
    if (!application.song) GTEST_SKIP() << "no song";
    MusicSetMasterVolume(application.song, SongVolume);
    MusicPlaySong(application.song);
    demo->SetSong(application.song, SongVolume);

    demo->Seek(100000, Fps);
    EXPECT_NEAR(double(MusicGetTimeMs(application.song)), 100000.0, 250.0);
    EXPECT_EQ(MusicGetMasterVolume(application.song), SongVolume);

    // Into the finale's fade: the volume its last replayed frame set (part time 900 ms at 209 s).
    demo->Seek(209000, Fps);
    EXPECT_EQ(MusicGetMasterVolume(application.song), FinalePart::VolumeAt(900));
    EXPECT_NEAR(double(MusicGetTimeMs(application.song)), 209000.0, 250.0);
    Frame();
    EXPECT_EQ(MusicGetMasterVolume(application.song), FinalePart::VolumeAt(1000));

    // Back before the fade: the start volume again.
    demo->Seek(50000, Fps);
    EXPECT_EQ(MusicGetMasterVolume(application.song), SongVolume);
    EXPECT_NEAR(double(MusicGetTimeMs(application.song)), 50000.0, 250.0);

    demo->SetPaused(true);
    EXPECT_TRUE(MusicIsPaused(application.song));
    demo->SetPaused(false);
    EXPECT_FALSE(MusicIsPaused(application.song));
    EXPECT_TRUE(MusicIsPlaying(application.song));
}

TEST_F(ShowSeek, ASeekPastTheEndEndsTheTimeline)
{
    demo->Seek(215000, Fps);
    EXPECT_TRUE(demo->Over());
    EXPECT_EQ(demo->FirstActivePart(), nullptr);
    EXPECT_EQ(demo->CurrentPartIndex(), 6);
    Frame();
    EXPECT_TRUE(demo->Over());

    // And back into the show from there.
    demo->Seek(1000, Fps);
    EXPECT_FALSE(demo->Over());
    Frame();
    EXPECT_EQ(demo->FirstActivePart(), parts[0]);
}

TEST_F(ShowSeek, BeforeStartNothingMoves)
{
    Demo idle(engine.get());
    idle.AddPart(parts[0]);
    idle.Seek(5000);
    idle.SetPaused(true);
    EXPECT_FALSE(idle.Paused());
    EXPECT_EQ(idle.CurrentPartIndex(), -1);
    EXPECT_EQ(idle.ActiveParts().size(), 0u);
}

}  // namespace
