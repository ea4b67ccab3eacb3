// Whole frames of a part over the generated data, at 640x480 and 1024x768, over a span of its time: the opening's
// first 5 s (emblem and strips) and its last 6 s (ten additive echoes of the emblem's glow, then the fade), which
// fill the most pixels of any part; the hall's three camera flights. The counter cpu_ms_per_frame is the processor
// time of every thread of the process (the rasteriser's included) per frame, which does not depend on what else
// the machine runs; wall time does.
#include "demo/parts/hall_part.h"
#include "demo/parts/opening_part.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/settings.h"
#include "platform/gfx/device.h"
#include "platform/os/clock.h"

#include "bench/show_engine.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

// Processor seconds of the whole process (every rasteriser thread included) so far.
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Frames of part P from `fromMs` to `toMs` of its time, one every 1/30 s in turn, starting over at the end (the
// emblem's reddening accumulates frame by frame as in the show). Arguments: width, height, from, to.
template <class P>
void BM_PartFrame(benchmark::State& state, const char* sceneFile)
{
    const char* show = std::getenv("VORN_SHOW_DIR");
    const std::filesystem::path folder =
        show ? std::filesystem::path(show) : std::filesystem::read_symlink("/proc/self/exe").parent_path() / "../show";
    if (!std::filesystem::exists(folder / "data/geometry" / sceneFile)) {
        state.SkipWithError("no generated scene in data/geometry (set VORN_SHOW_DIR)");
        return;
    }
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    EngineFactory factory;
    std::unique_ptr<Engine> engine = ShowEngine(factory, dword(state.range(0)), dword(state.range(1)));
    if (!engine) {
        std::filesystem::current_path(previous);
        state.SkipWithError("no headless engine");
        return;
    }
    SetLoaderEngine(engine.get());
    VirtualClock clock;
    ScopedCounterSource use(&clock);
    auto part = std::make_unique<P>(engine.get());
    clock.SetCount(0);
    part->RestartClock();
    const int64_t fromMs = state.range(2), toMs = state.range(3);
    const int64_t span = (toMs - fromMs) * 30 / 1000;  // frames in the span
    const double cpuBefore = ProcessCpuSeconds();
    int64_t frames = 0;
    for (auto _ : state) {
        clock.SetCount((fromMs + (frames % span) * 1000 / 30) * clock.Frequency() / 1000);
        part->Render();
        engine->Present();
        std::vector<uint32_t> pixels;
        uint32_t w = 0, h = 0;
        engine->GetDevice()->ReadBackBuffer(&pixels, &w, &h);  // waits for the frame to be finished
        ++frames;
    }
    state.counters["cpu_ms_per_frame"] = 1000.0 * (ProcessCpuSeconds() - cpuBefore) / double(frames);
    part.reset();
    SetLoaderEngine(nullptr);
    std::filesystem::current_path(previous);
}
void BM_OpeningFrame(benchmark::State& state) { BM_PartFrame<OpeningPart>(state, "begin.3ds"); }
void BM_HallFrame(benchmark::State& state) { BM_PartFrame<HallPart>(state, "scene2.3ds"); }

BENCHMARK(BM_OpeningFrame)
    ->ArgNames({"w", "h", "from_ms", "to_ms"})
    ->Args({640, 480, 0, 5000})
    ->Args({640, 480, 5400, 11000})
    ->Args({1024, 768, 0, 5000})
    ->Args({1024, 768, 5400, 11000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(150);
BENCHMARK(BM_HallFrame)
    ->ArgNames({"w", "h", "from_ms", "to_ms"})
    ->Args({640, 480, 2000, 40000})
    ->Args({640, 480, 40000, 45000})
    ->Args({640, 480, 45000, 75000})
    ->Args({1024, 768, 40000, 45000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(150);

}  // namespace
