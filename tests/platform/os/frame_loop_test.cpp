// The native frame loop: steps run in a row until one says the program is over, its pauses are slept, and each step
// sees the phase the one before it announced.
#include <gtest/gtest.h>

#include <vector>

#include "platform/os/clock.h"
#include "platform/os/frame_loop.h"

namespace {

struct Script {
    std::vector<FrameStep> steps;           // what each call returns
    std::vector<FramePhase> seen;           // CurrentFramePhase during each call
    std::vector<int64_t> calledAtNs;        // the real clock at each call
    size_t next = 0;
};
Script script;

FrameStep ScriptedStep()
{
    script.seen.push_back(CurrentFramePhase());
    script.calledAtNs.push_back(QueryPerformanceCounter());
    return script.steps[script.next++];
}

FrameStep Step(FramePhase next, uint32_t pauseMs = 0) { return {false, 0, pauseMs, next}; }
FrameStep Done(int exitCode) { return {true, exitCode, 0, FramePhase::StartingUp}; }

TEST(FrameLoop, RunsStepsUntilDoneWithPhasesAndPauses)
{
    script = {};
    script.steps = {Step(FramePhase::StartingUp), Step(FramePhase::StartingUp, 30), Step(FramePhase::Showing),
                    Step(FramePhase::Showing), Done(7)};
    EXPECT_EQ(RunFrameLoop(ScriptedStep), 7);
    ASSERT_EQ(script.next, 5u);
    const std::vector<FramePhase> want = {FramePhase::StartingUp, FramePhase::StartingUp, FramePhase::StartingUp,
                                          FramePhase::Showing, FramePhase::Showing};
    EXPECT_EQ(script.seen, want);
    // The pause asked by the second step lies between it and the third, and only there.
    EXPECT_GE(script.calledAtNs[2] - script.calledAtNs[1], 30000000);
    EXPECT_LT(script.calledAtNs[1] - script.calledAtNs[0], 30000000);
    // Outside a loop the phase is start-up again.
    EXPECT_EQ(CurrentFramePhase(), FramePhase::StartingUp);
}

TEST(FrameLoop, AFirstStepThatIsDoneEndsAtOnce)
{
    script = {};
    script.steps = {Done(0)};
    EXPECT_EQ(RunFrameLoop(ScriptedStep), 0);
    EXPECT_EQ(script.next, 1u);
}

}  // namespace
