/*
 * Paints pictures held as float colours, filters and combines them, generates material textures
 * and writes the results as JPEG or PNG. Painting works in place, with pixel centres at half
 * coordinates and parts outside the picture dropped. The material recipes compute each pixel on
 * its own from noise whose period equals its cell count across the picture, which is what lets
 * them tile. Colours may go above 1 while painting and are cut to 0..1 only when ToArgb packs them
 * for an encoder.
 */
#include "tools/makedata/picture_kit.h"

#include "platform/gfx/image_file.h"
#include "tools/makedata/data_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace makedata {

namespace {

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The remainder keeps the sign of v, so negatives need the extra step: with n = 8, -1 gives 7 and
// 8 gives 0.
int WrapIndex(int v, int n)
{
    const int m = v % n;
    return m < 0 ? m + n : m;
}

// n must be at least 1: wrapping would divide by zero and clamping would get an upper limit below
// its lower one. Callers therefore turn empty pictures away first.
int EdgeIndex(int v, int n, Edge edge) { return edge == Edge::Wrap ? WrapIndex(v, n) : std::clamp(v, 0, n - 1); }

}  // namespace

Rgba Mix(const Rgba& a, const Rgba& b, float t) { return a + (b - a) * t; }
// Algebraically the same as Mix but rounded differently: at t = 1 this gives b itself, while a +
// (b - a) can miss it by the last bit. Swapping one for the other can change the output.
Rgba MixWeighted(const Rgba& a, const Rgba& b, float t) { return a * (1.0f - t) + b * t; }

// The two edges must differ, since their distance is the divisor. Between them the curve starts
// and ends flat: a quarter of the way gives 0.156, halfway gives 0.5.
float SmoothStep(float edge0, float edge1, float v)
{
    const float t = Clamp01((v - edge0) / (edge1 - edge0));
    return t * t * (3.0f - 2.0f * t);
}

// ---- Image ----

Image::Image(int width, int height, const Rgba& fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      px_(static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0)), fill)
{}

Rgba Image::Get(int x, int y, Edge edge) const
{
    if (Empty()) return Rgba();
    return At(EdgeIndex(x, width_, edge), EdgeIndex(y, height_, edge));
}

Rgba Image::Sample(float x, float y, Edge edge) const
{
    // Moves from coordinates with pixel centres at .5 to whole pixel indices: x = 0.5 returns
    // pixel 0 alone, x = 1.0 an even mix of pixels 0 and 1.
    const float fx = x - 0.5f, fy = y - 0.5f;
    // Floor, not a cast, because a cast rounds towards zero: x = 0.2 gives fx = -0.3, which must
    // become pixel -1 with weight 0.7 towards pixel 0.
    const float x0 = std::floor(fx), y0 = std::floor(fy);
    const float tx = fx - x0, ty = fy - y0;
    const int ix = static_cast<int>(x0), iy = static_cast<int>(y0);
    const Rgba top = Mix(Get(ix, iy, edge), Get(ix + 1, iy, edge), tx);
    const Rgba bottom = Mix(Get(ix, iy + 1, edge), Get(ix + 1, iy + 1, edge), tx);
    return Mix(top, bottom, ty);
}

void Image::Set(int x, int y, const Rgba& c)
{
    // Writes outside are dropped silently, so callers may draw shapes that overhang the picture.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    At(x, y) = c;
}

void Image::Blend(int x, int y, const Rgba& c, float amount)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    Rgba& p = At(x, y);
    const float t = Clamp01(amount * c.a);
    // The colour's own alpha is already part of t, so the pixel's alpha moves towards 1 and not
    // towards c.a: alpha 0.5 blended with t = 0.5 becomes 0.75.
    p = Rgba(p.r + (c.r - p.r) * t, p.g + (c.g - p.g) * t, p.b + (c.b - p.b) * t, p.a + (1.0f - p.a) * t);
}

void Image::Add(int x, int y, const Rgba& c, float amount)
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    Rgba& p = At(x, y);
    // No upper limit here, so overlapping lights keep adding up beyond 1 and a later blur still
    // sees their full strength. The pixel's alpha is left alone and c.a has no effect.
    p.r += c.r * amount;
    p.g += c.g * amount;
    p.b += c.b * amount;
}

void Image::Fill(const Rgba& c) { std::fill(px_.begin(), px_.end(), c); }

// ---- Painting ----

void VerticalGradient(Image& img, const Rgba& top, const Rgba& bottom)
{
    for (int y = 0; y < img.Height(); ++y) {
        // Dividing by the height less one puts t = 1 on the last row; a single row takes the top
        // colour instead of dividing by zero.
        const float t = img.Height() > 1 ? static_cast<float>(y) / static_cast<float>(img.Height() - 1) : 0.0f;
        const Rgba c = Mix(top, bottom, t);
        for (int x = 0; x < img.Width(); ++x) img.At(x, y) = c;
    }
}

