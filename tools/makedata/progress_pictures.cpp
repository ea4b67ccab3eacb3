/*
 * Paints pictures as layers on one float canvas, then packs and encodes them.
 * WriteProgressPictures opens one font and runs PaintProgressPicture per index; its painters blend
 * over what earlier ones left in the same Image, so their order is part of the result. The wall is
 * lit and darkened first, which leaves the title, ledge, candles and caption untouched by that
 * pass. Colours may pass 1 on the canvas, and ToImage clamps them at the end. The number of lit
 * candles, taken from the index, drives the wall light, the ledge light and the flames.
 */
#include "tools/makedata/progress_pictures.h"

#include "tools/makedata/data_file.h"
#include "tools/makedata/noise.h"
#include "tools/makedata/picture_kit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace makedata {

namespace {

constexpr int Side = ProgressPictureSide;
constexpr float Squeeze = 0.75f;  // the show stretches the square to 4:3: paint shapes 3/4 as wide
// The noise calls add different offsets to this seed, so grain, pits, stains and dither do not
// follow one another's pattern. Changing it changes every picture.
constexpr uint32_t Seed = 0x5a17c0deu;
constexpr int JpegQuality = 92;

// The candles: centre x, wax height and a small lean of the flame, fixed so every run matches.
struct Candle {
    float x;       // pixels
    float height;  // pixels above the ledge
    float lean;    // flame tip offset, pixels
};
constexpr float LedgeTop = 424.0f;     // pixels
constexpr float LedgeBottom = 440.0f;  // pixels
constexpr float CandleHalfWidth = 7.0f;
constexpr float FlameHeight = 34.0f;
constexpr float FlameHalfWidth = 6.0f;
constexpr float WickLength = 5.0f;

}  // namespace

// The row is centred on x = 256: candle 0 stands at 256 - 3.5 * 48 = 88 and candle 7 at 424. The
// 3.5 is half of one less than the candle count, so it must change with that count.
float ProgressCandleCentreX(int index) { return 256.0f + (static_cast<float>(index) - 3.5f) * 48.0f; }

