// The hell part's costs: rewriting the surface of the generated "Blood" mesh each frame (its heights from the
// ripple, then its normals), alone and with the upload of the new vertices to the device; and whole frames of the
// part over the generated data at 640x480 and 1024x768.
#include "demo/parts/hell_part.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/geometry.h"
#include "headers/3dari/settings.h"
#include "platform/gfx/device.h"
#include "platform/os/clock.h"
#include "tests/tools/makedata/headless_engine.h"
#include "tools/makedata/scenes/hell.h"

#include "bench/show_engine.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace {

// The pool exactly as the generated scene holds it, turned back from the file's terms.
std::unique_ptr<GeometryBuffer> Pool(Engine* engine)
{
    const makedata::SceneBuilder scene = makedata::BuildHellScene();
    for (const Object3ds& object : scene.Scene().objects) {
        if (object.name != "Blood") continue;
        const Mesh3ds& mesh = std::get<Mesh3ds>(object.body);
        std::vector<Vertex> vertices;
        for (const Vector3& p : mesh.vertices) vertices.emplace_back(Vector3(p.x, p.z, p.y), 0.0f, 0.0f, ~0u);
        std::vector<Face> faces(mesh.faces.size());
        for (size_t i = 0; i < faces.size(); ++i) {
            faces[i].indices[0] = mesh.faces[i].a;
            faces[i].indices[1] = mesh.faces[i].c;
            faces[i].indices[2] = mesh.faces[i].b;
        }
        auto g = std::make_unique<GeometryBuffer>(1, engine);
        g->SetGeometry(vertices.data(), faces.data(), dword(vertices.size()), dword(faces.size()));
        return g;
    }
    return nullptr;
}

// Heights and normals, on the processor.
void BM_PoolRipple(benchmark::State& state)
{
    auto pool = Pool(nullptr);
    if (!pool) {
        state.SkipWithError("no Blood mesh in the scene");
        return;
    }
    float t = 0.0f;
    for (auto _ : state) {
        RippleSurface(pool.get(), t);
        benchmark::DoNotOptimize(pool->GetVertices(0));
        t += 1.0f / 60.0f;
    }
    state.counters["vertices"] = double(pool->VertexCount(0));
    state.counters["faces"] = double(pool->FaceCount(0));
}
BENCHMARK(BM_PoolRipple)->Unit(benchmark::kMicrosecond);

// Heights, normals and the refill of the vertex buffer that the next draw does.
void BM_PoolRippleAndUpload(benchmark::State& state)
{
    auto engine = HeadlessEngine(64, 64);
    if (!engine) {
        state.SkipWithError("no headless device");
        return;
    }
    auto pool = Pool(engine.get());
    float t = 0.0f;
    for (auto _ : state) {
        RippleSurface(pool.get(), t);
        benchmark::DoNotOptimize(pool->GetVertexBuffer(0));
        t += 1.0f / 60.0f;
    }
}
BENCHMARK(BM_PoolRippleAndUpload)->Unit(benchmark::kMicrosecond);

// Processor seconds of the whole process (every rasteriser thread included) so far.
double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Whole frames of the part over the generated data (the show folder beside this program's folder, or VORN_SHOW_DIR),
// a frame every 1/15 s of part time over its 40 s. Wall time depends on what else the machine runs; the counter
// cpu_ms_per_frame is the processor time of every thread of the process, which does not.
void BM_HellFrame(benchmark::State& state)
{
    const char* show = std::getenv("VORN_SHOW_DIR");
    const std::filesystem::path folder =
        show ? std::filesystem::path(show) : std::filesystem::read_symlink("/proc/self/exe").parent_path() / "../show";
    if (!std::filesystem::exists(folder / "data/geometry/hell.3ds")) {
        state.SkipWithError("no generated data/geometry/hell.3ds (set VORN_SHOW_DIR)");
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
    auto part = std::make_unique<HellPart>(engine.get());
    part->RestartClock();
    const double cpuBefore = ProcessCpuSeconds();
    int64_t frames = 0;
    for (auto _ : state) {
        clock.SetCount(0);
        part->RestartClock();
        clock.SetCount(int64_t((frames * 1000 / 15) % 40000) * clock.Frequency() / 1000);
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
BENCHMARK(BM_HellFrame)->Args({640, 480})->Args({1024, 768})->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace
