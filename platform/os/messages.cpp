/*
 * Turns SDL events into the window system's messages and hands them out in order from one queue
 * shared with posted messages. PeekMessage first pumps SDL's events through Translate, then looks
 * at the front of the queue; GetMessage repeats that until something arrives. DispatchMessage goes
 * on to SendMessage, which calls the window's procedure directly. Held mouse buttons are kept
 * beside the queue, because SDL's wheel events do not carry them.
 */
#include "platform/os/messages.h"

#include <SDL.h>

#include <cmath>
#include <deque>

#include "platform/os/clock.h"
#include "platform/os/sdl_window.h"
#include "platform/os/window_internal.h"

namespace {

// The one message queue of the program, and the mouse buttons it has seen go down.
struct MessageQueue {
    std::deque<Message> queue;
    uintptr_t buttonBits = 0;  // MouseButton bits held, as last reported by SDL
};
MessageQueue messageQueue;

// Letters, digits and function keys map by offset, since SDL's codes for them run in order: SDLK_c
// gives 'A' + 2 = 'C', and SDLK_F3 gives 112 + 2 = 114. A result of 0 means no code, and Translate
// then drops the key.
uintptr_t VirtualKeyOf(SDL_Keycode key)
{
    if (key >= SDLK_a && key <= SDLK_z) return uintptr_t('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return uintptr_t('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return VirtualKey::F1 + uintptr_t(key - SDLK_F1);
    switch (key) {
    case SDLK_ESCAPE: return VirtualKey::Escape;
    case SDLK_RETURN: return VirtualKey::Return;
    case SDLK_KP_ENTER: return VirtualKey::Return;
    case SDLK_SPACE: return VirtualKey::Space;
    case SDLK_BACKSPACE: return VirtualKey::Back;
    case SDLK_TAB: return VirtualKey::Tab;
    case SDLK_LEFT: return VirtualKey::Left;
    case SDLK_UP: return VirtualKey::Up;
    case SDLK_RIGHT: return VirtualKey::Right;
    case SDLK_DOWN: return VirtualKey::Down;
    case SDLK_PAGEUP: return VirtualKey::PageUp;
    case SDLK_PAGEDOWN: return VirtualKey::PageDown;
    case SDLK_HOME: return VirtualKey::Home;
    case SDLK_END: return VirtualKey::End;
    default: return 0;
    }
}

uintptr_t ButtonBit(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return MouseButton::Left;
    case SDL_BUTTON_RIGHT: return MouseButton::Right;
    case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
    default: return 0;
    }
}

// SDL's masks have middle at 2 and right at 4, so the state cannot be copied straight into
// MouseButton bits.
uintptr_t ButtonBitsOfState(Uint32 state)
{
    uintptr_t bits = 0;
    if (state & SDL_BUTTON_LMASK) bits |= MouseButton::Left;
    if (state & SDL_BUTTON_RMASK) bits |= MouseButton::Right;
    if (state & SDL_BUTTON_MMASK) bits |= MouseButton::Middle;
    return bits;
}

void Queue(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    messageQueue.queue.push_back({window, message, wParam, lParam});
}

void PostClose(WindowHandle window) { Queue(window, Msg::Close, 0, 0); }

// Turns one SDL event into the message of this system, if it has one.
void Translate(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_QUIT:
        ForEachScreenWindow(PostClose);
        break;
    case SDL_WINDOWEVENT: {
        WindowHandle w = WindowFromSdlId(e.window.windowID);
        if (!w) break;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_MOVED:
            // The stored rectangle changes as soon as the event is pumped, so GetWindowRect can be
            // ahead of a Move still waiting in the queue.
            NoteWindowMoved(w, e.window.data1, e.window.data2);
            Queue(w, Msg::Move, 0, MakeLParam(e.window.data1, e.window.data2));
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: NoteWindowResized(w, e.window.data1, e.window.data2); break;
        case SDL_WINDOWEVENT_EXPOSED: Queue(w, Msg::Paint, 0, 0); break;
        case SDL_WINDOWEVENT_CLOSE: Queue(w, Msg::Close, 0, 0); break;
        default: break;
        }
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        WindowHandle w = WindowFromSdlId(e.key.windowID);
        uintptr_t vk = VirtualKeyOf(e.key.keysym.sym);
        if (!w || !vk) break;
        intptr_t flags = e.key.repeat ? KeyRepeatFlag : 0;
        Queue(w, e.type == SDL_KEYDOWN ? Msg::KeyDown : Msg::KeyUp, vk, flags | 1);
        break;
    }
    case SDL_MOUSEMOTION: {
        WindowHandle w = WindowFromSdlId(e.motion.windowID);
        if (!w) break;
        // Motion carries the full button state, so it replaces the kept bits instead of adding to
        // them.
        messageQueue.buttonBits = ButtonBitsOfState(e.motion.state);
        Queue(w, Msg::MouseMove, messageQueue.buttonBits, MakeLParam(e.motion.x, e.motion.y));
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        WindowHandle w = WindowFromSdlId(e.button.windowID);
        uintptr_t bit = ButtonBit(e.button.button);
        if (!w || !bit) break;
        bool down = e.type == SDL_MOUSEBUTTONDOWN;
        if (down)
            messageQueue.buttonBits |= bit;
        else
            messageQueue.buttonBits &= ~bit;
        // The second press of a double click comes as the double-click message instead of a press, but only to
        // windows whose class asks for it; every other window sees each press as a press.
        bool doubleClick = down && e.button.clicks >= 2 && e.button.clicks % 2 == 0 && ReceivesDoubleClicks(w);
        uint32_t base = bit == MouseButton::Left ? Msg::LButtonDown
                        : bit == MouseButton::Right ? Msg::RButtonDown
                                                    : Msg::MButtonDown;
        // The numbers lie in threes, down, up, double click: 36, 37 and 38 for the right button.
        // SDL's click count goes on rising, so a third quick press is a plain press and a fourth a
        // double click again.
        uint32_t message = doubleClick ? base + 2 : down ? base : base + 1;
        Queue(w, message, messageQueue.buttonBits, MakeLParam(e.button.x, e.button.y));
        break;
    }
    case SDL_MOUSEWHEEL: {
        WindowHandle w = WindowFromSdlId(e.wheel.windowID);
        if (!w) break;
        float notches = e.wheel.preciseY;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        int delta = int(std::lround(notches * WheelDelta));
        if (delta == 0) break;
        // The cast to 16 bits keeps a negative delta's sign out of the higher bits: one notch
        // toward the user with the left button held gives -120, 0xFF88, and wParam 0xFF880001.
        uintptr_t wParam = messageQueue.buttonBits | (uintptr_t(uint16_t(int16_t(delta))) << 16);
        Queue(w, Msg::MouseWheel, wParam, MakeLParam(e.wheel.mouseX, e.wheel.mouseY));
        break;
    }
    default: break;
    }
}

// Moves every SDL event that has arrived into the queue.
void PumpEvents()
{
    // SDL's event system also runs for audio alone; its quit request (a termination signal) counts then too.
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) Translate(e);
}

}  // namespace

bool PeekMessage(Message* message, bool remove)
{
    PumpEvents();
    if (messageQueue.queue.empty()) return false;
    if (message) *message = messageQueue.queue.front();
    if (remove) messageQueue.queue.pop_front();
    return true;
}

bool GetMessage(Message* message)
{
    Message m;
    while (!PeekMessage(&m, true)) {
        // Given no event to fill, SDL leaves what arrived in its own queue, and the next
        // PeekMessage picks it up.
        if (SDL_WasInit(SDL_INIT_EVENTS))
            SDL_WaitEventTimeout(nullptr, 100);
        else
            Sleep(10);  // nothing but this thread can post here; the wait is the caller's to end
    }
    if (message) *message = m;
    return m.message != Msg::Quit;
}

intptr_t DispatchMessage(const Message& message)
{
    return SendMessage(message.window, message.message, message.wParam, message.lParam);
}

bool PostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (window && !IsWindow(window)) return false;
    Queue(window, message, wParam, lParam);
    return true;
}

// Widening through intptr_t keeps the sign, so exit code -1 comes back as -1 when wParam is cast
// to int.
void PostQuitMessage(int exitCode) { Queue(nullptr, Msg::Quit, uintptr_t(intptr_t(exitCode)), 0); }

intptr_t DefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // DestroyWindow sends Destroy to the procedure before the window goes. No quit is posted here;
    // a procedure that wants the loop to end calls PostQuitMessage itself.
    if (message == Msg::Close) DestroyWindow(window);
    return 0;
}

int PendingMessageCount() { return int(messageQueue.queue.size()); }

void ClearMessageQueue() { messageQueue.queue.clear(); }

// DestroyWindow calls this once the window is gone, so that a later window at the same address
// cannot receive its messages. Messages to the thread have a null window and stay, including a
// Quit posted while handling Destroy.
void PurgeMessagesOf(WindowHandle window)
{
    std::erase_if(messageQueue.queue, [&](const Message& m) { return m.window == window; });
}
