// The host's GL and display, as the desktop has them: see host_probe.h.
#include "platform/gfx/host_probe.h"

#include "platform/os/sdl_window.h"

#include <cstdio>

#include <SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace gfx {

namespace {

// ---- What GL offers (probed once per process) ---------------------------------------------

void ReadCurrentContext(GlFacts* facts) {
    auto text = [](GLenum name) {
        const GLubyte* s = glGetString(name);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    facts->vendor = text(GL_VENDOR);
    facts->renderer = text(GL_RENDERER);
    facts->version = text(GL_VERSION);
    GLint maxTexture = 0, maxSamples = 0;
    GLfloat pointRange[2] = {1.0f, 1.0f};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, pointRange);
    while (glGetError() != GL_NO_ERROR) {
    }
    if (maxTexture > 0) facts->maxTextureSize = static_cast<std::uint32_t>(maxTexture);
    if (maxSamples > 0) facts->maxSamples = static_cast<std::uint32_t>(maxSamples);
    if (pointRange[1] >= 1.0f) facts->maxPointSize = pointRange[1];
    facts->probed = true;
}

// A short-lived OpenGL 3.3 core context on Mesa's surfaceless EGL platform: no
// display needed. Whatever EGL context was current is made current again after.
bool ProbeWithSurfacelessEgl(GlFacts* facts) {
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) return false;
    // The core eglGetPlatformDisplay cannot be resolved before a display exists: use the extension.
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return false;
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) return false;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) return false;
    // The display is never terminated: a device may share it (EGL hands out the
    // same display for the same platform), and terminating would end its contexts.

    const EGLDisplay previousDisplay = eglGetCurrentDisplay();
    const EGLContext previousContext = eglGetCurrentContext();
    const EGLSurface previousDraw = eglGetCurrentSurface(EGL_DRAW);
    const EGLSurface previousRead = eglGetCurrentSurface(EGL_READ);
    const EGLenum previousApi = eglQueryAPI();

    bool ok = false;
    if (eglBindAPI(EGL_OPENGL_API)) {
        const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLConfig config = nullptr;
        EGLint configCount = 0;
        if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1)
            config = nullptr;  // EGL_NO_CONFIG_KHR: surfaceless contexts need none
        const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                            EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
        if (context != EGL_NO_CONTEXT) {
            if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
                ReadCurrentContext(facts);
                ok = true;
            }
            if (previousContext != EGL_NO_CONTEXT)
                eglMakeCurrent(previousDisplay, previousDraw, previousRead, previousContext);
            else
                eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
    }
    eglBindAPI(previousApi);
    return ok;
}

}  // namespace

GlFacts ProbeGl() {
    GlFacts facts;
    // A context that is already current (a window's, or a device made earlier) is
    // asked directly: making another current on this thread could disturb it.
    if (eglGetCurrentContext() != EGL_NO_CONTEXT || SDL_GL_GetCurrentContext() != nullptr) {
        ReadCurrentContext(&facts);
        return facts;
    }
    if (ProbeWithSurfacelessEgl(&facts)) return facts;
    std::fprintf(stderr, "graphics: no OpenGL context for the adapter probe; using minimum limits\n");
    return GlFacts{};
}

// ---- What the display offers --------------------------------------------------------------

DisplayFacts ProbeDisplay() {
    DisplayFacts facts;
    // The window system starts SDL's video the one way the whole program uses it, and says no for an
    // invisible driver or no display at all.
    if (!DisplayAvailable()) return facts;
    SDL_DisplayMode desktop;
    if (SDL_GetNumVideoDisplays() > 0 && SDL_GetDesktopDisplayMode(0, &desktop) == 0 &&
        desktop.w > 0 && desktop.h > 0) {
        facts.present = true;
        facts.desktop = {static_cast<std::uint32_t>(desktop.w), static_cast<std::uint32_t>(desktop.h),
                         desktop.refresh_rate > 0 ? static_cast<std::uint32_t>(desktop.refresh_rate) : 60u,
                         Format::X8R8G8B8};
        const int count = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode mode;
            if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w > 0 && mode.h > 0)
                facts.sizes.emplace_back(static_cast<std::uint32_t>(mode.w), static_cast<std::uint32_t>(mode.h));
        }
    }
    return facts;
}

}  // namespace gfx
