// What the data generator's kits cost: the texture recipes at a common texture size, a fire loop
// as the hall uses it, and meshes (a polygonized distance shape, a finely cut grid) with the scene
// encoding. vorn-makedata runs during every build, so these set how many pictures a scene can afford.
#include "tools/makedata/fire_sim.h"
#include "tools/makedata/model_sdf.h"
#include "tools/makedata/picture_kit.h"
#include "tools/makedata/scene_kit.h"

#include <benchmark/benchmark.h>

namespace {

using namespace makedata;

// The first argument picks the recipe and the second gives the side of the square picture. The
// first must stay within 0 to 5: the switch sends any other value to Stone, but the label list
// below is indexed unchecked and holds six names in the order of the cases.
void BM_Recipe(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(1));
    for (auto _ : state) {
        Image img;
        switch (state.range(0)) {
        case 0:
            img = Bricks(size, size, BrickParams{});
            break;
        case 1:
            img = Flagstones(size, size, FlagstoneParams{});
            break;
        case 2:
            img = Rust(size, size, 1);
            break;
        case 3:
            img = Marble(size, size, 1);
            break;
        case 4:
            img = Wood(size, size, 1);
            break;
        default:
            img = Stone(size, size, 1);
            break;
        }
        benchmark::DoNotOptimize(img.Pixels().data());
    }
    state.SetLabel(
        std::vector<const char*>{"bricks", "flagstones", "rust", "marble", "wood", "stone"}[size_t(state.range(0))]);
}
// ArgsProduct crosses the two lists, so six recipes at one size make six runs; a second size would
// make twelve.
BENCHMARK(BM_Recipe)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {256}})->Unit(benchmark::kMillisecond);

void BM_FireLoop(benchmark::State& state)
{
    FireParams p;
    // The other parameters keep their defaults, so the argument alone sets how long the loop is.
    p.frames = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(SimulateFire(p).size());
}
BENCHMARK(BM_FireLoop)->Arg(52)->Unit(benchmark::kMillisecond);

void BM_JpegOf256(benchmark::State& state)
{
    // Made once before the loop, so painting the stone stays out of the JPEG time.
    const Image img = Stone(256, 256, 1);
    for (auto _ : state) {
        std::string error;
        benchmark::DoNotOptimize(WriteJpeg(img, "/tmp", "vorn_bench_kit.jpg", error, 90));
    }
}
BENCHMARK(BM_JpegOf256)->Unit(benchmark::kMillisecond);

void BM_PolygonizeBlob(benchmark::State& state)
{
    Bounds box;
    box.min = Vector3(-3, -3, -3);
    box.max = Vector3(3, 3, 3);
    box.empty = false;
    // The argument is in tenths of a unit: 1 gives cells of 0.1, 60 along each 6-unit side of the
    // box, and 2 gives cells of 0.2, 30 along each side, an eighth as many in all.
    const float cell = 0.1f * static_cast<float>(state.range(0));
    for (auto _ : state) {
        const Model m = Polygonize(
            [](const Vector3& p) {
                return SmoothUnion(SdSphere(p, Vector3(0, 1, 0), 1.2f),
                                   SdCapsule(p, Vector3(0, -2, 0), Vector3(0, 1, 0), 1.0f, 0.5f), 0.5f);
            },
            box, cell);
        state.counters["faces"] = static_cast<double>(m.FaceCount());
    }
}
BENCHMARK(BM_PolygonizeBlob)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_EncodeGridScene(benchmark::State& state)
{
    SceneBuilder b("bench");
    b.AddMaterial(MaterialSpec("m"));
    b.AddMesh("Floor", Grid(100, 100, 150, 150), {"m"});
    for (auto _ : state) {
        // A new vector on each pass makes the buffer grow from nothing, so that cost is counted
        // too.
        std::vector<byte> bytes;
        std::string error;
        benchmark::DoNotOptimize(b.Encode(bytes, error));
    }
}
BENCHMARK(BM_EncodeGridScene)->Unit(benchmark::kMillisecond);

}  // namespace
