// Picture kit: float RGBA pictures painted in code and written as JPEG (or PNG) data files.
//
// What it does: an Image of linear float RGBA (0..1 shows as 0..255; values outside are
// clamped only when written) with get/set/blend, fills, gradients, soft discs and glows,
// anti-aliased lines, polygon fill, box and gaussian blur (wrapping for tiling textures or
// clamped at the edges), and the texture recipes the scenes share: bricks, flagstones, rust,
// marble, wood and rough stone, all tiling over the whole picture (noise from noise.h with the
// picture as exactly one period). Lettering through Lettering (blackletter font) in a colour,
// optionally with a glow, and text repeated along a row or a column so a strip tiles. Pictures
// are written through WriteDataFile: JPEG (sides must be powers of two, as the show's textures
// are) or PNG for looking at.
//
// What it does not: no colour management, no alpha in JPEG (JPEG drops it; use PNG or a
// separate picture for opacity), no text layout beyond one line.
//
// How it fails: painting outside the picture is clipped, never an error. WriteJpeg/WritePng
// return false with a reason when a side is not a power of two (JPEG) or the picture is empty,
// or the file cannot be written. Same calls, same bytes.
#pragma once

#include "tools/makedata/lettering.h"
#include "tools/makedata/noise.h"

#include "headers/3dari/math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace makedata {

