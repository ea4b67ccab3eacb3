// The hell scene's pictures: the four burning credit cards (and the cavern's textures, below them).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/makedata/lettering.h"
#include "tools/makedata/scenes/hell.h"

namespace makedata {

namespace {

constexpr float Pi = 3.14159265f;
constexpr const char* CreditRoles[4] = {"Code", "Music", "Graphics", "Design"};
constexpr const char* CreditStems[4] = {"trel", "pim", "ko", "kov"};

struct Rgb {
    float r = 0.0f, g = 0.0f, b = 0.0f;
};
Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }

uint32_t Pack(Rgb c)
{
    auto channel = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return 0xFF000000u | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// Integer hash to 0..1, the same on every machine.
float Hash(uint32_t x, uint32_t seed)
{
    uint32_t h = x * 0x8da6b343u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return float(h & 0xFFFFFFu) / float(0x1000000);
}

// Three passes of a separable box blur: close to a Gaussian of about 1.7 radius.
Mask Blur(const Mask& in, int radius)
{
    Mask a = in, b(in.width, in.height);
    const float norm = 1.0f / float(2 * radius + 1);
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                float s = 0.0f;
                for (int k = -radius; k <= radius; ++k) s += a.At(std::clamp(x + k, 0, a.width - 1), y);
                b.At(x, y) = s * norm;
            }
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                float s = 0.0f;
                for (int k = -radius; k <= radius; ++k) s += b.At(x, std::clamp(y + k, 0, a.height - 1));
                a.At(x, y) = s * norm;
            }
    }
    return a;
}

// Bilinear read of a mask, 0 outside.
float Sample(const Mask& m, float x, float y)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    auto at = [&](int px, int py) {
        return px < 0 || py < 0 || px >= m.width || py >= m.height ? 0.0f : m.At(px, py);
    };
    const float tx = x - fx, ty = y - fy;
    const float top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
    const float bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
    return top + (bottom - top) * ty;
}

// A turbulent field that loops over the seven frames: each wave advances a whole number of turns per loop.
float Flicker(float x, float y, float phase, uint32_t seed)
{
    float sum = 0.0f, norm = 0.0f;
    for (int i = 0; i < 5; ++i) {
        const float fx = 0.02f + 0.05f * Hash(uint32_t(i), seed);
        const float fy = 0.05f + 0.08f * Hash(uint32_t(i) + 11u, seed);
        const float turns = float(1 + i % 3);
        const float offset = 2.0f * Pi * Hash(uint32_t(i) + 23u, seed);
        const float amplitude = 1.0f / float(1 + i);
        sum += amplitude * std::sin(fx * x + fy * y + turns * phase + offset);
        norm += amplitude;
    }
    return 0.5f + 0.5f * sum / norm;  // 0..1
}

}  // namespace

const char* CreditRole(int card) { return CreditRoles[card]; }

std::string CreditCardFile(int card, int frame)
{
    return std::string("textures/credits/") + CreditStems[card] + std::to_string(frame + 1) + ".jpg";
}

