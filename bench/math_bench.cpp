// Costs of the shared math operations that run per vertex or per object every frame.
#include "headers/3dari/math.h"

#include <benchmark/benchmark.h>

namespace {

// All three scale factors are nonzero, so the matrix can be inverted, which the product and
// inverse benchmarks rely on.
Matrix4 SomeMatrix()
{
    Matrix4 m;
    m.SetRotation(0.3f, -1.1f, 2.0f);
    m.Scale(2.0f, 0.5f, 3.0f);
    m.Translate(4.0f, -5.0f, 6.0f);
    return m;
}

void BM_Matrix4Product(benchmark::State& state)
{
    // b undoes a, so the first product is the identity up to rounding. a is kept between passes,
    // so each product depends on the one before.
    Matrix4 a = SomeMatrix(), b = SomeMatrix().Inverse();
    for (auto _ : state) {
        a *= b;
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_Matrix4Product);

void BM_Matrix4Inverse(benchmark::State& state)
{
    const Matrix4 a = SomeMatrix();
    for (auto _ : state) {
        Matrix4 inv = a.Inverse();
        benchmark::DoNotOptimize(inv);
    }
}
BENCHMARK(BM_Matrix4Inverse);

void BM_Matrix4Rotate(benchmark::State& state)
{
    Matrix4 m;
    for (auto _ : state) {
        m.SetRotation(0.1f, 0.2f, 0.3f);
        benchmark::DoNotOptimize(m);
    }
}
BENCHMARK(BM_Matrix4Rotate);

void BM_TransformPoint(benchmark::State& state)
{
    const Matrix4 m = SomeMatrix();
    Vector3 v(1.0f, 2.0f, 3.0f);
    for (auto _ : state) {
        // v is transformed in place, so each pass starts from the result of the previous one.
        v.TransformPoint(m);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_TransformPoint);

void BM_Random(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(Random(1.0f));
}
BENCHMARK(BM_Random);

void BM_ToARGB(benchmark::State& state)
{
    // Built outside the loop, so only the conversion to a packed colour is timed.
    const ColorRGBA c(0.2f, 0.4f, 0.6f, 0.8f);
    for (auto _ : state) benchmark::DoNotOptimize(c.ToARGB());
}
BENCHMARK(BM_ToARGB);

}  // namespace
