// The shell's per-frame costs (sequencer, message queue) and how fast the music decodes offline.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "demo/demo.h"
#include "demo/startup.h"
#include "demo/window.h"
#include "platform/os/clock.h"
#include "platform/os/messages.h"
#include "platform/os/window.h"
#include "platform/sound/music.h"
#include "tests/platform/sound/xm_fixture.h"

namespace {

class IdlePart : public DemoPart {
public:
    void Render() override { benchmark::DoNotOptimize(this); }
};

// One frame of the sequencer with the show's seven windows, 60 frames a second through the whole timeline.
void BM_DemoUpdate(benchmark::State& state)
{
    VirtualClock clock(1000000000);
    ScopedCounterSource use(&clock);
    IdlePart parts[7];
    std::unique_ptr<Demo> demo;
    int64_t frame = 0;
    auto restart = [&] {
        demo = std::make_unique<Demo>(nullptr);
        for (int i = 0; i < 7; ++i) {
            parts[i].SetStartDuration(Timeline[i].startMs, Timeline[i].durationMs);
            demo->AddPart(&parts[i]);
        }
        clock.SetCount(0);
        demo->Start();
        frame = 0;
    };
    restart();
    for (auto _ : state) {
        clock.SetCount(frame * 1000000000 / 60);
        demo->Update();
        if (++frame == 210 * 60) {
            state.PauseTiming();
            restart();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_DemoUpdate);

intptr_t Sink(WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) { return intptr_t(wp); }

// What the real-time loop pays each frame for an empty queue.
void BM_PeekEmptyQueue(benchmark::State& state)
{
    ResetWindowSystem();
    Message m;
    for (auto _ : state) benchmark::DoNotOptimize(PeekMessage(&m, true));
}
BENCHMARK(BM_PeekEmptyQueue);

// One message through the queue to a window procedure.
void BM_PostPeekDispatch(benchmark::State& state)
{
    ResetWindowSystem();
    WindowClass wc;
    wc.name = "Bench";
    wc.procedure = Sink;
    RegisterClass(wc);
    WindowHandle w = CreateWindow("Bench", "b", WindowStyle::MessageOnly, 0, 0, 1, 1);
    Message m;
    for (auto _ : state) {
        PostMessage(w, Msg::MouseMove, 1, 2);
        PeekMessage(&m, true);
        benchmark::DoNotOptimize(DispatchMessage(m));
    }
    ResetWindowSystem();
}
BENCHMARK(BM_PostPeekDispatch);

// Offline decoding: the show's song when it has been built (VORN_SHOW_DIR), else a one-channel module.
// The counter "realtime" is seconds of music decoded per second of work.
void BM_RenderSong(benchmark::State& state)
{
    std::string path;
    if (const char* dir = std::getenv("VORN_SHOW_DIR")) path = std::string(dir) + "/data/GOTH03.XM";
    if (path.empty() || ::access(path.c_str(), R_OK) != 0) {
        path = "/tmp/vorn_bench_tiny_" + std::to_string(::getpid()) + ".xm";
        xmfixture::WriteFile(path, xmfixture::TinyXm());
    }
    const double seconds = 10.0;
    std::vector<float> samples;
    for (auto _ : state) {
        if (!MusicRenderSong(path, 250, {}, seconds, &samples)) {
            state.SkipWithError("song does not load");
            break;
        }
        benchmark::DoNotOptimize(samples.data());
    }
    state.counters["realtime"] =
        benchmark::Counter(double(samples.size()) / 2 / MusicMixRate * state.iterations(), benchmark::Counter::kIsRate);
    state.SetLabel(path);
}
BENCHMARK(BM_RenderSong)->Unit(benchmark::kMillisecond);

}  // namespace
