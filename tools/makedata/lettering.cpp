/*
 * Finds a usable font file and turns a line of text into grey coverage added to a float mask. Open
 * must succeed before anything can be drawn; it starts FreeType on first use and applies the
 * stored size. Layout does the shared work: it walks the characters, moves a pen and returns glyph
 * bitmaps with their common ink bounds, relative to the pen's start. Draw shifts these into the
 * mask and clips them, while DrawCentred measures with Layout first and then hands Draw a pen
 * position.
 */
#include "tools/makedata/lettering.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>

namespace makedata {

namespace {

FT_Library Lib(void* p) { return static_cast<FT_Library>(p); }
FT_Face Face(void* p) { return static_cast<FT_Face>(p); }

}  // namespace

// One rendered glyph, its top-left corner relative to the pen start on the baseline.
struct Lettering::Placed {
    int x = 0, y = 0;               // pixels from the line's origin (y grows downwards)
    int width = 0, rows = 0;        // pixels
    std::vector<uint8_t> coverage;  // width * rows, 0..255
};

// The first path that is a regular file wins, so list order is preference. The error_code overload
// reports a failed lookup without throwing.
FontChoice FindBlackletterFont()
{
    static const char* const kBlackletter[] = {
        "/usr/share/fonts/truetype/gamaliel/Gamaliel.ttf",
    };
    static const char* const kFallback[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    };
    std::error_code ec;
    for (const char* p : kBlackletter)
        if (std::filesystem::is_regular_file(p, ec)) return {p, true};
    for (const char* p : kFallback)
        if (std::filesystem::is_regular_file(p, ec)) return {p, false};
    return {};
}

Lettering::Lettering() = default;

Lettering::~Lettering()
{
    if (face_) FT_Done_Face(Face(face_));
    if (library_) FT_Done_FreeType(Lib(library_));
}

// The old face is closed before the new file is tried, so after a failure no font is open, even if
// one was before. The library stays alive for later calls.
bool Lettering::Open(const std::string& fontPath, std::string& error)
{
    if (face_) {
        FT_Done_Face(Face(face_));
        face_ = nullptr;
    }
    if (!library_) {
        FT_Library lib = nullptr;
        if (FT_Error e = FT_Init_FreeType(&lib)) {
            error = "FreeType cannot start (error " + std::to_string(e) + ")";
            return false;
        }
        library_ = lib;
    }
    FT_Face face = nullptr;
    if (FT_Error e = FT_New_Face(Lib(library_), fontPath.c_str(), 0, &face)) {
        error = fontPath + ": not a readable font (FreeType error " + std::to_string(e) + ")";
        return false;
    }
    if (!FT_IS_SCALABLE(face)) {
        FT_Done_Face(face);
        error = fontPath + ": not a scalable font";
        return false;
    }
    face_ = face;
    // Size and transform belong to the face, so a new face needs the stored values applied again;
    // this also lets SetSize be called before Open.
    SetSize(pixelHeight_, widthScale_);
    return true;
}

void Lettering::SetSize(int pixelHeight, double widthScale)
{
    pixelHeight_ = std::max(1, pixelHeight);
    widthScale_ = std::clamp(widthScale, 0.05, 20.0);
    if (!face_) return;
    FT_Set_Pixel_Sizes(Face(face_), 0, static_cast<FT_UInt>(pixelHeight_));
    FT_Matrix m;
    // FT_Matrix holds 16.16 fixed point: a scale of 0.75 becomes 49152.
    m.xx = static_cast<FT_Fixed>(std::lround(widthScale_ * 65536.0));
    m.xy = 0;
    m.yx = 0;
    m.yy = 0x10000;
    FT_Set_Transform(Face(face_), &m, nullptr);
}

std::vector<Lettering::Placed> Lettering::Layout(const std::string& text, InkBox& ink) const
{
    std::vector<Placed> placed;
    ink = {};
    if (!face_) return placed;
    FT_Face face = Face(face_);
    const bool kerning = FT_HAS_KERNING(face);
    long penX = 0;  // 26.6 fixed point
    FT_UInt previous = 0;
    bool any = false;
    for (unsigned char c : text) {
        const FT_UInt glyph = FT_Get_Char_Index(face, c);
        // The pen and the kerning partner stay as they were, so the neighbours of a skipped
        // character kern with each other.
        if (glyph == 0) continue;
        // FreeType does not apply the face's transform to kerning, so the horizontal scale is
        // multiplied in by hand.
        if (kerning && previous) {
            FT_Vector k;
            if (FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &k) == 0)
                penX += std::lround(static_cast<double>(k.x) * widthScale_);
        }
        previous = glyph;
        if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.width > 0 && bm.rows > 0) {
            Placed p;
            // Adding 32 before the shift rounds to the nearest pixel: a pen at 100 (1.56 pixels)
            // gives 2.
            p.x = static_cast<int>((penX + 32) >> 6) + slot->bitmap_left;
            // bitmap_top counts upwards from the baseline, while mask rows count downwards.
            p.y = -slot->bitmap_top;
            p.width = static_cast<int>(bm.width);
            p.rows = static_cast<int>(bm.rows);
            p.coverage.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.rows));
            for (int r = 0; r < p.rows; ++r) {
                // Source rows are pitch bytes apart, which can differ from the width, so each row
                // is copied by itself.
                const unsigned char* src = bm.buffer + static_cast<long>(r) * bm.pitch;
                std::copy(src, src + p.width, p.coverage.begin() + static_cast<long>(r) * p.width);
            }
            // The first glyph seeds the box; growing it from zeros would pull the pen origin into
            // the bounds.
            if (!any) ink = {p.x, p.y, p.x + p.width, p.y + p.rows};
            ink.left = std::min(ink.left, p.x);
            ink.top = std::min(ink.top, p.y);
            ink.right = std::max(ink.right, p.x + p.width);
            ink.bottom = std::max(ink.bottom, p.y + p.rows);
            any = true;
            placed.push_back(std::move(p));
        }
        penX += slot->advance.x;  // already scaled by the transform
    }
    return placed;
}

InkBox Lettering::Draw(Mask& mask, const std::string& text, double penX, double baselineY) const
{
    InkBox ink;
    const std::vector<Placed> placed = Layout(text, ink);
    const int ox = static_cast<int>(std::lround(penX));
    const int oy = static_cast<int>(std::lround(baselineY));
    for (const Placed& p : placed) {
        for (int r = 0; r < p.rows; ++r) {
            const int y = oy + p.y + r;
            if (y < 0 || y >= mask.height) continue;
            for (int c = 0; c < p.width; ++c) {
                const int x = ox + p.x + c;
                if (x < 0 || x >= mask.width) continue;
                mask.At(x, y) +=
                    p.coverage[static_cast<size_t>(r) * static_cast<size_t>(p.width) + static_cast<size_t>(c)] / 255.0f;
            }
        }
    }
    if (ink.Empty()) return {};
    return {ox + ink.left, oy + ink.top, ox + ink.right, oy + ink.bottom};
}

InkBox Lettering::DrawCentred(Mask& mask, const std::string& text, double centreX, double centreY) const
{
    InkBox ink;
    Layout(text, ink);
    if (ink.Empty()) return {};
    // Ink from 2 to 12 has its middle at 7, so the pen starts 7 pixels left of the centre.
    const double penX = centreX - 0.5 * (ink.left + ink.right);
    const double baselineY = centreY - 0.5 * (ink.top + ink.bottom);
    return Draw(mask, text, penX, baselineY);
}

}  // namespace makedata
