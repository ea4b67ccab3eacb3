// The hell part's pool: the cost per frame of rewriting the surface of the generated "Blood" mesh (its heights
// from the ripple, then its normals), alone and with the upload of the new vertices to the device.
#include "demo/parts/hell_part.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/geometry.h"
#include "platform/gfx/device.h"
#include "tools/makedata/scenes/hell.h"

#include <benchmark/benchmark.h>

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

std::unique_ptr<Engine> HeadlessEngine()
{
    gfx::PresentParameters params;
    params.backBufferWidth = 64;
    params.backBufferHeight = 64;
    params.backBufferFormat = gfx::Format::X8R8G8B8;
    gfx::GraphicsDevice* device = nullptr;
    std::string reason;
    gfx::CreateGlDevice(params, nullptr, &device, &reason);
    if (!device) return nullptr;
    auto engine = std::make_unique<Engine>();
    EngineSetup setup;
    setup.device.reset(device);
    setup.backBufferFormat = gfx::Format::X8R8G8B8;
    engine->Start(std::move(setup));
    return engine;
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
    auto engine = HeadlessEngine();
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

}  // namespace