namespace {

std::array<Candle, ProgressCandleCount> Candles()
{
    // Both tables must grow with ProgressCandleCount. A missing entry is filled with 0, and
    // PaintCandle divides by the height.
    constexpr float heights[ProgressCandleCount] = {48, 66, 57, 82, 74, 60, 70, 52};
    constexpr float leans[ProgressCandleCount] = {-1.0f, 0.8f, -0.4f, 1.2f, -1.1f, 0.5f, -0.7f, 1.0f};
    std::array<Candle, ProgressCandleCount> c{};
    for (int i = 0; i < ProgressCandleCount; ++i)
        c[static_cast<size_t>(i)] = {ProgressCandleCentreX(i), heights[i], leans[i]};
    return c;
}

// Rows count downwards, so higher means a smaller y: a candle 48 tall has its wick tip at 424 - 48
// - 5 = 371.
float WickTop(const Candle& c) { return LedgeTop - c.height - WickLength; }
// About 10.9 pixels above the wick tip. CandleLight and the halo in PaintFlame both use this
// point, so the light on the wall stays centred on the halo.
float FlameCentreY(const Candle& c) { return WickTop(c) - FlameHeight * 0.32f; }

// Warm light on the wall from the lit candles, 0 (none) upwards.
float CandleLight(const std::array<Candle, ProgressCandleCount>& candles, int lit, float x, float y)
{
    float l = 0;
    for (int i = 0; i < lit; ++i) {
        const Candle& c = candles[static_cast<size_t>(i)];
        // Dividing by Squeeze measures x in screen proportions, so the pool of light looks round
        // once the picture is stretched.
        const float dx = (x - c.x) / Squeeze, dy = y - FlameCentreY(c);
        const float d2 = dx * dx + dy * dy;
        // A wide faint pool plus a tight bright one, 0.9 together at the flame's centre.
        // Neighbouring candles add up, so the sum can pass 1.
        l += 0.55f * std::exp(-d2 / (2.0f * 70.0f * 70.0f)) + 0.35f * std::exp(-d2 / (2.0f * 18.0f * 18.0f));
    }
    return l;
}

// Stone blocks in courses, the mortar sunk and dark, each block its own shade.
void PaintWall(Image& cv)
{
    constexpr float blockW = 112.0f * Squeeze, blockH = 50.0f;
    const Rgba stone{0.155f, 0.115f, 0.105f};
    const Rgba mortar{0.035f, 0.02f, 0.02f};
    for (int y = 0; y < Side; ++y) {
        const float fy = static_cast<float>(y) + 0.5f;
        const int course = static_cast<int>(std::floor(fy / blockH));
        // Odd courses shift by half a block, 42 pixels, so joints do not line up from row to row;
        // the hash adds a further shift per course.
        const float offset = blockW * (0.5f * static_cast<float>(course % 2) + 0.3f * Hash01(course, 0, Seed + 5));
        for (int x = 0; x < Side; ++x) {
            const float fx = static_cast<float>(x) + 0.5f;
            const float bx = (fx + offset) / blockW;
            const int block = static_cast<int>(std::floor(bx));
            // Edges wobble with noise so the blocks look hewn, not drawn with a ruler.
            const float wob = (ValueFbm(fx * 0.09f, fy * 0.09f, 2, Seed + 7) - 0.5f) * 3.0f;
            // Pixels to the nearest upright joint, before the wobble: bx = 3.25 is a quarter block
            // from its joint, 0.25 * 84 = 21 pixels. The same is done for rows below, and the
            // smaller distance decides between mortar and stone.
            const float ex = std::min(bx - std::floor(bx), std::ceil(bx) - bx) * blockW + wob;
            const float ey =
                std::min(fy / blockH - std::floor(fy / blockH), std::ceil(fy / blockH) - fy / blockH) * blockH + wob;
            const float edge = std::min(ex, ey);
            const float inside = SmoothStep(1.2f, 3.2f, edge);
            const float bevel = SmoothStep(2.5f, 7.0f, edge);
            const float tone = 0.65f + 0.6f * Hash01(block, course, Seed + 3);
            const float grain = ValueFbm(fx * 0.045f / Squeeze, fy * 0.045f, 5, Seed);
            const float pits = ValueFbm(fx * 0.25f / Squeeze, fy * 0.25f, 2, Seed + 11);
            // Broad stains of damp and soot darken the wall unevenly.
            const float stain = ValueFbm(fx * 0.008f / Squeeze, fy * 0.008f, 3, Seed + 17);
            // The factors multiply, so a block's own tone, its grain, pits, worn edge and stains
            // darken or brighten independently. The mix below then hides this value where the
            // pixel lies in the mortar.
            float v = tone * (0.55f + 0.9f * grain) * (0.8f + 0.35f * pits) * (0.72f + 0.28f * bevel) *
                      (0.45f + 0.9f * SmoothStep(0.25f, 0.75f, stain));
            Rgba c = MixWeighted(mortar, stone * v, inside);
            cv.At(x, y) = c;
        }
    }
}

void ApplyLightAndVignette(Image& cv, const std::array<Candle, ProgressCandleCount>& candles, int lit)
{
    const Rgba warm{1.0f, 0.62f, 0.30f};
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            const float dx = (fx - 256.0f) / 256.0f, dy = (fy - 240.0f) / 256.0f;
            const float r2 = dx * dx + dy * dy;
            // The first factor reaches 0 once r2 passes about 1.28, some 290 pixels from the
            // centre at (256, 240), so the corners go fully black; the max keeps them from turning
            // negative.
            const float vignette = std::max(0.0f, 1.0f - 0.78f * r2) * (0.55f + 0.45f * std::exp(-r2 * 1.6f));
            const float light = CandleLight(candles, lit, fx, fy);
            Rgba& p = cv.At(x, y);
            p = p * vignette * Rgba{1.05f, 0.92f, 0.9f};
            // Light mostly scales the stone already there, so texture shows in the glow and dark
            // mortar stays dark. The small last term lifts even black pixels a little. With no
            // candle lit, the line changes nothing.
            p = p + p * warm * (1.9f * light) + warm * (0.02f * light);
        }
}

