// Reading configuration files: the shipped one, and junk that must stay linear in size
// (one huge line, and a "dontcareabout" list made mostly of separators).
#include "headers/3dari/settings.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string WriteTemp(const std::string& name, const std::string& contents)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vorn_bench_" + std::to_string(::getpid()) + "_" + name)).string();
    std::ofstream(path, std::ios::binary) << contents;
    return path;
}

void BM_LoadShippedStyleFile(benchmark::State& state)
{
    const std::string path =
        WriteTemp("small.conf", "; display\nfullscreen = false\nresolution = 800x600\nbpp = 32\nrefresh = 60\n"
                                "zbufferdepth = 24\ndevice = hal\ntnl = true\nantialiasing = none\n"
                                "flipchain = doublebuffering\nvsync = true\n"
                                "dontcareabout = bpp, refresh, alpha, zbufferdepth, tnl, flipchain, aamode, vsync\n");
    for (auto _ : state) benchmark::DoNotOptimize(LoadSettings(path));
    std::remove(path.c_str());
}
BENCHMARK(BM_LoadShippedStyleFile);

// One line of an unknown key, n bytes long: streamed past without being kept.
void BM_LoadHugeJunkLine(benchmark::State& state)
{
    const std::string path = WriteTemp("junk.conf", std::string(size_t(state.range(0)), 'a') + "\nbpp = 16\n");
    for (auto _ : state) benchmark::DoNotOptimize(LoadSettings(path));
    state.SetBytesProcessed(state.iterations() * state.range(0));
    state.SetComplexityN(state.range(0));
    std::remove(path.c_str());
}
BENCHMARK(BM_LoadHugeJunkLine)
    ->RangeMultiplier(4)
    ->Range(1 << 16, 1 << 26)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// A "dontcareabout" value of n separators before its one item: one linear pass.
void BM_DontCareSeparatorRun(benchmark::State& state)
{
    std::string line = "dontcareabout = ";
    for (int64_t i = 0; i < state.range(0); ++i) line += ", ";
    line += "tnl";
    for (auto _ : state) {
        EngineSettings s;
        ApplySettingsLine(s, line);
        benchmark::DoNotOptimize(s);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_DontCareSeparatorRun)
    ->RangeMultiplier(8)
    ->Range(1 << 10, 1 << 22)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
