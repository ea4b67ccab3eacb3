/*
 * Paints the hall's still pictures in memory, pixel by pixel or with the drawing kit's lines,
 * discs and glows, then writes them and the flame loop to the output folder. The helpers in the
 * unnamed namespace share no state: each takes sizes, and where needed a seed or a shape choice,
 * and returns a finished image or draws on the one passed in. WriteHallPictures drives them: it
 * opens a font first, paints the whole list of pictures, writes that list, and only then simulates
 * the fire. The painters use fixed seeds, so a texture's pattern does not depend on the order of
 * the list.
 */
#include "tools/makedata/scenes/hall_pictures.h"

#include <cmath>
#include <string>
#include <vector>

#include "demo/parts/hall_part.h"
#include "demo/parts/part_support.h"
#include "tools/makedata/data_file.h"
#include "tools/makedata/fire_sim.h"
#include "tools/makedata/lettering.h"
#include "tools/makedata/noise.h"

namespace makedata {

namespace {

// A pointed arch outline in picture coordinates (y down): straight sides from the base up to the springing,
// two arcs meeting at the apex.
std::vector<Vector2> PointedArch(float cx, float baseY, float halfWidth, float springY, float apexY, int steps = 20)
{
    std::vector<Vector2> pts;
    const float h = springY - apexY;
    // Radius of an arc centred at springing height that passes through both the side's top and the
    // apex: (r - halfWidth)² + h² = r². With halfWidth 53.76 and h 74.24 it is about 78.1. The
    // rise h must be at least halfWidth, because asin stops at a right angle and the two arcs
    // would no longer meet at cx.
    const float r = (halfWidth * halfWidth + h * h) / (2.0f * halfWidth);
    // h / r cannot exceed 1 in exact arithmetic; the clamp keeps rounding from handing asin a
    // value that gives NaN.
    const float top = std::asin(std::min(1.0f, h / r));
    pts.push_back({cx - halfWidth, baseY});
    for (int i = 0; i <= steps; ++i) {
        const float a = top * float(i) / float(steps);
        pts.push_back({cx - halfWidth + r - r * std::cos(a), springY - r * std::sin(a)});
    }
    // Runs backwards, from the apex down, so the points stay in one order round the outline; the
    // apex is entered twice.
    for (int i = steps; i >= 0; --i) {
        const float a = top * float(i) / float(steps);
        pts.push_back({cx + halfWidth - r + r * std::cos(a), springY - r * std::sin(a)});
    }
    pts.push_back({cx + halfWidth, baseY});
    return pts;
}

// Draws the ring as n straight chords. The last one ends at a full turn, which closes it; small
// rings pass a lower n, since their chords are short anyway.
void Circle(Image& img, float cx, float cy, float r, float width, const Rgba& c, int n = 96)
{
    for (int i = 0; i < n; ++i) {
        const float a0 = 2 * Pi * i / n, a1 = 2 * Pi * (i + 1) / n;
        Line(img, cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1), width, c);
    }
}

// Stained glass: cells of deep colour (cellular noise), lit from behind by the moon, with lead between.
Rgba Glass(float x, float y, int size, uint32_t seed)
{
    // Both axes are divided by the same size, the picture's width, so the cells are not stretched
    // in a tall window: at 128 by 256, x spans 6 cells and y spans 12.
    const WorleyResult w = Worley(x / size * 6.0f, y / size * 6.0f, 6, 6, seed, 0.8f);
    static const Rgba palette[] = {{0.1f, 0.16f, 0.5f}, {0.16f, 0.28f, 0.62f}, {0.45f, 0.08f, 0.1f},
                                   {0.1f, 0.3f, 0.42f}, {0.28f, 0.14f, 0.45f}, {0.55f, 0.5f, 0.3f}};
    Rgba c = palette[w.id % 6];
    // f2 - f1 is the gap between the distances to the two nearest cell points and drops to zero on
    // a border. Below 0.02 the colour falls to 15 percent, which makes the lead; above 0.08 it is
    // full.
    const float lead = SmoothStep(0.02f, 0.08f, w.f2 - w.f1);
    return c * (0.15f + 0.85f * lead);
}

Image LancetWindow(int w, int h)
{
    Image img(w, h, Rgba(0.04f, 0.035f, 0.03f));
    Image glass(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) glass.Set(x, y, Glass(float(x), float(y), w, 7));
    const auto outline = PointedArch(w * 0.5f, h - 6.0f, w * 0.42f, h * 0.32f, h * 0.03f);
    // Glass through the arch, then the stone mullion and a quatrefoil at the head.
    Image mask(w, h, Rgba(0, 0, 0));
    FillPolygon(mask, outline, Rgba(1, 1, 1));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The mask's red channel serves as the blend weight: 0 keeps the dark wall, 1 shows
            // the glass.
            const float m = mask.At(x, y).r;
            img.Set(x, y, Mix(img.At(x, y), glass.At(x, y), m));
        }
    const Rgba stone(0.05f, 0.045f, 0.04f);
    // The bars go on after the glass, or the blend would cover them. They run past the arch, but
    // their colour is so near the wall's that this hardly shows.
    Line(img, w * 0.5f, h * 0.3f, w * 0.5f, float(h), 5.0f, stone);
    for (float y = h * 0.45f; y < h; y += h * 0.16f) Line(img, 0, y, float(w), y, 2.5f, stone);
    Circle(img, w * 0.5f, h * 0.2f, w * 0.16f, 4.0f, stone);
    return img;
}

