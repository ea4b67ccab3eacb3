// The hell scene's pictures: the four burning credit cards and the cavern's textures.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/makedata/data_file.h"
#include "tools/makedata/lettering.h"
#include "tools/makedata/noise.h"
#include "tools/makedata/picture_kit.h"
#include "tools/makedata/scenes/hell.h"

namespace makedata {

namespace {

constexpr const char* CreditRoles[HellPart::CreditCardCount] = {"Code", "Music", "Graphics", "Design"};

// The 4:1 picture is shown on a card about 3.2 times as wide as high: painted 1.25 times as wide as it should
// look, it looks right on screen.
constexpr double CreditStretch = 1.25;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Noise coordinate of pixel x of a picture w wide with `cells` periods across it.
float Nx(int x, int w, int cells) { return (float(x) + 0.5f) / float(w) * float(cells); }

// Bilinear read of a mask, 0 outside.
float Sample(const Mask& m, float x, float y)
{
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = int(fx), iy = int(fy);
    auto at = [&](int px, int py) { return px < 0 || py < 0 || px >= m.width || py >= m.height ? 0.0f : m.At(px, py); };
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
        const float fx = (0.02f + 0.05f * Hash01(i, 0, seed)) / float(CreditStretch);
        const float fy = 0.05f + 0.08f * Hash01(i, 1, seed);
        const float turns = float(1 + i % 3);
        const float offset = 2.0f * Pi * Hash01(i, 2, seed);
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
    return BelowDataFolder(HellPart::CreditFolder) + HellPart::CreditStems[card] + std::to_string(frame + 1) + ".jpg";
}

Image PaintCreditCard(Lettering& lettering, int card, int frame)
{
    const int w = CreditCardWidth, h = CreditCardHeight;
    const float stretch = float(CreditStretch);
    // Every role at the same letter height, unless it would crowd the rules out: then smaller.
    {
        Mask probe(w * 2, h * 2);
        lettering.SetSize(80, CreditStretch);
        const InkBox box = lettering.DrawCentred(probe, CreditRoles[card], w, h);
        const float scale = std::min(1.0f, 330.0f / std::max(float(box.right - box.left), 1.0f));
        lettering.SetSize(int(std::lround(80.0f * scale)), CreditStretch);
    }
    const float phase = 2.0f * Pi * float(frame) / float(HellPart::CreditFrames);
    const uint32_t seed = 0x6e11u + uint32_t(card) * 977u;

    // The word, a tight glow round its strokes and a wide one the flames grow from.
    Mask word(w, h);
    const InkBox ink = lettering.DrawCentred(word, CreditRoles[card], w * 0.5, h * 0.56);
    const Mask glow = BlurMask(word, 3.0f);
    const Mask halo = BlurMask(word, 7.5f);

    // Two thin rules either side of the word, each ending in a diamond at the word.
    Mask rules(w, h);
    const float ruleY = float(h) * 0.56f;
    for (int side = -1; side <= 1; side += 2) {
        const float inner = side < 0 ? float(ink.left) - 16.0f : float(ink.right) + 16.0f;
        const float outer = side < 0 ? 24.0f : float(w) - 24.0f;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const float fx = float(x), d = std::fabs(float(y) - ruleY);
                if ((fx - inner) * (fx - outer) <= 0.0f) {
                    const float along = std::fabs(fx - inner) / std::fabs(outer - inner);  // 0 at the word
                    rules.At(x, y) += Clamp01(1.1f - d) * (1.0f - 0.75f * along);
                }
                const float diamond = std::fabs(fx - inner) / stretch + d * 1.3f;
                rules.At(x, y) += Clamp01(5.5f - diamond);
            }
    }
    const Mask rulesGlow = BlurMask(rules, 2.0f);

