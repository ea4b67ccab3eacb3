/*
 * Creates and sizes the show's window and routes its messages to handlers kept in one process-wide
 * table. The message loop dispatches what waits in the queue, and the window procedure unpacks
 * positions, buttons and wheel travel for the matching slot. A null slot leaves its message to
 * default processing. The class must be registered before the window is created, because creation
 * refers to it by name. Closing posts the quit message on which either form of the loop ends.
 */
#include "demo/window.h"

namespace {

// The handler table: process-wide, every entry null until the application main fills it.
struct HandlerTable {
    KeyHandler keyDown = nullptr;
    CloseHandler close = nullptr;
    MouseHandler mouse = nullptr;
    WheelHandler wheel = nullptr;
    MoveHandler moved = nullptr;
    MouseHandler buttonUp = nullptr;
    PaintHandler paint = nullptr;
    IdleHandler idle = nullptr;
    bool keyRepeat = false;  // the key-down being handled repeats a held key
};
HandlerTable handlers;

// get_if gives a pointer only when the variant holds exactly this slot's function type, so a
// function of another kind leaves the slot as it was. An empty variant clears it.
template <class F>
void Store(F& slot, const HandlerFunction& function)
{
    if (const F* f = std::get_if<F>(&function))
        slot = *f;
    else if (std::holds_alternative<std::monostate>(function))
        slot = nullptr;
}

// The mask drops the sign: a position of -8 arrives as 65528.
int LowWord(intptr_t v) { return int(uint32_t(v) & 0xFFFF); }
int HighWord(intptr_t v) { return int((uint32_t(v) >> 16) & 0xFFFF); }

}  // namespace

void RegisterWindowClass()
{
    WindowClass wc;
    wc.style = ClassStyle::HorizontalRedraw | ClassStyle::VerticalRedraw;
    wc.procedure = MainWindowProcedure;
    wc.name = WindowClassName;
    wc.backgroundBrush = 5;  // the window colour of the system palette
    RegisterClass(wc);
}

WindowHandle CreateMainWindow(const char* title, int x, int y, int width, int height)
{
    // On a screen 1920 wide a window of 640 gets x = 640. One wider than the screen gets a
    // negative x and sticks out equally on both sides.
    if (x == CentreX) x = (GetScreenWidth() - width) >> 1;
    if (y == CentreY) y = (GetScreenHeight() - height) >> 1;
    return CreateWindow(WindowClassName, title, WindowStyle::Visible | WindowStyle::Overlapped, x, y, width, height);
}

void CentreWindow(WindowHandle window, int width, int height)
{
    MoveWindow(window, (GetScreenWidth() - width) >> 1, (GetScreenHeight() - height) >> 1, width, height, true);
}

void FitClientArea(WindowHandle window, uint32_t style)
{
    Rect r;
    if (!GetWindowRect(window, &r)) return;
    // The growth starts from the present outer size, so a second call would enlarge the window
    // again. The left and top edges are passed on too, as the frame extends beyond them.
    AdjustWindowRect(&r, style, false);
    MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, true);
}

void SetHandler(int type, HandlerFunction function)
{
    switch (type) {
    case HandlerKeyDown: Store(handlers.keyDown, function); break;
    case HandlerClose: Store(handlers.close, function); break;
    case HandlerMouse: Store(handlers.mouse, function); break;
    case HandlerWheel: Store(handlers.wheel, function); break;
    case HandlerMoved: Store(handlers.moved, function); break;
    case HandlerButtonUp: Store(handlers.buttonUp, function); break;
    case HandlerPaint: Store(handlers.paint, function); break;
    default: break;  // not a handler type
    }
}

void SetIdleHandler(IdleHandler function) { handlers.idle = function; }

bool KeyIsRepeat() { return handlers.keyRepeat; }

void ClearHandlers() { handlers = {}; }

intptr_t MainWindowProcedure(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    const int x = LowWord(lParam), y = HighWord(lParam);
    switch (message) {
    case Msg::Move:
        if (handlers.moved) handlers.moved(window, x, y);
        break;
    case Msg::Paint:
        if (handlers.paint) handlers.paint(window);
        break;
    case Msg::Close:
        // The handler runs while the window still exists, and its result is ignored, so it cannot
        // keep the window open.
        if (handlers.close) handlers.close(nullptr, 0);
        DestroyWindow(window);
        PostQuitMessage(0);
        return 0;
    case Msg::KeyDown:
        if (handlers.keyDown) {
            // Set just for the length of the call, so KeyIsRepeat answers false outside a key-down
            // handler.
            handlers.keyRepeat = (lParam & KeyRepeatFlag) != 0;
            const intptr_t result = handlers.keyDown(window, wParam);
            handlers.keyRepeat = false;
            return result;
        }
        break;
    case Msg::MouseMove:
        if (handlers.mouse)
            handlers.mouse(window, x, y, (wParam & MouseButton::Left) ? 1 : 0, (wParam & MouseButton::Middle) ? 1 : 0,
                           (wParam & MouseButton::Right) ? 1 : 0);
        break;
    case Msg::LButtonDown:
        // A press reports only the button that went down, even if others are held; a move reports
        // all the held ones.
        if (handlers.mouse) handlers.mouse(window, x, y, 1, 0, 0);
        break;
    case Msg::RButtonDown:
        if (handlers.mouse) handlers.mouse(window, x, y, 0, 0, 1);
        break;
    case Msg::MButtonDown:
        if (handlers.mouse) handlers.mouse(window, x, y, 0, 1, 0);
        break;
    case Msg::LButtonUp:
        if (handlers.buttonUp) handlers.buttonUp(window, x, y, 1, 0, 0);
        break;
    case Msg::RButtonUp:
        if (handlers.buttonUp) handlers.buttonUp(window, x, y, 0, 0, 1);
        break;
    case Msg::MButtonUp:
        if (handlers.buttonUp) handlers.buttonUp(window, x, y, 0, 1, 0);
        break;
    case Msg::MouseWheel:
        // The way through int16_t brings back the sign: a high word of 0xFF88 is 65416 unsigned
        // and becomes -120.
        if (handlers.wheel) handlers.wheel(window, x, y, int(int16_t(uint16_t(HighWord(intptr_t(wParam))))));
        break;
    default: break;
    }
    return DefWindowProc(window, message, wParam, lParam);
}

bool RunMessageLoopStep(int* exitCode)
{
    Message message;
    while (PeekMessage(&message, true)) {
        // Quit returns before the idle call below, so no frame is drawn after the window is gone.
        if (message.message == Msg::Quit) {
            if (exitCode) *exitCode = int(intptr_t(message.wParam));
            return false;
        }
        DispatchMessage(message);
    }
    if (handlers.idle) handlers.idle();
    return true;
}

int RunMessageLoop(int mode)
{
    if (mode == 1) {
        int exitCode = 0;
        while (RunMessageLoopStep(&exitCode)) {
        }
        return exitCode;
    }
    Message message;
    while (GetMessage(&message)) DispatchMessage(message);
    // GetMessage ends the loop with the quit message still in `message`, so its wParam is the exit
    // code.
    return int(intptr_t(message.wParam));
}
