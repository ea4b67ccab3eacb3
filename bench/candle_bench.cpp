// The candle's stencil shadows: the candle's volume rebuilt for the flickering light (every frame), and whole
// frames of the candle part over its generated scene with and without the shadows, and of the finale over its
// demon, finished on the software rasteriser (read back) so that every pass is counted. The frames are
// 640x480, or the size in VORN_BENCH_SIZE (for example 1024x768).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "demo/parts/candle_part.h"
#include "demo/parts/finale_part.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/lights.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/scene.h"
#include "headers/3dari/settings.h"
#include "platform/gfx/device.h"
#include "tools/makedata/scenes/candle.h"
#include "tools/makedata/scenes/finale.h"

#include <cstdio>
#include <cstdlib>

namespace {

namespace fs = std::filesystem;

// One engine, one data folder and one part for all the benchmarks of the run.
struct CandleSetup {
    std::unique_ptr<EngineFactory> factory;
    std::unique_ptr<Engine> engine;
    CandlePart* part = nullptr;
    FinalePart* finale = nullptr;
    std::string problem;

    CandleSetup()
    {
        const fs::path folder = fs::temp_directory_path() / ("vorn_candle_bench_" + std::to_string(::getpid()));
        std::string error;
        if (!makedata::WriteCandleScene((folder / "data").string(), error) ||
            !makedata::WriteFinaleScene((folder / "data").string(), error)) {
            problem = error;
            return;
        }
        try {
            factory = std::make_unique<EngineFactory>();
            EngineSettings settings = LoadSettings(VORN_SOURCE_DIR "/config/ve3dinit.conf");
            settings.width = 640;
            settings.height = 480;
            if (const char* size = std::getenv("VORN_BENCH_SIZE"))
                std::sscanf(size, "%dx%d", &settings.width, &settings.height);
            engine.reset(factory->CreateEngine(nullptr, 0, &settings));
        } catch (const EngineInitException& e) {
            problem = e.message();
            return;
        }
        if (!engine) {
            problem = factory->NoEngineReason();
            return;
        }
        fs::current_path(folder);
        SetLoaderEngine(engine.get());
        part = new CandlePart(engine.get());
        part->RestartClock();
        if (!part->GetScene()) problem = "the candle scene did not load";
        finale = new FinalePart(engine.get());
        finale->RestartClock();
        if (!finale->GetScene()) problem = "the demon scene did not load";
    }
};

CandleSetup& Setup()
{
    static CandleSetup setup;
    return setup;
}

void BM_CandleVolumeRebuild(benchmark::State& state)
{
    CandleSetup& s = Setup();
    if (!s.problem.empty()) {
        state.SkipWithError(s.problem.c_str());
        return;
    }
    Mesh* candle = s.part->GetScene()->FindMesh("Candle");
    Light* light = s.part->CandleLight();
    Light* const lights[] = {light};
    for (auto _ : state) {
        candle->BuildShadowVolumes(lights, 1);
        benchmark::DoNotOptimize(candle->ShadowVolume(0));
    }
    state.counters["faces"] = double(candle->Geometry()->FaceCount(0));
    state.counters["volume vertices"] = double(candle->ShadowVolume(0)->VertexCount(0));
}

void CandleFrame(benchmark::State& state, byte shadows)
{
    CandleSetup& s = Setup();
    if (!s.problem.empty()) {
        state.SkipWithError(s.problem.c_str());
        return;
    }
    s.part->GetScene()->SetShadows(shadows);
    std::vector<uint32_t> pixels;
    uint32_t w = 0, h = 0;
    for (auto _ : state) {
        s.part->Render();
        s.engine->Present();
        s.engine->GetDevice()->ReadBackBuffer(&pixels, &w, &h);
    }
    // What one frame sends: the draw list twice (without lights, then lit), the volumes twice into the stencil
    // buffer, then the bottle and the flame; without shadows the draw list once.
    Scene* scene = s.part->GetScene();
    double triangles = 0, draws = 0, volumeTriangles = 0, volumes = 0;
    for (Mesh* m : scene->Meshes()) {
        triangles += m->Geometry()->FaceCount(0);
        ++draws;
        if (m->ShadowVolume(0)) {
            volumeTriangles += m->ShadowVolume(0)->VertexCount(0) / 3.0;
            ++volumes;
        }
    }
    if (shadows) {
        triangles = 2 * triangles + 2 * volumeTriangles;
        draws = 2 * draws + 2 * volumes;
    }
    triangles += s.part->Bottle()->Geometry()->FaceCount(0) + s.part->Flame()->Geometry()->FaceCount(0);
    draws += 2;
    state.counters["triangles"] = triangles;
    state.counters["draws"] = draws;
    s.part->GetScene()->SetShadows(1);
}

void BM_FinaleFrame(benchmark::State& state)
{
    CandleSetup& s = Setup();
    if (!s.problem.empty()) {
        state.SkipWithError(s.problem.c_str());
        return;
    }
    std::vector<uint32_t> pixels;
    uint32_t w = 0, h = 0;
    for (auto _ : state) {
        s.finale->Render();
        s.engine->Present();
        s.engine->GetDevice()->ReadBackBuffer(&pixels, &w, &h);
    }
    double triangles = 0, draws = 0;
    for (Mesh* m : s.finale->GetScene()->Meshes()) triangles += m->Geometry()->FaceCount(0), ++draws;
    state.counters["triangles"] = triangles;
    state.counters["draws"] = draws;
}

void BM_CandleFrameWithShadows(benchmark::State& state) { CandleFrame(state, 1); }
void BM_CandleFrameWithoutShadows(benchmark::State& state) { CandleFrame(state, 0); }

}  // namespace

BENCHMARK(BM_CandleVolumeRebuild);
BENCHMARK(BM_CandleFrameWithShadows)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_CandleFrameWithoutShadows)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_FinaleFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);
