/*
 * Paints the overlay's characters into one texture and writes it as a PNG. WriteOverlayFont looks
 * for a face, has PaintOverlayFont letter the cells one by one into a picture, then encodes and
 * writes that picture, stopping at the first step that fails. An empty path or an empty picture is
 * the sign of failure passed between the steps.
 */
#include "tools/makedata/overlay_font.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "demo/overlay_font.h"
#include "tools/makedata/data_file.h"
#include "tools/makedata/lettering.h"

namespace makedata {

namespace {

// DejaVu Sans Mono advances 0.6 em: at 22 pixels a character is 13 pixels wide, OverlayFontAdvance.
constexpr int GlyphPixelHeight = 22;
// The pen starts one pixel into the cell, so that a glyph's ink never touches its neighbour's under filtering.
constexpr int PenInset = 1;

}  // namespace

std::string FindOverlayFontFace()
{
    // Tried in order, so the bold face wins when both are installed.
    static const char* const faces[] = {
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
        "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    };
    // With an error code a path that cannot be examined counts as absent instead of throwing.
    std::error_code ec;
    for (const char* face : faces)
        if (std::filesystem::is_regular_file(face, ec)) return face;
    return {};
}

gfx::Image PaintOverlayFont(const std::string& fontPath, std::string& error)
{
    Lettering lettering;
    if (!lettering.Open(fontPath, error)) return {};
    lettering.SetSize(GlyphPixelHeight, 1.0);

    gfx::Image font;
    font.width = OverlayFontWidth;
    font.height = OverlayFontHeight;
    // The colour stays white even where nothing is drawn, so filtering at a glyph's edge blends
    // only alpha and brings in no dark fringe.
    font.pixels.assign(size_t(font.width) * font.height, 0x00FFFFFFu);  // white, transparent
    for (int code = 0; code < OverlayFontColumns * OverlayFontRows; ++code) {
        // Codes fill the grid row by row: the remainder gives the column, the quotient the row.
        const int left = (code % OverlayFontColumns) * OverlayFontCellWidth;
        const int top = (code / OverlayFontColumns) * OverlayFontCellHeight;
        // Each character on a mask of its own cell, so nothing spills into the next cell.
        Mask cell(OverlayFontCellWidth, OverlayFontCellHeight);
        // Tested before the printable range, so the solid cell is filled whatever its code.
        if (code == OverlayFontSolidCode) {
            std::fill(cell.value.begin(), cell.value.end(), 1.0f);
        } else if (code >= 32 && code <= 126) {
            lettering.Draw(cell, std::string(1, char(code)), PenInset, OverlayFontBaseline);
        }
        for (int y = 0; y < OverlayFontCellHeight; ++y)
            for (int x = 0; x < OverlayFontCellWidth; ++x) {
                const float coverage = std::clamp(cell.At(x, y), 0.0f, 1.0f);
                // Rounds to nearest: half coverage, 127.5, becomes 128.
                const uint32_t alpha = uint32_t(std::lround(coverage * 255.0f));
                font.pixels[size_t(top + y) * font.width + size_t(left + x)] = (alpha << 24) | 0x00FFFFFFu;
            }
    }
    return font;
}

bool WriteOverlayFont(const std::string& outDir, std::string& error)
{
    const std::string face = FindOverlayFontFace();
    if (face.empty()) {
        error = "no DejaVu Sans Mono face (Debian package fonts-dejavu-core) for the overlay's glyphs";
        return false;
    }
    const gfx::Image font = PaintOverlayFont(face, error);
    if (font.Empty()) return false;
    std::vector<uint8_t> png;
    std::string reason;
    const std::string path = outDir + "/" + OverlayFontFile;
    // Alpha must be kept: the glyph shapes exist only there, and without it the texture would be
    // plain white.
    if (!gfx::EncodePng(font.pixels.data(), font.width, font.height, 0, gfx::PngAlpha::Keep, &png, &reason)) {
        error = path + ": " + reason;
        return false;
    }
    return WriteDataFile(path, png, error);
}

}  // namespace makedata
