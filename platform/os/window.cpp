#include "platform/os/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/messages.h"
#include "platform/os/sdl_window.h"
#include "platform/os/window_internal.h"

struct WindowObject {
    WindowProcedure procedure = nullptr;  // from the window's class
    uint32_t classStyle = 0;              // ClassStyle bits of the window's class
    std::string title;
    uint32_t style = 0;                   // WindowStyle bits
    Rect rect;                            // outer rectangle, screen pixels
    SDL_Window* sdl = nullptr;            // owned; null for a message-only window
    uint32_t sdlId = 0;                   // SDL's id of sdl
    bool headless = false;                // made while headless windows were on: no screen behind it
    bool fullScreen = false;              // covers its screen; for a window with an SDL window, SDL's flag rules
};

namespace {

struct ClassEntry {
    std::string name;
    WindowClass info;
};

enum class VideoState { Untried, Up, Unavailable };

// All state of the window system: one per process, used from the message loop's thread only.
struct WindowSystem {
    std::vector<ClassEntry> classes;
    std::vector<std::unique_ptr<WindowObject>> windows;  // live windows, in order of creation
    int cursorShowCount = 0;
    int screenOverrideWidth = 0;   // pixels; 0 = the real screen
    int screenOverrideHeight = 0;
    VideoState video = VideoState::Untried;
    bool headless = false;         // windows made now get no screen (SetHeadlessWindows)
};
WindowSystem windowSystem;

WindowObject* Find(WindowHandle window)
{
    if (!window) return nullptr;
    for (auto& w : windowSystem.windows)
        if (w.get() == window) return w.get();
    return nullptr;
}

const ClassEntry* FindClass(const char* name)
{
    if (!name) return nullptr;
    for (auto& c : windowSystem.classes)
        if (c.name == name) return &c;
    return nullptr;
}

void ApplyCursor()
{
    if (windowSystem.video == VideoState::Up)
        SDL_ShowCursor(windowSystem.cursorShowCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace

bool DisplayAvailable()
{
    if (windowSystem.headless) return false;
    if (windowSystem.video == VideoState::Untried) {
        windowSystem.video = VideoState::Unavailable;
        // Without a desktop to connect to, SDL would try each of its drivers in turn (some print their failures)
        // only to end on an invisible one; a driver asked for by name is still tried.
        auto set = [](const char* name) { const char* v = std::getenv(name); return v && *v; };
        bool worthTrying = set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER");
        // Window contexts through EGL, like the headless device's: on X11, a GLX context made while an EGL
        // context is alive in the same process fails with BadAccess, and that X error ends the process.
        if (worthTrying) SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
        if (worthTrying && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            const char* driver = SDL_GetCurrentVideoDriver();
            // These two drivers "succeed" without anything a user could see: treat them as no display.
            if (driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0) {
                windowSystem.video = VideoState::Up;
                ApplyCursor();
            } else {
                SDL_QuitSubSystem(SDL_INIT_VIDEO);
            }
        }
    }
    return windowSystem.video == VideoState::Up;
}

SDL_Window* SdlWindowOf(WindowHandle window)
{
    WindowObject* w = Find(window);
    return w ? w->sdl : nullptr;
}

uint32_t RegisterClass(const WindowClass& windowClass)
{
    if (!windowClass.name || !windowClass.procedure || FindClass(windowClass.name)) return 0;
    windowSystem.classes.push_back({windowClass.name, windowClass});
    windowSystem.classes.back().info.name = nullptr;  // the entry keeps its own copy of the name
    return uint32_t(windowSystem.classes.size()) + 0xC000;
}

void ResetWindowSystem()
{
    while (!windowSystem.windows.empty()) DestroyWindow(windowSystem.windows.back().get());
    windowSystem.classes.clear();
    windowSystem.cursorShowCount = 0;
    ApplyCursor();
    windowSystem.screenOverrideWidth = windowSystem.screenOverrideHeight = 0;
    windowSystem.headless = false;
    ClearMessageQueue();
}

WindowHandle CreateWindow(const char* className, const char* title, uint32_t style, int x, int y, int width,
                          int height)
{
    const ClassEntry* cls = FindClass(className);
    if (!cls) return nullptr;
    auto w = std::make_unique<WindowObject>();
    w->procedure = cls->info.procedure;
    w->classStyle = cls->info.style;
    w->title = title ? title : "";
    w->style = style;
    w->rect = {x, y, x + width, y + height};
    if (windowSystem.headless && !(style & WindowStyle::MessageOnly)) {
        w->headless = true;
    } else if (!(style & WindowStyle::MessageOnly)) {
        if (!DisplayAvailable()) return nullptr;
        Uint32 flags = SDL_WINDOW_OPENGL;
        flags |= (style & WindowStyle::Visible) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
        if (style & WindowStyle::SizingFrame) flags |= SDL_WINDOW_RESIZABLE;
        w->sdl = SDL_CreateWindow(w->title.c_str(), x, y, std::max(width, 1), std::max(height, 1), flags);
        if (!w->sdl) return nullptr;
        w->sdlId = SDL_GetWindowID(w->sdl);
    }
    WindowHandle handle = w.get();
    windowSystem.windows.push_back(std::move(w));
    SendMessage(handle, Msg::Move, 0, MakeLParam(x, y));
    return handle;
}

bool DestroyWindow(WindowHandle window)
{
    if (!Find(window)) return false;
    SendMessage(window, Msg::Destroy, 0, 0);
    // The procedure may have destroyed the window itself while handling Destroy.
    auto it = std::find_if(windowSystem.windows.begin(), windowSystem.windows.end(),
                           [&](auto& w) { return w.get() == window; });
    if (it == windowSystem.windows.end()) return true;
    if ((*it)->sdl) SDL_DestroyWindow((*it)->sdl);
    windowSystem.windows.erase(it);
    PurgeMessagesOf(window);
    return true;
}

bool IsWindow(WindowHandle window) { return Find(window) != nullptr; }

void SetHeadlessWindows(bool on) { windowSystem.headless = on; }

bool HeadlessWindows() { return windowSystem.headless; }

bool IsHeadlessWindow(WindowHandle window)
{
    WindowObject* w = Find(window);
    return w && w->headless;
}

bool MoveWindow(WindowHandle window, int x, int y, int width, int height, bool repaint)
{
    WindowObject* w = Find(window);
    if (!w) return false;
    w->rect = {x, y, x + width, y + height};
    if (w->sdl) {
        SDL_SetWindowSize(w->sdl, std::max(width, 1), std::max(height, 1));
        SDL_SetWindowPosition(w->sdl, x, y);
    }
    SendMessage(window, Msg::Move, 0, MakeLParam(x, y));
    if (repaint) PostMessage(window, Msg::Paint, 0, 0);
    return true;
}

bool GetWindowRect(WindowHandle window, Rect* rect)
{
    WindowObject* w = Find(window);
    if (!w || !rect) return false;
    *rect = w->rect;
    return true;
}

bool AdjustWindowRect(Rect* rect, uint32_t style, bool hasMenu)
{
    // Frames, captions and menus are drawn by the desktop outside the window's own rectangle, so a window's outer
    // rectangle is its client area: nothing to add.
    return rect != nullptr;
}

bool SetWindowFullScreen(WindowHandle window, bool fullScreen)
{
    WindowObject* w = Find(window);
    if (!w) return false;
    if (w->sdl && SDL_SetWindowFullscreen(w->sdl, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
    w->fullScreen = fullScreen;
    return true;
}

bool IsWindowFullScreen(WindowHandle window)
{
    WindowObject* w = Find(window);
    if (!w) return false;
    if (w->sdl) return (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    return w->fullScreen;
}

int GetScreenWidth()
{
    if (windowSystem.screenOverrideWidth > 0 && windowSystem.screenOverrideHeight > 0)
        return windowSystem.screenOverrideWidth;
    SDL_DisplayMode mode{};
    if (DisplayAvailable() && SDL_GetDesktopDisplayMode(0, &mode) == 0) return mode.w;
    return 0;
}

int GetScreenHeight()
{
    if (windowSystem.screenOverrideWidth > 0 && windowSystem.screenOverrideHeight > 0)
        return windowSystem.screenOverrideHeight;
    SDL_DisplayMode mode{};
    if (DisplayAvailable() && SDL_GetDesktopDisplayMode(0, &mode) == 0) return mode.h;
    return 0;
}

void SetScreenSizeOverride(int width, int height)
{
    windowSystem.screenOverrideWidth = width;
    windowSystem.screenOverrideHeight = height;
}

int ShowCursor(bool show)
{
    windowSystem.cursorShowCount += show ? 1 : -1;
    ApplyCursor();
    return windowSystem.cursorShowCount;
}

WindowHandle WindowFromSdlId(uint32_t sdlWindowId)
{
    for (auto& w : windowSystem.windows)
        if (w->sdl && w->sdlId == sdlWindowId) return w.get();
    return nullptr;
}

bool ReceivesDoubleClicks(WindowHandle window)
{
    WindowObject* w = Find(window);
    return w && (w->classStyle & ClassStyle::DoubleClicks);
}

void ForEachScreenWindow(void (*fn)(WindowHandle window))
{
    // Collect first: fn may post messages but must not change the window list under the walk.
    std::vector<WindowHandle> list;
    for (auto& w : windowSystem.windows)
        if (w->sdl) list.push_back(w.get());
    for (WindowHandle w : list) fn(w);
}

void NoteWindowMoved(WindowHandle window, int x, int y)
{
    if (WindowObject* w = Find(window)) {
        int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
        w->rect = {x, y, x + width, y + height};
    }
}

void NoteWindowResized(WindowHandle window, int width, int height)
{
    if (WindowObject* w = Find(window)) {
        w->rect.right = w->rect.left + width;
        w->rect.bottom = w->rect.top + height;
    }
}

intptr_t SendMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    WindowObject* w = Find(window);
    if (!w || !w->procedure) return 0;
    return w->procedure(window, message, wParam, lParam);
}