void RadialGradient(Image& img, float cx, float cy, float radius, const Rgba& inner, const Rgba& outer)
{
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x) {
            const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
            // Past the radius the ratio is clamped, so everything further out is the outer colour;
            // the tiny minimum radius avoids dividing by zero.
            img.At(x, y) = Mix(inner, outer, Clamp01(std::sqrt(dx * dx + dy * dy) / std::max(radius, 1e-6f)));
        }
}

// The soft edge is centred on the radius: with radius 10 and softness 4 the disc is solid out to
// 8, half covered at 10 and gone at 12.
void SoftDisc(Image& img, float cx, float cy, float radius, const Rgba& c, float softness)
{
    // The minimum keeps SmoothStep's two edges apart and leaves even a hard disc half a pixel of
    // smoothing.
    softness = std::max(softness, 0.5f);
    const int x0 = static_cast<int>(std::floor(cx - radius - softness)),
              x1 = static_cast<int>(std::ceil(cx + radius + softness));
    const int y0 = static_cast<int>(std::floor(cy - radius - softness)),
              y1 = static_cast<int>(std::ceil(cy + radius + softness));
    for (int y = std::max(y0, 0); y <= std::min(y1, img.Height() - 1); ++y)
        for (int x = std::max(x0, 0); x <= std::min(x1, img.Width() - 1); ++x) {
            const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float cover = 1.0f - SmoothStep(radius - softness * 0.5f, radius + softness * 0.5f, d);
            if (cover > 0.0f) img.Blend(x, y, c, cover);
        }
}

void Glow(Image& img, float cx, float cy, float sigma, const Rgba& c, float strength)
{
    sigma = std::max(sigma, 1e-3f);
    // At 3.5 sigma the Gaussian has fallen to about 0.002 of its peak, so cutting it off at this
    // box leaves a step too small to notice at moderate strengths.
    const float reach = 3.5f * sigma;
    const int x0 = std::max(static_cast<int>(std::floor(cx - reach)), 0);
    const int x1 = std::min(static_cast<int>(std::ceil(cx + reach)), img.Width() - 1);
    const int y0 = std::max(static_cast<int>(std::floor(cy - reach)), 0);
    const int y1 = std::min(static_cast<int>(std::ceil(cy + reach)), img.Height() - 1);
    const float k = -1.0f / (2.0f * sigma * sigma);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
            // Light is added, not blended, so overlapping glows brighten each other.
            img.Add(x, y, c, strength * std::exp((dx * dx + dy * dy) * k));
        }
}

// Each pixel in the bounding box is projected onto the segment and covered by its distance from
// the nearest point there. Because the projection is clamped to the segment, the ends come out
// round.
void Line(Image& img, float x0, float y0, float x1, float y1, float width, const Rgba& c)
{
    const float half = width * 0.5f;
    // The box is a pixel wider than the line, which leaves room for the half pixel of soft edge
    // outside it.
    const int bx0 = std::max(static_cast<int>(std::floor(std::min(x0, x1) - half - 1)), 0);
    const int bx1 = std::min(static_cast<int>(std::ceil(std::max(x0, x1) + half + 1)), img.Width() - 1);
    const int by0 = std::max(static_cast<int>(std::floor(std::min(y0, y1) - half - 1)), 0);
    const int by1 = std::min(static_cast<int>(std::ceil(std::max(y0, y1) + half + 1)), img.Height() - 1);
    const float dx = x1 - x0, dy = y1 - y0;
    const float len2 = dx * dx + dy * dy;
    for (int y = by0; y <= by1; ++y)
        for (int x = bx0; x <= bx1; ++x) {
            const float px = static_cast<float>(x) + 0.5f - x0, py = static_cast<float>(y) + 0.5f - y0;
            // A line of zero length has no direction to project on; t = 0 turns it into a round
            // dot.
            const float t = len2 > 0.0f ? Clamp01((px * dx + py * dy) / len2) : 0.0f;
            const float ex = px - dx * t, ey = py - dy * t;
            const float d = std::sqrt(ex * ex + ey * ey);
            // A ramp one pixel wide centred on the edge: for width 3 the cover is full up to 1
            // pixel from the axis, a half at 1.5 and none from 2.
            const float cover = Clamp01(half + 0.5f - d);
            if (cover > 0.0f) img.Blend(x, y, c, cover);
        }
}

