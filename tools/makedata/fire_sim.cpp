/*
 * Makes fire pictures in two ways: a stepped heat grid for loops, and a direct formula per pixel
 * for a still flame. SimulateFire owns one FireRun, steps it through the warm-up, then alternates
 * Picture and Step and blends the surplus pictures into the start. A step depends on the grid, the
 * sparks, the random generator and the step count left by the one before, so steps cannot be
 * skipped or reordered without changing the pictures. FlameSprite shares none of that state.
 */
#include "tools/makedata/fire_sim.h"

#include <algorithm>
#include <cmath>

namespace makedata {

namespace {

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The heat grid: row 0 at the top, heat rising towards it.
struct Field {
    int w = 0, h = 0;
    std::vector<float> v;
    Field(int width, int height)
        : w(width), h(height), v(static_cast<size_t>(width) * static_cast<size_t>(height), 0.0f)
    {}
    float& At(int x, int y) { return v[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]; }
    // Clamps to the nearest border cell, so samples beyond an edge repeat it. At does no such
    // check and needs coordinates inside the grid.
    float Get(int x, int y) const
    {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return v[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    }
};

class FireRun {
public:
    // The grid is at least 8 by 8, so the two source rows and the rows above them exist. next_ and
    // sparks_ take their size from heat_, which must stay declared before them.
    explicit FireRun(const FireParams& p)
        : p_(p), heat_(std::max(p.simWidth, 8), std::max(p.simHeight, 8)), next_(heat_), rng_(p.seed, 977u),
          sparks_(static_cast<size_t>(heat_.w), 0.0f)
    {}

    void Step()
    {
        const int w = heat_.w, h = heat_.h;
        // Keeping 15 bits makes the value non-negative and leaves room for the + 1 and + 2 that
        // give the draught and the cooling map separate noise.
        const int seed = static_cast<int>(p_.seed & 0x7fff);
        // The burning base: hot spots that flare and fade, under a smooth bump across the source.
        for (int x = 0; x < w; ++x) {
            float& s = sparks_[static_cast<size_t>(x)];
            // Keeps 70 percent of the old spark and adds 30 percent of a new target: a full flare
            // in about a third of the draws, otherwise at most 0.25. The second random number is
            // drawn only without a flare, so the order of columns and draws is part of the result.
            s = s * 0.7f + 0.3f * (rng_.Uniform() < 0.35f ? 1.0f : 0.25f * rng_.Uniform());
        }
        for (int x = 0; x < w; ++x) {
            const float fx = (static_cast<float>(x) + 0.5f) / static_cast<float>(w) - 0.5f;
            // With sourceWidth 0.6 the source is full up to 0.18 of the width from the centre and
            // gone at 0.30.
            const float bump = 1.0f - SmoothStep(p_.sourceWidth * 0.3f, p_.sourceWidth * 0.5f, std::fabs(fx));
            const float s = (sparks_[static_cast<size_t>(std::max(x - 1, 0))] + sparks_[static_cast<size_t>(x)] * 2.0f +
                             sparks_[static_cast<size_t>(std::min(x + 1, w - 1))]) *
                            0.25f;
            // Two rows are fed because the lowest computed row, h - 3, reads both one and two rows
            // down.
            heat_.At(x, h - 1) = bump * (0.5f + 0.7f * s);
            heat_.At(x, h - 2) = bump * (0.45f + 0.6f * s);
        }
        // Rise: each cell takes the heat of the cells below it, blown sideways by the draught
        // (a fraction of a cell, so rows do not shear apart).
        const float t = static_cast<float>(step_);
        for (int y = 0; y < h - 2; ++y) {
            const float fy = static_cast<float>(y) / static_cast<float>(h);  // 0 top, 1 bottom
            // The factor is 1.2 at the top and about 0.2 at the base, so the flame sways at its
            // tip and stays put at its root.
            const float wind = p_.draught * Perlin(fy * 3.0f, t * 0.03f, 0, 0, seed + 1) * (1.2f - fy);
            // The flame's half width at this height, as a fraction of the picture: full at the
            // base, narrowing towards the top.
            const float halfWidth = 0.5f * p_.sourceWidth * (0.12f + 0.88f * std::pow(fy, 0.8f));
            for (int x = 0; x < w; ++x) {
                const float sx = static_cast<float>(x) - wind;
                // floor, not a plain cast, keeps the weight in 0..1 left of the grid: x = 0 with
                // wind 0.3 gives -0.3, so column -1 and weight 0.7, and Get clamps the column.
                const int ix = static_cast<int>(std::floor(sx));
                const float tx = sx - static_cast<float>(ix);
                auto below = [&](int dx, int dy) {
                    return heat_.Get(ix + dx, y + dy) * (1.0f - tx) + heat_.Get(ix + dx + 1, y + dy) * tx;
                };
                // The weights 1 + 2 + 1 + 1 times 0.2 add up to 1, so rising spreads heat without
                // creating any; the loss comes from the cooling and the edge term below.
                const float rise = (below(-1, 1) + below(0, 1) * 2.0f + below(1, 1) + below(0, 2)) * 0.2f;
                // The cooling map moves up with the flame, so the holes it eats become tongues.
                const float fx = static_cast<float>(x) / static_cast<float>(w);
                const float cool =
                    Clamp01(0.5f + 0.8f * Fbm(fx * 10.0f, (static_cast<float>(y) + t) / static_cast<float>(w) * 3.5f, 0,
                                              0, seed + 2, {3, 0.5f}));
                // The floor on the divisor avoids a division by zero when sourceWidth is 0.
                const float side = std::fabs(fx - 0.5f) / std::max(halfWidth, 1e-3f);
                const float edge = 0.12f * SmoothStep(0.5f, 1.3f, side);
                // Cubing leaves most of the map mild and a few spots strong. With cooling 0.012
                // the loss runs from 0.0036 where cool is 0 to 0.0576 where it is 1; the max stops
                // heat from going negative.
                next_.At(x, y) = std::max(0.0f, rise - p_.cooling * (0.3f + 4.5f * cool * cool * cool) - edge);
            }
        }
        for (int x = 0; x < w; ++x) {
            // The loop above leaves out the source rows. Without this copy the swap would bring
            // back those of the step before, and Picture would draw them.
            next_.At(x, h - 1) = heat_.At(x, h - 1);
            next_.At(x, h - 2) = heat_.At(x, h - 2);
        }
        std::swap(heat_.v, next_.v);
        ++step_;
    }