// Paints `colour` through `mask`, colour varying with the row through `shade(y)`.
template <typename Shade>
void PaintMask(Image& cv, const Mask& mask, float opacity, Shade shade)
{
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            // The mask is clamped before use, so overlapping or blurred ink cannot push the blend
            // weight above the opacity.
            const float a = Clamp(mask.At(x, y), 0.0f, 1.0f) * opacity;
            if (a <= 0) continue;
            Rgba& p = cv.At(x, y);
            p = MixWeighted(p, shade(x, y), a);
        }
}

void AddGlow(Image& cv, const Mask& glow, Rgba colour)
{
    // Adds light without clamping, unlike PaintMask, which replaces colour. Glows laid on top of
    // each other therefore build up.
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) cv.At(x, y) = cv.At(x, y) + colour * glow.At(x, y);
}

void PaintTitle(Image& cv, Lettering& l)
{
    Mask ink(Side, Side);
    l.SetSize(52, Squeeze);
    const InkBox the = l.DrawCentred(ink, "The", 256, 92);
    l.SetSize(104, Squeeze);
    const InkBox name = l.DrawCentred(ink, "Vorn Rizor", 256, 168);
    // The two words share one colour ramp, from the higher top of the two boxes to the lower
    // bottom, so the name is redder than the word above it.
    const float top = static_cast<float>(std::min(the.top, name.top));
    const float bottom = static_cast<float>(std::max(the.bottom, name.bottom));

    // A dark drop shadow, then a red glow behind the letters, then the letters themselves.
    Mask shadow(Side, Side);
    // Copies the ink 3 pixels right and 4 down. The test skips the pixels whose source would lie
    // left of or above the mask.
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x)
            if (x >= 3 && y >= 4) shadow.At(x, y) = ink.At(x - 3, y - 4);
    PaintMask(cv, BoxBlurMask(shadow, 2), 0.85f, [](int, int) { return Rgba{0.0f, 0.0f, 0.0f}; });
    AddGlow(cv, BoxBlurMask(ink, 7), Rgba{0.55f, 0.07f, 0.03f});
    AddGlow(cv, BoxBlurMask(ink, 2), Rgba{0.35f, 0.08f, 0.03f});
    const Rgba bone{0.96f, 0.90f, 0.76f};
    const Rgba blood{0.70f, 0.20f, 0.10f};
    PaintMask(cv, ink, 1.0f, [&](int x, int y) {
        // The floor of 1 on the height avoids dividing by zero should the lettering give a box
        // with no height.
        const float t = Clamp((static_cast<float>(y) - top) / std::max(1.0f, bottom - top), 0.0f, 1.0f);
        const float grain = ValueFbm(static_cast<float>(x) * 0.12f, static_cast<float>(y) * 0.12f, 3, Seed + 29);
        return MixWeighted(bone, blood, SmoothStep(0.15f, 1.0f, t)) * (0.82f + 0.3f * grain);
    });
}

// A thin rule with a small lozenge under the title.
void PaintRule(Image& cv)
{
    const Rgba gold{0.62f, 0.40f, 0.20f};
    constexpr float y0 = 236.0f;
    for (int y = 220; y < 252; ++y)
        for (int x = 0; x < Side; ++x) {
            const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            const float dx = std::fabs(fx - 256.0f);
            const float fade = 1.0f - SmoothStep(60.0f, 150.0f, dx);
            // The centre line y0 falls between two pixel rows, whose centres at 235.5 and 236.5
            // are both half a pixel away, so the rule is two equally strong rows.
            float a = (1.0f - SmoothStep(0.3f, 1.1f, std::fabs(fy - y0))) * fade;
            // The sum is 1 on the lozenge's edge, 4.5 pixels out sideways and 6 up or down, which
            // the stretch makes equal. Taking the larger coverage keeps the crossing with the rule
            // from doubling.
            const float lozenge = std::fabs(fx - 256.0f) / (6.0f * Squeeze) + std::fabs(fy - y0) / 6.0f;
            a = std::max(a, 1.0f - SmoothStep(0.85f, 1.05f, lozenge));
            if (a > 0) cv.At(x, y) = MixWeighted(cv.At(x, y), gold, a * 0.9f);
        }
}

