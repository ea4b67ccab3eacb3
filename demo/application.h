// The process-wide objects of the show, set during start-up and read by the handlers and the parts.
//
// What it holds: the one window, the configured screen size, the engine, the sequencer, the seven parts and the
// song. The engine and the parts are never destroyed; the sequencer is destroyed by ShutDown.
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
    EngineFactory* factory = nullptr;        // owned until the process ends
    Engine* engine = nullptr;                // owned by the process; never destroyed
    Demo* demo = nullptr;                    // owned; destroyed by ShutDown
    DemoPart* parts[PartCount] = {};         // never destroyed
    Music* song = nullptr;                    // the music library's handle; freed by ShutDown
};

extern Application application;

// The application main, after the window class is registered: the window ("The Vorn Rizor", centred, 100 by 50),
// the handlers, StartUp, then the message loop in real-time mode until the window closes. Returns the loop's exit
// code, or 0 at once when start-up fails (application.engine is then null). vorn-capture runs the show through
// this same function.
int ApplicationMain();
