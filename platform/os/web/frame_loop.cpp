// The frame loop in the browser: one step a browser frame (requestAnimationFrame, through emscripten's main loop);
// see platform/os/frame_loop.h.
#include "platform/os/frame_loop.h"

#include <emscripten.h>

namespace {

struct BrowserFrameLoop {
    FrameFunction step = nullptr;
    FramePhase phase = FramePhase::StartingUp;  // of the step being run
    double pauseUntilMs = 0;                     // performance.now() at which a pause ends; 0 = none
};
BrowserFrameLoop frameLoop;

// The page learns that the program is over, and with which exit code.
EM_JS(void, TellPageProgramEnded, (int exitCode), {
    if (Module['onProgramEnded']) Module['onProgramEnded'](exitCode);
});

// The page keeps the times of the show's frames (its figures): when the show's clock started, and each frame.
EM_JS(void, TellPageShowStarted, (double ms), {
    if (Module['onShowStarted']) Module['onShowStarted'](ms);
});
EM_JS(void, TellPageShowFrame, (double ms), {
    if (Module['onShowFrame']) Module['onShowFrame'](ms);
});

void BrowserFrame()
{
    if (frameLoop.pauseUntilMs > 0) {
        if (emscripten_get_now() < frameLoop.pauseUntilMs) return;
        frameLoop.pauseUntilMs = 0;
    }
    const FramePhase phase = frameLoop.phase;
    const FrameStep s = frameLoop.step();
    if (phase == FramePhase::Showing && !s.done) TellPageShowFrame(emscripten_get_now());
    if (s.done) {
        emscripten_cancel_main_loop();
        frameLoop.phase = FramePhase::StartingUp;
        TellPageProgramEnded(s.exitCode);
        return;
    }
    if (phase == FramePhase::StartingUp && s.next == FramePhase::Showing) TellPageShowStarted(emscripten_get_now());
    frameLoop.phase = s.next;
    if (s.pauseMs) frameLoop.pauseUntilMs = emscripten_get_now() + s.pauseMs;
}

}  // namespace

int RunFrameLoop(FrameFunction step)
{
    frameLoop = BrowserFrameLoop{step};
    // Frames at the browser's own rate; the call gives the thread back to the page and never returns here.
    emscripten_set_main_loop(BrowserFrame, 0, 1);
    return 0;
}

FramePhase CurrentFramePhase() { return frameLoop.phase; }
