// A real SDL window on a virtual X server, when Xvfb is installed: the window behind the handle, and SDL's events
// turned into this system's messages.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/clock.h"
#include "platform/os/messages.h"
#include "platform/os/sdl_window.h"
#include "platform/os/window.h"
#include "tests/demo/virtual_display.h"

namespace {

intptr_t Quiet(WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) { return DefWindowProc(w, m, wp, lp); }

// Runs in a fresh child process (threadsafe death-test style), so SDL starts here with this display. Returns the
// number of the first failed check, 0 when all hold.
int CheckRealWindow(const std::string& display)
{
    ::setenv("DISPLAY", display.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    WindowClass wc;
    wc.name = "Real";
    wc.procedure = Quiet;
    wc.style = ClassStyle::DoubleClicks;
    RegisterClass(wc);
    WindowClass plain;  // like the show's class: no double-click messages
    plain.name = "Plain";
    plain.procedure = Quiet;
    plain.style = ClassStyle::HorizontalRedraw | ClassStyle::VerticalRedraw;
    RegisterClass(plain);
    if (!DisplayAvailable()) return 1;
    if (GetScreenWidth() != 1024 || GetScreenHeight() != 768) return 2;
    WindowHandle w = CreateWindow("Real", "real", WindowStyle::Visible | WindowStyle::Overlapped, 100, 60, 320, 200);
    SDL_Window* sdl = SdlWindowOf(w);
    if (!w || !sdl) return 3;
    if (!(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL)) return 4;
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl, &width, &height);
    if (width != 320 || height != 200) return 5;
    MoveWindow(w, 10, 10, 400, 300, false);
    SDL_GetWindowSize(sdl, &width, &height);
    if (width != 400 || height != 300) return 6;
    WindowHandle other = CreateWindow("Plain", "plain", WindowStyle::Visible | WindowStyle::Overlapped, 500, 60, 64, 64);
    if (!SdlWindowOf(other)) return 7;
    Message m;
    while (PeekMessage(&m, true)) {
    }  // whatever the server said at mapping time

    Uint32 id = SDL_GetWindowID(sdl);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = id;
    e.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = id;
    e.motion.state = SDL_BUTTON_RMASK | SDL_BUTTON_MMASK;
    e.motion.x = 70000 & 0xFFFF;
    e.motion.y = 5;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = id;
    e.wheel.y = -2;
    e.wheel.preciseY = -2.0f;
    e.wheel.mouseX = 3;
    e.wheel.mouseY = 4;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.clicks = 2;
    SDL_PushEvent(&e);
    e.button.windowID = SDL_GetWindowID(SdlWindowOf(other));
    e.button.button = SDL_BUTTON_RIGHT;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);

    auto next = [&](uint32_t type) {
        while (PeekMessage(&m, true))
            if (m.message == type) return true;
        return false;
    };
    if (!next(Msg::KeyDown) || m.wParam != VirtualKey::Escape || m.window != w) return 10;
    if (!next(Msg::MouseMove) || m.wParam != (MouseButton::Right | MouseButton::Middle)) return 11;
    if (m.lParam != MakeLParam(70000 & 0xFFFF, 5)) return 12;
    if (!next(Msg::MouseWheel) || int16_t(uint16_t(m.wParam >> 16)) != -240) return 13;
    if (m.lParam != MakeLParam(3, 4)) return 14;
    if (!next(Msg::LButtonDoubleClick) || m.window != w) return 15;
    // The same quick second press in a window whose class does not ask for double clicks is a press.
    if (!next(Msg::RButtonDown) || m.window != other) return 18;
    if (!next(Msg::Close) || m.window != w) return 16;
    DispatchMessage(m);  // default processing destroys the window
    if (IsWindow(w) || SdlWindowOf(w) != nullptr) return 17;

    // The keys the show's controls use, each to its virtual-key code; a held key's repeat carries the flag.
    struct KeyTranslation {
        SDL_Keycode sym;
        uintptr_t virtualKey;
        bool repeat;
    };
    const KeyTranslation keys[] = {
        {SDLK_SPACE, VirtualKey::Space, false},     {SDLK_LEFT, VirtualKey::Left, false},
        {SDLK_RIGHT, VirtualKey::Right, true},      {SDLK_PAGEUP, VirtualKey::PageUp, false},
        {SDLK_PAGEDOWN, VirtualKey::PageDown, false}, {SDLK_HOME, VirtualKey::Home, false},
        {SDLK_END, VirtualKey::End, false},         {SDLK_l, 'L', false},
        {SDLK_F1, VirtualKey::F1, false},           {SDLK_F11, VirtualKey::F11, false},
        {SDLK_F12, VirtualKey::F12, false},
    };
    const Uint32 otherId = SDL_GetWindowID(SdlWindowOf(other));
    for (const KeyTranslation& k : keys) {
        e = {};
        e.type = SDL_KEYDOWN;
        e.key.windowID = otherId;
        e.key.keysym.sym = k.sym;
        e.key.repeat = k.repeat ? 1 : 0;
        SDL_PushEvent(&e);
    }
    for (size_t i = 0; i < std::size(keys); ++i) {
        if (!next(Msg::KeyDown) || m.window != other || m.wParam != keys[i].virtualKey) return 20 + int(i);
        if (((m.lParam & KeyRepeatFlag) != 0) != keys[i].repeat) return 40 + int(i);
    }

    // Full screen on the desktop and back; SDL's own flag says so.
    SDL_Window* otherSdl = SdlWindowOf(other);
    if (IsWindowFullScreen(other)) return 60;
    if (!SetWindowFullScreen(other, true) || !IsWindowFullScreen(other)) return 61;
    if ((SDL_GetWindowFlags(otherSdl) & SDL_WINDOW_FULLSCREEN_DESKTOP) != SDL_WINDOW_FULLSCREEN_DESKTOP) return 62;
    if (!SetWindowFullScreen(other, false) || IsWindowFullScreen(other)) return 63;
    if (SDL_GetWindowFlags(otherSdl) & SDL_WINDOW_FULLSCREEN) return 64;
    if (SetWindowFullScreen(w, true) || IsWindowFullScreen(w)) return 65;  // a destroyed window
    return 0;
}

TEST(SdlWindowDeathTest, RealWindowOnAVirtualDisplay)
{
    // The threadsafe style runs this body again in the child: it must use the parent's server, not start one
    // (a server started there would hold the child's pipe open and the parent would wait for ever).
    std::unique_ptr<VirtualDisplay> display;
    std::string name;
    if (const char* given = std::getenv("VORN_TEST_XDISPLAY")) {
        name = given;
    } else {
        display = std::make_unique<VirtualDisplay>();
        name = display->Name();
    }
    if (name.empty()) GTEST_SKIP() << "no Xvfb";
    ::setenv("VORN_TEST_XDISPLAY", name.c_str(), 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int failed = CheckRealWindow(name);
            if (failed) std::fprintf(stderr, "check %d failed\n", failed);
            std::exit(failed);
        },
        testing::ExitedWithCode(0), "");
    ::unsetenv("VORN_TEST_XDISPLAY");
}

}  // namespace
