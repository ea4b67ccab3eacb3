// Costs of the texture path before the GPU: decoding the pictures the show
// loads, shrinking an oversized one, and regenerating mip levels on the CPU.
// The per-channel box filter below is the plain form of the 2x2 filter, kept
// here to show what the two-channels-per-operation form in mip_filter.cpp buys.
#include "platform/gfx/image_file.h"
#include "platform/gfx/mip_filter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

// A picture with smooth areas and edges, like the show's textures.
gfx::Image Picture(std::uint32_t w, std::uint32_t h)
{
    gfx::Image img;
    img.width = w;
    img.height = h;
    // The width is widened before multiplying, so the pixel count cannot wrap at 32 bits.
    img.pixels.resize(std::size_t(w) * h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // v stays within 0 to 1, so red is a smooth wave that fits in a byte. Green is a fine
            // pattern from the xor, and blue is a checkerboard of 16-pixel squares with hard
            // edges. At x = 20, y = 5 green is 17 and blue is 200.
            const double v = 0.5 + 0.5 * std::sin(x * 0.05) * std::cos(y * 0.07);
            const std::uint32_t r = std::uint32_t(255 * v), g = (x ^ y) & 0xFF, b = ((x / 16 + y / 16) & 1) ? 200 : 30;
            img.pixels[std::size_t(y) * w + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    return img;
}

void BM_DecodeJpeg(benchmark::State& state)
{
    const std::uint32_t side = std::uint32_t(state.range(0));
    const gfx::Image img = Picture(side, side);
    std::vector<std::uint8_t> file;
    std::string reason;
    // The file is encoded once, before the loop, so only decoding is timed.
    gfx::EncodeJpeg(img.pixels.data(), side, side, 0, 90, &file, &reason);
    gfx::Image out;
    for (auto _ : state) {
        gfx::DecodeImage(file.data(), file.size(), &out, &reason);
        benchmark::DoNotOptimize(out.pixels.data());
    }
    // Items are pixels, so the rates for different sides can be compared directly.
    state.SetItemsProcessed(state.iterations() * side * side);
    state.counters["file_kB"] = double(file.size()) / 1024.0;
}
BENCHMARK(BM_DecodeJpeg)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_DecodePng(benchmark::State& state)
{
    const std::uint32_t side = std::uint32_t(state.range(0));
    const gfx::Image img = Picture(side, side);
    std::vector<std::uint8_t> file;
    std::string reason;
    gfx::EncodePng(img.pixels.data(), side, side, 0, gfx::PngAlpha::Keep, &file, &reason);
    gfx::Image out;
    for (auto _ : state) {
        gfx::DecodeImage(file.data(), file.size(), &out, &reason);
        benchmark::DoNotOptimize(out.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_DecodePng)->Arg(512)->Unit(benchmark::kMillisecond);

void BM_EncodeJpeg(benchmark::State& state)
{
    const gfx::Image img = Picture(512, 512);
    std::vector<std::uint8_t> file;
    std::string reason;
    for (auto _ : state) {
        gfx::EncodeJpeg(img.pixels.data(), 512, 512, 0, 90, &file, &reason);
        benchmark::DoNotOptimize(file.data());
    }
    state.SetItemsProcessed(state.iterations() * 512 * 512);
}
BENCHMARK(BM_EncodeJpeg)->Unit(benchmark::kMillisecond);

// Shrinking a picture twice the largest texture, at an uneven ratio (3:2).
void BM_ScaleDown(benchmark::State& state)
{
    const gfx::Image img = Picture(1536, 1536);
    for (auto _ : state) {
        // ScaleImageDown changes the image it is given, so each iteration needs a fresh copy. The
        // copy is part of the measured time: 1536 x 1536 x 4 bytes, or 9 MiB.
        gfx::Image copy = img;
        gfx::ScaleImageDown(&copy, 1024, 1024);
        benchmark::DoNotOptimize(copy.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * 1536 * 1536);
}
BENCHMARK(BM_ScaleDown)->Unit(benchmark::kMillisecond);

void BM_MipChain(benchmark::State& state)
{
    const std::uint32_t side = std::uint32_t(state.range(0));
    const gfx::Image img = Picture(side, side);
    for (auto _ : state) {
        auto chain = gfx::BuildMipChain(img.pixels.data(), side, side);
        benchmark::DoNotOptimize(chain.data());
    }
    // Only the pixels of the base picture are counted; the smaller levels together add about a
    // third more.
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_MipChain)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

// The same chain with one channel at a time, for comparison.
void PerChannelStep(const std::uint32_t* src, std::uint32_t w, std::uint32_t h, std::uint32_t* dst)
{
    const std::uint32_t dw = gfx::MipLevelSize(w, 1), dh = gfx::MipLevelSize(h, 1);
    for (std::uint32_t y = 0; y < dh; ++y)
        for (std::uint32_t x = 0; x < dw; ++x) {
            // The clamp matters when a side has shrunk to 1: with w = 1, x1 becomes 0 instead of
            // 1, so the single column is read twice and the average stays correct.
            const std::uint32_t x1 = std::min(2 * x + 1, w - 1), y1 = std::min(2 * y + 1, h - 1);
            const std::uint32_t p[4] = {src[2 * y * w + 2 * x], src[2 * y * w + x1], src[y1 * w + 2 * x],
                                        src[y1 * w + x1]};
            std::uint32_t out = 0;
            for (int c = 0; c < 32; c += 8) {
                const std::uint32_t sum =
                    ((p[0] >> c) & 0xFF) + ((p[1] >> c) & 0xFF) + ((p[2] >> c) & 0xFF) + ((p[3] >> c) & 0xFF);
                // Adding 2 before the division rounds to nearest, with halves going up: 10, 10, 10
                // and 12 sum to 42 and give 11. The largest sum, 1020, gives 255, so a channel
                // never spills into the next one.
                out |= ((sum + 2) / 4) << c;
            }
            dst[y * dw + x] = out;
        }
}

void BM_MipChainPerChannel(benchmark::State& state)
{
    const std::uint32_t side = std::uint32_t(state.range(0));
    const gfx::Image img = Picture(side, side);
    for (auto _ : state) {
        std::vector<std::vector<std::uint32_t>> chain;
        const std::uint32_t* src = img.pixels.data();
        std::uint32_t w = side, h = side;
        // This only saves regrowth. src points into the pixel block of an inner vector, and that
        // block stays where it is even if the outer vector moves its elements.
        chain.reserve(gfx::MipLevelCount(side, side));
        // Runs until both sides are 1, so a side of 256 gives eight levels, from 128 down to 1.
        // The base picture itself is not stored in the chain.
        while (w > 1 || h > 1) {
            chain.emplace_back(std::size_t(gfx::MipLevelSize(w, 1)) * gfx::MipLevelSize(h, 1));
            PerChannelStep(src, w, h, chain.back().data());
            // src, w and h must move on together, because PerChannelStep uses w as the row length
            // of src.
            src = chain.back().data();
            w = gfx::MipLevelSize(w, 1);
            h = gfx::MipLevelSize(h, 1);
        }
        benchmark::DoNotOptimize(chain.data());
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
// The sizes and the unit match those of BM_MipChain, so the two sets of figures can be read side
// by side.
BENCHMARK(BM_MipChainPerChannel)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace
