/*
 * Runs the step function on the calling thread until a step reports done, then returns its exit
 * code.
 */
#include "platform/os/frame_loop.h"

#include "platform/os/clock.h"

namespace {

struct FrameLoop {
    FramePhase phase = FramePhase::StartingUp;  // of the step being run
};
FrameLoop frameLoop;

}  // namespace

int RunFrameLoop(FrameFunction step)
{
    frameLoop.phase = FramePhase::StartingUp;
    for (;;) {
        const FrameStep s = step();
        if (s.done) {
            frameLoop.phase = FramePhase::StartingUp;
            return s.exitCode;
        }
        // Stored after the step returns, so CurrentFramePhase still gives the running step's
        // phase.
        frameLoop.phase = s.next;
        if (s.pauseMs) Sleep(s.pauseMs);
    }
}

FramePhase CurrentFramePhase() { return frameLoop.phase; }
