// Platform-internal: the SDL side of the window system, for the other platform services (the graphics device
// makes its GL context on a window and presents into it). Only platform/ code includes this header.
#pragma once

#include <SDL.h>

#include "platform/os/window.h"

// The SDL window behind a window; null for a null, message-only or destroyed window.
SDL_Window* SdlWindowOf(WindowHandle window);

// True for a window created while headless windows were on (window.h): it stands for a screen window but has
// none, so the graphics device draws for it without a screen.
bool IsHeadlessWindow(WindowHandle window);

// True when SDL video is up with a driver that shows windows to a user (not "offscreen" or "dummy"). The first
// call tries to start SDL video; the answer is kept for the rest of the process. Always false while headless
// windows are on (SDL video is then not started at all).
bool DisplayAvailable();
