// The GL context in the browser: WebGL2 on the page's canvas through SDL (emscripten's EGL); see
// platform/gfx/gl_context.h.
//
// The canvas's own drawing buffer has no depth, stencil, alpha or multisampling: the device draws into its own
// framebuffer objects and only blits the finished frame onto the canvas (a blit into a multisampled buffer is not
// allowed). There is no headless drawing in the browser.
#include "platform/gfx/gl_context.h"

#include <SDL.h>

namespace gfx {
namespace {

void SetReason(std::string* reason, const std::string& text) {
    if (reason) *reason = text;
}

class CanvasContext final : public GlContext {
public:
    explicit CanvasContext(SDL_Window* w) : window(w) {}
    ~CanvasContext() override {
        if (context) SDL_GL_DeleteContext(context);
    }

    bool Create(std::string* reason) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
        context = SDL_GL_CreateContext(window);
        if (!context) {
            SetReason(reason, std::string("cannot create a WebGL2 context: ") + SDL_GetError());
            return false;
        }
        if (!MakeCurrent()) {
            SetReason(reason, std::string("cannot make the WebGL2 context current: ") + SDL_GetError());
            return false;
        }
        return true;
    }

    bool MakeCurrent() override { return SDL_GL_MakeCurrent(window, context) == 0; }
    void ReleaseCurrent() override {}
    // The browser shows the canvas when the frame's step gives the page its thread back.
    void SwapBuffers() override {}
    // The browser's frames set the pace.
    void SetSwapInterval(int) override {}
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
    SetReason(reason, "no headless drawing in the browser");
    return nullptr;
}

std::unique_ptr<GlContext> GlContext::CreateForWindow(SDL_Window* window, std::string* reason) {
    if (!window) {
        SetReason(reason, "no window");
        return nullptr;
    }
    auto c = std::make_unique<CanvasContext>(window);
    if (!c->Create(reason)) return nullptr;
    return c;
}

}  // namespace gfx
