// Every frame of the whole show, part by part: the processor time of our own code per frame with the driver's
// vertex work taken out, the allocations a frame makes, and how many draws view culling saved.
//
// The show is built as start-up builds it (every part of the timeline on one headless engine, the draw set-ups
// prepared, culling, depth test and lighting on) and run through the sequencer on a virtual clock, a frame every
// 1/fps s from 0 to 210 s (VORN_BENCH_FPS, default 30; size from the benchmark's arguments). Per frame:
//  - own_ms: the main thread's processor time in the sequencer's Update (parts, engine, device calls) less the
//    time it spent inside glDraw* calls. Mesa's llvmpipe runs each draw's vertex shader, clipping and triangle
//    set-up on the calling thread inside glDraw* (its worker threads fill pixels after the flush), so
//    that time is the driver's vertex work, measured by the device itself (platform/gfx/draw_timing.h);
//  - draw_ms: that driver time; present_ms: the main thread's processor time in Present (the flush, the wait
//    for the frame before, the heap trim every 32 frames);
//  - allocations: operator new calls on the main thread during Update and Present, ours apart from those made
//    inside the driver's draw calls (its shader compiler, when a set-up was not prepared);
//  - culled: meshes, shadow volumes and particle systems that view culling did not send.
// Processor times are thread clocks, so other work on the machine slows them only a little (cache and memory
// contention), unlike wall time. The table per part (frames grouped by the parts drawn) goes to standard output;
// VORN_BENCH_ALLOC_STACKS=N prints the call stacks of the first N of our allocations in frames; VORN_BENCH_CSV=FILE
// writes one row per frame (frame, demo ms, parts, own, draw and present ms, allocations, culled).
#include "demo/demo.h"
#include "demo/demopart.h"
#include "demo/draw_setup_cache.h"
#include "demo/startup.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/settings.h"
#include "platform/gfx/device.h"
#include "platform/gfx/draw_timing.h"
#include "platform/os/clock.h"

#include "bench/show_engine.h"

#include <benchmark/benchmark.h>
#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

// ---- Counting operator new ----------------------------------------------------------------------------------------
// Counts on the calling thread only: the rasteriser's worker threads are C code and never call it, and the main
// thread is the one the show runs on.

namespace {

thread_local std::uint64_t allocationsOurs = 0;    // outside the driver's draw calls
thread_local std::uint64_t allocationsDriver = 0;  // inside them
thread_local bool counting = false;                // only inside measured frames
thread_local int stacksLeft = 0;                   // call stacks still to print

void NoteAllocation()
{
    if (!counting) return;
    if (gfx::InsideDrawCall()) {
        ++allocationsDriver;
        return;
    }
    ++allocationsOurs;
    if (stacksLeft > 0) {
        --stacksLeft;
        counting = false;  // backtrace itself may allocate
        void* frames[24];
        const int n = backtrace(frames, 24);
        std::fprintf(stderr, "-- allocation in a frame:\n");
        backtrace_symbols_fd(frames, n, STDERR_FILENO);
        counting = true;
    }
}

}  // namespace

void* operator new(std::size_t size)
{
    NoteAllocation();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, std::align_val_t align)
{
    NoteAllocation();
    const std::size_t a = std::max(std::size_t(align), sizeof(void*));
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

// The replaced operator new allocates with malloc: free is its match, whatever the compiler infers.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

struct FrameFigures {
    double ownMs;
    double drawMs;
    double presentMs;
    std::uint64_t allocations;
    std::uint64_t driverAllocations;
    std::uint64_t culled;
};

double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t i = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return values[i];
}

// Meshes, shadow volumes and particle systems that view culling has not sent since the engine started.
std::uint64_t CulledSoFar(const Engine& engine)
{
    std::uint64_t culled = 0;
    for (std::uint64_t n : engine.CullingCounts().culled) culled += n;
    return culled;
}

void PrintTable(const std::vector<std::string>& order, const std::map<std::string, std::vector<FrameFigures>>& groups,
                int width, int height, int fps)
{
    std::printf("\nWhole show at %dx%d, %d frames a second; per frame, main thread processor time:\n", width, height,
                fps);
    std::printf("%-28s %6s %8s %8s %8s %8s %8s %8s %9s %8s %8s %7s\n", "parts", "frames", "own med", "own p95",
                "own max", "draw med", "draw p95", "pres med", "alloc/fr", "alloc fr", "drv allc", "culled");
    for (const std::string& key : order) {
        const std::vector<FrameFigures>& rows = groups.at(key);
        std::vector<double> own, draw, present, culled;
        std::uint64_t allocations = 0, framesAllocating = 0, driverAllocations = 0;
        for (const FrameFigures& f : rows) {
            own.push_back(f.ownMs);
            draw.push_back(f.drawMs);
            present.push_back(f.presentMs);
            culled.push_back(double(f.culled));
            allocations += f.allocations;
            framesAllocating += f.allocations ? 1 : 0;
            driverAllocations += f.driverAllocations;
        }
        std::printf("%-28s %6zu %8.3f %8.3f %8.3f %8.3f %8.3f %8.3f %9.2f %8llu %8llu %7.0f\n", key.c_str(),
                    rows.size(), Percentile(own, 0.5), Percentile(own, 0.95), Percentile(own, 1.0),
                    Percentile(draw, 0.5), Percentile(draw, 0.95), Percentile(present, 0.5),
                    double(allocations) / double(rows.size()), (unsigned long long)framesAllocating,
                    (unsigned long long)driverAllocations, Percentile(culled, 0.5));
    }
    std::fflush(stdout);
}

