// The graveyard's pictures: ground, stones, masonry, door, bark, flame, stars, the moon and the wisps' sprite.
#include <algorithm>
#include <cmath>
#include <string>

#include "demo/parts/graveyard_part.h"
#include "tools/makedata/data_file.h"
#include "tools/makedata/lettering.h"
#include "tools/makedata/noise.h"
#include "tools/makedata/picture_kit.h"

namespace makedata {

namespace {

// Grass gone grey in the dark, bare earth and fallen leaves; tiles.
Image Ground(int size)
{
    Image img(size, size);
    const Mask patches = NoiseField(size, size, 4, 301);
    const Mask grain = NoiseField(size, size, 64, 302, {3, 0.6f});
    const Mask blades = NoiseField(size, size, 128, 303, {2, 0.5f});
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float grass = SmoothStep(0.38f, 0.62f, patches.At(x, y));
            // Cool and grey: under the pale blue wisps warm browns would turn pink.
            const Rgba earth = Mix(Rgba(0.2f, 0.21f, 0.2f), Rgba(0.31f, 0.32f, 0.3f), grain.At(x, y));
            const Rgba turf = Mix(Rgba(0.17f, 0.22f, 0.19f), Rgba(0.29f, 0.35f, 0.3f), blades.At(x, y));
            img.At(x, y) = Mix(earth, turf, grass);
        }
    Pcg rng(304);
    for (int i = 0; i < 90; ++i) {  // leaves
        const float x = rng.Range(0, float(size)), y = rng.Range(0, float(size)), a = rng.Range(0, Pi);
        const float len = rng.Range(3.0f, 7.0f);
        const Rgba leaf = Mix(Rgba(0.2f, 0.17f, 0.13f), Rgba(0.27f, 0.24f, 0.18f), rng.Uniform());
        for (int k = 0; k < 9; ++k) {  // drawn at the wrapped copies too, so the picture tiles
            const float ox = float((k % 3) - 1) * size, oy = float((k / 3) - 1) * size;
            Line(img, x + ox - std::cos(a) * len, y + oy - std::sin(a) * len, x + ox + std::cos(a) * len,
                 y + oy + std::sin(a) * len, 3.0f, leaf);
        }
    }
    return img;
}

// Weathered stone with lichen.
Image Weathered(int size, uint32_t seed, const Rgba& colour)
{
    Image img = Stone(size, size, seed, colour, 0.55f);
    const Mask lichen = NoiseField(size, size, 8, int(seed) + 5);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            img.At(x, y) =
                Mix(img.At(x, y), Rgba(0.36f, 0.38f, 0.26f), 0.6f * SmoothStep(0.62f, 0.75f, lichen.At(x, y)));
    return img;
}

// A carved line: dark in the groove, lit along its lower edge.
void Carve(Image& img, const Mask& mask, float depth)
{
    Mask below(mask.width, mask.height);
    for (int y = 1; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) below.At(x, y) = mask.At(x, y - 1);
    PaintMask(img, mask, Rgba(0.08f, 0.08f, 0.08f), depth);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) {
            const float lip = std::max(0.0f, below.At(x, y) - mask.At(x, y));
            img.Add(x, y, Rgba(0.25f, 0.25f, 0.24f), lip * depth);
        }
}

