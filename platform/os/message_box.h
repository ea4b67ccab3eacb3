// The message box of the window system.
//
// What it does: MessageBox always writes "caption: text" and a line end to standard error, then shows a box with
// an OK button and waits for the user's click, but only when a user can answer it: not when the environment
// variable VORN_HEADLESS is set (tests, CI, the show under a virtual X server) and not without a display. In those
// runs the call returns at once, so it never blocks a run that nobody watches.
// What it does not: no buttons but OK, no answer other than OK.
// How it fails: when the box cannot be shown the text has still gone to standard error; the result is the same.
#pragma once

#include <cstdint>

#include "platform/os/window.h"

namespace MessageBoxIcon {
constexpr uint32_t None = 0;
constexpr uint32_t Error = 0x10;
constexpr uint32_t Warning = 0x30;
constexpr uint32_t Information = 0x40;
}  // namespace MessageBoxIcon

// Result of MessageBox: the button that closed it.
constexpr int MessageBoxOk = 1;

// Shows text under caption, owned by the window (null for none), with one of the MessageBoxIcon values.
int MessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t icon);

// True when a box would be shown (a user can answer it).
bool MessageBoxCanBeShown();
