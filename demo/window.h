// The show's window layer: its window class, its one window, a table of replaceable handlers that the window
// procedure calls, and the message loop that draws a frame whenever no message is waiting.
//
// What it does: RegisterWindowClass registers the class "TrelWin" with MainWindowProcedure. CreateMainWindow makes a
// visible overlapped window of that class; the x value CentreX and the y value CentreY ask for centring on the
// screen. CentreWindow and FitClientArea size the window (client area = the configured resolution). The window
// procedure turns each message into a call of the handler registered for its type (table below); a missing
// handler means default processing. RunMessageLoop(1) dispatches every waiting message first and calls the idle
// handler each time the queue is empty; any other mode waits for messages and never calls the idle handler.
// Both return the quit message's exit code.
//
//   type  handler                    called with                                  message
//   0     key down                   window, virtual-key code; result returned    KeyDown (KeyIsRepeat tells a
//                                                                                  held key's repeat)
//   1     close                      null window, 0; then destroy + quit(0)       Close
//   2     mouse move / button down   window, x, y, left, middle, right (0 or 1)   MouseMove, ?ButtonDown
//   3     wheel                      window, x, y, signed delta (120 a notch)     MouseWheel
//   4     window moved               window, x, y                                 Move
//   5     button up                  window, x, y, left, middle, right            ?ButtonUp
//   6     paint                      window                                       Paint
// x and y are the low and high 16 bits of the position taken as unsigned; double clicks call nothing.
//
// What it does not: one window, one thread; handlers may be replaced at any time but the table is process-wide.
// How it fails: results of class registration and window creation are not examined by the show (a null window
// is what the window system gives without a display). SetHandler with a type outside 0..6, or with a function of
// the wrong kind for the type, changes nothing.
#pragma once

#include <cstdint>
#include <variant>

#include "platform/os/messages.h"
#include "platform/os/window.h"

// Handler types of SetHandler.
enum HandlerType : int {
    HandlerKeyDown = 0,
    HandlerClose = 1,
    HandlerMouse = 2,
    HandlerWheel = 3,
    HandlerMoved = 4,
    HandlerButtonUp = 5,
    HandlerPaint = 6,
};

using KeyHandler = intptr_t (*)(WindowHandle window, uintptr_t virtualKey);
using CloseHandler = intptr_t (*)(WindowHandle window, intptr_t zero);
using MouseHandler = intptr_t (*)(WindowHandle window, int x, int y, int left, int middle, int right);
using WheelHandler = intptr_t (*)(WindowHandle window, int x, int y, int delta);
using MoveHandler = void (*)(WindowHandle window, int x, int y);
using PaintHandler = void (*)(WindowHandle window);
using IdleHandler = void (*)();

// Any handler function; SetHandler keeps it only in the slot of its kind.
using HandlerFunction =
    std::variant<std::monostate, KeyHandler, CloseHandler, MouseHandler, WheelHandler, MoveHandler, PaintHandler>;

// x and y values of CreateMainWindow that ask for centring on the screen.
constexpr int CentreX = -57005;
constexpr int CentreY = -48879;

constexpr const char* WindowClassName = "TrelWin";

void RegisterWindowClass();
WindowHandle CreateMainWindow(const char* title, int x, int y, int width, int height);
// Moves the window to the middle of the screen with outer size width x height, repainting.
void CentreWindow(WindowHandle window, int width, int height);
// Grows the window so that its present outer rectangle becomes the client area of a window of that style.
void FitClientArea(WindowHandle window, uint32_t style);

void SetHandler(int type, HandlerFunction function);
// While the key-down handler runs: true when the key is held and this is a repeat of it (KeyRepeatFlag).
bool KeyIsRepeat();
void SetIdleHandler(IdleHandler function);
// Empties the handler table (every entry null, as at start).
void ClearHandlers();

intptr_t MainWindowProcedure(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Mode 1: real time (peek, idle when empty); any other value: blocking.
int RunMessageLoop(int mode);
// One step of the real-time loop, for a caller that runs the frames itself (the browser gets the thread back after
// each): dispatches every waiting message, then calls the idle handler once and returns true; at the quit message
// it returns false with the message's exit code. RunMessageLoop(1) is this step again and again.
bool RunMessageLoopStep(int* exitCode);
