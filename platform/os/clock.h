// Time services of the window system: the high-resolution performance counter, its frequency, and sleep.
//
// What it does: QueryPerformanceCounter returns a monotonic count that advances QueryPerformanceFrequency counts
// per second (CLOCK_MONOTONIC in nanoseconds, 1e9 a second). A process-wide hook lets a tool or a test replace
// both with a clock of its own (a virtual clock that it advances frame by frame), so everything that reads time
// through this header runs on that clock; the show itself never sets the hook.
// What it does not: Sleep always sleeps in real time; the hook does not affect it.
// How it fails: it does not; the counter source is assumed to be alive while it is installed.
#pragma once

#include <cstdint>

// A replacement for the performance counter. Installed with SetCounterSource; the caller keeps it alive.
class CounterSource {
public:
    virtual int64_t Counter() = 0;    // current count
    virtual int64_t Frequency() = 0;  // counts per second
protected:
    ~CounterSource() = default;
};

// A counter that moves only when told to: tests and capture drive time with it.
class VirtualClock final : public CounterSource {
public:
    explicit VirtualClock(int64_t frequency = 1000000000) : frequency_(frequency) {}
    int64_t Counter() override { return now_; }
    int64_t Frequency() override { return frequency_; }
    void SetCount(int64_t count) { now_ = count; }
    void Advance(int64_t counts) { now_ += counts; }
    // Moves the clock forward by a whole number of milliseconds (rounded down to whole counts).
    void AdvanceMs(int64_t ms) { now_ += ms * frequency_ / 1000; }
private:
    int64_t now_ = 0;        // counts
    int64_t frequency_;      // counts per second
};

int64_t QueryPerformanceCounter();
int64_t QueryPerformanceFrequency();

// Replaces the counter for the whole process; null restores the real clock.
void SetCounterSource(CounterSource* source);

// Installs a counter source for the lifetime of the guard and restores the previous one afterwards.
class ScopedCounterSource {
public:
    explicit ScopedCounterSource(CounterSource* source);
    ~ScopedCounterSource();
    ScopedCounterSource(const ScopedCounterSource&) = delete;
    ScopedCounterSource& operator=(const ScopedCounterSource&) = delete;
private:
    CounterSource* previous_;
};

// Blocks the calling thread for at least the given number of real milliseconds.
void Sleep(uint32_t milliseconds);
