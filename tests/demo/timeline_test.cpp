#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "demo/demopart.h"
#include "demo/startup.h"
#include "demo/timer.h"
#include "platform/os/clock.h"

namespace {

// What the parts did, in order: "R<n>@<part ms>" for Render, "F<n>" for OnFinish.
std::vector<std::string> events;

class RecordingPart : public DemoPart {
public:
    explicit RecordingPart(int id) : id(id) {}
    void Render() override { events.push_back("R" + std::to_string(id) + "@" + std::to_string(ElapsedMs())); }
    void OnFinish() override { events.push_back("F" + std::to_string(id)); }
    int id;
};

// A virtual clock at a frequency that is not a multiple of 1000, as the timing arithmetic must cope with.
class TimelineTest : public testing::Test {
protected:
    VirtualClock clock{1000000};
    ScopedCounterSource use{&clock};
    void SetUp() override { events.clear(); }
    void At(int64_t ms) { clock.SetCount(ms * 1000); }
};

TEST(TimerTest, TruncatedDivisorAndPauses)
{
    VirtualClock clock(3579545);  // divisor 3579, not 3579.545
    ScopedCounterSource use(&clock);
    Timer t;
    t.Restart();
    clock.Advance(3579545 * 100);  // exactly 100 s
    EXPECT_EQ(t.ElapsedMs(), 100015) << "the truncated divisor reads slightly fast";
    t.Pause();
    clock.Advance(3579 * 500);
    EXPECT_EQ(t.ElapsedMs(), 100015 + 500) << "time runs on until Resume";
    t.Resume();
    EXPECT_EQ(t.ElapsedMs(), 100015);
    clock.Advance(3579 * 7);
    EXPECT_EQ(t.ElapsedMs(), 100022);
    t.Restart();  // forgets the pause
    EXPECT_EQ(t.ElapsedMs(), 0);
    clock.Advance(3578);
    EXPECT_EQ(t.ElapsedMs(), 0) << "whole milliseconds, truncated";
}

TEST(TimerTest, SlowCounterDoesNotDivideByZero)
{
    VirtualClock clock(500);
    ScopedCounterSource use(&clock);
    Timer t;
    t.Restart();
    clock.Advance(250);
    EXPECT_EQ(t.ElapsedMs(), 500);
}

TEST_F(TimelineTest, PartWindowsAndClock)
{
    RecordingPart p(1);
    EXPECT_EQ(p.GetEngine(), nullptr);
    EXPECT_EQ(p.GetStart(), 0u);
    EXPECT_EQ(p.GetEnd(), 0u);
    EXPECT_EQ(p.GetRenderToTexture(), 0);
    EXPECT_EQ(p.GetRenderTarget(), nullptr);
    EXPECT_EQ(p.GetScene(), nullptr);
    p.SetStartEnd(100, 350);
    EXPECT_EQ(p.GetDuration(), 250u);
    p.SetStartDuration(4000000000u, 400000000u);  // the end wraps like the 32-bit original
    EXPECT_EQ(p.GetEnd(), uint32_t(4400000000ull));
    EXPECT_EQ(p.GetDuration(), 400000000u);

    p.SetStartDuration(0, 1000);
    At(0);
    p.RestartClock();
    At(250);
    EXPECT_FLOAT_EQ(p.Progress(), 0.25f);
    p.Pause();
    At(400);
    p.Pause();  // a second pause does not move the pause start
    At(600);
    p.Resume();
    p.Resume();  // nor does a second resume count the pause twice
    EXPECT_EQ(p.ElapsedMs(), 250);
    p.SetStartDuration(0, 0);
    float progress = p.Progress();
    EXPECT_TRUE(std::isinf(progress) || std::isnan(progress));
}

TEST_F(TimelineTest, UpdateBeforeStartDoesNothingAndStartHappensOnce)
{
    Demo demo(nullptr);
    RecordingPart a(1);
    a.SetStartDuration(0, 100);
    demo.AddPart(&a);
    demo.Update();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(demo.FirstActivePart(), nullptr);
    At(50);
    demo.Start();
    At(80);
    demo.Start();  // restarts nothing
    RecordingPart late(2);
    late.SetStartDuration(0, 100);
    demo.AddPart(&late);  // ignored after Start
    EXPECT_EQ(demo.Parts().size(), 1u);
    EXPECT_EQ(demo.ElapsedMs(), 30);
    demo.Update();
    EXPECT_EQ(events, std::vector<std::string>({"R1@0"}));
    EXPECT_EQ(demo.FirstActivePart(), &a);
}

TEST_F(TimelineTest, TheShowsTimelineFrameByFrame)
{
    Demo demo(nullptr);
    std::vector<std::unique_ptr<RecordingPart>> parts;
    for (int i = 0; i < 7; ++i) {
        parts.push_back(std::make_unique<RecordingPart>(i + 1));
        parts[i]->SetStartDuration(Timeline[i].startMs, Timeline[i].durationMs);
        demo.AddPart(parts[i].get());
    }
    At(0);
    demo.Start();
    struct Frame {
        int64_t ms;
        std::vector<std::string> expected;
    } frames[] = {
        {0, {"R1@0"}},
        {10999, {"R1@10999"}},
        {11000, {"F1", "R2@0"}},                 // end of one = start of the next: only the next draws
        {85899, {"R2@74899"}},
        {85900, {"R2@74900", "R3@0"}},           // overlap: both, the earlier-activated first
        {85999, {"R2@74999", "R3@99"}},
        {86000, {"F2", "R3@100"}},
        {125950, {"F3", "R4@0"}},                // a late frame: the part's clock starts when it is seen
        {195899, {"F4", "R5@0"}},                // parts 4 and 5 never overlap; 5 is first seen here
        {195900, {"F5"}},                        // the gap: nothing draws
        {195999, {}},
        {196000, {"R6@0"}},
        {209500, {"F6", "R7@0"}},
        {210000, {"F7"}},
        {250000, {}},
    };
    for (auto& f : frames) {
        SCOPED_TRACE("demo ms " + std::to_string(f.ms));
        events.clear();
        At(f.ms);
        demo.Update();
        EXPECT_EQ(events, f.expected);
    }
    EXPECT_EQ(demo.FirstActivePart(), nullptr);
    EXPECT_TRUE(demo.ActiveParts().empty());
    EXPECT_TRUE(demo.PendingParts().empty());
    EXPECT_EQ(demo.Parts().size(), 7u) << "retired parts stay in the list of all parts";
}

TEST_F(TimelineTest, ZeroLengthPartFinishesWithoutDrawing)
{
    Demo demo(nullptr);
    RecordingPart zero(1), after(2);
    zero.SetStartDuration(500, 0);
    after.SetStartDuration(500, 10);
    demo.AddPart(&zero);
    demo.AddPart(&after);
    At(0);
    demo.Start();
    demo.Update();
    EXPECT_TRUE(events.empty());
    At(500);
    demo.Update();
    EXPECT_EQ(events, std::vector<std::string>({"F1", "R2@0"}));
    events.clear();
    At(505);
    demo.Update();
    EXPECT_EQ(events, std::vector<std::string>({"R2@5"})) << "the zero-length part never comes back";
    EXPECT_EQ(demo.FirstActivePart(), &after);
}

TEST_F(TimelineTest, PendingPartsKeepTheirOrderAndActivationOrderRules)
{
    Demo demo(nullptr);
    // Added out of time order: activation follows the start times, drawing follows activation.
    RecordingPart late(1), early(2), same(3);
    late.SetStartDuration(300, 1000);
    early.SetStartDuration(100, 1000);
    same.SetStartDuration(100, 1000);
    demo.AddPart(&late);
    demo.AddPart(&early);
    demo.AddPart(&same);
    At(0);
    demo.Start();
    At(150);
    demo.Update();
    EXPECT_EQ(events, std::vector<std::string>({"R2@0", "R3@0"}));
    ASSERT_EQ(demo.PendingParts().size(), 1u);
    EXPECT_EQ(demo.PendingParts()[0], &late);
    events.clear();
    At(300);
    demo.Update();
    EXPECT_EQ(events, std::vector<std::string>({"R2@150", "R3@150", "R1@0"}));
    EXPECT_EQ(demo.FirstActivePart(), &early);
}

TEST_F(TimelineTest, AddPartLendsTheDemosEngineOnlyToPartsWithout)
{
    Engine* demoEngine = reinterpret_cast<Engine*>(0x1000);  // never dereferenced: only stored and compared
    Engine* ownEngine = reinterpret_cast<Engine*>(0x2000);
    Demo demo(demoEngine);
    RecordingPart without(1), with(2);
    with.SetEngine(ownEngine);
    demo.AddPart(&without);
    demo.AddPart(&with);
    EXPECT_EQ(without.GetEngine(), demoEngine);
    EXPECT_EQ(with.GetEngine(), ownEngine);
}

}  // namespace