    Image image(w, h, Rgba(0, 0, 0, 1));
    const Rgba white{1.0f, 0.93f, 0.72f}, orange{1.0f, 0.48f, 0.10f}, red{0.75f, 0.10f, 0.03f};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float fx = float(x), fy = float(y);
            const float flicker = Flicker(fx, fy, phase, seed);
            // Flames: the wide glow read from below, bent sideways by the flicker, licking up from the letters
            // in tongues that rise and part from frame to frame.
            const float lift = 6.0f + 20.0f * flicker;
            const float bend = 6.0f * stretch * std::sin(0.1f * fy + phase + 0.03f * fx / stretch);
            const float tongues = Flicker(fx * 2.3f, fy * 0.6f + 40.0f, phase, seed + 5u);
            const float flame = Sample(halo, fx + bend, fy + lift) * std::pow(tongues, 1.5f) * 2.6f;
            const float core = std::min(word.At(x, y), 1.0f);
            Rgba c = red * (2.2f * halo.At(x, y) * (0.7f + 0.5f * flicker)) + orange * (1.4f * flame * flame) +
                     red * (1.2f * flame);
            c = c + orange * (1.3f * glow.At(x, y));
            c = c + white * (core * (0.82f + 0.18f * flicker));
            c = c + red * (0.9f * rulesGlow.At(x, y)) + orange * (0.8f * std::min(rules.At(x, y), 1.0f));
            c.a = 1.0f;
            image.At(x, y) = c;
        }
    }

    // Sparks rising from the letters, each one a whole number of heights per loop.
    for (int i = 0; i < 28; ++i) {
        const float x0 = float(ink.left) + Hash01(i, 1, seed) * float(ink.right - ink.left);
        const float turns = 1.0f + std::floor(Hash01(i, 2, seed) * 2.0f);
        const float start = Hash01(i, 3, seed);
        const float travel = std::fmod(start + turns * float(frame) / float(HellPart::CreditFrames), 1.0f);
        const float py = float(ink.bottom) - travel * float(ink.bottom + 8);
        const float px = x0 + 6.0f * stretch * std::sin(travel * 9.0f + float(i));
        const float bright = (1.0f - travel) * (0.6f + 0.6f * Hash01(i, 4, seed));
        Glow(image, px, py, 1.3f, Rgba(1.0f, 0.6f, 0.2f), bright);
    }
    return image;
}

// ---- The cavern's textures ----

// Dark volcanic rock, reddened, with deep cracks and broad soot-black hollows.
Image PaintCaveRock()
{
    Image img = Stone(256, 256, 31, Rgba(0.27f, 0.15f, 0.13f), 0.9f);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const float soot = 0.5f + 0.5f * Fbm(Nx(x, 256, 2), Nx(y, 256, 2), 2, 2, 37, {4, 0.5f});
            const float ridge = Ridged(Nx(x, 256, 4), Nx(y, 256, 4), 4, 4, 39, {3, 0.5f});
            const float shade = 0.45f + 0.6f * SmoothStep(0.15f, 0.85f, soot) + 0.3f * ridge;
            img.At(x, y) = img.At(x, y) * shade;
            img.At(x, y).a = 1.0f;
        }
    return img;
}