struct Rgba {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
    Rgba() = default;
    Rgba(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    Rgba operator+(const Rgba& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    Rgba operator-(const Rgba& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    Rgba operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    Rgba operator*(const Rgba& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
};
// a + (b - a)·t on every channel, alpha included.
Rgba Mix(const Rgba& a, const Rgba& b, float t);
// a·(1 - t) + b·t: Mix with the other rounding, which the progress pictures are painted with.
Rgba MixWeighted(const Rgba& a, const Rgba& b, float t);
float SmoothStep(float edge0, float edge1, float v);

enum class Edge { Clamp, Wrap };

class Image {
public:
    Image() = default;
    Image(int width, int height, const Rgba& fill = Rgba(0, 0, 0, 1));

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Empty() const { return width_ <= 0 || height_ <= 0; }

    Rgba& At(int x, int y) { return px_[Index(x, y)]; }
    const Rgba& At(int x, int y) const { return px_[Index(x, y)]; }
    // Outside the picture: wrapped or clamped.
    Rgba Get(int x, int y, Edge edge = Edge::Clamp) const;
    // Bilinear at pixel coordinates (pixel centres at +0.5).
    Rgba Sample(float x, float y, Edge edge = Edge::Clamp) const;
    // Ignored outside the picture.
    void Set(int x, int y, const Rgba& c);
    // Mixes `c` in with weight `amount` (times c.a); RGB and alpha alike.
    void Blend(int x, int y, const Rgba& c, float amount = 1.0f);
    // Adds c·amount to RGB (light); alpha untouched.
    void Add(int x, int y, const Rgba& c, float amount = 1.0f);

    void Fill(const Rgba& c);
    std::vector<Rgba>& Pixels() { return px_; }
    const std::vector<Rgba>& Pixels() const { return px_; }

private:
    size_t Index(int x, int y) const
    {
        return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
    }
    int width_ = 0, height_ = 0;
    std::vector<Rgba> px_;
};

// ---- Painting ----

// Top row `top`, bottom row `bottom`, linear between.
void VerticalGradient(Image& img, const Rgba& top, const Rgba& bottom);
// `inner` at (cx, cy) to `outer` at `radius` pixels and beyond.
void RadialGradient(Image& img, float cx, float cy, float radius, const Rgba& inner, const Rgba& outer);
// A disc of `radius` pixels blended in, its edge soft over `softness` pixels.
void SoftDisc(Image& img, float cx, float cy, float radius, const Rgba& c, float softness = 1.0f);
// Light added in a gaussian of `sigma` pixels, `strength` at the centre.
void Glow(Image& img, float cx, float cy, float sigma, const Rgba& c, float strength = 1.0f);
// An anti-aliased line `width` pixels wide with round ends, blended in.
void Line(Image& img, float x0, float y0, float x1, float y1, float width, const Rgba& c);
// Fills a polygon (any winding, non-zero rule) with 4x4 samples a pixel, blended in.
void FillPolygon(Image& img, const std::vector<Vector2>& points, const Rgba& c);
// Paints through a coverage mask the picture's size: each pixel mixed toward `c` by coverage.
void PaintMask(Image& img, const Mask& mask, const Rgba& c, float amount = 1.0f);
// Adds light through a mask: pixel += c · coverage · amount.
void AddMask(Image& img, const Mask& mask, const Rgba& c, float amount = 1.0f);

// ---- Filters ----

// Three passes of a box of radius `radius` (a close gaussian); alpha too.
void BoxBlur(Image& img, int radius, Edge edge = Edge::Clamp);
// A true gaussian of `sigma` pixels (kernel out to 3 sigma).
void GaussianBlur(Image& img, float sigma, Edge edge = Edge::Clamp);
Mask BlurMask(const Mask& mask, float sigma, Edge edge = Edge::Clamp);
// Three passes of a box blur of radius `radius` (each sum over the window times 1 / (2 radius + 1), edges
// clamped): close to a Gaussian of sigma about radius.
Mask BoxBlurMask(const Mask& mask, int radius);
// Each pixel's RGB times `k` (alpha kept).
void Multiply(Image& img, const Rgba& k);

// ---- Sizes and composition ----

// A copy at newWidth x newHeight: area-averaged where it shrinks (paint at twice the size and
// halve for smooth edges), bilinear where it grows.
Image Resized(const Image& img, int newWidth, int newHeight);
// Draws `src` with its top-left at (x, y): blended by the source's alpha, or added as light.
void Blit(Image& dst, const Image& src, int x, int y, bool additive = false);

// ---- Noise fields (one period across the picture, so they tile) ----

// A field of fbm over the picture with `cells` noise periods across it (a power of two),
// mapped from about -1..1 to 0..1.
Mask NoiseField(int width, int height, int cells, int seed, const FractalParams& p = {});

// ---- Texture recipes (all tile) ----

struct BrickParams {
    int rows = 8;          // courses over the height; even, so the half-brick shift tiles
    int columns = 4;       // bricks a course over the width
    float mortar = 0.06f;  // mortar width, fraction of a course's height
    Rgba brick{0.42f, 0.2f, 0.14f, 1.0f};
    Rgba mortarColor{0.25f, 0.23f, 0.2f, 1.0f};
    float variation = 0.25f;  // brick-to-brick shade change
    float dirt = 0.35f;       // noise darkening
    uint32_t seed = 1;
};
Image Bricks(int width, int height, const BrickParams& p);

struct FlagstoneParams {
    int cells = 6;      // stones across (and down)
    float gap = 0.06f;  // joint width, in cells
    Rgba stone{0.38f, 0.36f, 0.33f, 1.0f};
    Rgba joint{0.08f, 0.07f, 0.06f, 1.0f};
    float variation = 0.3f;
    uint32_t seed = 2;
};
Image Flagstones(int width, int height, const FlagstoneParams& p);

Image Rust(int width, int height, uint32_t seed, const Rgba& metal = Rgba(0.35f, 0.33f, 0.32f));
// Veins of `vein` through `base`; `bands` veins across the picture.
Image Marble(int width, int height, uint32_t seed, const Rgba& base = Rgba(0.85f, 0.83f, 0.8f),
             const Rgba& vein = Rgba(0.25f, 0.22f, 0.22f), int bands = 3);
// Grain along x; `rings` growth rings over the height.
Image Wood(int width, int height, uint32_t seed, const Rgba& light = Rgba(0.55f, 0.36f, 0.2f),
           const Rgba& dark = Rgba(0.3f, 0.17f, 0.08f), int rings = 12);
// Rough stone: fbm shading with cracks (ridged noise) and grit.
Image Stone(int width, int height, uint32_t seed, const Rgba& color = Rgba(0.4f, 0.38f, 0.36f), float roughness = 0.5f);

// ---- Lettering ----

// Text in `c` centred on (cx, cy), with an optional glow of `glowSigma` pixels in `glow`.
InkBox Letter(Image& img, const Lettering& font, const std::string& text, float cx, float cy, const Rgba& c,
              float glowSigma = 0.0f, const Rgba& glow = Rgba());
// Text repeated along a row (centred on `y`, `gap` pixels between copies) so the picture tiles
// horizontally: copies are spaced to divide the width exactly and wrap across the right edge.
// `vertical`: the text runs down a column centred on x = `y` instead, each copy turned a quarter.
void LetterTiled(Image& img, const Lettering& font, const std::string& text, float y, float gap, const Rgba& c,
                 bool vertical = false);

// ---- Writing ----

// Packed 0xAARRGGBB, clamped and rounded (no dither).
std::vector<uint32_t> ToArgb(const Image& img);
// outDir + "/" + relativePath (for example "textures/hall/wall.jpg").
bool WriteJpeg(const Image& img, const std::string& outDir, const std::string& relativePath, std::string& error,
               int quality = 90);
bool WritePng(const Image& img, const std::string& path, std::string& error);
// A picture and the file below the data folder it is written to ("textures/hall/ashlar.jpg").
struct PictureFile {
    std::string file;
    Image image;
};
// Every picture as WriteJpeg writes it, in order, at `quality`: the one layout of a scene's pictures. False at
// the first that cannot be written.
bool WritePictures(const std::vector<PictureFile>& pictures, const std::string& outDir, std::string& error,
                   int quality = 90);
// Writes a numbered sequence: `pattern` holds one printf number field, for example
// "textures/flame/flame%02d.jpg" writes flame00.jpg, flame01.jpg, ... from `first`.
bool WriteJpegSequence(const std::vector<Image>& frames, const std::string& outDir, const std::string& pattern,
                       std::string& error, int quality = 90, int first = 0);

bool IsPowerOfTwo(int v);

}  // namespace makedata