// Fills by nonzero winding, so points may run either way round and overlapping parts running the
// same way stay filled. The last point joins back to the first by itself; fewer than three points
// draw nothing.
void FillPolygon(Image& img, const std::vector<Vector2>& pts, const Rgba& c)
{
    if (pts.size() < 3) return;
    float minY = pts[0].y, maxY = pts[0].y, minX = pts[0].x, maxX = pts[0].x;
    for (const Vector2& p : pts) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
    }
    const int y0 = std::max(static_cast<int>(std::floor(minY)), 0),
              y1 = std::min(static_cast<int>(std::ceil(maxY)), img.Height() - 1);
    const int x0 = std::max(static_cast<int>(std::floor(minX)), 0),
              x1 = std::min(static_cast<int>(std::ceil(maxX)), img.Width() - 1);
    // Sixteen samples a pixel, at .125, .375, .625 and .875 each way, so edges are smoothed in
    // steps of 1/16.
    constexpr int S = 4;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            int inside = 0;
            for (int sy = 0; sy < S; ++sy)
                for (int sx = 0; sx < S; ++sx) {
                    const float px = static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / S;
                    const float py = static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / S;
                    int winding = 0;
                    for (size_t i = 0; i < pts.size(); ++i) {
                        const Vector2& a = pts[i];
                        const Vector2& b = pts[(i + 1) % pts.size()];
                        // The cross product's sign tells on which side of the edge a-b the sample
                        // lies; only its sign is used below.
                        const float side = (b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y);
                        // An edge counts its lower y and not its upper one, so a sample level with
                        // a shared corner is not counted twice, and horizontal edges count
                        // nowhere.
                        if (a.y <= py) {
                            if (b.y > py && side > 0) ++winding;
                        } else if (b.y <= py && side < 0) {
                            --winding;
                        }
                    }
                    // A region circled twice has winding 2 and is filled; an inner loop running
                    // the opposite way brings it to 0 and leaves a hole.
                    if (winding != 0) ++inside;
                }
            if (inside) img.Blend(x, y, c, static_cast<float>(inside) / (S * S));
        }
}

// Mask and picture are laid corner to corner and only their common area is painted. Mask values
// are clamped before amount is applied, so summed masks may exceed 1.
void PaintMask(Image& img, const Mask& mask, const Rgba& c, float amount)
{
    for (int y = 0; y < std::min(img.Height(), mask.height); ++y)
        for (int x = 0; x < std::min(img.Width(), mask.width); ++x) {
            const float m = Clamp01(mask.At(x, y)) * amount;
            if (m > 0.0f) img.Blend(x, y, c, m);
        }
}

// Unlike PaintMask this does not clamp the mask, so values above 1 add proportionally more light.
void AddMask(Image& img, const Mask& mask, const Rgba& c, float amount)
{
    for (int y = 0; y < std::min(img.Height(), mask.height); ++y)
        for (int x = 0; x < std::min(img.Width(), mask.width); ++x) img.Add(x, y, c, mask.At(x, y) * amount);
}

// ---- Filters ----

namespace {

// One separable pass of a kernel over rows (horizontal) or columns, for any channel count.
template <typename T, typename Get, typename Put>
void Convolve(int w, int h, bool horizontal, const std::vector<float>& kernel, Edge edge, Get get, Put put)
{
    // The kernel needs an odd length, with its centre weight at index r.
    const int r = static_cast<int>(kernel.size() / 2);
    const int n = horizontal ? w : h, lines = horizontal ? h : w;
    std::vector<T> line(static_cast<size_t>(n));
    for (int l = 0; l < lines; ++l) {
        // The whole line is copied before any result is stored. That is what allows get and put to
        // work on the same picture; without the copy, later pixels would read values already
        // blurred.
        for (int i = 0; i < n; ++i) line[static_cast<size_t>(i)] = horizontal ? get(i, l) : get(l, i);
        for (int i = 0; i < n; ++i) {
            T sum{};
            // EdgeIndex also copes with a kernel longer than the line, since wrapping and clamping
            // bring any distance back inside.
            for (int k = -r; k <= r; ++k)
                sum = sum + line[static_cast<size_t>(EdgeIndex(i + k, n, edge))] * kernel[static_cast<size_t>(k + r)];
            if (horizontal)
                put(i, l, sum);
            else
                put(l, i, sum);
        }
    }
}

// Needs sigma above 0, which the callers check, because sigma is a divisor.
std::vector<float> GaussKernel(float sigma)
{
    // Three sigma each way holds nearly all of the curve: sigma 2 gives r = 6 and 13 weights.
    // Small sigmas still get one neighbour on each side.
    const int r = std::max(1, static_cast<int>(std::ceil(3.0f * sigma)));
    std::vector<float> k(static_cast<size_t>(2 * r + 1));
    float sum = 0.0f;
    for (int i = -r; i <= r; ++i) {
        const float v = std::exp(-static_cast<float>(i * i) / (2.0f * sigma * sigma));
        k[static_cast<size_t>(i + r)] = v;
        sum += v;
    }
    // The weights are made to sum to 1, which makes up for the cut tails; otherwise each blur
    // would change the brightness.
    for (float& v : k) v /= sum;
    return k;
}

// Rows first, then columns over the row results. For box and Gaussian kernels this equals the full
// square kernel, at 2(2r+1) reads a pixel instead of (2r+1) squared.
void ConvolveImage(Image& img, const std::vector<float>& kernel, Edge edge)
{
    for (int pass = 0; pass < 2; ++pass)
        Convolve<Rgba>(
            img.Width(), img.Height(), pass == 0, kernel, edge, [&](int x, int y) { return img.At(x, y); },
            [&](int x, int y, const Rgba& v) { img.At(x, y) = v; });
}

// A one-channel sample for Convolve: it starts at 0 and has the sum and scaling the kernel loop
// uses.
struct Scalar {
    float v = 0.0f;
    Scalar operator+(const Scalar& o) const { return {v + o.v}; }
    Scalar operator*(float s) const { return {v * s}; }
};

}  // namespace

