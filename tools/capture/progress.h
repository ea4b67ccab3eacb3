// What a capture tells its user while it runs and when it ends.
//
// What it does: Update redraws one progress line on standard error (demo time out of the capture's length, a bar,
// frames written, frames per second, time left), at most a few times a second, and only when standard error is
// a terminal. Summary prints the closing line in every case: show frames drawn and written, demo seconds, the real
// seconds they took and their frames per second (from the first show frame on), and the start-up's seconds.
#pragma once

#include <chrono>
#include <cstdint>

namespace capture {

class Progress {
public:
    explicit Progress(double lengthSeconds);
    // The moment the first show frame began: rates are measured from there, start-up is reported apart.
    void ShowStarted(std::chrono::steady_clock::time_point when) { showStarted = when; }
    // After each show frame: demo seconds reached, show frames drawn, frames written so far.
    void Update(double demoSeconds, int64_t framesDrawn, int64_t framesWritten);
    // Ends the progress line and prints the summary line.
    void Summary(double demoSeconds, int64_t framesDrawn, int64_t framesWritten);

private:
    using Clock = std::chrono::steady_clock;
    double Elapsed() const;       // real seconds since the show started (since construction before that)

    double lengthSeconds;  // demo seconds the capture is expected to cover
    bool terminal;
    bool drawn = false;    // a progress line is on the screen
    Clock::time_point started = Clock::now();
    Clock::time_point showStarted{};
    Clock::time_point lastDrawn{};
};

}  // namespace capture
