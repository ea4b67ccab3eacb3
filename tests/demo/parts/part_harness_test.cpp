// The fixture itself: the part clock it sets is the one the part reads, and the frame it reads back is the one
// the part drew.
#include "tests/demo/parts/part_harness.h"

#include <vector>

namespace {

// Clears to a colour that encodes its clock, and remembers every millisecond it was drawn at.
class ClockProbePart : public DemoPart {
public:
    explicit ClockProbePart(Engine* e) { SetEngine(e); }
    void Render() override
    {
        seen.push_back(dword(ElapsedMs()));
        engine->ClearColor(0xFF000000u | (seen.back() & 0xFFu));
        engine->ClearDepthStencil(1.0f, 0);
    }
    std::vector<dword> seen;
};

class PartHarnessTest : public PartHarness {};

TEST_F(PartHarnessTest, RenderAtDrawsAtExactlyThatPartTime)
{
    auto* part = Build<ClockProbePart>(1000, 5000);
    EXPECT_EQ(part->GetStart(), 1000u);
    EXPECT_EQ(part->GetEnd(), 6000u);
    for (dword ms : {0u, 1u, 999u, 4321u}) {
        RenderAt(part, ms);
        EXPECT_EQ(part->seen.back(), ms);
        EXPECT_EQ(Pixel(width / 2, height / 2), 0xFF000000u | (ms & 0xFFu)) << ms;
    }
}

TEST_F(PartHarnessTest, RunToStepsUpToAndEndsExactlyOnTheTarget)
{
    auto* part = Build<ClockProbePart>(0, 5000);
    RenderAt(part, 0);
    RunTo(part, 100, 33);
    EXPECT_EQ(part->seen, (std::vector<dword>{0, 33, 66, 99, 100}));
    RunTo(part, 50, 33);  // behind the part's time: one frame at the target
    EXPECT_EQ(part->seen.back(), 50u);
}

TEST_F(PartHarnessTest, ScratchFolderHoldsACopyOfTheData)
{
    UseScratchShowFolder();
    EXPECT_TRUE(std::filesystem::exists("data/GOTH03.XM"));
    EXPECT_EQ(std::filesystem::current_path(), ScratchFolder());
}

}  // namespace