void BoxBlur(Image& img, int radius, Edge edge)
{
    if (radius <= 0 || img.Empty()) return;
    const std::vector<float> box(static_cast<size_t>(2 * radius + 1), 1.0f / static_cast<float>(2 * radius + 1));
    // Three box passes come close to a Gaussian: radius 2 has a variance of 2 a pass, 6 in all, so
    // it looks like sigma 2.45. Each pixel's influence reaches three times the radius.
    for (int i = 0; i < 3; ++i) ConvolveImage(img, box, edge);
}

void GaussianBlur(Image& img, float sigma, Edge edge)
{
    if (sigma <= 0.0f || img.Empty()) return;
    ConvolveImage(img, GaussKernel(sigma), edge);
}

Mask BlurMask(const Mask& mask, float sigma, Edge edge)
{
    // The copy serves as both source and target of the passes, so the caller's mask stays as it
    // was; a sigma of zero or below returns it unblurred.
    Mask out = mask;
    if (sigma <= 0.0f || mask.width <= 0 || mask.height <= 0) return out;
    const std::vector<float> k = GaussKernel(sigma);
    for (int pass = 0; pass < 2; ++pass)
        Convolve<Scalar>(
            out.width, out.height, pass == 0, k, edge, [&](int x, int y) { return Scalar{out.At(x, y)}; },
            [&](int x, int y, const Scalar& s) { out.At(x, y) = s.v; });
    return out;
}

// The mask counterpart of BoxBlur, but its edges always repeat the border value. Each round blurs
// rows from a into b and columns from b back into a, so the result is in a after every round.
// Radius 0 gives a plain copy.
Mask BoxBlurMask(const Mask& in, int radius)
{
    Mask a = in, b(in.width, in.height);
    const float norm = 1.0f / static_cast<float>(2 * radius + 1);
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                float s = 0;
                for (int k = -radius; k <= radius; ++k) s += a.At(std::clamp(x + k, 0, a.width - 1), y);
                b.At(x, y) = s * norm;
            }
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                float s = 0;
                for (int k = -radius; k <= radius; ++k) s += b.At(x, std::clamp(y + k, 0, a.height - 1));
                a.At(x, y) = s * norm;
            }
    }
    return a;
}

// Tints the colour only: the pixels keep their alpha and k.a is ignored.
void Multiply(Image& img, const Rgba& k)
{
    for (Rgba& p : img.Pixels()) p = Rgba(p.r * k.r, p.g * k.g, p.b * k.b, p.a);
}

// ---- Sizes and composition ----

Image Resized(const Image& img, int newWidth, int newHeight)
{
    Image out(newWidth, newHeight);
    if (img.Empty() || out.Empty()) return out;
    // Source pixels per output pixel: above 1 shrinks, below 1 enlarges.
    const float sx = static_cast<float>(img.Width()) / static_cast<float>(newWidth);
    const float sy = static_cast<float>(img.Height()) / static_cast<float>(newHeight);
    for (int y = 0; y < newHeight; ++y)
        for (int x = 0; x < newWidth; ++x) {
            // Bilinear sampling is used only if neither side shrinks; when one does, it would skip
            // source pixels, so both sides go through the area average. At equal size each sample
            // falls on a pixel centre and copies it.
            if (sx <= 1.0f && sy <= 1.0f) {
                out.At(x, y) = img.Sample((static_cast<float>(x) + 0.5f) * sx, (static_cast<float>(y) + 0.5f) * sy);
                continue;
            }
            // The source pixels under this one, each weighted by how much of it is covered.
            const float x0 = static_cast<float>(x) * sx, x1 = x0 + sx, y0 = static_cast<float>(y) * sy, y1 = y0 + sy;
            Rgba sum(0, 0, 0, 0);
            float weight = 0.0f;
            for (int iy = static_cast<int>(std::floor(y0)); iy < static_cast<int>(std::ceil(y1)); ++iy)
                for (int ix = static_cast<int>(std::floor(x0)); ix < static_cast<int>(std::ceil(x1)); ++ix) {
                    // The overlap of source pixel ix with the span x0..x1. Shrinking 5 pixels to 2
                    // gives spans of 2.5, so the first output pixel weighs its sources 1, 1 and
                    // 0.5.
                    const float wx = std::min(x1, static_cast<float>(ix + 1)) - std::max(x0, static_cast<float>(ix));
                    const float wy = std::min(y1, static_cast<float>(iy + 1)) - std::max(y0, static_cast<float>(iy));
                    const float w = std::max(wx, 0.0f) * std::max(wy, 0.0f);
                    // Get, not At, because float rounding can push the end of the last span just
                    // past the picture and make ix one too large.
                    sum = sum + img.Get(ix, iy) * w;
                    weight += w;
                }
            // Divides by the weight actually gathered, so rounding in the spans cannot shift the
            // brightness.
            out.At(x, y) = weight > 0.0f ? sum * (1.0f / weight) : Rgba();
        }
    return out;
}