Image RoseWindowPicture(int s)
{
    Image img(s, s, Rgba(0.03f, 0.03f, 0.03f));
    const float c = s * 0.5f;
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const float d = std::hypot(x + 0.5f - c, y + 0.5f - c);
            if (d < c * 0.94f) img.Set(x, y, Glass(float(x), float(y), s, 11) * 1.1f);
        }
    const Rgba stone(0.05f, 0.045f, 0.04f);
    // This ring is centred on the radius where the glass stops, so it covers the jagged pixel edge
    // of the disc.
    Circle(img, c, c, c * 0.94f, s * 0.03f, stone);
    Circle(img, c, c, c * 0.62f, s * 0.02f, stone);
    Circle(img, c, c, c * 0.2f, s * 0.02f, stone);
    for (int i = 0; i < 12; ++i) {
        const float a = 2 * Pi * i / 12;
        Line(img, c + c * 0.2f * std::cos(a), c + c * 0.2f * std::sin(a), c + c * 0.94f * std::cos(a),
             c + c * 0.94f * std::sin(a), s * 0.015f, stone);
        // Half a spoke step, 15 degrees, puts each small ring midway between two spokes; 0.78 is
        // likewise midway between the rings at 0.62 and 0.94.
        const float b = a + Pi / 12;
        Circle(img, c + c * 0.78f * std::cos(b), c + c * 0.78f * std::sin(b), c * 0.11f, s * 0.012f, stone, 32);
    }
    return img;
}

// Moonlight through tracery, as the frame multiplies it: white, with the soft shadow of the bars.
Image TraceryShadow(int w, int h, bool rose)
{
    // White leaves the floor unchanged when multiplied, so only the bars darken it.
    Image img(w, h, Rgba(1, 1, 1));
    const Rgba bar(0.42f, 0.42f, 0.48f);
    if (rose) {
        const float c = w * 0.5f;
        Circle(img, c, c, c * 0.8f, w * 0.03f, bar);
        Circle(img, c, c, c * 0.52f, w * 0.025f, bar);
        Circle(img, c, c, c * 0.17f, w * 0.025f, bar);
        for (int i = 0; i < 12; ++i) {
            const float a = 2 * Pi * i / 12;
            Line(img, c + c * 0.17f * std::cos(a), c + c * 0.17f * std::sin(a), c + c * 0.8f * std::cos(a),
                 c + c * 0.8f * std::sin(a), w * 0.02f, bar);
        }
    } else {
        Line(img, w * 0.5f, h * 0.12f, w * 0.5f, h * 0.92f, w * 0.06f, bar);
        for (float y = h * 0.4f; y < h * 0.9f; y += h * 0.16f) Line(img, w * 0.15f, y, w * 0.85f, y, w * 0.03f, bar);
        Circle(img, w * 0.5f, h * 0.22f, w * 0.18f, w * 0.04f, bar, 48);
    }
    // The blur comes before the fade, so the fade has the last word at the border: at width 256
    // the outermost pixel keeps under 2 percent of the pattern.
    GaussianBlur(img, w / 90.0f);
    // The edges fade to white, so the quad never shows.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float ex = std::min(x + 0.5f, w - x - 0.5f) / (w * 0.12f);
            const float ey = std::min(y + 0.5f, h - y - 0.5f) / (h * 0.12f);
            const float k = std::min(1.0f, std::min(ex, ey));
            img.Set(x, y, Mix(Rgba(1, 1, 1), img.At(x, y), k));
        }
    return img;
}

Image Mist(int s)
{
    Image img(s, s);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            const float f = Fbm(x * 4.0f / s, y * 4.0f / s, 4, 4, 21, FractalParams{5, 0.55f});
            // Noise of -0.15 or less gives no wisp and 0.6 or more a full one; the base of 0.25
            // below keeps thin mist from going black.
            const float wisp = SmoothStep(-0.15f, 0.6f, f);
            img.Set(x, y, Rgba(0.5f, 0.52f, 0.6f) * (0.25f + 0.75f * wisp));
        }
    return img;
}