void PaintLedge(Image& cv, const std::array<Candle, ProgressCandleCount>& candles, int lit)
{
    const Rgba stone{0.30f, 0.20f, 0.17f};
    const Rgba warm{1.0f, 0.62f, 0.30f};
    for (int y = static_cast<int>(LedgeTop) - 3; y < static_cast<int>(LedgeBottom) + 10; ++y)
        for (int x = 40; x < Side - 40; ++x) {
            const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            const float ends = SmoothStep(40.0f, 52.0f, fx) * (1.0f - SmoothStep(Side - 52.0f, Side - 40.0f, fx));
            Rgba& p = cv.At(x, y);
            if (fy >= LedgeBottom) {  // the shadow the ledge throws on the wall below
                const float s = 1.0f - SmoothStep(LedgeBottom, LedgeBottom + 10.0f, fy);
                p = p * (1.0f - 0.8f * s * ends);
                continue;
            }
            const float body =
                SmoothStep(LedgeTop - 1.0f, LedgeTop, fy) * (1.0f - SmoothStep(LedgeBottom - 1.0f, LedgeBottom, fy));
            // Runs from 0 at the ledge's top to 1 at its bottom. Below 0.22, which covers the
            // first four rows, the stone is painted brighter as the upper face; the front darkens
            // downwards.
            const float t = (fy - LedgeTop) / (LedgeBottom - LedgeTop);
            const float grain = ValueFbm(fx * 0.08f, fy * 0.3f, 4, Seed + 41);
            // Sampled at one fixed height just above the ledge, so the light varies along it but
            // not from row to row.
            const float light = CandleLight(candles, lit, fx, LedgeTop - 6.0f);
            float v = (t < 0.22f ? 1.25f : 0.75f - 0.3f * t) * (0.6f + 0.7f * grain);
            Rgba c = stone * v;
            c = c + c * warm * (2.4f * light);
            // The ledge is painted after ApplyLightAndVignette and so needs its own light and
            // darkening. At the far ends, 216 pixels out, this factor is about 0.56.
            const float vignette = 1.0f - 0.5f * std::pow(std::fabs(fx - 256.0f) / 230.0f, 2.0f);
            p = MixWeighted(p, c * vignette, body * ends);
        }
}

void PaintCandle(Image& cv, const Candle& c, bool lit)
{
    const Rgba wax{0.88f, 0.82f, 0.70f};
    const Rgba coldWax{0.42f, 0.36f, 0.31f};
    const float top = LedgeTop - c.height;
    const float wickTop = WickTop(c);
    // Pixels are written here without a bounds check. The present candles reach from x = 79 to 433
    // and up to row 335, well inside; moving or enlarging them must keep that true.
    for (int y = static_cast<int>(wickTop) - 2; y < static_cast<int>(LedgeTop) + 1; ++y)
        for (int x = static_cast<int>(c.x - CandleHalfWidth) - 2; x <= static_cast<int>(c.x + CandleHalfWidth) + 2;
             ++x) {
            const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            const float u = (fx - c.x) / CandleHalfWidth;
            Rgba& p = cv.At(x, y);
            // The wick: a short dark stroke, glowing at its tip when the candle burns.
            const float wick = (1.0f - SmoothStep(0.6f, 1.3f, std::fabs(fx - c.x))) *
                               SmoothStep(wickTop - 0.5f, wickTop + 0.5f, fy) *
                               (1.0f - SmoothStep(top + 1.0f, top + 2.0f, fy));
            if (wick > 0) p = MixWeighted(p, lit ? Rgba{0.5f, 0.15f, 0.05f} : Rgba{0.04f, 0.03f, 0.03f}, wick);
            // The wax: a cylinder with a slightly sunken, rounded top.
            const float rim = top + 2.5f * (1.0f - u * u);
            const float cover = (1.0f - SmoothStep(0.92f, 1.08f, std::fabs(u))) *
                                SmoothStep(rim - 0.6f, rim + 0.6f, fy) *
                                (1.0f - SmoothStep(LedgeTop - 0.5f, LedgeTop + 0.5f, fy));
            if (cover <= 0) continue;
            // How far the round surface faces the viewer: 1 in the middle, 0 at the sides. The max
            // guards the root, since the soft edge reaches a little past u = 1.
            const float n = std::sqrt(std::max(0.0f, 1.0f - u * u));
            const float shade = 0.35f + 0.65f * n * (0.85f + 0.15f * u);  // lit a little from the right
            const float fromTop = (fy - top) / c.height;
            Rgba colour;
            if (lit) {
                // Light from the flame falls on the top of the wax; the rim glows through.
                const float glow = std::exp(-fromTop * 3.0f);
                colour = wax * shade * (0.55f + 0.6f * glow) + Rgba{0.35f, 0.16f, 0.04f} * (glow * 0.8f);
            } else {
                colour = coldWax * shade * (0.75f - 0.3f * fromTop);
            }
            p = MixWeighted(p, colour, cover);
        }
}

