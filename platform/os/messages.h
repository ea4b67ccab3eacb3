// The message queue of the window system.
//
// What it does: one first-in first-out queue for the one thread of the program. It is filled by PostMessage,
// PostQuitMessage and by the events of the SDL windows (picked up whenever the queue is looked at):
//   window moved            -> Move         lParam = x | y << 16 (client position, 16-bit halves)
//   window needs repainting -> Paint
//   close button, SDL quit  -> Close        (SDL's quit request, e.g. Ctrl+C, closes every window)
//   key pressed             -> KeyDown      wParam = virtual-key code (VirtualKey below; repeats while held, the
//                                           repeats with KeyRepeatFlag in lParam)
//   mouse moved             -> MouseMove    wParam = button bits, lParam = x | y << 16 (client pixels)
//   button pressed/released -> LButtonDown ... MButtonUp; the second click of a double click -> ...DoubleClick
//                              for a window whose class has ClassStyle::DoubleClicks, a press for any other
//   wheel turned            -> MouseWheel   wParam = button bits | delta << 16 (signed, 120 a notch, + = away
//                                           from the user), lParam = x | y << 16
// DispatchMessage hands a message to its window's procedure; DefWindowProc is the default processing.
// What it does not: no character translation, no timers, no cross-thread posting, no message priorities: quit is
// an ordinary message in the queue, so everything posted before it is seen first and nothing after it is.
// How it fails: posting to a window that is not alive returns false; dispatching a message whose window is null or
// gone does nothing and returns 0.
#pragma once

#include <cstdint>

#include "platform/os/window.h"

// Message numbers of this system.
namespace Msg {
constexpr uint32_t Null = 0;
constexpr uint32_t Move = 1;
constexpr uint32_t Paint = 2;
constexpr uint32_t Close = 3;
constexpr uint32_t Destroy = 4;
constexpr uint32_t Quit = 5;          // wParam = exit code
constexpr uint32_t KeyDown = 16;
constexpr uint32_t KeyUp = 17;
constexpr uint32_t MouseMove = 32;
constexpr uint32_t LButtonDown = 33;
constexpr uint32_t LButtonUp = 34;
constexpr uint32_t LButtonDoubleClick = 35;
constexpr uint32_t RButtonDown = 36;
constexpr uint32_t RButtonUp = 37;
constexpr uint32_t RButtonDoubleClick = 38;
constexpr uint32_t MButtonDown = 39;
constexpr uint32_t MButtonUp = 40;
constexpr uint32_t MButtonDoubleClick = 41;
constexpr uint32_t MouseWheel = 42;
constexpr uint32_t User = 1024;       // first number free for a program's own messages
}  // namespace Msg

// Button bits in wParam of the mouse messages.
namespace MouseButton {
constexpr uintptr_t Left = 0x1;
constexpr uintptr_t Right = 0x2;
constexpr uintptr_t Middle = 0x10;
}  // namespace MouseButton

// Virtual-key codes of KeyDown/KeyUp. Letters and digits are their upper-case ASCII codes ('A', '7').
namespace VirtualKey {
constexpr uintptr_t Back = 8, Tab = 9, Return = 13, Escape = 27, Space = 32;
constexpr uintptr_t PageUp = 33, PageDown = 34, End = 35, Home = 36;
constexpr uintptr_t Left = 37, Up = 38, Right = 39, Down = 40;
constexpr uintptr_t F1 = 112;  // F1..F12 are 112..123
constexpr uintptr_t F11 = 122, F12 = 123;
}  // namespace VirtualKey

// Set in lParam of a KeyDown that repeats a held key (the key was already down).
constexpr intptr_t KeyRepeatFlag = intptr_t(1) << 30;

// One wheel notch.
constexpr int WheelDelta = 120;

struct Message {
    WindowHandle window = nullptr;  // target window; null for a message to the thread (Quit)
    uint32_t message = Msg::Null;   // Msg number
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// Packs two 16-bit halves the way the position parameters carry them.
constexpr intptr_t MakeLParam(int low, int high)
{
    return intptr_t((uint32_t(low) & 0xFFFFu) | ((uint32_t(high) & 0xFFFFu) << 16));
}

// Takes the next message without waiting. With remove false the message stays at the front of the queue.
bool PeekMessage(Message* message, bool remove);
// Waits until a message arrives and removes it; false when it is the quit message, true for any other.
bool GetMessage(Message* message);
// Calls the procedure of the message's window; returns its result (0 when there is no such window).
intptr_t DispatchMessage(const Message& message);
// Appends a message to the queue. The window must be alive, or null for a message to the thread.
bool PostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Appends the quit message with the exit code.
void PostQuitMessage(int exitCode);
// Calls the window's procedure at once, bypassing the queue.
intptr_t SendMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Default processing: Close destroys the window; everything else is ignored. Returns 0.
intptr_t DefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Number of messages waiting (SDL events not yet picked up are not counted).
int PendingMessageCount();
// Drops every waiting message (tests start with an empty queue with it).
void ClearMessageQueue();
