// A fixture for drawing one part at a time: a headless engine, a virtual clock that the part's clock reads, and
// the show folder as the working directory so that the part's "data/..." paths resolve to the generated data.
//
// What it does: SetUp creates the engine headless (and hands it to the scene loader) at `width` x `height` (320x240 unless a test changes them before
// calling PartHarness::SetUp), installs the virtual clock and moves into the show folder (VORN_SHOW_DIR, which
// CTest sets). Build constructs a part as start-up does and sets its time window; the fixture deletes its parts
// before the engine. RenderAt puts the part's clock at exactly the given millisecond and draws one frame the way
// the idle handler does (Render, then Present); Pixels and SavePng read the back buffer of that frame.
// UseScratchShowFolder copies the show's data into a private temporary folder and moves there, so a test can
// remove, rename or cut files without touching the shared data.
// How it fails: without a headless device or without VORN_SHOW_DIR the test is skipped, not failed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "demo/demopart.h"
#include "demo/startup.h"
#include "headers/3dari/3dengine.h"
#include "platform/os/clock.h"

class PartHarness : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The part, constructed with the engine (and any further arguments its constructor takes), its window set;
    // owned by the fixture.
    template <class P, class... Args>
    P* Build(dword start, dword duration, Args&&... args)
    {
        P* part = new P(engine.get(), std::forward<Args>(args)...);
        part->SetStartDuration(start, duration);
        // Deleted as the type it was built as; parts have no virtual destructor (they live to the end of the show).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
        parts.push_back({part, [](DemoPart* p) { delete static_cast<P*>(p); }});
#pragma GCC diagnostic pop
        return part;
    }

    // The part built as the show's timeline builds it: its window from the timeline's row for that part.
    template <class P, class... Args>
    P* BuildAsInShow(Args&&... args)
    {
        const TimelineEntry& row = TimelineRowOf(P::SceneFile);
        return Build<P>(row.startMs, row.durationMs, std::forward<Args>(args)...);
    }
    // The timeline's row of the part whose scene is sceneFile; fails the test when there is none.
    static const TimelineEntry& TimelineRowOf(const char* sceneFile);

    // The part clock at exactly `ms` (restarted, then the virtual clock moved on), one frame drawn and presented.
    void RenderAt(DemoPart* part, dword ms);
    // Frames from the part's current time up to `ms`, one every `stepMs` (for effects that accumulate per frame);
    // the last frame is drawn at exactly `ms`.
    void RunTo(DemoPart* part, dword ms, dword stepMs = 33);

    // The back buffer of the last frame: packed ARGB, top row first, read once a frame (valid until the next frame
    // is drawn); one pixel of it.
    const std::vector<uint32_t>& Pixels();
    uint32_t Pixel(int x, int y);
    // The last frame as build/tests/frames/<name>.png (for looking at); false when it cannot be written.
    bool SavePng(const std::string& name);

    // A private copy of the show folder's data in a temporary folder, which becomes the working directory.
    void UseScratchShowFolder();
    std::filesystem::path ScratchFolder() const { return scratch; }

    int width = 320;
    int height = 240;
    std::unique_ptr<EngineFactory> factory;
    std::unique_ptr<Engine> engine;
    VirtualClock clock;

private:
    struct OwnedPart {
        DemoPart* part;
        void (*destroy)(DemoPart*);
    };
    std::vector<OwnedPart> parts;
    std::unique_ptr<ScopedCounterSource> clockGuard;
    std::filesystem::path previousFolder;
    std::filesystem::path scratch;
    std::vector<uint32_t> lastPixels;
    bool lastRead = false;
};