// Basalt plates split by cracks; the lava under them glows through some cracks and has cooled in others.
Image PaintLavaFloor()
{
    const int n = 512;
    Image img(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // The cells are bent by noise, so the plates are not a net of even polygons.
            const float wx = 0.35f * Fbm(Nx(x, n, 4), Nx(y, n, 4), 4, 4, 75, {3, 0.5f});
            const float wy = 0.35f * Fbm(Nx(x, n, 4) + 3.7f, Nx(y, n, 4) + 1.3f, 4, 4, 77, {3, 0.5f});
            const float u = Nx(x, n, 1) * 5.0f + wx, v = Nx(y, n, 1) * 5.0f + wy;
            const WorleyResult cell = Worley(u, v, 5, 5, 71, 0.9f);
            const float edge = cell.f2 - cell.f1;  // 0 on a crack
            const float wobble = 0.05f * Fbm(Nx(x, n, 16), Nx(y, n, 16), 16, 16, 73, {3, 0.5f});
            const float crack = 1.0f - SmoothStep(0.0f, 0.05f, edge + wobble);
            // Where the lava runs hot: broad patches, elsewhere the cracks are dark.
            const float hot = SmoothStep(-0.1f, 0.35f, Fbm(Nx(x, n, 2), Nx(y, n, 2), 2, 2, 85, {3, 0.5f}));
            const float heat = (1.0f - SmoothStep(0.0f, 0.25f, edge + wobble)) * hot;
            const float body = 0.5f + 0.5f * Fbm(Nx(x, n, 16), Nx(y, n, 16), 16, 16, 79, {5, 0.6f});
            const float grit = Hash01(x, y, 81) - 0.5f;
            const float plate = 0.7f + 0.6f * Hash01(int(cell.id), 0, 83);
            Rgba rock = Rgba(0.13f, 0.075f, 0.07f) * (plate * (0.45f + 0.8f * body) + 0.15f * grit);
            rock = rock + Rgba(0.5f, 0.07f, 0.02f) * (0.45f * heat * heat);  // the plates' edges warmed
            const Rgba lava = Mix(Rgba(0.85f, 0.18f, 0.02f), Rgba(1.0f, 0.75f, 0.3f), crack * hot);
            Rgba c = Mix(rock, Mix(Rgba(0.03f, 0.015f, 0.015f), lava, 0.15f + 0.85f * hot), crack);
            c.a = 1.0f;
            img.At(x, y) = c;
        }
    return img;
}

// Black iron in riveted bands, with a sigil burnt into the middle of each face that glows from within.
Image PaintIronPlate(Lettering& lettering)
{
    const int n = 256;
    Image img = Rust(n, n, 91, Rgba(0.2f, 0.18f, 0.18f));
    const float band = 26.0f;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float dx = std::min(float(x), float(n - 1 - x)), dy = std::min(float(y), float(n - 1 - y));
            const float frame = 1.0f - SmoothStep(band - 2.0f, band, std::min(dx, dy));
            Rgba c = img.At(x, y) * 0.45f;
            const Rgba iron = Rgba(0.12f, 0.11f, 0.11f) * (0.8f + 0.4f * Hash01(x / 4, y / 4, 97));
            c = Mix(c, iron, frame);
            const float seam = SmoothStep(band - 2.0f, band, std::min(dx, dy)) *
                               (1.0f - SmoothStep(band, band + 2.0f, std::min(dx, dy)));
            c = c * (1.0f - 0.6f * seam);
            c.a = 1.0f;
            img.At(x, y) = c;
        }
    for (int i = 0; i < 8; ++i) {
        const float p = 16.0f + float(i) * (float(n) - 32.0f) / 7.0f;
        for (auto [cx, cy] : {std::pair{p, 12.0f}, {p, float(n) - 12.0f}, {12.0f, p}, {float(n) - 12.0f, p}}) {
            SoftDisc(img, cx, cy, 4.5f, Rgba(0.05f, 0.04f, 0.04f), 1.0f);
            SoftDisc(img, cx - 1.0f, cy - 1.0f, 2.5f, Rgba(0.45f, 0.38f, 0.33f), 1.5f);
        }
    }
    // The sigil: a blackletter initial in a ring, red-hot.
    Mask sigil(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float r = std::hypot(float(x) - n * 0.5f, float(y) - n * 0.5f);
            sigil.At(x, y) = Clamp01(3.0f - std::fabs(r - 70.0f));
        }
    lettering.SetSize(120, 1.0);
    lettering.DrawCentred(sigil, "V", n * 0.5, n * 0.5);
    AddMask(img, BlurMask(sigil, 6.0f), Rgba(0.9f, 0.15f, 0.02f), 1.2f);
    AddMask(img, sigil, Rgba(1.0f, 0.55f, 0.15f), 0.9f);
    return img;
}

