// Platform-internal links between the window and message services of platform/os.
#pragma once

#include <cstdint>

#include "platform/os/window.h"

// The live window that owns the SDL window with this id; null when none does.
WindowHandle WindowFromSdlId(uint32_t sdlWindowId);
// True when the window's class asks for double-click messages (ClassStyle::DoubleClicks).
bool ReceivesDoubleClicks(WindowHandle window);
// Calls fn for every live window that has an SDL window.
void ForEachScreenWindow(void (*fn)(WindowHandle window));
// Keeps a window's rectangle in step with what the desktop did to it.
void NoteWindowMoved(WindowHandle window, int x, int y);
void NoteWindowResized(WindowHandle window, int width, int height);
// Drops every queued message addressed to the window (it is being destroyed).
void PurgeMessagesOf(WindowHandle window);
