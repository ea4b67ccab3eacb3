// The show's window on a virtual X server: "The Vorn Rizor", 100 by 50, centred, and after start-up's sizing a
// client area of exactly the configured resolution.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "demo/window.h"
#include "platform/os/sdl_window.h"
#include "tests/demo/virtual_display.h"

namespace {

// Runs in a fresh child process; returns the number of the first failed check, 0 when all hold.
int CheckMainWindow(const std::string& display)
{
    ::setenv("DISPLAY", display.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("SDL_VIDEODRIVER");
    RegisterWindowClass();
    WindowHandle w = CreateMainWindow("The Vorn Rizor", CentreX, CentreY, 100, 50);
    SDL_Window* sdl = SdlWindowOf(w);
    if (!sdl) return 1;
    if (std::strcmp(SDL_GetWindowTitle(sdl), "The Vorn Rizor") != 0) return 2;
    Uint32 flags = SDL_GetWindowFlags(sdl);
    if (!(flags & SDL_WINDOW_OPENGL) || !(flags & SDL_WINDOW_SHOWN)) return 3;
    Rect r;
    GetWindowRect(w, &r);
    if (r.left != (1024 - 100) / 2 || r.top != (768 - 50) / 2) return 4;
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl, &width, &height);
    if (width != 100 || height != 50) return 5;
    CentreWindow(w, 800, 600);
    FitClientArea(w, WindowStyle::Overlapped);
    SDL_GetWindowSize(sdl, &width, &height);
    if (width != 800 || height != 600) return 6;
    GetWindowRect(w, &r);
    if (r.left != 112 || r.top != 84) return 7;
    // The close box's way: close message -> the window procedure destroys the window and posts quit.
    PostMessage(w, Msg::Close, 0, 0);
    if (RunMessageLoop(1) != 0) return 8;
    if (IsWindow(w)) return 9;
    return 0;
}

TEST(MainWindowDeathTest, CentredWindowSizedToTheResolution)
{
    // The threadsafe style runs this body again in the child: it must use the parent's server.
    std::unique_ptr<VirtualDisplay> server;
    std::string name;
    if (const char* given = std::getenv("VORN_TEST_XDISPLAY")) {
        name = given;
    } else {
        server = std::make_unique<VirtualDisplay>();
        name = server->Name();
    }
    if (name.empty()) GTEST_SKIP() << "no Xvfb";
    ::setenv("VORN_TEST_XDISPLAY", name.c_str(), 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int failed = CheckMainWindow(name);
            if (failed) std::fprintf(stderr, "check %d failed\n", failed);
            std::exit(failed);
        },
        testing::ExitedWithCode(0), "");
    ::unsetenv("VORN_TEST_XDISPLAY");
}

}  // namespace
