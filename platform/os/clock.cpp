#include "platform/os/clock.h"

#include <cerrno>
#include <ctime>

namespace {

// The one process-wide time source; null means the real monotonic clock.
struct CounterState {
    CounterSource* source = nullptr;
};
CounterState counterState;

}  // namespace

int64_t QueryPerformanceCounter()
{
    if (counterState.source) return counterState.source->Counter();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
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
    timespec want{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    // nanosleep reports the time left when a signal interrupts it; sleep on until it is all spent.
    while (nanosleep(&want, &want) == -1 && errno == EINTR) {
    }
}
