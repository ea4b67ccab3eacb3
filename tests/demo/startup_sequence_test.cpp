// StartUp and ShutDown in this process on a virtual display, from a folder holding the configuration, the nine
// progress pictures and a song: what each step leaves behind.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "demo/application.h"
#include "demo/demo.h"
#include "demo/handlers.h"
#include "demo/startup.h"
#include "demo/window.h"
#include "headers/3dari/3dengine.h"
#include "platform/gfx/device.h"
#include "platform/gfx/image_file.h"
#include "platform/os/clock.h"
#include "platform/os/sdl_window.h"
#include "platform/sound/music.h"
#include "tests/demo/virtual_display.h"
#include "tests/platform/sound/xm_fixture.h"

namespace fs = std::filesystem;

namespace {

uint32_t PictureColour(int i) { return 0xFF000000u | uint32_t(20 * i) << 16 | uint32_t(200 - 20 * i) << 8 | 0x40; }

// Runs in a fresh child process; returns the number of the first failed check, 0 when all hold. The loop is run as
// the show runs it, and the show is released at the end as the show's main does.
int CheckStartUp(const std::string& display, const std::string& folder)
{
    ::setenv("DISPLAY", display.c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);  // a device that takes the samples and plays nothing
    if (::chdir(folder.c_str()) != 0) return 1;
    RegisterWindowClass();
    application.window = CreateMainWindow("The Vorn Rizor", CentreX, CentreY, 100, 50);
    InstallHandlers();
    int64_t before = QueryPerformanceCounter();
    if (!StartUp()) return 2;
    int64_t tookMs = (QueryPerformanceCounter() - before) / 1000000;
    if (tookMs < 800) return 3;  // the pause before the clock starts
    if (!application.engine || !application.demo || !application.demo->Started()) return 4;
    if (application.demo->ElapsedMs() > 200) return 5;  // the clock started at the end, not before the pause
    if (application.screenWidth != 800 || application.screenHeight != 600) return 6;
    int w = 0, h = 0;
    SDL_GetWindowSize(SdlWindowOf(application.window), &w, &h);
    if (w != 800 || h != 600) return 7;
    if (!application.song || !MusicIsPlaying(application.song)) return 8;
    if (MusicGetMasterVolume(application.song) != 250) return 16;
    // The last progress picture is what the back buffer holds.
    std::vector<uint32_t> pixels;
    uint32_t bw = 0, bh = 0;
    if (application.engine->GetDevice()->ReadBackBuffer(&pixels, &bw, &bh) != gfx::Result::Ok) return 9;
    uint32_t centre = pixels[(bh / 2) * bw + bw / 2], want = PictureColour(8);
    for (int shift = 0; shift < 24; shift += 8) {
        int a = int(centre >> shift & 0xFF), b = int(want >> shift & 0xFF);
        if (std::abs(a - b) > 6) return 10;
    }
    // The cursor was hidden once: showing it once makes the count 0.
    if (ShowCursor(true) != 0) return 11;
    ShowCursor(false);

    // Escape, then the loop: ShutDown frees the song, destroys the Demo and shows the cursor again.
    Music* song = application.song;
    PostMessage(application.window, Msg::KeyDown, VirtualKey::Escape, 0);
    if (RunMessageLoop(1) != 0) return 12;
    if (application.demo || application.song || MusicIsPlaying(song) || MusicHasDevice()) return 13;
    if (ShowCursor(false) != -1) return 14;
    if (IsWindow(application.window)) return 15;

    // The engine drew into the window the close destroyed: releasing the show at the end keeps it (its GL context
    // is gone) and everything stays reachable for the process's end, however often it is called.
    ReleaseShow();
    ReleaseShow();
    if (!application.engine || !application.factory) return 17;
    return 0;
}

TEST(StartUpDeathTest, EveryStepLeavesWhatTheNextNeeds)
{
    // The threadsafe style runs this body again in the child: it takes the parent's server and folder.
    std::unique_ptr<VirtualDisplay> server;
    std::string name, folder;
    if (const char* given = std::getenv("VORN_TEST_XDISPLAY")) {
        name = given;
        folder = std::getenv("VORN_TEST_SHOWFOLDER");
    } else {
        const char* source = std::getenv("VORN_SOURCE_DIR");
        if (!source) GTEST_SKIP() << "VORN_SOURCE_DIR unset";
        server = std::make_unique<VirtualDisplay>();
        name = server->Name();
        if (name.empty()) GTEST_SKIP() << "no Xvfb";
        fs::path dir = fs::path(testing::TempDir()) / ("vorn_startup_" + std::to_string(::getpid()));
        fs::create_directories(dir / "data/textures/Loading");
        fs::copy_file(fs::path(source) / "config/ve3dinit.conf", dir / "ve3dinit.conf",
                      fs::copy_options::overwrite_existing);
        for (int i = 0; i < 9; ++i) {
            std::vector<uint32_t> pixels(64 * 48, PictureColour(i));
            std::string file = (dir / ("data/textures/Loading/loading" + std::to_string(i) + ".jpg")).string();
            ASSERT_TRUE(gfx::WriteJpegFile(file, pixels.data(), 64, 48, 95, nullptr));
        }
        xmfixture::WriteFile((dir / "data/GOTH03.XM").string(), xmfixture::TinyXm(nullptr, 0x0104, 128));
        folder = dir.string();
    }
    ::setenv("VORN_TEST_XDISPLAY", name.c_str(), 1);
    ::setenv("VORN_TEST_SHOWFOLDER", folder.c_str(), 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            int failed = CheckStartUp(name, folder);
            if (failed) std::fprintf(stderr, "check %d failed\n", failed);
            std::exit(failed);
        },
        testing::ExitedWithCode(0), "");
    ::unsetenv("VORN_TEST_XDISPLAY");
    ::unsetenv("VORN_TEST_SHOWFOLDER");
    std::error_code ec;
    fs::remove_all(folder, ec);
}

}  // namespace
