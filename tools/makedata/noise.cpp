/*
 * Supplies random and coherent values: tiling gradient noise with its fractal sums, cellular
 * noise, plain value noise and a seeded generator. The three fractal sums share one octave loop
 * and differ only in the shaping function they hand it; the loop calls Perlin on a separate z
 * slice for each octave. Worley and ValueNoise take their randomness from Hash01, a pure function
 * of its arguments, so only Pcg carries state and gives results that depend on call order.
 */
#include "tools/makedata/noise.h"

#define STB_PERLIN_IMPLEMENTATION
#include <stb/stb_perlin.h>

#include <algorithm>
#include <cmath>

namespace makedata {

Pcg::Pcg(uint64_t seed, uint64_t stream)
{
    // The low bit is forced on because the generator reaches its full period of 2^64 only with an
    // odd increment; stream 54 gives 109.
    inc_ = (stream << 1u) | 1u;
    // Starting from state 0, this step leaves state_ equal to inc_; the seed is then added and the
    // second step mixes it in. Changing the order changes every sequence.
    Next();
    state_ += seed;
    Next();
}

uint32_t Pcg::Next()
{
    const uint64_t old = state_;
    state_ = old * 6364136223846793005ull + inc_;
    const uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const uint32_t rot = static_cast<uint32_t>(old >> 59u);
    // When rot is 0 the left shift would be 32, which is undefined for a 32-bit value; the mask
    // turns it into 0.
    return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

// Only 24 bits are kept because a float holds them exactly: the largest result is
// 16777215/16777216, so rounding cannot reach 1.
float Pcg::Uniform() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }

// For n of 1 or less no number is drawn, so the sequence does not advance.
int Pcg::Below(int n) { return n <= 1 ? 0 : static_cast<int>(Next() % static_cast<uint32_t>(n)); }

float Hash01(int x, int y, uint32_t seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return static_cast<float>(h & 0xffffffu) / static_cast<float>(0x1000000);
}

namespace {

int PowerOfTwoAtMost(int v)
{
    if (v <= 0) return 0;
    // The cap comes before the search: 300 becomes 256, 100 becomes 64.
    v = std::min(v, 256);
    int p = 1;
    while (p * 2 <= v) p *= 2;
    return p;
}

// stb's wrap takes the period as an int that must be a power of two; 256 is its natural one.
int WrapArg(int period) { return PowerOfTwoAtMost(period) & 255; }

// Each octave gets its own slice, so octaves do not line up at the lattice points.
float Octave(float x, float y, int px, int py, int seed, int o)
{
    return Perlin(x, y, px, py, seed, 17.31f * static_cast<float>(o));
}

template <typename F>
float Fractal(float x, float y, int periodX, int periodY, int seed, const FractalParams& p, F shape)
{
    float sum = 0.0f, amp = 1.0f, norm = 0.0f;
    int px = PowerOfTwoAtMost(periodX), py = PowerOfTwoAtMost(periodY);
    for (int o = 0; o < std::max(p.octaves, 1); ++o) {
        sum += shape(Octave(x, y, px, py, seed, o)) * amp;
        norm += amp;
        amp *= p.gain;
        x *= 2.0f;
        y *= 2.0f;
        // Coordinates and periods double together, so each octave still repeats over the base
        // period. At the cap this holds too: from period 64 the fourth octave spans 512 units, two
        // repeats of 256.
        px = std::min(px * 2, 256);
        py = std::min(py * 2, 256);
    }
    return sum / norm;
}

}  // namespace

float Perlin(float x, float y, int periodX, int periodY, int seed, float z)
{
    return stb_perlin_noise3_seed(x, y, z, WrapArg(periodX), WrapArg(periodY), 0, seed);
}

float Fbm(float x, float y, int periodX, int periodY, int seed, const FractalParams& p)
{
    return Fractal(x, y, periodX, periodY, seed, p, [](float n) { return n; });
}

float Turbulence(float x, float y, int periodX, int periodY, int seed, const FractalParams& p)
{
    return Fractal(x, y, periodX, periodY, seed, p, [](float n) { return std::fabs(n); });
}

float Ridged(float x, float y, int periodX, int periodY, int seed, const FractalParams& p)
{
    return Fractal(x, y, periodX, periodY, seed, p, [](float n) {
        const float r = 1.0f - std::fabs(n);
        return r * r;
    });
}

WorleyResult Worley(float x, float y, int cellsX, int cellsY, uint32_t seed, float jitter)
{
    cellsX = std::max(cellsX, 1);
    cellsY = std::max(cellsY, 1);
    const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
    WorleyResult r;
    r.f1 = r.f2 = 1e9f;
    // Two cells each way, because the second nearest point can lie beyond the adjacent cells.
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            const int gx = cx + dx, gy = cy + dy;
            // The remainder of a negative number is negative, hence the second step: -1 with 4
            // cells gives 3.
            const int wx = ((gx % cellsX) + cellsX) % cellsX, wy = ((gy % cellsY) + cellsY) % cellsY;
            // The hash uses the wrapped cell but the position the unwrapped one, so a point
            // repeats across the edge while its distance stays true.
            const float fx = static_cast<float>(gx) + 0.5f + (Hash01(wx, wy, seed) - 0.5f) * jitter;
            const float fy = static_cast<float>(gy) + 0.5f + (Hash01(wx, wy, seed + 7919u) - 0.5f) * jitter;
            const float d = std::sqrt((fx - x) * (fx - x) + (fy - y) * (fy - y));
            if (d < r.f1) {
                r.f2 = r.f1;
                r.f1 = d;
                r.id = static_cast<uint32_t>(wy * cellsX + wx);
            } else if (d < r.f2) {
                r.f2 = d;
            }
        }
    return r;
}

float ValueNoise(float x, float y, uint32_t seed)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    const float a = Hash01(ix, iy, seed), b = Hash01(ix + 1, iy, seed);
    const float c = Hash01(ix, iy + 1, seed), d = Hash01(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

float ValueFbm(float x, float y, int octaves, uint32_t seed)
{
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += ValueNoise(x, y, seed + static_cast<uint32_t>(o) * 101u) * amp;
        norm += amp;
        x *= 2.03f;
        y *= 2.03f;
        amp *= 0.5f;
    }
    return sum / norm;
}

}  // namespace makedata