void PaintFlame(Image& cv, const Candle& c, float flicker)
{
    const float base = WickTop(c) + 3.0f;
    // The base sits 3 pixels below the wick tip, so the flame wraps the wick. Flicker moves the
    // point only: 0.9 gives a flame 30.6 pixels high, 1.1 gives 37.4.
    const float tip = base - FlameHeight * flicker;
    const float cy = FlameCentreY(c);
    const Rgba halo{1.0f, 0.55f, 0.18f};
    for (int y = static_cast<int>(cy) - 60; y < static_cast<int>(cy) + 60; ++y)
        for (int x = static_cast<int>(c.x) - 46; x < static_cast<int>(c.x) + 46; ++x) {
            if (x < 0 || y < 0 || x >= Side || y >= Side) continue;
            const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
            Rgba& p = cv.At(x, y);
            // Halo: a soft warm light round the flame.
            const float hx = (fx - c.x) / Squeeze, hy = (fy - cy) * 0.8f;
            const float h2 = hx * hx + hy * hy;
            p = p + halo * (0.45f * std::exp(-h2 / (2.0f * 11.0f * 11.0f)) +
                            0.12f * std::exp(-h2 / (2.0f * 26.0f * 26.0f)));
            // Flame: a teardrop, round at the wick and drawn to a point, leaning a little.
            const float t = (fy - tip) / (base - tip);  // 0 at the tip, 1 at the base
            // The halo has already been added to this pixel, so leaving here skips the flame's
            // body alone.
            if (t < -0.05f || t > 1.1f) continue;
            const float tc = Clamp(t, 0.0f, 1.0f);
            // The lean grows with the square of the height: none at the base, a quarter of it half
            // way up, all of it at the tip.
            const float lean = c.lean * (1.0f - tc) * (1.0f - tc);
            // Widens from the tip downwards. The tiny addition keeps the sine above zero at the
            // tip, as the fractional power needs a base that is not negative.
            float half = FlameHalfWidth * std::pow(std::sin(3.14159265f * std::min(tc, 0.999f) * 0.5f + 0.0001f), 1.4f);
            // Rounds the lower end: from 0.7 down the width shrinks again, to about 0.35 of its
            // value at the base, roughly 2 pixels each side.
            if (tc > 0.7f) half *= std::sqrt(std::max(0.0f, 1.0f - std::pow((tc - 0.7f) / 0.32f, 2.0f)));
            const float d = std::fabs(fx - c.x - lean) / std::max(0.3f, half);  // 0 centre, 1 edge
            const float body = (1.0f - SmoothStep(0.75f, 1.15f, d)) * SmoothStep(-0.05f, 0.04f, t) *
                               (1.0f - SmoothStep(0.98f, 1.08f, t));
            if (body <= 0) continue;
            // Hot white core low in the flame, yellow, orange at the edges; blue at the very root.
            const float core =
                (1.0f - SmoothStep(0.0f, 0.55f, d)) * SmoothStep(0.3f, 0.75f, t) * (1.0f - SmoothStep(0.85f, 1.0f, t));
            Rgba colour =
                MixWeighted(Rgba{1.0f, 0.52f, 0.12f}, Rgba{1.0f, 0.86f, 0.42f}, 1.0f - SmoothStep(0.3f, 1.0f, d));
            colour = MixWeighted(colour, Rgba{1.0f, 0.98f, 0.88f}, core);
            colour = MixWeighted(colour, Rgba{0.35f, 0.35f, 0.7f}, SmoothStep(0.88f, 1.02f, t) * 0.6f);
            p = MixWeighted(p, colour, body);
        }
}

