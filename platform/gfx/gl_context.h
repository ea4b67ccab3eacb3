// The OpenGL context a device draws with: either headless (EGL on Mesa's surfaceless
// platform, no display needed) or on an SDL window.
//
// What it does: creates an OpenGL 3.3 core context, makes it current, swaps the window's
// buffers and reports the window's drawable size. Both kinds render the device's frames
// into the device's own framebuffer objects, so the pixels are the same in both.
//
// What it does not do: no GL state of its own, no framebuffer other than the window's.
//
// How it fails: Create* return null and say why in *reason.
#pragma once

#include <memory>
#include <string>

struct SDL_Window;

namespace gfx {

class GlContext {
public:
    virtual ~GlContext() = default;
    virtual bool MakeCurrent() = 0;
    // Leaves the thread with no current context of this kind. A thread cannot hold an EGL
    // and a GLX context current at once, so switching between kinds releases first.
    virtual void ReleaseCurrent() = 0;
    // Shows the window's back buffer (no-op headless).
    virtual void SwapBuffers() = 0;
    // 0 disables vertical sync, 1 waits for one retrace (no-op headless).
    virtual void SetSwapInterval(int interval) = 0;
    // Pixel size of the window's drawable; false headless (there is none).
    virtual bool DrawableSize(int* width, int* height) const = 0;
    virtual bool Headless() const = 0;

    // An EGL surfaceless context on the default (Mesa) device.
    static std::unique_ptr<GlContext> CreateHeadless(std::string* reason);
    // A context on the window (created with SDL_WINDOW_OPENGL).
    static std::unique_ptr<GlContext> CreateForWindow(SDL_Window* window, std::string* reason);
};

}  // namespace gfx