// The face of a headstone: a cross, an epitaph in blackletter and a carved border, worn.
Image Epitaph(int size, std::string& error)
{
    Image img = Weathered(size, 311, Rgba(0.5f, 0.49f, 0.47f));
    Mask carving(size, size);
    auto stroke = [&](float x0, float y0, float x1, float y1, float w) {
        Image tmp(size, size, Rgba(0, 0, 0));
        Line(tmp, x0, y0, x1, y1, w, Rgba(1, 1, 1));
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) carving.At(x, y) = std::max(carving.At(x, y), tmp.At(x, y).r);
    };
    const float s = float(size) / 256.0f;
    // Border.
    stroke(20 * s, 20 * s, 236 * s, 20 * s, 3 * s);
    stroke(236 * s, 20 * s, 236 * s, 236 * s, 3 * s);
    stroke(236 * s, 236 * s, 20 * s, 236 * s, 3 * s);
    stroke(20 * s, 236 * s, 20 * s, 20 * s, 3 * s);
    // Cross.
    stroke(128 * s, 36 * s, 128 * s, 96 * s, 7 * s);
    stroke(106 * s, 55 * s, 150 * s, 55 * s, 7 * s);
    const FontChoice font = FindBlackletterFont();
    Lettering lettering;
    if (!font.path.empty() && lettering.Open(font.path, error)) {
        lettering.SetSize(int(30 * s), 0.8);
        lettering.DrawCentred(carving, "Requiescat", 128 * s, 130 * s);
        lettering.DrawCentred(carving, "in Pace", 128 * s, 162 * s);
        lettering.SetSize(int(19 * s), 0.8);
        lettering.DrawCentred(carving, "MDCCCLXVII", 128 * s, 205 * s);
    }
    error.clear();
    for (float& v : carving.value) v = std::min(v, 1.0f);
    Carve(img, carving, 0.85f);
    // Grime running down from the top.
    const Mask streaks = NoiseField(size, size, 16, 312);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float k =
                0.35f * SmoothStep(0.5f, 0.8f, streaks.At(x, (y / 6) % size)) * (1.0f - float(y) / float(size));
            img.At(x, y) = Mix(img.At(x, y), Rgba(0.12f, 0.12f, 0.1f), k);
        }
    return img;
}

Image CryptStone(int size)
{
    BrickParams p;
    p.rows = 8;
    p.columns = 3;
    p.mortar = 0.05f;
    p.brick = Rgba(0.42f, 0.44f, 0.46f);
    p.mortarColor = Rgba(0.15f, 0.16f, 0.17f);
    p.variation = 0.18f;
    p.dirt = 0.45f;
    p.seed = 321;
    Image img = Bricks(size, size, p);
    const Mask moss = NoiseField(size, size, 8, 322);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            img.At(x, y) = Mix(img.At(x, y), Rgba(0.2f, 0.25f, 0.15f), 0.55f * SmoothStep(0.6f, 0.78f, moss.At(x, y)));
    return img;
}

// Planks of old oak held by iron bands and studs.
Image Door(int size)
{
    Image img = Wood(size, size, 331, Rgba(0.32f, 0.22f, 0.14f), Rgba(0.16f, 0.1f, 0.06f), 10);
    // The grain runs along x in the recipe; planks stand upright, so turn it.
    Image turned(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) turned.At(x, y) = img.At(y, x);
    for (int k = 1; k < 6; ++k)
        Line(turned, k * size / 6.0f, 0, k * size / 6.0f, float(size), 2.0f, Rgba(0.05f, 0.03f, 0.02f));
    for (float y : {0.22f, 0.55f, 0.85f}) {
        Line(turned, 0, y * size, float(size), y * size, size / 22.0f, Rgba(0.12f, 0.12f, 0.13f));
        for (int k = 0; k < 8; ++k)
            SoftDisc(turned, (k + 0.5f) * size / 8.0f, y * size, size / 70.0f, Rgba(0.3f, 0.3f, 0.32f));
    }
    SoftDisc(turned, size * 0.7f, size * 0.62f, size / 28.0f, Rgba(0.28f, 0.27f, 0.26f));  // ring handle
    SoftDisc(turned, size * 0.7f, size * 0.62f, size / 45.0f, Rgba(0.08f, 0.07f, 0.06f));
    return turned;
}

// Grey bark split by deep fissures along the limb (v runs along it).
Image Bark(int size)
{
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float fx = float(x) / float(size), fy = float(y) / float(size);
            const float ridge = Ridged(fx * 8.0f, fy * 2.0f, 8, 2, 341);
            const float fine = Fbm(fx * 32.0f, fy * 32.0f, 32, 32, 342);
            const float v = std::clamp(0.2f + 0.7f * ridge + 0.12f * fine, 0.0f, 1.0f);
            img.At(x, y) = Mix(Rgba(0.08f, 0.07f, 0.065f), Rgba(0.46f, 0.44f, 0.42f), v);
        }
    return img;
}

Image Flame()
{
    Image img(16, 32);
    for (int y = 0; y < 32; ++y) {
        const float v = float(y) / 31.0f;  // 0 at the tip
        const Rgba c = v < 0.5f ? Mix(Rgba(1.0f, 0.42f, 0.08f), Rgba(1.0f, 0.9f, 0.55f), v * 2.0f)
                                : Mix(Rgba(1.0f, 0.9f, 0.55f), Rgba(0.95f, 0.55f, 0.15f), (v - 0.5f) * 2.0f);
        for (int x = 0; x < 16; ++x) img.At(x, y) = c;
    }
    return img;
}

