// The show's handlers of the window layer (demo/window.h).
//
//   OnIdle       the frame: Update of the Demo, then the controls' part of the frame (demo/show_controls.h: a
//                screenshot, the overlay), then Present of the engine (every frame, drawn or not). Once the
//                timeline has run out (Demo::Over), it also ends the show as the last part does: the music's volume
//                to 0 and a close message to the window.
//   OnKeyDown    Escape (27) posts one close message to the window; the keys of the controls (demo/show_controls.h:
//                Space, Left, Right, Page Up, Page Down, Home, L, F1, F11, F12) do what they do there; every key
//                returns 0 (no default processing).
//   OnClose      runs ShutDown; the window procedure then destroys the window and posts the quit message.
//   OnMouseMove  a drag with the right button turns the running part's camera about its target (0.02 rad a pixel
//                of x) and lifts it one world unit a pixel of y, detached from its paths; any move is remembered.
//                It works the same while the show is paused: the held frame is drawn with the camera moved.
//   OnWheel      a notch moves the running part's camera 5 % of the way toward (delta > 0) or away from its target.
// Nothing is done where a piece is missing (no demo, no engine, no active part, no scene or camera).
#pragma once

#include <cstdint>

#include "platform/os/window.h"

void OnIdle();
intptr_t OnKeyDown(WindowHandle window, uintptr_t virtualKey);
intptr_t OnClose(WindowHandle window, intptr_t zero);
intptr_t OnMouseMove(WindowHandle window, int x, int y, int left, int middle, int right);
intptr_t OnWheel(WindowHandle window, int x, int y, int delta);

// The mouse position the camera control last saw (pixels); both 0 at start.
struct MouseControlState {
    int32_t lastX = 0;
    int32_t lastY = 0;
};
extern MouseControlState mouseControl;

// Fills the handler table with the handlers above (types 4, 5 and 6 stay unset).
void InstallHandlers();