// Red-hot metal banded with a line of blackletter cut through it; tiles along u (around the ring).
Image PaintBurningRing(Lettering& lettering)
{
    const int w = 512, h = 64;
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float v = (float(y) + 0.5f) / float(h);
            const float across = std::sin(v * Pi);  // hottest along the middle of the band
            const float n = 0.5f + 0.5f * Fbm(Nx(x, w, 16), Nx(y, h, 2), 16, 2, 101, {4, 0.5f});
            Rgba c = Mix(Rgba(0.55f, 0.08f, 0.02f), Rgba(1.0f, 0.55f, 0.12f), Clamp01(across * (0.6f + 0.6f * n)));
            c.a = 1.0f;
            img.At(x, y) = c;
        }
    lettering.SetSize(40, 1.0);
    Image letters(w, h, Rgba(0, 0, 0, 0));
    LetterTiled(letters, lettering, "Per me si va ne la citta dolente", float(h) * 0.62f, 40.0f, Rgba(1, 1, 1, 1));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float ink = Clamp01(letters.At(x, y).r);
            Rgba c = Mix(img.At(x, y), Rgba(1.0f, 0.95f, 0.75f), ink);
            c.a = 1.0f;
            img.At(x, y) = c;
        }
    return img;
}

// Burning blood: dark red with slow swirls of orange fire and a few yellow-hot veins, so the pool glows and the
// light on it carries the ripples.
Image PaintBlood()
{
    const int n = 256;
    Image img(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float warp = Fbm(Nx(x, n, 4), Nx(y, n, 4), 4, 4, 111, {4, 0.5f});
            const float swirl =
                0.5f + 0.5f * Fbm(Nx(x, n, 4) + 1.5f * warp, Nx(y, n, 4) - 1.5f * warp, 4, 4, 113, {5, 0.55f});
            const float vein = 1.0f - std::fabs(Fbm(Nx(x, n, 6) - warp, Nx(y, n, 6) + warp, 6, 6, 117, {4, 0.5f}));
            Rgba c = Mix(Rgba(0.30f, 0.02f, 0.01f), Rgba(0.85f, 0.22f, 0.03f), SmoothStep(0.3f, 0.8f, swirl));
            c = Mix(c, Rgba(1.0f, 0.75f, 0.25f), 0.8f * SmoothStep(0.86f, 0.97f, vein));
            c.a = 1.0f;
            img.At(x, y) = c;
        }
    return img;
}

// Dressed stone for the pool's rim: blocks in courses, blackened.
Image PaintRimStone()
{
    BrickParams p;
    p.rows = 2;
    p.columns = 8;
    p.mortar = 0.08f;
    p.brick = Rgba(0.30f, 0.22f, 0.20f);
    p.mortarColor = Rgba(0.06f, 0.03f, 0.03f);
    p.variation = 0.3f;
    p.dirt = 0.5f;
    p.seed = 121;
    return Bricks(512, 128, p);
}

bool WriteHellPictures(const std::string& outDir, std::string& error)
{
    const FontChoice font = FindBlackletterFont();
    if (font.path.empty()) {
        error = "no font for the hell scene's lettering: install the package fonts-gamaliel (or fonts-dejavu-core)";
        return false;
    }
    Lettering lettering;
    if (!lettering.Open(font.path, error)) return false;
    std::vector<PictureFile> cards;
    for (int card = 0; card < HellPart::CreditCardCount; ++card)
        for (int frame = 0; frame < HellPart::CreditFrames; ++frame)
            cards.push_back({CreditCardFile(card, frame), PaintCreditCard(lettering, card, frame)});
    if (!WritePictures(cards, outDir, error, 92)) return false;
    const std::vector<PictureFile> pictures = {
        {"textures/hell/rock.jpg", PaintCaveRock()},
        {"textures/hell/lavafloor.jpg", PaintLavaFloor()},
        {"textures/hell/iron.jpg", PaintIronPlate(lettering)},
        {"textures/hell/ring.jpg", PaintBurningRing(lettering)},
        {"textures/hell/blood.jpg", PaintBlood()},
        {"textures/hell/rim.jpg", PaintRimStone()},
    };
    return WritePictures(pictures, outDir, error);
}

}  // namespace makedata
