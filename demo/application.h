// The process-wide objects of the show, set during start-up and read by the handlers and the parts.
//
// What it holds: the one window, the configured screen size, the engine, the sequencer, the seven parts and the
// song. The sequencer is destroyed by ShutDown; the parts and the engine live until ReleaseShow, after the loop (to
// the end of the process when they draw into a window: the close has destroyed it, and its GL context with it).
// How it fails: every pointer may be null (start-up failed, or a piece is missing); the handlers check.
#pragma once

#include <cstdint>

#include "platform/os/window.h"

class Demo;
class DemoPart;
class Engine;
class EngineFactory;
struct Music;

constexpr int PartCount = 7;

struct Application {
    WindowHandle window = nullptr;           // the show's window (null without a display)
    int32_t screenWidth = 0;                 // pixels, from the configuration
    int32_t screenHeight = 0;                // pixels, from the configuration
    EngineFactory* factory = nullptr;        // owned; destroyed by ReleaseShow
    Engine* engine = nullptr;                // owned; destroyed by ReleaseShow, after the parts, when headless
    bool headless = false;                   // the engine draws without a screen (vorn-capture's windows)
    Demo* demo = nullptr;                    // owned; destroyed by ShutDown
    DemoPart* parts[PartCount] = {};         // owned; destroyed by ReleaseShow, never while the show runs
    Music* song = nullptr;                    // the music library's handle; freed by ShutDown
};

extern Application application;

// The application main, after the window class is registered: the window ("The Vorn Rizor", centred, 100 by 50),
// the handlers, StartUp, then the message loop in real-time mode until the window closes. Returns the loop's exit
// code, or 0 at once when start-up fails (application.engine is then null). vorn-capture runs the show through
// this same function. Start-up and loop run as frames of the platform's frame loop (platform/os/frame_loop.h): a
// piece of start-up a frame, then a step of the message loop a frame; natively that is StartUp followed by
// RunMessageLoop(1), in the browser it is one frame of the page at a time, and the function does not return.
int ApplicationMain();