void PaintCaption(Image& cv, Lettering& l, int index)
{
    Mask ink(Side, Side);
    // The last index alone counts as ready; it changes the word, the glow and the letter colour
    // together.
    const bool ready = index == ProgressPictureCount - 1;
    l.SetSize(30, Squeeze);
    l.DrawCentred(ink, ready ? "ready" : "loading", 256, 476);
    AddGlow(cv, BoxBlurMask(ink, 4), ready ? Rgba{0.5f, 0.22f, 0.05f} : Rgba{0.25f, 0.04f, 0.02f});
    const Rgba colour = ready ? Rgba{1.0f, 0.85f, 0.55f} : Rgba{0.62f, 0.50f, 0.40f};
    PaintMask(cv, ink, 1.0f, [&](int, int) { return colour; });
}

gfx::Image ToImage(const Image& cv)
{
    gfx::Image img;
    img.width = Side;
    img.height = Side;
    img.pixels.resize(static_cast<size_t>(Side) * Side);
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            const Rgba& p = cv.At(x, y);
            // A faint fixed dither keeps the dark gradients from banding.
            const float dither = Hash01(x, y, Seed + 97) - 0.5f;
            auto channel = [&](float v) {
                // Dither comes before rounding, so black with a dither of -0.5 rounds to -1.
                // Without the clamp, that would wrap to a huge unsigned number and spill into the
                // other channels.
                return static_cast<uint32_t>(std::clamp(std::lround(Clamp(v, 0.0f, 1.0f) * 255.0f + dither), 0L, 255L));
            };
            // One 32-bit word per pixel, rows from the top: opaque alpha in the high byte, then
            // red, green and blue.
            img.pixels[static_cast<size_t>(y) * Side + static_cast<size_t>(x)] =
                0xff000000u | channel(p.r) << 16 | channel(p.g) << 8 | channel(p.b);
        }
    return img;
}

}  // namespace

std::string ProgressPictureName(int index) { return "textures/Loading/loading" + std::to_string(index) + ".jpg"; }

gfx::Image PaintProgressPicture(Lettering& lettering, int index)
{
    // The clamp keeps the candle loops inside the array for any index. The caption still compares
    // the index as given, so 9 would light all eight candles yet read "loading".
    const int lit = std::clamp(index, 0, ProgressCandleCount);
    const auto candles = Candles();
    Image cv(Side, Side);
    PaintWall(cv);
    ApplyLightAndVignette(cv, candles, lit);
    PaintTitle(cv, lettering);
    PaintRule(cv);
    PaintLedge(cv, candles, lit);
    for (int i = 0; i < ProgressCandleCount; ++i) PaintCandle(cv, candles[static_cast<size_t>(i)], i < lit);
    // Flames follow once all the candles are drawn, so a halo also falls on the wax beside it. The
    // flicker hangs on the candle, not the picture, so a flame keeps its height from one picture
    // to the next.
    for (int i = 0; i < lit; ++i)
        PaintFlame(cv, candles[static_cast<size_t>(i)], 0.9f + 0.2f * Hash01(i, 0, Seed + 53));
    PaintCaption(cv, lettering, index);
    return ToImage(cv);
}

bool WriteProgressPictures(const std::string& outDir, std::string& error)
{
    const FontChoice font = FindBlackletterFont();
    if (font.path.empty()) {
        error = "no font for the lettering: install the package fonts-gamaliel (or fonts-dejavu-core)";
        return false;
    }
    if (!font.blackletter)
        std::fprintf(stderr, "vorn-makedata: warning: blackletter font (fonts-gamaliel) missing; lettering with %s\n",
                     font.path.c_str());
    Lettering lettering;
    // Opened once and shared by all the pictures; the painters set the size they need before they
    // draw, so no size carries over between them.
    if (!lettering.Open(font.path, error)) return false;
    for (int i = 0; i < ProgressPictureCount; ++i) {
        const gfx::Image img = PaintProgressPicture(lettering, i);
        std::vector<uint8_t> jpeg;
        std::string reason;
        if (!gfx::EncodeJpeg(img.pixels.data(), img.width, img.height, 0, JpegQuality, &jpeg, &reason)) {
            error = ProgressPictureName(i) + ": " + reason;
            return false;
        }
        // The first failure ends the run, and pictures written before it stay in the folder.
        if (!WriteDataFile(outDir + "/" + ProgressPictureName(i), jpeg, error)) return false;
    }
    return true;
}

}  // namespace makedata
