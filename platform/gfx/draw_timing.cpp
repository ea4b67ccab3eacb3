/*
 * Adds up the thread processor time spent inside scoped draw calls and counts them. Each
 * DrawCallScope reads the process-wide switch once, when it is built, and if it was on adds its
 * time to the shared totals when it is destroyed.
 */
#include "platform/gfx/draw_timing.h"

#include <time.h>

namespace gfx {
namespace {

// The process-wide switch and totals: one object. The show draws from one thread; the totals are plain.
struct DrawTimingState {
    bool on = false;
    DrawCallTimes totals;
};
DrawTimingState& State()
{
    static DrawTimingState state;
    return state;
}

thread_local bool insideDrawCall = false;

}  // namespace

void SetDrawTiming(bool on) { State().on = on; }
bool DrawTiming() { return State().on; }
DrawCallTimes DrawCallTotals() { return State().totals; }
bool InsideDrawCall() { return insideDrawCall; }

std::uint64_t ThreadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::uint64_t(now.tv_sec) * 1000000000u + std::uint64_t(now.tv_nsec);
}

DrawCallScope::DrawCallScope() : timed(State().on), startNs(timed ? ThreadCpuNs() : 0)
{
    if (timed) insideDrawCall = true;
}

DrawCallScope::~DrawCallScope()
{
    // Tests the value kept from construction, so switching the timing off in between still
    // completes this measurement and clears insideDrawCall.
    if (!timed) return;
    DrawTimingState& state = State();
    state.totals.threadNs += ThreadCpuNs() - startNs;
    ++state.totals.calls;
    insideDrawCall = false;
}

}  // namespace gfx
