/*
 * Each reading takes the counter now and removes the start and the paused counts, so time since a
 * Pause is left out only once Resume has added it to the total.
 */
#include "demo/timer.h"

#include "platform/os/clock.h"

Timer::Timer() : frequency(QueryPerformanceFrequency()) {}

void Timer::Restart()
{
    pausedTotal = 0;
    startCount = QueryPerformanceCounter();
}

void Timer::RestartAgo(int64_t counts)
{
    pausedTotal = 0;
    startCount = QueryPerformanceCounter() - counts;
}

void Timer::Pause() { pauseStart = QueryPerformanceCounter(); }

void Timer::Resume() { pausedTotal += QueryPerformanceCounter() - pauseStart; }

int64_t Timer::ElapsedMs() const { return MsOfCounts(QueryPerformanceCounter() - startCount - pausedTotal); }

int64_t Timer::MsOfCounts(int64_t ticks) const
{
    // With a frequency of 2500 this gives 2, so one second's 2500 counts read as 1250 ms.
    int64_t divisor = frequency / 1000;  // truncated before the division below, as the show's timing expects
    if (divisor == 0) return frequency > 0 ? ticks * 1000 / frequency : 0;
    return ticks / divisor;
}
