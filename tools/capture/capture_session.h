// One capture of the show: the virtual clock it runs on and what it does with every frame the show presents.
//
// What it does: CaptureClock is the performance counter while the show runs: it stands still during start-up
// and moves on by exactly 1/fps of a second after each show frame is presented, so show frame n is drawn at n/fps
// seconds of demo time. It also notes, in real time, when each frame began (the first time the show reads the
// counter after the previous present), for the frame's CPU time.
// CaptureSession watches Present (platform/gfx/present_observer.h). A present before the Demo has started is a
// start-up frame (the progress pictures), written as startup-N.png when asked; every later one is a show frame:
// read back and written as PNG and/or piped to the video when it lies in the span, timed into the CSV when asked,
// counted for the soundtrack, and the process's memory sampled after each start-up frame and at each whole demo
// second of the span when asked. After the last frame of the span it closes the show's window the way Escape does,
// so shutdown runs as in the show; the same happens if the show is still open past the end of its timeline.
// How it fails: a frame that cannot be written, or a video encoder that stops, ends the capture at that frame
// (the window is closed) and Failure() says why. An interruption (Ctrl+C, SIGTERM) ends it the same way at the
// next present, so what was captured up to there is still finished and written.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/present_observer.h"
#include "platform/os/clock.h"
#include "tools/capture/memory_log.h"
#include "tools/capture/progress.h"
#include "tools/capture/soundtrack.h"
#include "tools/capture/video_encoder.h"

namespace capture {

class CaptureClock final : public CounterSource {
public:
    explicit CaptureClock(int fps) : frequency(int64_t(fps) * 1000000) {}
    int64_t Counter() override;
    int64_t Frequency() override { return frequency; }
    // After a present: a show frame moves the clock on by one frame; a start-up frame leaves it.
    void EndFrame(bool showFrame);
    // When the frame being drawn began: the first counter read since the last EndFrame (now if none yet).
    std::chrono::steady_clock::time_point FrameStart();

private:
    static constexpr int64_t CountsPerFrame = 1000000;
    int64_t frequency;  // counts a second: fps frames of CountsPerFrame each
    int64_t count = 0;
    bool read = false;
    std::chrono::steady_clock::time_point firstRead{};
};

// What to keep of a capture, resolved from the options (paths absolute, instants as frame numbers).
struct CapturePlan {
    int fps = 30;
    std::string framesDir;              // "" = no PNG frames
    bool startupFrames = false;         // the progress pictures as startup-N.png
    std::vector<int64_t> atFrames;      // sorted; empty = every frame of the span
    int64_t seekFrame = 0;              // the show seeks here before drawing; the first show frame drawn
    int64_t firstFrame = 0;             // span, in show frames
    int64_t lastFrame = -1;             // -1 = to the end of the show
    int64_t stopAfter = -1;             // the capture closes the show after this frame; -1 = let the show end
    int64_t timelineEndMs = 0;          // the show closes itself in its first frame at or past this demo time
    std::string videoFile;              // "" = no video
    std::string ffmpeg;                 // the program, when there is a video
    std::string timingFile;             // "" = no timing
    std::string memoryFile;             // "" = no memory samples
    double lengthSeconds = 0;           // demo seconds the capture is expected to cover (progress)
};

// Asks the running capture to end at the next present; safe to call from a signal handler.
void RequestInterrupt();

class CaptureSession final : public gfx::PresentObserver {
public:
    CaptureSession(CapturePlan plan, CaptureClock* clock, SoundtrackRecorder* recorder);
    ~CaptureSession();

    void Presented(gfx::GraphicsDevice& device) override;

    int64_t ShowFrames() const { return showFrames; }
    int64_t StartupFrames() const { return startupFrames; }
    int64_t FramesWritten() const { return framesWritten; }
    double DemoSeconds() const { return double(showFrames) / plan.fps; }
    bool OutlivedTimeline() const { return outlivedTimeline; }
    bool Interrupted() const { return interrupted; }
    bool Failed() const { return !failure.empty(); }
    const std::string& Failure() const { return failure; }
    const MemoryLog& Memory() const { return memory; }
    // The show has closed (before anything of the capture's own is done): the last memory sample.
    void ShowClosed();
    // Closes the timing file, writes the memory samples and finishes the video with the soundtrack in `wavFile`;
    // false on failure.
    bool Finish(const std::string& wavFile);
    // The closing line on standard error; frames drawn count from the frame the show sought.
    void Summary() { progress.Summary(DemoSeconds(), showFrames - plan.seekFrame, framesWritten); }

private:
    void StartupFrame(gfx::GraphicsDevice& device);
    void ShowFrame(gfx::GraphicsDevice& device, std::chrono::steady_clock::time_point presentedAt);
    bool ReadBack(gfx::GraphicsDevice& device);
    void WritePng(const std::string& file);
    std::string PartsDrawn() const;
    void CloseShow();
    void Fail(const std::string& why);

    CapturePlan plan;
    CaptureClock* clock;
    SoundtrackRecorder* recorder;
    std::unique_ptr<VideoEncoder> video;
    std::FILE* timing = nullptr;
    MemoryLog memory;
    Progress progress;
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    int64_t showFrames = 0;
    int64_t startupFrames = 0;
    int64_t framesWritten = 0;
    bool closing = false;
    bool outlivedTimeline = false;
    bool interrupted = false;
    std::string failure;
};

}  // namespace capture
