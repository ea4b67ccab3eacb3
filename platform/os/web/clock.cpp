// Time services in the browser: the performance counter is the page's performance.now(); see platform/os/clock.h.
#include "platform/os/clock.h"

#include <emscripten.h>

namespace {

// The one process-wide time source; null means the page's clock.
struct CounterState {
    CounterSource* source = nullptr;
};
CounterState counterState;

}  // namespace

int64_t QueryPerformanceCounter()
{
    if (counterState.source) return counterState.source->Counter();
    return int64_t(emscripten_get_now() * 1e6);  // performance.now() in milliseconds, as nanoseconds
}

int64_t QueryPerformanceFrequency()
{
    if (counterState.source) return counterState.source->Frequency();
    return 1000000000;
}

void SetCounterSource(CounterSource* source) { counterState.source = source; }

ScopedCounterSource::ScopedCounterSource(CounterSource* source) : previous_(counterState.source)
{
    counterState.source = source;
}

ScopedCounterSource::~ScopedCounterSource() { counterState.source = previous_; }

void Sleep(uint32_t milliseconds)
{
    // A call cannot give the page its thread back, so this waits by watching the clock. The show never sleeps in
    // the browser: its one pause is the frame loop's (platform/os/frame_loop.h), which lets frames go by instead.
    const double until = emscripten_get_now() + milliseconds;
    while (emscripten_get_now() < until) {
    }
}