// Streaks along v that tile in u, brightest in the middle of the shaft's height.
Image Rays(int s)
{
    Image img(s, s);
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            // The zero factor holds the second noise coordinate still, so a column has one value
            // from top to bottom and the streaks run straight.
            const float streak = 0.5f + 0.5f * Fbm(x * 16.0f / s, y * 0.0f, 16, 1, 5, FractalParams{3, 0.6f});
            const float k = 0.35f + 0.65f * SmoothStep(0.3f, 0.8f, streak);
            img.Set(x, y, Rgba(0.85f, 0.9f, 1.0f) * k);
        }
    return img;
}

// A mosaic rose: rings of small tiles in blood red, gold, bone and black.
Image Mosaic(int s, uint32_t seed, int petals)
{
    Image img(s, s, Rgba(0.12f, 0.1f, 0.09f));
    const float c = s * 0.5f;
    Pcg rng(seed);
    const Rgba red(0.5f, 0.06f, 0.05f), gold(0.72f, 0.55f, 0.2f), bone(0.8f, 0.76f, 0.66f), black(0.05f, 0.04f, 0.04f);
    const float tile = s / 56.0f;
    // Starting half a tile out puts r / tile near k + 0.5, so rounding cannot shift the truncated
    // ring number. The radius holds 28 tiles, giving rings 0 to 27.
    for (float r = tile * 0.5f; r < c; r += tile) {
        // As many tiles as fit the circumference: ring 10 gets int(2 * Pi * 10.5) = 65. Ring 0
        // would get 3 and is raised to 6.
        const int n = std::max(6, int(2 * Pi * r / tile));
        const int ring = int(r / tile);
        for (int i = 0; i < n; ++i) {
            const float a = 2 * Pi * (i + 0.5f) / n;
            const float petal = std::cos(a * petals);
            Rgba col;
            // The order of the tests matters: border and centre are settled before the petals. The
            // red threshold drops from 0.49 at ring 3 to 0.09 at ring 23, so petals widen
            // outwards.
            if (ring > 25)
                col = black;
            else if (ring > 23)
                col = gold;
            else if (ring < 3)
                col = gold;
            else if (petal > 0.55f - 0.02f * ring)
                col = red;
            else if (ring % 6 == 0)
                col = gold;
            else if (petal < -0.6f)
                col = black;
            else
                col = bone;
            col = col * (0.8f + 0.35f * rng.Uniform());
            SoftDisc(img, c + r * std::cos(a), c + r * std::sin(a), tile * 0.42f, col, 0.8f);
        }
    }
    return img;
}

// The sphere's reflection: a dark hall round the sphere-map's disc, fires in a ring at the horizon, moonlight
// above.
Image ReflectionMap(int s)
{
    Image img(s, s, Rgba(0.02f, 0.015f, 0.015f));
    const float c = s * 0.5f;
    RadialGradient(img, c, c, c, Rgba(0.16f, 0.1f, 0.07f), Rgba(0.03f, 0.02f, 0.02f));
    for (int i = 0; i < 10; ++i) {
        const float a = 2 * Pi * i / 10 + 0.3f;
        // The sine varies the radius between 0.64 and 0.80 of c, which breaks up the ring without
        // random numbers. Squashing y by 0.55 below lays the ring down as a horizon.
        const float r = c * (0.72f + 0.08f * std::sin(i * 2.3f));
        Glow(img, c + r * std::cos(a), c + r * 0.55f * std::sin(a) + c * 0.12f, s * 0.035f, Rgba(1.0f, 0.55f, 0.18f),
             1.3f);
        Glow(img, c + r * std::cos(a), c + r * 0.55f * std::sin(a) + c * 0.12f, s * 0.01f, Rgba(1.0f, 0.9f, 0.6f),
             1.0f);
    }
    Glow(img, c, c * 0.25f, s * 0.09f, Rgba(0.35f, 0.45f, 0.8f), 0.8f);
    return img;
}

}  // namespace