// Places src with its top left corner at (x, y), which may be negative since Add and Blend drop
// what falls outside. Additive ignores the source's alpha; otherwise alpha is the cover.
void Blit(Image& dst, const Image& src, int x, int y, bool additive)
{
    for (int sy = 0; sy < src.Height(); ++sy)
        for (int sx = 0; sx < src.Width(); ++sx) {
            const Rgba& c = src.At(sx, sy);
            if (additive)
                dst.Add(x + sx, y + sy, c);
            else
                dst.Blend(x + sx, y + sy, c);
        }
}

// ---- Noise fields ----

Mask NoiseField(int width, int height, int cells, int seed, const FractalParams& p)
{
    Mask m(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The cell count is both the scale and the period, so opposite edges meet when it is a
            // power of two up to 256. With 6, Perlin would repeat every 4 units while the picture
            // spans 6.
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(width) * static_cast<float>(cells);
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(height) * static_cast<float>(cells);
            // Stretches the noise by 1.6, as its sums seldom come near -1 or 1: -0.625 maps to 0,
            // 0 to 0.5 and 0.625 to 1, with anything beyond clamped.
            m.At(x, y) = Clamp01(0.5f + 0.5f * Fbm(u, v, cells, cells, seed, p) * 1.6f);
        }
    return m;
}

// ---- Recipes ----

namespace {

// Noise coordinates of a pixel with `cells` periods across the picture.
float NX(int x, int w, int cells)
{
    // Taken at the pixel's centre: with 8 cells over 256 pixels, pixel 0 is at 0.0156 and pixel
    // 256 would be at 8.0156, exactly one period on, so the edges join.
    return (static_cast<float>(x) + 0.5f) / static_cast<float>(w) * static_cast<float>(cells);
}

}  // namespace

// For each pixel this finds the course and brick it falls in and its distance to the nearest brick
// side, then blends from mortar to brick by that distance. Noise roughens the joint and soils the
// brick.
Image Bricks(int width, int height, const BrickParams& p)
{
    Image img(width, height);
    const int rows = std::max(p.rows, 1), cols = std::max(p.columns, 1);
    const float rowH = static_cast<float>(height) / static_cast<float>(rows);
    const float colW = static_cast<float>(width) / static_cast<float>(cols);
    // A fraction of the course height, used for upright joints as well, so both kinds are equally
    // wide in pixels.
    const float mortar = p.mortar * rowH;
    // Sixteen bits keep the seed non-negative as an int, with room for the offsets added to it for
    // further layers.
    const int seed = static_cast<int>(p.seed & 0xffff);
    for (int y = 0; y < height; ++y) {
        const float fy = static_cast<float>(y) + 0.5f;
        // The minimum catches a last pixel row that rounding in the division would put one course
        // too low.
        const int row = std::min(static_cast<int>(fy / rowH), rows - 1);
        const float inRowY = fy - static_cast<float>(row) * rowH;
        // Every other course shifts half a brick; the count of courses keeps the shift tiling when even.
        const float shift = (row % 2) * colW * 0.5f;
        for (int x = 0; x < width; ++x) {
            const float fx = static_cast<float>(x) + 0.5f + shift;
            const int col = static_cast<int>(std::floor(fx / colW));
            const float inColX = fx - static_cast<float>(col) * colW;
            // The shift carries the right end of odd courses past the last column. With 4 columns
            // that is column 4, which wraps to 0, so the brick cut by the picture's edge has one
            // shade on both sides.
            const int wcol = WrapIndex(col, cols);
            const float edge = std::min({inRowY, rowH - inRowY, inColX, colW - inColX});
            const float n = Fbm(NX(x, width, 8), NX(y, height, 8), 8, 8, seed, {4, 0.55f});
            const float chip = Fbm(NX(x, width, 32), NX(y, height, 32), 32, 32, seed + 11, {3, 0.5f});
            // Worn edges: the mortar line wanders with the noise.
            const float m = 1.0f - SmoothStep(mortar * 0.5f, mortar * 0.5f + 1.5f, edge + chip * mortar * 0.6f);
            // One hash per brick, so its shade is even throughout: a variation of 0.2 gives
            // factors from 0.8 to 1.2.
            const float shade = 1.0f + (Hash01(wcol, row, p.seed) - 0.5f) * 2.0f * p.variation;
            Rgba brick = p.brick * (shade * (1.0f - p.dirt * (0.5f + 0.5f * n)));
            brick = brick * (0.9f + 0.2f * (0.5f + 0.5f * chip));
            // A darker rim just inside each brick reads as relief under flat light.
            brick = brick * (0.8f + 0.2f * SmoothStep(mortar * 0.5f, mortar * 2.5f, edge));
            const Rgba mortarC = p.mortarColor * (0.85f + 0.3f * (0.5f + 0.5f * chip));
            Rgba c = Mix(brick, mortarC, m);
            // The scaling and mixing above may have moved alpha, so the pixel is set opaque again.
            c.a = 1.0f;
            img.At(x, y) = c;
        }
    }
    return img;
}

