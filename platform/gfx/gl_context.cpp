/*
 * Makes OpenGL 3.3 core contexts in two ways behind one interface: through EGL without any
 * surface, or through SDL on a window. A factory builds the object, runs its Create, which also
 * makes the context current, and hands it over only when that worked. On failure the half-made
 * object is destroyed, so the destructors must cope with whatever step Create reached.
 */
#include "platform/gfx/gl_context.h"

#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace gfx {
namespace {

void SetReason(std::string* reason, const std::string& text) {
    if (reason) *reason = text;
}

class HeadlessContext final : public GlContext {
public:
    ~HeadlessContext() override {
        // The display is set only once eglInitialize has succeeded, or reset when it fails, so a
        // Create that stopped before that leaves nothing to undo here.
        if (display != EGL_NO_DISPLAY) {
            // A context that is still current would not be destroyed at once, only marked for
            // deletion by EGL, so it is released from the thread first.
            if (eglGetCurrentContext() == context)
                eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
            // The display is shared by every headless context of the process (EGL hands
            // out the same one), so it is not terminated here.
        }
    }

    bool Create(std::string* reason) {
        // libepoxy cannot resolve eglGetPlatformDisplay before a display exists; the
        // extension entry point is reachable through eglGetProcAddress.
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            SetReason(reason, "EGL has no eglGetPlatformDisplayEXT");
            return false;
        }
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY) {
            SetReason(reason, "no EGL surfaceless display");
            return false;
        }
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display, &major, &minor)) {
            // Forgets the display that could not be initialised, so that the destructor makes no
            // calls on it.
            display = EGL_NO_DISPLAY;
            SetReason(reason, "eglInitialize failed");
            return false;
        }
        // EGL starts each thread with OpenGL ES as its API. Without this call eglCreateContext
        // would not make a desktop OpenGL context.
        if (!eglBindAPI(EGL_OPENGL_API)) {
            SetReason(reason, "EGL cannot bind the OpenGL API");
            return false;
        }
        const EGLint configAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // The context is never given an EGL surface, so it can do without a matching
        // configuration; creation is then tried with none.
        if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) config = EGL_NO_CONFIG_KHR;
        const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                         EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                         EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
        if (context == EGL_NO_CONTEXT) {
            SetReason(reason, "cannot create an OpenGL 3.3 core context on EGL");
            return false;
        }
        if (!MakeCurrent()) {
            SetReason(reason, "cannot make the EGL context current");
            return false;
        }
        return true;
    }

    bool MakeCurrent() override { return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context); }
    void ReleaseCurrent() override { eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }
    void SwapBuffers() override {}
    void SetSwapInterval(int) override {}
    // Leaves both outputs as they were.
    bool DrawableSize(int*, int*) const override { return false; }
    bool Headless() const override { return true; }

private:
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

class WindowContext final : public GlContext {
public:
    // The window is borrowed: it is not destroyed here and must outlive this object, whose calls
    // keep passing it to SDL.
    explicit WindowContext(SDL_Window* w) : window(w) {}
    ~WindowContext() override {
        if (context) SDL_GL_DeleteContext(context);
    }

    bool Create(std::string* reason) {
        // SDL reads these attributes when it creates the context, so they have to be set before
        // SDL_GL_CreateContext.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        context = SDL_GL_CreateContext(window);
        if (!context) {
            SetReason(reason, std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError());
            return false;
        }
        if (!MakeCurrent()) {
            SetReason(reason, std::string("cannot make the GL context current: ") + SDL_GetError());
            return false;
        }
        return true;
    }

    // SDL reports success as 0, the interface as true.
    bool MakeCurrent() override { return SDL_GL_MakeCurrent(window, context) == 0; }
    void ReleaseCurrent() override { SDL_GL_MakeCurrent(window, nullptr); }
    void SwapBuffers() override { SDL_GL_SwapWindow(window); }
    void SetSwapInterval(int interval) override { SDL_GL_SetSwapInterval(interval); }
    bool DrawableSize(int* width, int* height) const override {
        SDL_GL_GetDrawableSize(window, width, height);
        return true;
    }
    bool Headless() const override { return false; }

private:
    SDL_Window* window;
    SDL_GLContext context = nullptr;
};

}  // namespace

std::unique_ptr<GlContext> GlContext::CreateHeadless(std::string* reason) {
    auto c = std::make_unique<HeadlessContext>();
    if (!c->Create(reason)) return nullptr;
    return c;
}

std::unique_ptr<GlContext> GlContext::CreateForWindow(SDL_Window* window, std::string* reason) {
    if (!window) {
        SetReason(reason, "no window");
        return nullptr;
    }
    auto c = std::make_unique<WindowContext>(window);
    // Returning null destroys the object, and its destructor deletes a context that was created
    // but could not be made current.
    if (!c->Create(reason)) return nullptr;
    return c;
}

}  // namespace gfx
