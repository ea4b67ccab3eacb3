/*
 * Sorts the presents of a running show into start-up and show frames, and saves from each what the
 * plan asks for. Presented is the entry: it hands the frame to StartupFrame or ShowFrame, then
 * lets CaptureClock step on. ReadBack fills the pixel buffer that the PNG and video steps share.
 * Fail posts the window's close message, after which no more pictures or timing rows are written.
 * Finish comes after the last present, once the soundtrack file exists.
 */
#include "tools/capture/capture_session.h"

#include <algorithm>
#include <csignal>

#include "demo/application.h"
#include "demo/demo.h"
#include "demo/startup.h"
#include "platform/gfx/device.h"
#include "platform/gfx/image_file.h"
#include "platform/os/messages.h"
#include "tools/capture/options.h"

namespace capture {

using SteadyClock = std::chrono::steady_clock;

namespace {

// A signal handler sets this and nothing here clears it, so Presented pairs it with interrupted to
// act on it once.
volatile std::sig_atomic_t interruptRequested = 0;

}  // namespace

void RequestInterrupt() { interruptRequested = 1; }

int64_t CaptureClock::Counter()
{
    if (!read) {
        read = true;
        firstRead = SteadyClock::now();
    }
    return count;
}

void CaptureClock::EndFrame(bool showFrame)
{
    // The count moves only here, so every read within one frame gives the same time. At 30 fps the
    // frequency is 30000000, and one step of 1000000 is 1/30 s without rounding.
    if (showFrame) count += CountsPerFrame;
    read = false;
}

SteadyClock::time_point CaptureClock::FrameStart() { return read ? firstRead : SteadyClock::now(); }

// progress reads the member plan, not the moved-from plan_, so plan has to stay declared before
// progress in the class.
CaptureSession::CaptureSession(CapturePlan plan_, CaptureClock* clock, SoundtrackRecorder* recorder)
    : plan(std::move(plan_)), clock(clock), recorder(recorder), progress(plan.lengthSeconds)
{
    showFrames = plan.seekFrame;
    recorder->SetCurrentFrame(showFrames);
    if (!plan.videoFile.empty()) video = std::make_unique<VideoEncoder>(plan.ffmpeg, plan.videoFile, plan.fps);
}

CaptureSession::~CaptureSession()
{
    if (timing) std::fclose(timing);
}

void CaptureSession::Fail(const std::string& why)
{
    if (failure.empty()) failure = why;
    CloseShow();
}

void CaptureSession::CloseShow()
{
    // The conditions for closing can hold again on presents that come before the window handles
    // the message; this keeps it to one.
    if (closing) return;
    closing = true;
    PostMessage(application.window, Msg::Close, 0, 0);
}

bool CaptureSession::ReadBack(gfx::GraphicsDevice& device)
{
    if (gfx::Failed(device.ReadBackBuffer(&pixels, &width, &height))) {
        Fail("the frame could not be read back");
        return false;
    }
    return true;
}

void CaptureSession::WritePng(const std::string& file)
{
    std::string why;
    if (!gfx::WritePngFile(file, pixels.data(), width, height, gfx::PngAlpha::Opaque, &why))
        Fail("cannot write " + file + (why.empty() ? "" : ": " + why));
}

std::string CaptureSession::PartsDrawn() const
{
    // After Update, the active list holds exactly the parts drawn in this frame, in drawing order.
    std::string names;
    if (!application.demo) return names;
    for (DemoPart* part : application.demo->ActiveParts()) {
        const char* name = "part";
        // application.parts and Timeline are matched by index, so both must keep the same order.
        for (int i = 0; i < PartCount; ++i)
            if (application.parts[i] == part) name = Timeline[i].part;
        if (!names.empty()) names += ' ';
        names += name;
    }
    return names;
}

void CaptureSession::Presented(gfx::GraphicsDevice& device)
{
    // Taken before any capture work, so the cost of saving the frame stays out of its CPU time.
    const SteadyClock::time_point presentedAt = SteadyClock::now();
    if (interruptRequested && !interrupted) {
        interrupted = true;
        CloseShow();
    }
    if (!application.demo || !application.demo->Started()) {
        StartupFrame(device);
        clock->EndFrame(false);
    } else {
        // ShowFrame needs the frame's start time, which EndFrame resets, so the clock steps last.
        ShowFrame(device, presentedAt);
        clock->EndFrame(true);
    }
}

void CaptureSession::StartupFrame(gfx::GraphicsDevice& device)
{
    const int64_t n = startupFrames++;
    if (!plan.memoryFile.empty()) memory.Add("startup-" + std::to_string(n), 0);
    if (!plan.startupFrames || Failed()) return;
    if (ReadBack(device)) WritePng(plan.framesDir + "/startup-" + std::to_string(n) + ".png");
}

void CaptureSession::ShowFrame(gfx::GraphicsDevice& device, SteadyClock::time_point presentedAt)
{
    const int64_t n = showFrames;
    const double cpuMs = std::chrono::duration<double, std::milli>(presentedAt - clock->FrameStart()).count();
    double rasterMs = 0;
    if (!plan.timingFile.empty()) {
        // Waiting for the rasteriser stalls the pipeline, so it is done only when the timing is asked for.
        device.WaitUntilDrawn();
        rasterMs = std::chrono::duration<double, std::milli>(SteadyClock::now() - presentedAt).count();
    }

    const bool inSpan = n >= plan.firstFrame && (plan.lastFrame < 0 || n <= plan.lastFrame);
    const bool png = inSpan && !plan.framesDir.empty() &&
                     (plan.atFrames.empty() || std::binary_search(plan.atFrames.begin(), plan.atFrames.end(), n));
    const bool toVideo = inSpan && video;
    if (n == plan.seekFrame) progress.ShowStarted(clock->FrameStart());
    // One read-back serves both outputs, and a frame kept as PNG and video counts once in
    // framesWritten.
    if (!Failed() && (png || toVideo) && ReadBack(device)) {
        if (png) {
            char name[32];
            std::snprintf(name, sizeof name, "/%06lld.png", (long long)n);
            WritePng(plan.framesDir + name);
        }
        std::string why;
        if (toVideo && !Failed() && !video->Frame(pixels.data(), width, height, &why)) Fail(why);
        if (!Failed()) ++framesWritten;
    }

    // Rows cover show frames outside the span too.
    if (!plan.timingFile.empty() && !Failed()) {
        if (!timing) {
            timing = std::fopen(plan.timingFile.c_str(), "w");
            if (timing) std::fprintf(timing, "frame,demo_ms,parts,cpu_ms,raster_ms\n");
        }
        if (!timing || std::fprintf(timing, "%lld,%lld,%s,%.3f,%.3f\n", (long long)n,
                                    (long long)FrameMs(n, plan.fps), PartsDrawn().c_str(), cpuMs, rasterMs) < 0)
            Fail("cannot write " + plan.timingFile);
    }

    // Frame k * fps is exactly at demo second k.
    if (inSpan && !plan.memoryFile.empty() && n % plan.fps == 0) memory.Add("show", double(n) / plan.fps);

    ++showFrames;
    recorder->SetCurrentFrame(showFrames);
    progress.Update(DemoSeconds(), showFrames, framesWritten);

    // If frame 300 is the first at or past the timeline's end, the second branch closes a show
    // still open at frame 301. The test n > plan.seekFrame makes sure that frame n - 1 was drawn
    // in this run.
    if (plan.stopAfter >= 0 && n >= plan.stopAfter) {
        CloseShow();
    } else if (n > plan.seekFrame && FrameMs(n - 1, plan.fps) >= plan.timelineEndMs && !closing) {
        // The show closes itself in its first frame past the end of its timeline; one still open a frame later
        // never would, and the capture would run forever.
        outlivedTimeline = true;
        CloseShow();
    }
}

void CaptureSession::ShowClosed()
{
    // The last frame drawn is showFrames - 1: at 30 fps, a count of 91 gives 3.0 s.
    if (!plan.memoryFile.empty()) memory.Add("end", showFrames > 0 ? double(showFrames - 1) / plan.fps : 0);
}

bool CaptureSession::Finish(const std::string& wavFile)
{
    if (timing) {
        // Buffered rows may reach the disk only here, so a full disk can show up as a failed
        // close. Clearing the pointer keeps the destructor from closing it twice.
        bool ok = std::fclose(timing) == 0;
        timing = nullptr;
        if (!ok) Fail("cannot write " + plan.timingFile);
    }
    if (!plan.memoryFile.empty() && !Failed()) {
        std::string why;
        if (!memory.Finish(plan.memoryFile, &why)) Fail(why);
    }
    if (video && !Failed()) {
        std::string why;
        // The soundtrack starts at demo time 0 but the video at firstFrame, so the encoder gets
        // the offset: frame 60 at 30 fps gives 2.0 s.
        if (!video->Finish(wavFile, double(plan.firstFrame) / plan.fps, &why)) Fail(why);
    }
    video.reset();
    return !Failed();
}

}  // namespace capture
