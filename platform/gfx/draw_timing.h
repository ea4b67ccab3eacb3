// Draw timing: the processor time the calling thread spends inside the driver's draw calls, for benchmarks.
//
// What it does: while timing is on, the device brackets each of its glDraw* calls with two readings of the
// calling thread's processor clock and adds the difference to a process-wide total, with a count of the calls.
// Mesa's software rasteriser runs a draw's vertex shader, clipping and triangle set-up on the calling thread
// inside that call (its worker threads only fill pixels, after a flush), so the total is the driver's vertex
// work, and a frame's processor time less it is what our own code (parts, engine, device) took.
// InsideDrawCall tells, on the calling thread, whether it is inside such a timed call right now: a benchmark's
// allocation counter uses it to tell the driver's allocations from ours.
//
// What it does not do: it measures nothing while timing is off (the default; two clock readings a draw are not
// free). Only the draw calls themselves are timed: uploads, uniforms and the flush at Present are outside.
//
// How it fails: it does not.
#pragma once

#include <cstdint>

namespace gfx {

struct DrawCallTimes {
    std::uint64_t threadNs = 0;  // processor time of the calling threads inside timed draw calls, ns
    std::uint64_t calls = 0;     // timed draw calls
};

// Turns the timing on or off for the whole process.
void SetDrawTiming(bool on);
bool DrawTiming();
// The totals since the process started (only what was timed).
DrawCallTimes DrawCallTotals();
// True while the calling thread is inside a timed draw call.
bool InsideDrawCall();

// The calling thread's processor time in ns (CLOCK_THREAD_CPUTIME_ID).
std::uint64_t ThreadCpuNs();

// Times one draw call: construct right before the glDraw* call, destroy right after it.
class DrawCallScope {
public:
    DrawCallScope();
    ~DrawCallScope();
    DrawCallScope(const DrawCallScope&) = delete;
    DrawCallScope& operator=(const DrawCallScope&) = delete;

private:
    bool timed;             // timing was on at construction
    std::uint64_t startNs;  // thread processor time at construction, ns; 0 when not timed
};

}  // namespace gfx
