// Noise: coherent noise that tiles, fractal sums of it, cellular noise, and a seeded generator.
//
// What it does: Perlin gradient noise (stb_perlin, libstb-dev) that repeats every `period`
// units on x and y (a power of two up to 256), so a texture painted from it over exactly one
// period joins its own edges without a seam; fractal sums of it (fbm, turbulence, ridged), each
// octave twice as fine with its period doubled so the sum tiles too; Worley cellular noise with
// the distances to the nearest and second nearest feature point, tiling over a whole number of
// cells; and Pcg, a small seeded generator for everything else random in the generator (never the
// show's own sequence, which the show's timing depends on).
//
// What it does not: no 3D fields beyond a z slice (z picks an independent slice), no simplex
// noise, no periods that are not powers of two for Perlin.
//
// How it fails: a Perlin period that is not a power of two (or above 256) is rounded down to one:
// the noise still works, it just tiles at the rounded period. Same arguments, same values, on every
// run and machine that rounds floats alike.
#pragma once

#include <cstdint>

namespace makedata {

// PCG32: a small, fast, seeded generator with a fixed, documented sequence.
class Pcg {
public:
    explicit Pcg(uint64_t seed, uint64_t stream = 54u);
    uint32_t Next();
    // 0 <= value < 1
    float Uniform();
    // lo <= value < hi
    float Range(float lo, float hi) { return lo + (hi - lo) * Uniform(); }
    // 0 <= value < n (n > 0)
    int Below(int n);

private:
    uint64_t state_ = 0;
    uint64_t inc_ = 0;
};

// An integer hash to 0..1 of a lattice point and a seed.
float Hash01(int x, int y, uint32_t seed);

// Value noise 0..1 at (x, y): Hash01 at the lattice points, blended with a smoothstep; it does not tile.
float ValueNoise(float x, float y, uint32_t seed);
// Value noise summed over `octaves` layers, each 2.03 times as fine and half as strong, normalised to 0..1.
float ValueFbm(float x, float y, int octaves, uint32_t seed);

// Perlin noise about -1..1 at (x, y) in noise units, tiling every periodX/periodY units.
float Perlin(float x, float y, int periodX, int periodY, int seed, float z = 0.0f);

struct FractalParams {
    int octaves = 5;
    float gain = 0.5f;  // amplitude factor per octave
};

// Sums of octaves, each with twice the frequency and period. All tile like Perlin.
// Fbm: about -1..1 (normalised by the amplitudes' sum).
float Fbm(float x, float y, int periodX, int periodY, int seed, const FractalParams& p = {});
// Turbulence: sum of |noise|, 0..about 1.
float Turbulence(float x, float y, int periodX, int periodY, int seed, const FractalParams& p = {});
// Ridged: sum of (1 - |noise|)^2, 0..1, sharp crests where the noise crosses zero.
float Ridged(float x, float y, int periodX, int periodY, int seed, const FractalParams& p = {});

struct WorleyResult {
    float f1 = 0.0f;  // distance to the nearest feature point, in cells
    float f2 = 0.0f;  // distance to the second nearest
    uint32_t id = 0;  // a number of the nearest point's cell (stable, for colouring each cell)
};

// Cellular noise over a lattice of cellsX by cellsY cells, one feature point a cell, the
// lattice wrapping so the pattern tiles over (0..cellsX, 0..cellsY). `jitter` 0..1 moves the
// points from the cell centres.
WorleyResult Worley(float x, float y, int cellsX, int cellsY, uint32_t seed, float jitter = 1.0f);

}  // namespace makedata
