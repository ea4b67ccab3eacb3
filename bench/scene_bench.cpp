// Paths: how fast a camera or light can be moved along a 100-point spline.
#include "headers/3dari/path.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

SplinePath HundredPointPath()
{
    SplinePath path;
    for (int i = 0; i < 100; ++i) {
        const float a = static_cast<float>(i) * 0.37f;
        path.AddPoint(Vector3(std::cos(a) * (50.0f + static_cast<float>(i)), static_cast<float>(i % 7) * 3.0f,
                              std::sin(a) * (50.0f + static_cast<float>(i))));
    }
    return path;
}

// u walks the whole curve in steps that do not repeat a table entry.
void EvaluateAlong(benchmark::State& state, byte arcLength)
{
    SplinePath path = HundredPointPath();
    path.SetArcLength(arcLength);
    path.Evaluate(0.5f);  // builds the table outside the timing
    float u = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(path.Evaluate(u));
        u += 0.000123f;
        if (u > 1.0f) u -= 1.0f;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PathEvaluateArcLength(benchmark::State& state) { EvaluateAlong(state, 1); }
void BM_PathEvaluateParameter(benchmark::State& state) { EvaluateAlong(state, 0); }

void BM_PathBuildArcLengthTable(benchmark::State& state)
{
    SplinePath path = HundredPointPath();
    for (auto _ : state) {
        path.BuildArcLengthTable();
        benchmark::DoNotOptimize(path.ArcTableEntry(path.ArcTableSize() - 1));
    }
    state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_PathEvaluateArcLength);
BENCHMARK(BM_PathEvaluateParameter);
BENCHMARK(BM_PathBuildArcLengthTable);
