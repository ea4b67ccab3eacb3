// The show's controls: the keys beside Escape, and what they leave for the frame handler.
//
//   Space         pause or resume the show (the picture holds, the music stops)
//   Left, Right   5 s back or forward (from before 5 s: to the start; past the end: the show ends)
//   Page Up       to the start of the part before the one playing (in the first part: its start)
//   Page Down     to the start of the part after the one playing (in the last part: nothing)
//   Home          to the start of the show
//   L             loop the part playing until L again; a jump while looping loops the part it lands in
//   F1            the overlay on or off (demo/overlay.h)
//   F11           the window full screen (the desktop's) or back
//   F12           the frame as PNG: screenshots/vorn-NNNNNN.png in the show folder, NNNNNN the demo time in ms
// "The part playing" is the latest part by start whose start has come (in an overlap, the newer part; in a gap,
// the part that ended last). A held key repeats the seeks and jumps; the switches (Space, L, F1, F11, F12) act on
// the first press only. The mouse camera control (demo/handlers.h) is untouched and works while paused.
//
// ControlsFrame runs in the frame handler after the Demo has drawn and before Present: it notes the frame's time
// for the overlay's graph, takes the screenshot F12 asked for (the frame as the parts drew it, without the
// overlay), then draws the overlay, or, with the overlay off, a line of news alone while there is some (a
// screenshot written or not, for NewsSeconds).
//
// What it does not: nothing of this draws in a capture unless the capture shows the overlay itself (ShowOverlay,
// vorn-capture --overlay); with no key pressed the show is exactly the show without the controls.
// How it fails: without a Demo, an engine or a window the keys that need them do nothing. A screenshot that
// cannot be written (no folder can be made, the disk refuses the file, the frame cannot be read) is reported in
// the news line and on standard error; the show goes on as if the key had not been pressed.
#pragma once

#include <cstdint>
#include <string>

#include "demo/overlay.h"
#include "platform/os/window.h"

class Demo;

constexpr const char* ScreenshotFolder = "screenshots";
constexpr int64_t NewsSeconds = 4;
constexpr int64_t SeekStepMs = 5000;  // Left and Right

struct ShowControls {
    bool overlayShown = false;
    bool screenshotWanted = false;  // F12 was pressed; taken in the next ControlsFrame
    Overlay overlay;
    char news[192] = {};            // the line of news; empty: none
    bool newsIsFailure = false;
    int64_t newsUntil = 0;          // performance counter at which the news goes
    char partNames[96] = {};        // the overlay's part names, made each frame it is drawn
};
extern ShowControls showControls;

// Handles a key of the controls (the table above); false for any other key. `repeat`: the key is held.
bool HandleControlKey(WindowHandle window, uintptr_t virtualKey, bool repeat);
// The frame handler's part, after the Demo's Update and before the engine's Present (see above).
void ControlsFrame();
// Shows or hides the overlay, as F1 does.
void ShowOverlay(bool shown);
// Back to no overlay, no news, no frames noted, no screenshot wanted.
void ResetControls();

// The part playing at demo time ms (see above): its index in the Demo's parts, -1 before the first start.
int PartPlayingAt(const Demo& demo, int64_t ms);
// "screenshots/vorn-NNNNNN.png" for the demo time (at least six digits).
std::string ScreenshotFile(int64_t demoMs);
