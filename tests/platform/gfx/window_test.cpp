// The device on a window: the same frame as headless, bit for bit, and Present scaling the
// back buffer into the window with black bars. Runs on the display it is given or on a
// private virtual X server; without either it is skipped.
#include "gfx_test_util.h"

#include "platform/gfx/gl_device.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace gfx;
using namespace gfxtest;

namespace {

// A private Xvfb, started when the process has no DISPLAY.
class VirtualDisplay {
public:
    VirtualDisplay() {
        if (std::getenv("DISPLAY")) {
            ok = true;
            return;
        }
        int fds[2];
        if (pipe(fds) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            return;
        }
        // The server writes its display number and a newline; the pipe stays open until
        // the server is stopped, since a closed pipe makes the server quit.
        pipeFd = fds[0];
        char buf[32] = {};
        std::size_t got = 0;
        while (got < sizeof buf - 1) {
            const ssize_t n = read(pipeFd, buf + got, 1);
            if (n <= 0 || buf[got] == '\n') break;
            ++got;
        }
        if (got == 0) return;
        setenv("DISPLAY", (":" + std::to_string(std::atoi(buf))).c_str(), 1);
        ok = true;
        started = true;
    }
    ~VirtualDisplay() {
        if (pid > 0) {
            if (started) unsetenv("DISPLAY");
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (pipeFd >= 0) close(pipeFd);
    }
    bool ok = false;

private:
    pid_t pid = -1;
    int pipeFd = -1;
    bool started = false;
};

// A scene touching lighting, textures, blending and stencil.
void DrawScene(GraphicsDevice* d, Texture* tex) {
    ResetState(d);
    d->Clear(ClearFlag::Target | ClearFlag::ZBuffer | ClearFlag::Stencil, 0xFF203040u, 1.0f, 0);
    d->SetRenderState(RenderState::Lighting, 1);
    d->SetRenderState(RenderState::ColorVertex, 1);
    MaterialRecord m{{1, 1, 1, 1}, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0}, {0, 0, 0, 0}, 8};
    d->SetMaterial(m);
    LightRecord l{};
    l.type = LightType::Point;
    l.diffuse = {1, 0.9f, 0.7f, 0};
    l.specular = {1, 1, 1, 0};
    l.position = {0.3f, 0.2f, -0.5f};
    l.range = 10;
    l.attenuation0 = 1;
    d->SetLight(0, l);
    d->LightEnable(0, true);
    d->SetRenderState(RenderState::SpecularEnable, 1);
    d->SetTexture(0, tex);
    d->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
    d->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Current);
    d->SetTextureStageState(0, TextureStageState::ColorArg2, TextureArg::Texture);
    d->SetTextureStageState(0, TextureStageState::MinFilter, TextureFilter::Linear);
    d->SetTextureStageState(0, TextureStageState::MagFilter, TextureFilter::Linear);
    d->SetRenderState(RenderState::ZEnable, 1);
    Draw(d, Quad(-0.9f, -0.9f, 0.6f, 0.7f, 0.5f, 0xFFFFC080u));
    d->SetRenderState(RenderState::AlphaBlendEnable, 1);
    d->SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
    d->SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
    Draw(d, {V(-1, 1, 0.3f, 0x8000FF00u, 0, 0), V(1, 0.8f, 0.3f, 0x80FF00FFu, 1, 0), V(0, -1, 0.3f, 0x800000FFu, 0.5f, 1)});
    d->SetTexture(0, nullptr);
}

}  // namespace

TEST(GfxWindow, WindowDeviceDrawsTheSamePixelsAsHeadlessAndPresentsScaled) {
    VirtualDisplay display;
    if (!display.ok) GTEST_SKIP() << "no display and no Xvfb";
    // Windows take their GL context through EGL, as the headless device does.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("gfx test", 0, 0, 128, 64, SDL_WINDOW_OPENGL);
    if (!window) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        GTEST_SKIP() << "no window: " << SDL_GetError();
    }
    PresentParameters p;
    p.backBufferWidth = kSize;
    p.backBufferHeight = kSize;
    p.backBufferFormat = Format::X8R8G8B8;
    p.enableAutoDepthStencil = true;
    p.autoDepthStencilFormat = Format::D24S8;
    GlDevice* windowed = nullptr;
    std::string reason;
    ASSERT_EQ(GlDevice::Create(p, window, &windowed, &reason), Result::Ok) << reason;
    GraphicsDevice* headless = SharedDevice();
    ASSERT_NE(headless, nullptr);

    std::vector<std::uint32_t> texels(64);
    for (int i = 0; i < 64; ++i) texels[i] = 0xFF000000u | std::uint32_t(i * 0x030507);
    Texture* texW = MakeTexture(windowed, 8, 8, texels);
    Texture* texH = MakeTexture(headless, 8, 8, texels);
    // The shared helpers record each device's own surfaces only for devices they made.
    DrawScene(windowed, texW);
    Frame fw = Read(windowed);
    DrawScene(headless, texH);
    Frame fh = Read(headless);
    Save(fw, "window_scene");
    EXPECT_EQ(fw.pixels, fh.pixels) << "bit-identical frames";

    // Present: the 64x64 back buffer sits in the middle of the 128x64 window.
    ASSERT_EQ(windowed->Present(), Result::Ok);
    windowed->Activate();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadBuffer(GL_BACK);  // this driver swaps by copying: the back buffer still holds the frame
    std::vector<std::uint8_t> rgba(128 * 64 * 4);
    glReadPixels(0, 0, 128, 64, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    windowed->State().Invalidate();
    auto at = [&](int x, int yTop) {
        const std::uint8_t* q = rgba.data() + (std::size_t(63 - yTop) * 128 + x) * 4;
        return 0xFF000000u | (std::uint32_t(q[0]) << 16) | (std::uint32_t(q[1]) << 8) | q[2];
    };
    EXPECT_EQ(at(5, 30), 0xFF000000u) << "black bar at the left";
    EXPECT_EQ(at(122, 30), 0xFF000000u) << "black bar at the right";
    for (auto [x, y] : {std::pair{10, 10}, {40, 20}, {60, 60}}) EXPECT_EQ(at(32 + x, y), fw.At(x, y)) << x << "," << y;

    texW->Release();
    texH->Release();
    delete windowed;
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
