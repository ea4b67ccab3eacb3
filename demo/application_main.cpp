#include "demo/application.h"
#include "demo/handlers.h"
#include "demo/startup.h"
#include "demo/window.h"
#include "platform/os/frame_loop.h"

namespace {

// Where the application's frames have got to: still starting up, or in the message loop.
struct ApplicationFrames {
    bool playing = false;
};
ApplicationFrames frames;

// One frame of the application: a piece of StartUp while it lasts, then one step of the real-time message loop.
FrameStep ApplicationFrame()
{
    FrameStep step;
    if (!frames.playing) {
        const StartUpProgress progress = StartUpPiece();
        if (progress.state == StartUpProgress::Failed) {
            step.done = true;  // the exit code is 0, without entering the loop
            return step;
        }
        frames.playing = progress.state == StartUpProgress::Playing;
        step.pauseMs = progress.pauseMs;
        step.next = frames.playing ? FramePhase::Showing : FramePhase::StartingUp;
        return step;
    }
    step.next = FramePhase::Showing;
    if (!RunMessageLoopStep(&step.exitCode)) {
        step.done = true;
        frames.playing = false;
    }
    return step;
}

}  // namespace

int ApplicationMain()
{
    application.window = CreateMainWindow("The Vorn Rizor", CentreX, CentreY, 100, 50);
    InstallHandlers();
    frames = ApplicationFrames{};
    return RunFrameLoop(ApplicationFrame);
}