// Four star cells side by side: bright white, blue-white, warm and dim. Each cell is filled almost to its edge,
// so the small mip levels keep a star's brightness.
Image StarAtlas()
{
    Image img(64, 16);
    const Rgba colours[4] = {Rgba(1.0f, 1.0f, 1.0f), Rgba(0.78f, 0.85f, 1.0f), Rgba(1.0f, 0.86f, 0.62f),
                             Rgba(0.55f, 0.58f, 0.68f)};
    for (int k = 0; k < 4; ++k)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const float dx = (x + 0.5f - 8.0f) / 8.0f, dy = (y + 0.5f - 8.0f) / 8.0f;
                const float fall = 1.0f - 0.45f * std::min(1.0f, std::sqrt(dx * dx + dy * dy));
                img.At(k * 16 + x, y) = colours[k] * fall;
            }
    for (Rgba& p : img.Pixels()) p.a = 1.0f;
    return img;
}

// The full moon with its grey seas, and the halo round it, on black.
Image Moon(int size)
{
    Image img(size, size, Rgba(0, 0, 0));
    const float c = size * 0.5f, r = size * 0.17f;
    RadialGradient(img, c, c, size * 0.5f, Rgba(0.16f, 0.18f, 0.24f), Rgba(0, 0, 0));
    for (Rgba& p : img.Pixels()) p = p * 1.0f;
    Glow(img, c, c, r * 1.15f, Rgba(0.55f, 0.6f, 0.72f), 0.5f);
    const Mask seas = NoiseField(size, size, 4, 351, {4, 0.55f});
    const Mask craters = NoiseField(size, size, 32, 352, {2, 0.5f});
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (x + 0.5f - c) / r, dy = (y + 0.5f - c) / r, d = std::sqrt(dx * dx + dy * dy);
            if (d > 1.02f) continue;
            const float limb = 0.78f + 0.22f * std::sqrt(std::max(0.0f, 1.0f - d * d));
            const float sea = SmoothStep(0.48f, 0.6f, seas.At(x, y));
            float v = (0.95f - 0.3f * sea + 0.08f * (craters.At(x, y) - 0.5f)) * limb;
            const Rgba face = Rgba(0.93f, 0.94f, 1.0f) * v;
            const float edge = std::clamp((1.02f - d) / 0.04f, 0.0f, 1.0f);
            img.At(x, y) = Mix(img.At(x, y), face, edge);
        }
    for (Rgba& p : img.Pixels()) p.a = 1.0f;
    return img;
}

// The wisps' sprite: a soft round glow on black, white at its heart.
Image WispGlow(int size)
{
    Image img(size, size, Rgba(0, 0, 0));
    const float c = size * 0.5f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float dx = (x + 0.5f - c) / c, dy = (y + 0.5f - c) / c, d2 = dx * dx + dy * dy;
            const float v = d2 >= 1.0f ? 0.0f : std::exp(-d2 * 5.0f) * (1.0f - d2);
            img.At(x, y) = Rgba(v, v, v);
        }
    return img;
}

}  // namespace

bool WriteGraveyardPictures(const std::string& outDir, std::string& error)
{
    std::string fontError;
    const Image epitaph = Epitaph(256, fontError);
    const std::vector<PictureFile> pictures = {
        {"textures/graveyard/ground.jpg", Ground(512)},
        {"textures/graveyard/headstone.jpg", epitaph},
        {"textures/graveyard/stone.jpg", Weathered(256, 361, Rgba(0.45f, 0.45f, 0.44f))},
        {"textures/graveyard/crypt.jpg", CryptStone(512)},
        {"textures/graveyard/door.jpg", Door(256)},
        {"textures/graveyard/bark.jpg", Bark(256)},
        {"textures/graveyard/flame.jpg", Flame()},
        {"textures/graveyard/stars.jpg", StarAtlas()},
        {"textures/graveyard/moon.jpg", Moon(256)},
        {BelowDataFolder(GraveyardPart::WispTextureFile), WispGlow(64)},
    };
    return WritePictures(pictures, outDir, error);
}

}  // namespace makedata
