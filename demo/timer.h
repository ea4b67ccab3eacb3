// Timer: a millisecond stopwatch over the performance counter (platform/os/clock.h).
//
// What it does: ElapsedMs counts whole milliseconds since the last Restart, leaving out the time spent between
// Pause and Resume. The counter is read through the platform, so a virtual clock installed there drives every
// Timer (tests, capture).
// What it does not: Restart must come before the first ElapsedMs (construction does not set the start); pausing
// twice without a Resume in between keeps only the second pause start.
// How it fails: it does not. The millisecond divisor is the frequency divided by 1000, truncated first, so a
// counter whose frequency is not a multiple of 1000 reads slightly fast; a counter slower than 1000 counts a
// second (which no real counter is) is converted exactly instead of dividing by zero.
#pragma once

#include <cstdint>

class Timer {
public:
    // Reads the counter frequency; paused total 0.
    Timer();
    // Starts counting from now, forgetting earlier pauses.
    void Restart();
    // Restarts as if Restart had been called `counts` counter counts ago (a seek sets the clocks this way).
    void RestartAgo(int64_t counts);
    int64_t Frequency() const { return frequency; }
    void Pause();
    void Resume();
    int64_t ElapsedMs() const;
    // Whole milliseconds in that many counter counts, reckoned as ElapsedMs reckons them.
    int64_t MsOfCounts(int64_t counts) const;

private:
    int64_t startCount = 0;   // counter at the last Restart
    int64_t frequency;        // counts per second, read at construction
    int64_t pausedTotal = 0;  // counts spent paused since the last Restart
    int64_t pauseStart = 0;   // counter at the last Pause
};