void BM_ShowFrames(benchmark::State& state)
{
    const char* show = std::getenv("VORN_SHOW_DIR");
    const std::filesystem::path folder =
        show ? std::filesystem::path(show) : std::filesystem::read_symlink("/proc/self/exe").parent_path() / "../show";
    if (!std::filesystem::exists(folder / "data/geometry/begin.3ds")) {
        state.SkipWithError("no generated scenes in data/geometry (set VORN_SHOW_DIR)");
        return;
    }
    const int fps = std::max(1, std::atoi(std::getenv("VORN_BENCH_FPS") ? std::getenv("VORN_BENCH_FPS") : "30"));
    const int width = int(state.range(0)), height = int(state.range(1));
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);

    EngineFactory factory;
    std::unique_ptr<Engine> engine = ShowEngine(factory, dword(width), dword(height));
    if (!engine) {
        std::filesystem::current_path(previous);
        state.SkipWithError("no headless engine");
        return;
    }
    SetLoaderEngine(engine.get());
    PrepareCachedDrawSetups(engine.get());
    VirtualClock clock;
    ScopedCounterSource use(&clock);
    clock.SetCount(0);

    // The parts as start-up builds them, in timeline order.
    Demo demo(engine.get());
    std::map<DemoPart*, std::string> names;
    std::vector<DemoPart*> parts(std::size(Timeline), nullptr);
    for (std::size_t i = 0; i < std::size(Timeline); ++i) {
        if (!Timeline[i].construct) continue;
        parts[i] = Timeline[i].construct(engine.get());
        parts[i]->SetStartDuration(Timeline[i].startMs, Timeline[i].durationMs);
        demo.AddPart(parts[i]);
        std::string name = Timeline[i].part;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, "Part") == 0) name.resize(name.size() - 4);
        names[parts[i]] = name;
    }
    engine->SetCulling(1);
    engine->SetDepthTest(1);
    engine->SetLighting(1);
    demo.Start();

    gfx::SetDrawTiming(true);
    const char* stacks = std::getenv("VORN_BENCH_ALLOC_STACKS");
    stacksLeft = stacks ? std::atoi(stacks) : 0;
    std::vector<std::string> order;
    std::map<std::string, std::vector<FrameFigures>> groups;
    const char* csvPath = std::getenv("VORN_BENCH_CSV");
    std::FILE* csv = csvPath ? std::fopen(csvPath, "w") : nullptr;
    if (csv) std::fprintf(csv, "frame,demo_ms,parts,own_ms,draw_ms,present_ms,allocations,culled\n");
    std::int64_t frames = 0;
    for (auto _ : state) {
        const std::int64_t frameCount = std::int64_t(210) * fps;
        for (std::int64_t n = 0; n < frameCount; ++n) {
            clock.SetCount(n * clock.Frequency() / fps);
            const std::uint64_t culledBefore = CulledSoFar(*engine);
            const gfx::DrawCallTimes drawBefore = gfx::DrawCallTotals();
            const std::uint64_t oursBefore = allocationsOurs, driverBefore = allocationsDriver;
            counting = true;
            const std::uint64_t t0 = gfx::ThreadCpuNs();
            demo.Update();
            const std::uint64_t t1 = gfx::ThreadCpuNs();
            engine->Present();
            const std::uint64_t t2 = gfx::ThreadCpuNs();
            counting = false;
            const gfx::DrawCallTimes drawAfter = gfx::DrawCallTotals();

            std::string key;
            for (DemoPart* part : demo.ActiveParts()) key += (key.empty() ? "" : "+") + names[part];
            if (key.empty()) key = "(none)";
            if (!groups.count(key)) order.push_back(key);
            const double drawMs = double(drawAfter.threadNs - drawBefore.threadNs) * 1e-6;
            const FrameFigures figures{double(t1 - t0) * 1e-6 - drawMs,  drawMs,
                                       double(t2 - t1) * 1e-6,           allocationsOurs - oursBefore,
                                       allocationsDriver - driverBefore, CulledSoFar(*engine) - culledBefore};
            groups[key].push_back(figures);
            if (csv)
                std::fprintf(csv, "%lld,%lld,%s,%.4f,%.4f,%.4f,%llu,%llu\n", (long long)n, (long long)(n * 1000 / fps),
                             key.c_str(), figures.ownMs, figures.drawMs, figures.presentMs,
                             (unsigned long long)figures.allocations, (unsigned long long)figures.culled);
            ++frames;
        }
    }
    gfx::SetDrawTiming(false);
    if (csv) std::fclose(csv);
    PrintTable(order, groups, width, height, fps);

    std::vector<double> own;
    std::uint64_t allocations = 0;
    for (const auto& [key, rows] : groups)
        for (const FrameFigures& f : rows) {
            own.push_back(f.ownMs);
            allocations += f.allocations;
        }
    state.counters["own_ms_median"] = Percentile(own, 0.5);
    state.counters["own_ms_p99"] = Percentile(own, 0.99);
    state.counters["allocations_per_frame"] = double(allocations) / double(std::max<std::int64_t>(frames, 1));

    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i]) Timeline[i].destroy(parts[i]);
    SetLoaderEngine(nullptr);
    std::filesystem::current_path(previous);
}
BENCHMARK(BM_ShowFrames)->ArgNames({"w", "h"})->Args({640, 480})->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