Image PaintTitleCardFrame(const Lettering& font, int k)
{
    const int w = 512, h = 128;
    Image img(w, h, Rgba(0, 0, 0));
    // Setting the size changes the caller's font despite the const reference, so the object passed
    // must not itself be declared const.
    Lettering& f = const_cast<Lettering&>(font);
    f.SetSize(70, 1.0);
    // A glow that breathes with the frame, then the lettering, then a band of light that sweeps across it.
    const float breath = 0.7f + 0.3f * std::sin(2 * Pi * k / 8.0f);
    Image glow(w, h, Rgba(0, 0, 0));
    // The breath is one sine cycle over eight frames, 1.0 at k = 2 and 0.4 at k = 6, so the glow
    // carries on smoothly from frame 7 to frame 0.
    Letter(glow, f, "The Vorn Rizor", w * 0.5f, h * 0.5f, Rgba(0.85f, 0.18f, 0.06f) * breath);
    GaussianBlur(glow, 7.0f);
    Mask ink(w, h);
    f.DrawCentred(ink, "The Vorn Rizor", w * 0.5, h * 0.5);
    // The band's centre goes from -0.2 to 1.2 card widths, starting and ending off the card. It
    // also leans, lying 0.15 of a width further right at the bottom.
    const float sweep = -0.2f + 1.4f * k / 7.0f;  // across the card over the eight frames
    // A seed per frame makes the grain change from frame to frame yet come out the same on every
    // run.
    Pcg rng(100 + k);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgba p = glow.At(x, y);
            const float cover = std::min(1.0f, ink.At(x, y));
            if (cover > 0.0f) {
                const float band = std::exp(-std::pow((float(x) / w - sweep - 0.15f * (float(y) / h)) / 0.08f, 2.0f));
                const float flicker = 0.9f + 0.1f * rng.Uniform();
                Rgba letter = Mix(Rgba(0.78f, 0.66f, 0.48f), Rgba(1.0f, 0.97f, 0.9f), band) * flicker;
                p = Mix(p, letter, cover);
            }
            img.Set(x, y, p);
        }
    return img;
}

bool WriteHallPictures(const std::string& outDir, std::string& error)
{
    const FontChoice choice = FindBlackletterFont();
    Lettering font;
    // Checked before anything is painted or written, so a missing font leaves no partial set of
    // files. The general message is used only if error is still empty.
    if (choice.path.empty() || !font.Open(choice.path, error)) {
        if (error.empty()) error = "no font for the hall's title card";
        return false;
    }

    BrickParams ashlar;
    // Six rows by three columns on a square picture make blocks twice as wide as high, about 85 by
    // 43 pixels.
    ashlar.rows = 6;
    ashlar.columns = 3;
    ashlar.mortar = 0.05f;
    ashlar.brick = Rgba(0.46f, 0.43f, 0.4f);
    ashlar.mortarColor = Rgba(0.2f, 0.19f, 0.18f);
    ashlar.variation = 0.18f;
    ashlar.seed = 31;
    FlagstoneParams flags;
    flags.cells = 4;
    flags.stone = Rgba(0.42f, 0.4f, 0.37f);
    flags.seed = 32;

    std::vector<PictureFile> pictures = {
        {"textures/hall/flagstones.jpg", Flagstones(256, 256, flags)},
        {"textures/hall/ashlar.jpg", Bricks(256, 256, ashlar)},
        {"textures/hall/column.jpg", Stone(128, 128, 33, Rgba(0.46f, 0.44f, 0.41f), 0.4f)},
        {"textures/hall/altar.jpg", Stone(128, 128, 34, Rgba(0.42f, 0.38f, 0.34f), 0.6f)},
        {"textures/hall/lancet.jpg", LancetWindow(128, 256)},
        {"textures/hall/rose.jpg", RoseWindowPicture(256)},
        {"textures/hall/iron.jpg", Rust(128, 128, 35, Rgba(0.2f, 0.19f, 0.18f))},
        {"textures/hall/mist.jpg", Mist(256)},
        {"textures/hall/tracery_rose.jpg", TraceryShadow(256, 256, true)},
        {"textures/hall/tracery_lancet.jpg", TraceryShadow(128, 256, false)},
        {"textures/hall/rays.jpg", Rays(128)},
        {"textures/hall/mosaic1.jpg", Mosaic(256, 41, 8)},
        {"textures/hall/mosaic2.jpg", Mosaic(256, 42, 6)},
        {BelowDataFolder(HallPart::SphereTextureFile), Rust(256, 256, 36)},
        {BelowDataFolder(HallPart::SphereReflectionFile), ReflectionMap(256)},
    };
    // Frames count from 0 but file names from 1. The divisors 8 and 7 in PaintTitleCardFrame
    // assume eight frames, so they must change together with TitleFrameCount.
    for (int k = 0; k < HallPart::TitleFrameCount; ++k)
        pictures.push_back(
            {BelowDataFolder(HallPart::TitleFrameStem) + std::to_string(k + 1) + ".jpg", PaintTitleCardFrame(font, k)});
    if (!WritePictures(pictures, outDir, error, 90)) return false;

    // The flame loop: a simulated fire, seamless at the wrap, on black for additive drawing.
    FireParams fire;
    fire.width = 128;
    fire.height = 128;
    // The frame count and the file stem are shared constants rather than local numbers, so change
    // them there; the two-digit pattern below keeps names of equal length up to 100 frames.
    fire.frames = FlameFrameCount;
    fire.seed = 9;
    return WriteJpegSequence(SimulateFire(fire), outDir, BelowDataFolder(FlameFrameStem) + "%02d.jpg", error, 88);
}

}  // namespace makedata