// Stones are the cells of Worley noise looked up at slightly bent coordinates. The bend has its
// own whole periods across the picture, so it tiles along with the cells.
Image Flagstones(int width, int height, const FlagstoneParams& p)
{
    Image img(width, height);
    const int cells = std::max(p.cells, 1);
    const int seed = static_cast<int>(p.seed & 0xffff);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float u = NX(x, width, cells), v = NX(y, height, cells);
            // The joints wander a little so the stones are not perfect cells.
            const float wu = u + 0.15f * Fbm(NX(x, width, 4), NX(y, height, 4), 4, 4, seed, {3, 0.5f});
            // A different seed makes the vertical bend independent of the horizontal one; with the
            // same seed the joints would shift only along one diagonal.
            const float wv = v + 0.15f * Fbm(NX(x, width, 4), NX(y, height, 4), 4, 4, seed + 5, {3, 0.5f});
            const WorleyResult w = Worley(wu, wv, cells, cells, p.seed, 0.8f);
            // Zero where two points are equally near, growing into the stone: distances 0.3 and
            // 0.5 give 0.1. It is in cells, and so is p.gap.
            const float edge = (w.f2 - w.f1) * 0.5f;
            const float joint = 1.0f - SmoothStep(p.gap * 0.5f, p.gap * 0.5f + 0.03f, edge);
            const float n = Fbm(NX(x, width, 16), NX(y, height, 16), 16, 16, seed + 9, {4, 0.5f});
            // Hashing the cell's number gives each stone a single shade; the 3 is just a fixed
            // second coordinate.
            const float shade = 1.0f + (Hash01(static_cast<int>(w.id), 3, p.seed) - 0.5f) * 2.0f * p.variation;
            Rgba s = p.stone * (shade * (0.85f + 0.3f * (0.5f + 0.5f * n)));
            s = s * (0.75f + 0.25f * SmoothStep(0.0f, 0.15f, edge));  // worn, darker towards the joints
            Rgba c = Mix(s, p.joint, joint);
            c.a = 1.0f;
            img.At(x, y) = c;
        }
    return img;
}

// Blends bare metal with rust: one broad noise decides where rust lies, and a fine one both grains
// the metal and picks between dark and light rust.
Image Rust(int width, int height, uint32_t seed, const Rgba& metal)
{
    Image img(width, height);
    const int s = static_cast<int>(seed & 0xffff);
    const Rgba rustDark(0.25f, 0.09f, 0.04f), rustLight(0.55f, 0.25f, 0.08f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float cover = Fbm(NX(x, width, 4), NX(y, height, 4), 4, 4, s, {5, 0.55f});
            const float grain = Turbulence(NX(x, width, 32), NX(y, height, 32), 32, 32, s + 3, {3, 0.5f});
            // Sixteen periods across but 2 down draw the noise out vertically, like runs of water:
            // on a 512 square about 32 pixels wide and 256 tall.
            const float streak = Fbm(NX(x, width, 16), NX(y, height, 2), 16, 2, s + 7, {3, 0.5f});
            // The narrow range makes fairly distinct patches: without streaks, a cover of 0.05 is
            // half rusted, -0.15 bare and 0.25 fully rusted.
            const float amount = SmoothStep(-0.15f, 0.25f, cover + 0.2f * streak);
            Rgba r = Mix(rustDark, rustLight, Clamp01(grain * 1.8f));
            Rgba m = metal * (0.8f + 0.4f * grain);
            Rgba c = Mix(m, r, amount);
            c.a = 1.0f;
            img.At(x, y) = c;
        }
    return img;
}

Image Marble(int width, int height, uint32_t seed, const Rgba& base, const Rgba& vein, int bands)
{
    Image img(width, height);
    const int s = static_cast<int>(seed & 0xffff);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float t = Fbm(NX(x, width, 4), NX(y, height, 4), 4, 4, s, {6, 0.55f});
            // Veins where a sine of the diagonal, bent by the noise, crosses zero; the diagonal
            // advances a whole number of periods across the picture, so it tiles.
            const float u = (static_cast<float>(x) / static_cast<float>(width) +
                             static_cast<float>(y) / static_cast<float>(height));
            // Going once across or down adds bands whole turns, so the sine matches at opposite
            // edges; t tiles as well. The factor 5 is in radians and sets how strongly the noise
            // bends the veins.
            const float phase = 2.0f * Pi * (u * static_cast<float>(bands)) + 5.0f * t;
            // The sixth power leaves only thin lines round the zeros: a sine of 0.1 still gives
            // 0.53, one of 0.5 just 0.016. The sine is zero twice a turn, so each band brings two
            // veins.
            const float v = std::pow(1.0f - std::fabs(std::sin(phase)), 6.0f);
            const float cloud = 0.5f + 0.5f * Fbm(NX(x, width, 8), NX(y, height, 8), 8, 8, s + 1, {4, 0.5f});
            Rgba c = Mix(base * (0.9f + 0.1f * cloud), vein, v * 0.85f);
            c.a = 1.0f;
            img.At(x, y) = c;
        }
    return img;
}