gfx::Image PaintCreditCard(Lettering& lettering, int card, int frame)
{
    const int w = CreditCardWidth, h = CreditCardHeight;
    // Every role at the same letter height, unless it would crowd the rules out: then narrower.
    {
        Mask probe(w * 2, h * 2);
        lettering.SetSize(100, 1.0);
        const InkBox box = lettering.DrawCentred(probe, CreditRoles[card], w, h);
        const float width = float(box.right - box.left);
        const float scale = std::min(1.0f, 300.0f / std::max(width, 1.0f));
        lettering.SetSize(int(std::lround(100.0f * scale)), 1.0);
    }
    const float phase = 2.0f * Pi * float(frame) / float(CreditCardFrames);
    const uint32_t seed = 0x6e11u + uint32_t(card) * 977u;

    // The word, a tight glow round its strokes and a wide one the flames grow from.
    Mask word(w, h);
    const InkBox ink = lettering.DrawCentred(word, CreditRoles[card], w * 0.5, h * 0.54);
    const Mask glow = Blur(word, 3);
    const Mask halo = Blur(word, 9);

    // Two thin rules either side of the word, ending in a diamond.
    Mask rules(w, h);
    const float ruleY = h * 0.54f;
    for (int side = -1; side <= 1; side += 2) {
        const float inner = side < 0 ? float(ink.left) - 14.0f : float(ink.right) + 14.0f;
        const float outer = side < 0 ? 22.0f : float(w) - 22.0f;
        for (int x = 0; x < w; ++x) {
            const float fx = float(x);
            if ((fx - inner) * (fx - outer) > 0.0f) continue;
            const float along = std::fabs(fx - inner) / std::fabs(outer - inner);  // 0 at the word, 1 at the end
            for (int y = 0; y < h; ++y) {
                const float d = std::fabs(float(y) - ruleY);
                rules.At(x, y) += std::clamp(1.2f - d, 0.0f, 1.0f) * (1.0f - 0.7f * along);
            }
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float d = std::fabs(float(x) - inner) + std::fabs(float(y) - ruleY) * 1.3f;
                rules.At(x, y) += std::clamp(6.5f - d, 0.0f, 1.0f);
            }
    }
    const Mask rulesGlow = Blur(rules, 2);

    gfx::Image image;
    image.width = uint32_t(w);
    image.height = uint32_t(h);
    image.pixels.resize(size_t(w) * size_t(h));
    const Rgb white{1.0f, 0.93f, 0.72f}, orange{1.0f, 0.48f, 0.10f}, red{0.75f, 0.10f, 0.03f}, ember{1.0f, 0.6f, 0.2f};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float fx = float(x), fy = float(y);
            const float flicker = Flicker(fx, fy, phase, seed);
            // Flames: the wide glow read from below, bent sideways by the flicker, licking up from the letters
            // in tongues that rise and part from frame to frame.
            const float lift = 8.0f + 26.0f * flicker;
            const float bend = 6.0f * std::sin(0.08f * fy + phase + 0.03f * fx);
            const float tongues = Flicker(fx * 2.3f, fy * 0.6f + 40.0f, phase, seed + 5u);
            const float flame = Sample(halo, fx + bend, fy + lift) * std::pow(tongues, 1.5f) * 2.6f;
            const float core = std::min(word.At(x, y), 1.0f);
            Rgb c = red * (2.2f * halo.At(x, y) * (0.7f + 0.5f * flicker)) + orange * (1.4f * flame * flame) + red * (1.2f * flame);
            c = c + orange * (1.3f * glow.At(x, y));
            c = c + white * (core * (0.82f + 0.18f * flicker));
            c = c + red * (0.9f * rulesGlow.At(x, y)) + orange * (0.8f * std::min(rules.At(x, y), 1.0f));
            image.pixels[size_t(y) * size_t(w) + size_t(x)] = Pack(c);
        }
    }

    // Sparks rising from the letters, each one a whole number of heights per loop.
    for (uint32_t i = 0; i < 28; ++i) {
        const float x0 = float(ink.left) + Hash(i, seed + 1u) * float(ink.right - ink.left);
        const float turns = 1.0f + std::floor(Hash(i, seed + 2u) * 2.0f);
        const float start = Hash(i, seed + 3u);
        const float travel = std::fmod(start + turns * float(frame) / float(CreditCardFrames), 1.0f);
        const float py = float(ink.bottom) - travel * float(ink.bottom + 10);
        const float px = x0 + 6.0f * std::sin(travel * 9.0f + float(i));
        const float bright = (1.0f - travel) * (0.5f + 0.5f * Hash(i, seed + 4u));
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const int sx = int(std::lround(px)) + dx, sy = int(std::lround(py)) + dy;
                if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
                const float fall = std::exp(-float(dx * dx + dy * dy) / 1.6f) * bright;
                uint32_t& p = image.pixels[size_t(sy) * size_t(w) + size_t(sx)];
                Rgb c{float(p >> 16 & 0xFF) / 255.0f, float(p >> 8 & 0xFF) / 255.0f, float(p & 0xFF) / 255.0f};
                p = Pack(c + ember * fall);
            }
    }
    return image;
}

}  // namespace makedata
