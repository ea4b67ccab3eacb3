// Scene loading: a 60 000-face scene file read by our loader (with its normals cache and
// computing the normals) and by lib3ds, an independent reader, in one run. Our loads run
// on an engine without a device, so they parse, build meshes and supply normals but
// upload nothing, which is what lib3ds does too (it has no normals to compute); the last
// benchmark adds the upload to a headless GL device.
#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/scene.h"
#include "platform/gfx/device.h"
#include "tools/makedata/scene3ds_writer.h"

#include <benchmark/benchmark.h>

#include <lib3ds/file.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The files, written once: "cached.3ds" with its normals cache beside it, "plain.3ds"
// (the same bytes) without one.
struct Files {
    fs::path folder;
    std::string cached;
    std::string plain;

    Files()
    {
        folder = fs::temp_directory_path() / ("vorn_loader_bench_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        cached = (folder / "cached.3ds").string();
        plain = (folder / "plain.3ds").string();
        // A 300 x 100 grid: 30 351 vertices, 60 000 faces, one textured material.
        Scene3ds scene;
        scene.AddMaterial("m").Map(0, "big.jpg");
        Mesh3ds& mesh = scene.AddMesh("Big");
        const int cols = 300, rows = 100;
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= cols; ++c) mesh.vertices.push_back(Vector3(float(c), float(r), float((c * r) % 7)));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const word a = word(r * (cols + 1) + c), b = word(a + 1), d = word(a + cols + 1), e = word(d + 1);
                mesh.faces.push_back(Face3ds{a, b, e});
                mesh.faces.push_back(Face3ds{a, e, d});
            }
        mesh.SetMaterial("m");
        std::string error;
        if (!WriteScene3dsFile(scene, cached, error) || !WriteScene3dsFile(scene, plain, error))
            std::fprintf(stderr, "cannot write the scene: %s\n", error.c_str());
    }
    ~Files() { fs::remove_all(folder); }
};

Files& TheFiles()
{
    static Files files;
    return files;
}

void LoadWithOurs(benchmark::State& state, Engine* engine, const std::string& file, bool makeCacheFirst)
{
    SetLoaderEngine(engine);
    SetTexturePath(TheFiles().folder.string() + "/");
    if (makeCacheFirst) {
        SetWriteNormals(1);
        Scene* scene = nullptr;
        if (LoadScene(file, &scene)) DeleteLoadedScene(scene);
    }
    SetWriteNormals(0);
    for (auto _ : state) {
        Scene* scene = nullptr;
        if (!LoadScene(file, &scene)) {
            state.SkipWithError(LastLoadError().c_str());
            break;
        }
        benchmark::DoNotOptimize(scene);
        state.PauseTiming();
        DeleteLoadedScene(scene);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 60000);
    SetLoaderEngine(nullptr);
}

void BM_Load60kFacesLib3ds(benchmark::State& state)
{
    const std::string& file = TheFiles().plain;
    for (auto _ : state) {
        Lib3dsFile* read = lib3ds_file_load(file.c_str());
        if (!read) {
            state.SkipWithError("lib3ds could not read the file");
            break;
        }
        benchmark::DoNotOptimize(read);
        state.PauseTiming();
        lib3ds_file_free(read);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 60000);
}

void BM_Load60kFacesOursWithNormalsCache(benchmark::State& state)
{
    Engine engine;  // no device: nothing is uploaded
    LoadWithOurs(state, &engine, TheFiles().cached, true);
}

void BM_Load60kFacesOursComputingNormals(benchmark::State& state)
{
    Engine engine;
    LoadWithOurs(state, &engine, TheFiles().plain, false);
}

void BM_Load60kFacesOursWithCacheOnDevice(benchmark::State& state)
{
    gfx::PresentParameters params;
    params.backBufferWidth = 64;
    params.backBufferHeight = 64;
    params.backBufferFormat = gfx::Format::X8R8G8B8;
    gfx::GraphicsDevice* device = nullptr;
    std::string reason;
    gfx::CreateGlDevice(params, nullptr, &device, &reason);
    if (!device) {
        state.SkipWithError(("no headless device: " + reason).c_str());
        return;
    }
    Engine engine;
    EngineSetup setup;
    setup.device.reset(device);
    setup.backBufferFormat = gfx::Format::X8R8G8B8;
    engine.Start(std::move(setup));
    LoadWithOurs(state, &engine, TheFiles().cached, true);
}

BENCHMARK(BM_Load60kFacesLib3ds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load60kFacesOursWithNormalsCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load60kFacesOursComputingNormals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load60kFacesOursWithCacheOnDevice)->Unit(benchmark::kMillisecond);

}  // namespace