// Rings are stacked down the picture and bent by slow noise. The ring count is whole, so top and
// bottom differ by whole rings and the fraction taken below agrees across the edge.
Image Wood(int width, int height, uint32_t seed, const Rgba& light, const Rgba& dark, int rings)
{
    Image img(width, height);
    const int s = static_cast<int>(seed & 0xffff);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float bend = Fbm(NX(x, width, 2), NX(y, height, 4), 2, 4, s, {4, 0.5f});
            const float v =
                static_cast<float>(y) / static_cast<float>(height) * static_cast<float>(rings) + 1.5f * bend;
            // Position within the ring, 0 to 1; floor keeps it there when the bend makes v
            // negative, as -0.2 gives 0.8.
            const float ring = v - std::floor(v);
            const float grain = Fbm(NX(x, width, 64), NX(y, height, 4), 64, 4, s + 2, {3, 0.5f});
            // Lightens slowly up to 0.8 and drops quickly from 0.85 to 1. It is 0 at both ends, so
            // one ring runs into the next without a jump and leaves a dark line there.
            const float t = SmoothStep(0.0f, 0.8f, ring) * (1.0f - SmoothStep(0.85f, 1.0f, ring));
            Rgba c = Mix(dark, light, Clamp01(t + 0.25f * grain));
            c.a = 1.0f;
            img.At(x, y) = c;
        }
    return img;
}

// Builds one brightness factor from patches, mottling and grit, then darkens it for cracks and
// pits and multiplies the colour by it. Roughness scales mottling, grit and pits, but not patches
// or cracks.
Image Stone(int width, int height, uint32_t seed, const Rgba& color, float roughness)
{
    Image img(width, height);
    const int s = static_cast<int>(seed & 0xffff);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Broad patches of lighter and darker stone, then mottling.
            const float body = Fbm(NX(x, width, 2), NX(y, height, 2), 2, 2, s, {5, 0.55f});
            const float mottle = Fbm(NX(x, width, 16), NX(y, height, 16), 16, 16, s + 1, {3, 0.5f});
            // Cracks: the seams between cells, bent by noise, only where a second noise lets them run.
            const float bend = 0.35f * Fbm(NX(x, width, 8), NX(y, height, 8), 8, 8, s + 2, {3, 0.5f});
            // Five cells are fine here although Perlin needs powers of two, since Worley wraps at
            // any whole count. The bend tiles with its own 8 periods.
            const WorleyResult w = Worley(NX(x, width, 5) + bend, NX(y, height, 5) - bend, 5, 5, seed + 3u, 0.9f);
            const float seam = 1.0f - SmoothStep(0.0f, 0.035f, w.f2 - w.f1);
            // Where this noise is 0 or less no crack shows; from 0.3 on it shows in full, so
            // cracks fade out instead of closing round every cell.
            const float runs = SmoothStep(0.0f, 0.3f, Fbm(NX(x, width, 4), NX(y, height, 4), 4, 4, s + 4, {2, 0.5f}));
            const float pits =
                SmoothStep(0.55f, 0.8f, Turbulence(NX(x, width, 32), NX(y, height, 32), 32, 32, s + 5, {2, 0.5f}));
            // A separate value for each pixel with no blending between neighbours, centred on 0 so
            // that it does not change the average shade.
            const float grit = Hash01(x, y, seed) - 0.5f;
            float shade = 0.8f + 0.5f * body + 0.15f * roughness * mottle + 0.08f * roughness * grit;
            // A crack at its deepest leaves 0.4 of the brightness.
            shade *= 1.0f - 0.6f * seam * runs;
            shade *= 1.0f - 0.25f * roughness * pits;
            // Dark noise with a large roughness can take the shade below 0, which would turn the
            // colour negative.
            Rgba c = color * std::max(shade, 0.0f);
            c.a = 1.0f;
            img.At(x, y) = c;
        }
    return img;
}

// ---- Lettering ----

InkBox Letter(Image& img, const Lettering& font, const std::string& text, float cx, float cy, const Rgba& c,
              float glowSigma, const Rgba& glow)
{
    // The text goes on a mask of its own first, so the glow and the letters come from the same ink
    // and glowing costs no second drawing.
    Mask ink(img.Width(), img.Height());
    const InkBox box = font.DrawCentred(ink, text, cx, cy);
    // The glow goes down before the letters, which are then blended over it and stay crisp.
    if (glowSigma > 0.0f) AddMask(img, BlurMask(ink, glowSigma), glow);
    PaintMask(img, ink, c);
    return box;
}

// Repeats the text along the whole width, or height when vertical, at a spacing that divides the
// length evenly. Copies are drawn on a long strip, which is folded into one picture length and
// then painted.
void LetterTiled(Image& img, const Lettering& font, const std::string& text, float y, float gap, const Rgba& c,
                 bool vertical)
{
    const int length = vertical ? img.Height() : img.Width();
    const int across = vertical ? img.Width() : img.Height();
    if (length <= 0 || across <= 0) return;
    // Drawn only to measure the text: the box of its ink is used and the mask thrown away.
    Mask probe(1, 1);
    const InkBox box = font.DrawCentred(probe, text, 0.0, 0.0);
    if (box.Empty()) return;
    const float unit = static_cast<float>(box.right - box.left) + gap;
    // As many copies as fit with the gap, but at least one; the spare length is then shared out.
    // Length 1024 with 180 of ink and a gap of 20 gives 5 copies spaced 204.8 apart.
    const int copies = std::max(1, static_cast<int>(std::floor(static_cast<float>(length) / unit)));
    const float spacing = static_cast<float>(length) / static_cast<float>(copies);
    // Drawn on a strip three lengths long and folded, so copies crossing an edge wrap round.
    Mask strip(3 * length, across);
    // The quarter turn below reverses this axis, so y is counted from the far side first: across
    // 256, y = 40 is drawn at 216 and ends up at x = 40.
    const float centreAcross = vertical ? static_cast<float>(across) - y : y;
    for (int k = -1; k <= copies; ++k)
        font.DrawCentred(strip, text, static_cast<double>(length) + (static_cast<double>(k) + 0.5) * spacing,
                         centreAcross);
    Mask folded(vertical ? across : length, vertical ? length : across);
    for (int a = 0; a < across; ++a)
        for (int i = 0; i < 3 * length; ++i) {
            const float v = strip.At(i, a);
            if (v == 0.0f) continue;
            // Strip positions one length apart land on the same pixel: with length 512, column
            // 1000 goes to 488.
            const int along = i % length;
            // A quarter turn clockwise: the tops of the letters face +x.
            if (vertical)
                folded.At(across - 1 - a, along) += v;
            else
                folded.At(along, a) += v;
        }
    // Folding adds values, so overlaps can exceed 1; PaintMask clamps them.
    PaintMask(img, folded, c);
}

// ---- Writing ----

bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// Packs alpha in the top byte, then red, green and blue, each clamped and rounded: opaque (1, 0.5,
// 0) becomes 0xFFFF8000.
std::vector<uint32_t> ToArgb(const Image& img)
{
    std::vector<uint32_t> out(img.Pixels().size());
    auto ch = [](float v) { return static_cast<uint32_t>(std::lround(Clamp01(v) * 255.0f)); };
    for (size_t i = 0; i < out.size(); ++i) {
        const Rgba& p = img.Pixels()[i];
        out[i] = ch(p.a) << 24 | ch(p.r) << 16 | ch(p.g) << 8 | ch(p.b);
    }
    return out;
}

bool WriteJpeg(const Image& img, const std::string& outDir, const std::string& relativePath, std::string& error,
               int quality)
{
    // This also turns away an empty picture, because 0 does not count as a power of two.
    if (!IsPowerOfTwo(img.Width()) || !IsPowerOfTwo(img.Height())) {
        error = relativePath + ": a texture's sides must be powers of two, not " + std::to_string(img.Width()) + " x " +
                std::to_string(img.Height());
        return false;
    }
    const std::vector<uint32_t> argb = ToArgb(img);
    std::vector<uint8_t> jpeg;
    std::string reason;
    if (!gfx::EncodeJpeg(argb.data(), static_cast<uint32_t>(img.Width()), static_cast<uint32_t>(img.Height()), 0,
                         quality, &jpeg, &reason)) {
        error = relativePath + ": " + reason;
        return false;
    }
    return WriteDataFile(outDir + "/" + relativePath, jpeg, error);
}

// The pattern is a printf format and must hold exactly one int conversion: "fire_%02d.jpg" with
// first = 1 gives fire_01.jpg, then fire_02.jpg. Names are cut at 511 characters. The first
// failure stops the run, and frames already written stay on disk.
bool WriteJpegSequence(const std::vector<Image>& frames, const std::string& outDir, const std::string& pattern,
                       std::string& error, int quality, int first)
{
    for (size_t i = 0; i < frames.size(); ++i) {
        char name[512];
        std::snprintf(name, sizeof name, pattern.c_str(), first + static_cast<int>(i));
        if (!WriteJpeg(frames[i], outDir, name, error, quality)) return false;
    }
    return true;
}

// Stops at the first picture that fails, leaving the earlier files in place; an empty list
// succeeds.
bool WritePictures(const std::vector<PictureFile>& pictures, const std::string& outDir, std::string& error, int quality)
{
    for (const PictureFile& p : pictures)
        if (!WriteJpeg(p.image, outDir, p.file, error, quality)) return false;
    return true;
}

// Unlike WriteJpeg it takes a complete path, accepts any size that is not empty and keeps the
// alpha channel.
bool WritePng(const Image& img, const std::string& path, std::string& error)
{
    if (img.Empty()) {
        error = path + ": the picture is empty";
        return false;
    }
    const std::vector<uint32_t> argb = ToArgb(img);
    std::vector<uint8_t> png;
    std::string reason;
    if (!gfx::EncodePng(argb.data(), static_cast<uint32_t>(img.Width()), static_cast<uint32_t>(img.Height()), 0,
                        gfx::PngAlpha::Keep, &png, &reason)) {
        error = path + ": " + reason;
        return false;
    }
    return WriteDataFile(path, png, error);
}

}  // namespace makedata
