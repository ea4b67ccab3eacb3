// How long a seek takes: the whole show built as start-up builds it (every part of the timeline on one headless
// engine at 320x240), then Demo::Seek to a demo time, which rewinds every part and replays the advancing of every
// frame from 0 to there without drawing. Arguments: the target in demo milliseconds and the replay's frames a
// second (30: a capture's rate; 60: the live show's). One frame is drawn after each seek, outside the timing, so
// the seek's work cannot be left for the next Update.
#include "demo/demo.h"
#include "demo/demopart.h"
#include "demo/draw_setup_cache.h"
#include "demo/startup.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/settings.h"
#include "platform/os/clock.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

// The show, built once for every benchmark of the run and kept to the end of the process.
struct Show {
    std::unique_ptr<EngineFactory> factory;
    std::unique_ptr<Engine> engine;
    VirtualClock clock;
    std::unique_ptr<ScopedCounterSource> counter;
    std::unique_ptr<Demo> demo;
    std::vector<DemoPart*> parts;
    const char* error = nullptr;
};

Show& TheShow()
{
    static Show show;
    static bool built = false;
    if (built) return show;
    built = true;
    const char* dir = std::getenv("VORN_SHOW_DIR");
    const std::filesystem::path folder =
        dir ? std::filesystem::path(dir) : std::filesystem::read_symlink("/proc/self/exe").parent_path() / "../show";
    if (!std::filesystem::exists(folder / "data/geometry/begin.3ds")) {
        show.error = "no generated scenes in data/geometry (set VORN_SHOW_DIR)";
        return show;
    }
    std::filesystem::current_path(folder);
    show.factory = std::make_unique<EngineFactory>();
    EngineSettings settings = EngineFactory::LoadSettings(ConfigurationFile);
    settings.width = 320;
    settings.height = 240;
    show.engine.reset(show.factory->CreateEngine(nullptr, 0, &settings));
    if (!show.engine) {
        show.error = "no headless engine";
        return show;
    }
    show.counter = std::make_unique<ScopedCounterSource>(&show.clock);
    SetLoaderEngine(show.engine.get());
    PrepareCachedDrawSetups(show.engine.get());
    show.demo = std::make_unique<Demo>(show.engine.get());
    for (const TimelineEntry& row : Timeline) {
        DemoPart* part = row.construct(show.engine.get());
        part->SetStartDuration(row.startMs, row.durationMs);
        show.demo->AddPart(part);
        show.parts.push_back(part);
    }
    show.engine->SetCulling(1);
    show.engine->SetDepthTest(1);
    show.engine->SetLighting(1);
    show.demo->Start();
    return show;
}

void BM_Seek(benchmark::State& state)
{
    Show& show = TheShow();
    if (show.error) {
        state.SkipWithError(show.error);
        return;
    }
    const int64_t targetMs = state.range(0);
    const int fps = int(state.range(1));
    for (auto _ : state) {
        show.demo->Seek(targetMs, fps);
        state.PauseTiming();
        show.demo->Update();
        show.engine->Present();
        state.ResumeTiming();
    }
    state.counters["frames_replayed"] = double(targetMs) * fps / 1000.0;
}

}  // namespace

BENCHMARK(BM_Seek)
    ->ArgNames({"ms", "fps"})
    ->Args({100000, 30})
    ->Args({200000, 30})
    ->Args({100000, 60})
    ->Args({200000, 60})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