    // The heat field drawn at picture size.
    Image Picture() const
    {
        Image img(p_.width, p_.height, Rgba(0, 0, 0, 1));
        const float sx = static_cast<float>(heat_.w) / static_cast<float>(p_.width);
        const float sy = static_cast<float>(heat_.h) / static_cast<float>(p_.height);
        for (int y = 0; y < p_.height; ++y) {
            // Measured at the pixel's centre: in a picture 128 high the bottom row gives 0.5 /
            // 128. A baseFade of 0 skips the fade, and with it a step of zero width.
            const float fromBottom = (static_cast<float>(p_.height - y) - 0.5f) / static_cast<float>(p_.height);
            const float fade = p_.baseFade > 0.0f ? SmoothStep(0.0f, p_.baseFade, fromBottom) : 1.0f;
            for (int x = 0; x < p_.width; ++x) {
                // Lines up pixel centres with cell centres: 128 pixels over 64 cells put pixel 0
                // at -0.25, between columns -1 and 0, and Get clamps the first.
                const float fx = (static_cast<float>(x) + 0.5f) * sx - 0.5f,
                            fy = (static_cast<float>(y) + 0.5f) * sy - 0.5f;
                const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
                const float tx = fx - static_cast<float>(ix), ty = fy - static_cast<float>(iy);
                const float top = heat_.Get(ix, iy) + (heat_.Get(ix + 1, iy) - heat_.Get(ix, iy)) * tx;
                const float bottom = heat_.Get(ix, iy + 1) + (heat_.Get(ix + 1, iy + 1) - heat_.Get(ix, iy + 1)) * tx;
                Rgba c = FirePalette((top + (bottom - top) * ty) * p_.brightness) * fade;
                // Alpha is set again because the fade multiplies the colour as a whole.
                c.a = 1.0f;
                img.At(x, y) = c;
            }
        }
        return img;
    }

private:
    FireParams p_;
    Field heat_, next_;
    Pcg rng_;
    std::vector<float> sparks_;
    int step_ = 0;
};

}  // namespace

// Channels come in one after another as heat grows: at 0.5 red is full, green partial and blue
// still zero. From 1.2 on the colour no longer changes.
Rgba FirePalette(float heat)
{
    const float t = std::max(heat, 0.0f);
    return Rgba(SmoothStep(0.04f, 0.4f, t), 0.92f * SmoothStep(0.3f, 0.85f, t), 0.8f * SmoothStep(0.75f, 1.2f, t),
                1.0f);
}

std::vector<Image> SimulateFire(const FireParams& p)
{
    const int frames = std::max(p.frames, 1);
    // No more pictures can be faded than the loop holds, which keeps out[k] in range below.
    const int fade = std::clamp(p.crossfade, 0, frames);
    FireRun run(p);
    for (int i = 0; i < p.warmup; ++i) run.Step();
    std::vector<Image> shot;
    for (int k = 0; k < frames + fade; ++k) {
        shot.push_back(run.Picture());
        for (int i = 0; i < std::max(p.stepsPerFrame, 1); ++i) run.Step();
    }
    // Frame k < fade is mostly the run's frame frames + k early on and its own frame later:
    // frame 0 is the step after the last frame, and the fade ends on the run's own frames.
    std::vector<Image> out(shot.begin(), shot.begin() + frames);
    for (int k = 0; k < fade; ++k) {
        // With 52 frames and a fade of 12, frame 0 is all picture 52, frame 6 is half picture 58
        // and half picture 6, and frame 12 is untouched. A fade of 0 never gets to this division.
        const float w = static_cast<float>(k) / static_cast<float>(fade);
        Image& o = out[static_cast<size_t>(k)];
        const Image& late = shot[static_cast<size_t>(frames + k)];
        for (size_t i = 0; i < o.Pixels().size(); ++i) o.Pixels()[i] = Mix(late.Pixels()[i], o.Pixels()[i], w);
    }
    return out;
}

Image FlameSprite(int width, int height, uint32_t seed)
{
    Image img(width, height, Rgba(0, 0, 0, 1));
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float base = 0.9f * h, tip = 0.08f * h;  // the flame's root and tip rows
    const float halfWidth = 0.2f * w;
    const int s = static_cast<int>(seed & 0x7fff);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            const float t = (fy - tip) / (base - tip);  // 0 at the tip, 1 at the root
            Rgba c(0, 0, 0, 1);
            // Halo round the flame.
            const float hx = (fx - 0.5f * w) / (0.45f * w), hy = (fy - (tip + 0.62f * (base - tip))) / (0.6f * h);
            const float halo = std::exp(-3.0f * (hx * hx + hy * hy));
            c = c + Rgba(1.0f, 0.5f, 0.15f, 0.0f) * (0.22f * halo);
            // Outside this range the body's end fades are zero, so only the halo is left.
            if (t > -0.05f && t < 1.08f) {
                const float tc = Clamp01(t);
                // Teardrop: round low down, drawn out to a point, wavering slightly.
                float half = halfWidth * std::pow(std::sin(3.14159265f * 0.5f * std::min(tc, 0.999f)) + 1e-4f, 1.3f);
                // Rounds off the bottom: at the root (tc = 1) the width is down to about 36
                // percent.
                if (tc > 0.72f) half *= std::sqrt(std::max(0.0f, 1.0f - std::pow((tc - 0.72f) / 0.3f, 2.0f)));
                // The last factor pins the root and lets the tip wander most.
                const float waver = 0.03f * w * Perlin(tc * 3.0f, 0.5f, 0, 0, s) * (1.0f - tc);
                // 0 on the flame's axis and 1 at its rim. The half-pixel minimum keeps the
                // division sound at the tip, where half nearly vanishes.
                const float d = std::fabs(fx - 0.5f * w - waver) / std::max(0.5f, half);
                const float body = (1.0f - SmoothStep(0.7f, 1.1f, d)) * SmoothStep(-0.05f, 0.06f, t) *
                                   (1.0f - SmoothStep(0.96f, 1.08f, t));
                if (body > 0.0f) {
                    const float core = (1.0f - SmoothStep(0.0f, 0.6f, d)) * SmoothStep(0.3f, 0.7f, t) *
                                       (1.0f - SmoothStep(0.82f, 0.98f, t));
                    Rgba f = Mix(Rgba(1.0f, 0.45f, 0.08f), Rgba(1.0f, 0.82f, 0.35f), 1.0f - SmoothStep(0.35f, 1.0f, d));
                    f = Mix(f, Rgba(1.0f, 0.97f, 0.85f), core);
                    // Blue is mixed in last so that it also tints the rim and core colours near
                    // the root.
                    f = Mix(f, Rgba(0.2f, 0.25f, 0.75f), SmoothStep(0.86f, 1.02f, t) * 0.7f);
                    c = Mix(c, f, body);
                }
            }
            c.a = 1.0f;
            img.At(x, y) = c;
        }
    return img;
}

}  // namespace makedata
