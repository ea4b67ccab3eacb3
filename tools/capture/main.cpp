// vorn-capture: runs the show from the show folder on a virtual clock, without a screen or a sound device, and
// keeps its frames (PNG, video through ffmpeg), its soundtrack (WAV), its frame costs (CSV), its memory (CSV
// and a plot) and the draw set-ups it met.
//
// The show runs through its own entry (ApplicationMain: window, handlers, start-up with the progress pictures, the
// message loop, shutdown when the window closes) with three things replaced at the platform layer: the window
// system makes headless windows (the device draws on EGL surfaceless), the performance counter is the capture's
// clock, and the music library reports to a recorder instead of playing. See --help for the options.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "demo/application.h"
#include "demo/show_controls.h"
#include "demo/startup.h"
#include "demo/window.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/settings.h"
#include "platform/gfx/graphics_system.h"
#include "platform/os/clock.h"
#include "platform/os/window.h"
#include "platform/sound/music.h"
#include "tools/capture/capture_session.h"
#include "tools/capture/draw_setups_list.h"
#include "tools/capture/options.h"
#include "tools/capture/sized_folder.h"
#include "tools/capture/soundtrack.h"
#include "tools/capture/video_encoder.h"

namespace fs = std::filesystem;
using namespace capture;

namespace {

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

int Usage(const std::string& why)
{
    std::fprintf(stderr, "vorn-capture: %s\n%s\n", why.c_str(), UsageLine);
    return ExitUsage;
}

std::string Absolute(const std::string& path) { return path.empty() ? path : fs::absolute(path).lexically_normal().string(); }

// An output file can be written when its folder exists and takes files, and the file itself, if there, is writable.
bool Writable(const std::string& file)
{
    fs::path p = fs::absolute(file);
    std::error_code ec;
    if (fs::is_directory(p, ec)) return false;
    if (fs::exists(p, ec)) return ::access(p.c_str(), W_OK) == 0;
    fs::path dir = p.parent_path();
    return fs::is_directory(dir, ec) && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

// The demo time at which the timeline's last window ends.
int64_t TimelineEndMs()
{
    int64_t end = 0;
    for (const TimelineEntry& row : Timeline) end = std::max<int64_t>(end, int64_t(row.startMs) + row.durationMs);
    return end;
}

// The resolution the show will be asked for: --size, or the configuration's (0 by 0 when it cannot be read; the
// show then reports that itself).
void ConfiguredSize(int* width, int* height)
{
    try {
        EngineSettings s = LoadSettings(ConfigurationFile);
        *width = s.width;
        *height = s.height;
    } catch (...) {
        *width = *height = 0;
    }
}

// The machine's adapter, offering the capture's size as a display mode besides its own (the back buffer can be
// any size; the engine only asks for a mode of exactly the configured one).
gfx::GraphicsSystemTestHooks AdapterWithSize(int width, int height)
{
    gfx::AdapterDescription adapter = gfx::DescribeHostAdapter();
    if (width > 0 && height > 0) {
        bool present = std::any_of(adapter.modes.begin(), adapter.modes.end(), [&](const gfx::DisplayMode& m) {
            return m.width == uint32_t(width) && m.height == uint32_t(height);
        });
        if (!present)
            adapter.modes.push_back({uint32_t(width), uint32_t(height), adapter.desktopMode.refreshRate,
                                     gfx::Format::X8R8G8B8});
    }
    gfx::GraphicsSystemTestHooks hooks;
    hooks.replaceAdapters = true;
    hooks.adapters = {adapter};
    return hooks;
}

}  // namespace

int main(int argc, char** argv)
{
    CaptureOptions options;
    std::string error;
    switch (ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
    case ParseResult::Help:
        std::printf("%s\n\n%s", UsageLine, HelpText);
        return 0;
    case ParseResult::Usage: return Usage(error);
    case ParseResult::Run: break;
    }

    // Everything that can be checked before the show runs, so a bad request writes nothing.
    for (const std::string* file :
         {&options.audioFile, &options.videoFile, &options.timingFile, &options.memoryFile, &options.drawSetupsFile})
        if (!file->empty() && !Writable(*file)) return Usage("cannot write " + *file);
    if (!options.memoryFile.empty() && !Writable(PlotFileFor(options.memoryFile)))
        return Usage("cannot write " + PlotFileFor(options.memoryFile));
    std::string ffmpeg;
    if (!options.videoFile.empty()) {
        ffmpeg = FindProgram("ffmpeg");
        if (ffmpeg.empty()) {
            std::fprintf(stderr, "vorn-capture: --video needs the ffmpeg program, which is not installed\n");
            return ExitUsage;
        }
    }
    if (!options.framesDir.empty()) {
        std::error_code ec;
        fs::create_directories(options.framesDir, ec);
        if (!fs::is_directory(options.framesDir) || ::access(options.framesDir.c_str(), W_OK | X_OK) != 0)
            return Usage("cannot write frames into " + options.framesDir);
    }

    CapturePlan plan;
    plan.fps = options.fps;
    plan.framesDir = Absolute(options.framesDir);
    plan.videoFile = Absolute(options.videoFile);
    plan.ffmpeg = ffmpeg;
    plan.timingFile = Absolute(options.timingFile);
    plan.memoryFile = Absolute(options.memoryFile);
    const std::string audioFile = Absolute(options.audioFile);
    const std::string drawSetupsFile = Absolute(options.drawSetupsFile);
    plan.firstFrame = FirstFrameAtOrAfter(options.fromSeconds, options.fps);
    plan.seekFrame = SeekFrame(options);
    plan.startupFrames = !plan.framesDir.empty() && options.atSeconds.empty() && plan.firstFrame == 0;
    for (double s : options.atSeconds) plan.atFrames.push_back(FirstFrameAtOrAfter(s, options.fps));
    std::sort(plan.atFrames.begin(), plan.atFrames.end());
    plan.atFrames.erase(std::unique(plan.atFrames.begin(), plan.atFrames.end()), plan.atFrames.end());
    if (options.toSeconds) plan.lastFrame = LastFrameAtOrBefore(*options.toSeconds, options.fps);
    plan.stopAfter = plan.lastFrame;
    // Frames at chosen instants and nothing else to keep: no need to run on past the last of them.
    if (!plan.atFrames.empty() && options.audioFile.empty() && options.videoFile.empty() &&
        options.timingFile.empty() && options.memoryFile.empty()) {
        int64_t last = plan.atFrames.back();
        plan.stopAfter = plan.stopAfter < 0 ? last : std::min(plan.stopAfter, last);
    }
    plan.timelineEndMs = TimelineEndMs();
    plan.lengthSeconds = plan.stopAfter >= 0 ? double(plan.stopAfter + 1) / options.fps : plan.timelineEndMs / 1000.0;

    // The show's folder at the asked size, for this run only.
    SizedShowFolder sized;
    int width = options.width, height = options.height;
    if (width > 0) {
        if (!sized.Make(fs::current_path().string(), width, height, &error)) {
            std::fprintf(stderr, "vorn-capture: %s\n", error.c_str());
            return ExitFailure;
        }
        fs::current_path(sized.Path());
    } else {
        ConfiguredSize(&width, &height);
    }

    // The three replacements, then the show's own entry.
    SetHeadlessWindows(true);
    gfx::ScopedGraphicsSystemHooks adapter(AdapterWithSize(width, height));
    CaptureClock clock(options.fps);
    ScopedCounterSource counter(&clock);
    SoundtrackRecorder recorder(options.fps);
    SetMusicRecorder(&recorder);
    CaptureSession session(plan, &clock, &recorder);
    gfx::SetPresentObserver(&session);
    ::signal(SIGPIPE, SIG_IGN);  // a dying ffmpeg is reported through the failed write instead
    struct sigaction stop {};
    stop.sa_handler = [](int) { RequestInterrupt(); };
    ::sigaction(SIGINT, &stop, nullptr);
    ::sigaction(SIGTERM, &stop, nullptr);

    // The show starts where the capture does, through the seek of the show's own start-up.
    startRequest.fromMs = FrameMs(plan.seekFrame, options.fps);
    startRequest.framesPerSecond = options.fps;

    RegisterWindowClass();
    ShowOverlay(options.overlay);
    ApplicationMain();
    session.ShowClosed();
    gfx::SetPresentObserver(nullptr);
    SetMusicRecorder(nullptr);
    const bool started = application.engine != nullptr;
    // The set-ups the run met, read while the engine is still there.
    std::vector<std::uint8_t> metSetups;
    if (started && application.engine->GetDevice()) metSetups = application.engine->GetDevice()->DrawSetups();
    ReleaseShow();

    if (!started) return ExitFailure;  // the show has said why ("Fatal Error: ...")

    // The soundtrack, from demo time 0 to the end of the capture.
    bool ok = !session.Failed();
    std::string wav = audioFile;
    if (ok && wav.empty() && !plan.videoFile.empty()) wav = plan.videoFile + ".audio.wav";
    if (ok && !wav.empty()) {
        std::vector<int16_t> samples = recorder.Render(session.ShowFrames());
        if (!WriteWav(wav, samples, &error)) {
            std::fprintf(stderr, "vorn-capture: %s\n", error.c_str());
            ok = false;
        }
    }
    ok = session.Finish(wav) && ok;
    if (ok && !drawSetupsFile.empty() && !WriteDrawSetupsList(metSetups, drawSetupsFile, &error)) {
        std::fprintf(stderr, "vorn-capture: %s\n", error.c_str());
        ok = false;
    }
    if (wav != audioFile) std::remove(wav.c_str());

    if (session.OutlivedTimeline())
        std::fprintf(stderr, "vorn-capture: the show was still open after the end of its timeline (%.1f s); closed it\n",
                     plan.timelineEndMs / 1000.0);
    for (int64_t at : plan.atFrames)
        if (at >= session.ShowFrames())
            std::fprintf(stderr, "vorn-capture: no frame at %.3f s: the capture ended at %.3f s\n",
                         double(at) / options.fps, session.DemoSeconds());
    if (session.Failed()) std::fprintf(stderr, "vorn-capture: %s\n", session.Failure().c_str());
    if (session.Interrupted())
        std::fprintf(stderr, "vorn-capture: interrupted; what was captured up to %.2f s is kept\n", session.DemoSeconds());
    session.Summary();
    return ok && !session.Interrupted() ? 0 : ExitFailure;
}
