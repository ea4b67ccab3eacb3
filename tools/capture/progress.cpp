/*
 * Estimates speed and remaining time from the steady clock and prints them to standard error.
 * Update overwrites a single line in place, and Summary closes it with a final report;
 * ShowStarted, when called, moves the start of the measured time from construction to the first
 * show frame.
 */
#include "tools/capture/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace capture {

Progress::Progress(double lengthSeconds) : lengthSeconds(lengthSeconds), terminal(::isatty(STDERR_FILENO) == 1) {}

double Progress::Elapsed() const
{
    // A default time_point means that ShowStarted has not been called yet.
    Clock::time_point from = showStarted == Clock::time_point{} ? started : showStarted;
    return std::chrono::duration<double>(Clock::now() - from).count();
}

void Progress::Update(double demoSeconds, int64_t framesDrawn, int64_t framesWritten)
{
    if (!terminal) return;
    const Clock::time_point now = Clock::now();
    // `drawn` lets the first call through at once; later ones wait out the 250 ms.
    if (drawn && now - lastDrawn < std::chrono::milliseconds(250)) return;
    lastDrawn = now;
    const double elapsed = Elapsed();
    // The clamp keeps `filled` within 0 to 30, so the unsigned count of dots below cannot wrap.
    const double fraction = lengthSeconds > 0 ? std::clamp(demoSeconds / lengthSeconds, 0.0, 1.0) : 0.0;
    constexpr int BarWidth = 30;
    const int filled = int(fraction * BarWidth);
    std::string bar(size_t(filled), '#');
    bar.append(size_t(BarWidth - filled), '.');
    const double fps = elapsed > 0 ? framesDrawn / elapsed : 0;
    // Assumes a steady pace: 20 s spent on a quarter leaves 20 * 0.75 / 0.25 = 60 s.
    const double left = fraction > 0 ? elapsed * (1 - fraction) / fraction : 0;
    const int leftSeconds = int(left + 0.5);
    std::fprintf(stderr, "\r%7.1f / %.1f s [%s] %lld written %6.1f fps %d:%02d left  ", demoSeconds, lengthSeconds,
                 bar.c_str(), (long long)framesWritten, fps, leftSeconds / 60, leftSeconds % 60);
    std::fflush(stderr);
    drawn = true;
}

void Progress::Summary(double demoSeconds, int64_t framesDrawn, int64_t framesWritten)
{
    if (drawn) std::fprintf(stderr, "\n");
    // If the show never started, all the time counts as start-up.
    const double elapsed = showStarted == Clock::time_point{} ? 0.0 : Elapsed();
    const Clock::time_point startupEnd = showStarted == Clock::time_point{} ? Clock::now() : showStarted;
    const double startup = std::chrono::duration<double>(startupEnd - started).count();
    std::fprintf(stderr,
                 "vorn-capture: %lld frames (%lld written), %.2f s of show in %.2f s, %.2f frames per second "
                 "(start-up %.2f s)\n",
                 (long long)framesDrawn, (long long)framesWritten, demoSeconds, elapsed,
                 elapsed > 0 ? framesDrawn / elapsed : 0.0, startup);
}

}  // namespace capture
