// Windows of the window system: classes, windows, their rectangles, the screen, and the mouse cursor.
//
// What it does: a window class names a window procedure; CreateWindow makes a window of a class, which then gets
// its messages through that procedure (see messages.h). A window is an SDL window created for OpenGL drawing
// (the graphics layer takes it through platform/os/sdl_window.h), or, with the MessageOnly style, a window that
// only receives messages and has no picture on any screen (the rest of this header still works on it: its
// rectangle is kept, moved and reported).
// Headless windows: after SetHeadlessWindows(true) the window system has no screen. Every window created from then
// on, visible or not, gets no SDL window and never touches a display; the graphics device made for such a window
// draws headless (EGL surfaceless) and its pictures go nowhere but to whoever reads them back. vorn-capture runs
// the show this way; the show itself never switches it on.
// Sizes: a window of this system has no frame of its own (decorations belong to the desktop), so its outer
// rectangle and its client area are the same and AdjustWindowRect leaves a rectangle as it is.
// What it does not: no menus, no child windows, no icons or cursor shapes; one thread (the message loop's).
// How it fails: without a display (neither DISPLAY nor WAYLAND_DISPLAY nor SDL_VIDEODRIVER is set, SDL video
// cannot start, or only the invisible "offscreen"/"dummy" drivers are there) CreateWindow returns a null handle for a visible window rather than an invisible one, so the device
// creation that follows fails with its own reason. An unknown class also gives a null handle. Every call taking a
// handle ignores a null, destroyed or unknown one.
#pragma once

#include <cstdint>

struct WindowObject;
using WindowHandle = WindowObject*;  // null = no window

// Window procedure: (window, message number, first parameter, second parameter) -> message result.
using WindowProcedure = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Window style bits.
namespace WindowStyle {
constexpr uint32_t Visible = 0x10000000;
constexpr uint32_t Caption = 0x00C00000;
constexpr uint32_t SystemMenu = 0x00080000;
constexpr uint32_t SizingFrame = 0x00040000;  // the user may resize the window
constexpr uint32_t MinimizeBox = 0x00020000;
constexpr uint32_t MaximizeBox = 0x00010000;
constexpr uint32_t Overlapped = Caption | SystemMenu | SizingFrame | MinimizeBox | MaximizeBox;
constexpr uint32_t MessageOnly = 0x00000001;  // no picture on screen: receives messages only
}  // namespace WindowStyle

// Class style bits. The redraw bits are kept with the class (this system redraws whole windows anyway).
namespace ClassStyle {
constexpr uint32_t HorizontalRedraw = 0x0002;
constexpr uint32_t VerticalRedraw = 0x0001;
// The second press of a double click comes as a double-click message; without this bit, as one more press.
constexpr uint32_t DoubleClicks = 0x0008;
}  // namespace ClassStyle

struct WindowClass {
    uint32_t style = 0;                  // ClassStyle bits
    WindowProcedure procedure = nullptr; // receives every message of the class's windows
    const char* name = nullptr;          // class name, compared exactly
    int backgroundBrush = 0;             // system colour index + 1 of the background (kept, not drawn)
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;  // screen pixels; right and bottom exclusive
};

// Registers a class; returns a nonzero class number, or 0 when the name is taken or the class is incomplete.
uint32_t RegisterClass(const WindowClass& windowClass);
// Forgets every class and destroys every window (tests start from a clean system with it).
void ResetWindowSystem();

// Creates a window of a registered class at (x, y) with the given outer size. Sends Move to its procedure.
WindowHandle CreateWindow(const char* className, const char* title, uint32_t style, int x, int y, int width,
                          int height);
// Sends Destroy to the window's procedure, then removes the window and every message still queued for it.
// False when the handle is not a live window.
bool DestroyWindow(WindowHandle window);
// True while the handle names a live window.
bool IsWindow(WindowHandle window);
// Moves and sizes the window's outer rectangle; sends Move, and Paint when asked to repaint.
bool MoveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint);
bool GetWindowRect(WindowHandle window, Rect* rect);
// Grows a client rectangle to the outer rectangle of a window of that style (frames here are zero wide).
bool AdjustWindowRect(Rect* rect, uint32_t style, bool hasMenu);

// Switches headless windows on or off for the windows created afterwards (see the top of this file). While on,
// there is no display: the screen is 0 by 0 (unless overridden) and no SDL video is started.
void SetHeadlessWindows(bool on);
bool HeadlessWindows();

// Size of the primary screen in pixels; 0 by 0 without a display.
int GetScreenWidth();
int GetScreenHeight();
// Makes the screen report the given size (tests); a width or height of 0 restores the real screen.
void SetScreenSizeOverride(int width, int height);

// Full screen: the window covers its whole screen (the desktop's own full screen: no change of display mode; the
// graphics device scales its back buffer into whatever size the window has) or goes back to its rectangle. The
// state is kept for every live window, so a window without a screen (message-only or headless) keeps it too and
// only reports it. A window with a screen starts as SDL made it (the device may have put it full screen at
// creation, from the configuration) and reports what SDL says. False for a null or dead window, or when SDL
// refuses the change (the window then stays as it was).
bool SetWindowFullScreen(WindowHandle window, bool fullScreen);
bool IsWindowFullScreen(WindowHandle window);

// Adds one to (show) or takes one from (hide) the cursor's show count and returns the new count; the cursor is
// visible over the windows while the count is 0 or more. The count starts at 0.
int ShowCursor(bool show);
