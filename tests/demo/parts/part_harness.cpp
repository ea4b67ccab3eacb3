/*
 * Runs one part against a virtual clock and a headless engine, and reads back what it drew. SetUp
 * builds the engine, clock and working folder that the other methods rely on, and TearDown undoes
 * them even after a skipped or half-finished SetUp. Both drawing methods mark the cached pixels
 * stale, so the next call to Pixels fetches the new frame, and Pixel and SavePng go through that
 * same cache.
 */
#include "tests/demo/parts/part_harness.h"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/settings.h"
#include "platform/gfx/device.h"
#include "platform/gfx/image_file.h"

namespace fs = std::filesystem;

void PartHarness::SetUp()
{
    const char* source = std::getenv("VORN_SOURCE_DIR");
    const char* show = std::getenv("VORN_SHOW_DIR");
    if (!source || !show) GTEST_SKIP() << "VORN_SOURCE_DIR or VORN_SHOW_DIR unset";
    try {
        factory = std::make_unique<EngineFactory>();
        EngineSettings settings = LoadSettings(std::string(source) + "/config/ve3dinit.conf");
        settings.width = width;
        settings.height = height;
        engine.reset(factory->CreateEngine(nullptr, 0, &settings));
    } catch (const EngineInitException& e) {
        GTEST_SKIP() << e.message();
    }
    ASSERT_NE(engine, nullptr) << factory->NoEngineReason();
    SetLoaderEngine(engine.get());  // scenes load their buffers and textures on this engine, as start-up arranges
    clockGuard = std::make_unique<ScopedCounterSource>(&clock);
    previousFolder = fs::current_path();
    fs::current_path(show);
}

const TimelineEntry& PartHarness::TimelineRowOf(const char* sceneFile)
{
    // Compared as std::string so that the text decides, not the pointer.
    for (const TimelineEntry& row : Timeline)
        if (std::string(row.sceneFile) == sceneFile) return row;
    // Non-fatal, since a gtest ASSERT cannot be used in a function that returns a value; the first
    // row only gives the reference something to bind to.
    ADD_FAILURE() << "no timeline row loads " << sceneFile;
    return Timeline[0];
}

void PartHarness::TearDown()
{
    // Parts hold a pointer to the engine, so they go first, newest to oldest.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) it->destroy(it->part);
    parts.clear();
    SetLoaderEngine(nullptr);
    engine.reset();
    factory.reset();
    clockGuard.reset();
    // Empty when SetUp stopped before changing folder. Leaving the scratch folder comes before
    // deleting it.
    if (!previousFolder.empty()) fs::current_path(previousFolder);
    if (!scratch.empty()) {
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }
}

void PartHarness::RenderAt(DemoPart* part, dword ms)
{
    clock.SetCount(0);
    part->RestartClock();
    // Widened to 64 bits before multiplying, so that milliseconds times frequency does not
    // overflow a dword.
    clock.SetCount(int64_t(ms) * clock.Frequency() / 1000);
    part->Render();
    engine->Present();
    lastRead = false;
}

void PartHarness::RunTo(DemoPart* part, dword ms, dword stepMs)
{
    // A zero step would never reach the target.
    if (stepMs == 0) stepMs = 1;
    dword now = dword(part->ElapsedMs());
    do {
        // From 0 to 100 by 33 this draws 33, 66, 99 and 100; a target already passed gets a single
        // frame.
        now = (now + stepMs < ms) ? now + stepMs : ms;
        clock.SetCount(0);
        part->RestartClock();
        clock.SetCount(int64_t(now) * clock.Frequency() / 1000);
        part->Render();
        engine->Present();
        lastRead = false;
    } while (now < ms);
}

const std::vector<uint32_t>& PartHarness::Pixels()
{
    if (!lastRead) {
        uint32_t w = 0, h = 0;
        lastPixels.clear();
        engine->GetDevice()->ReadBackBuffer(&lastPixels, &w, &h);
        lastRead = true;
    }
    return lastPixels;
}

uint32_t PartHarness::Pixel(int x, int y)
{
    const std::vector<uint32_t>& p = Pixels();
    // Outside the frame, or after a short read, the answer is 0.
    if (x < 0 || y < 0 || x >= width || y >= height || p.size() < size_t(width) * size_t(height)) return 0;
    return p[size_t(y) * size_t(width) + size_t(x)];
}

bool PartHarness::SavePng(const std::string& name)
{
    const char* show = std::getenv("VORN_SHOW_DIR");
    fs::path folder = show ? fs::path(show).parent_path() / "tests" / "frames" : fs::path("frames");
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::vector<uint32_t>& p = Pixels();
    if (p.size() < size_t(width) * size_t(height)) return false;
    return gfx::WritePngFile((folder / (name + ".png")).string(), p.data(), uint32_t(width), uint32_t(height),
                             gfx::PngAlpha::Opaque, nullptr);
}

void PartHarness::UseScratchShowFolder()
{
    const char* show = std::getenv("VORN_SHOW_DIR");
    ASSERT_NE(show, nullptr);
    std::string pattern = (fs::temp_directory_path() / "vorn-part-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // mkdtemp has filled in the X's in place. Stored before the copy, so TearDown removes the
    // folder even if copying fails.
    scratch = pattern;
    std::error_code ec;
    fs::copy(fs::path(show) / "data", scratch / "data", fs::copy_options::recursive, ec);
    ASSERT_FALSE(ec) << ec.message();
    fs::current_path(scratch);
}
