// The overlay's glyph texture: the layout the overlay reads (demo/overlay_font.h), each character inside its own
// cell, the solid cell, and the file as the show loads it.
#include "tools/makedata/overlay_font.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "demo/overlay_font.h"
#include "platform/gfx/image_file.h"

using namespace makedata;
namespace fs = std::filesystem;

namespace {

uint32_t Alpha(const gfx::Image& font, int x, int y) { return font.At(uint32_t(x), uint32_t(y)) >> 24; }

// The inked pixels of a code's cell, and whether any lies outside the part of the cell a character may use.
struct CellInk {
    int pixels = 0;
    int atCellEdge = 0;      // ink on the cell's border (filtering would carry it into the next cell)
    int notWhite = 0;        // inked pixels whose colour is not white
};

CellInk InkOf(const gfx::Image& font, int code)
{
    CellInk ink;
    const int left = (code % OverlayFontColumns) * OverlayFontCellWidth;
    const int top = (code / OverlayFontColumns) * OverlayFontCellHeight;
    for (int y = 0; y < OverlayFontCellHeight; ++y)
        for (int x = 0; x < OverlayFontCellWidth; ++x) {
            if (Alpha(font, left + x, top + y) < 32) continue;
            ++ink.pixels;
            if (x == 0 || y == 0 || x == OverlayFontCellWidth - 1 || y == OverlayFontCellHeight - 1) ++ink.atCellEdge;
            if ((font.At(uint32_t(left + x), uint32_t(top + y)) & 0xFFFFFF) != 0xFFFFFF) ++ink.notWhite;
        }
    return ink;
}

TEST(OverlayFontTest, EveryPrintableCharacterInItsCellAndTheSolidCell)
{
    const std::string face = FindOverlayFontFace();
    if (face.empty()) GTEST_SKIP() << "no DejaVu Sans Mono (fonts-dejavu-core)";
    std::string error;
    const gfx::Image font = PaintOverlayFont(face, error);
    ASSERT_FALSE(font.Empty()) << error;
    EXPECT_EQ(int(font.width), OverlayFontWidth);
    EXPECT_EQ(int(font.height), OverlayFontHeight);

    const CellInk solid = InkOf(font, OverlayFontSolidCode);
    EXPECT_EQ(solid.pixels, OverlayFontCellWidth * OverlayFontCellHeight) << "the solid cell is opaque throughout";
    EXPECT_EQ(solid.notWhite, 0);
    for (int code : {1, 9, 31, 32, 127}) EXPECT_EQ(InkOf(font, code).pixels, 0) << "code " << code;
    for (int code = 33; code <= 126; ++code) {
        SCOPED_TRACE(std::string("character '") + char(code) + "'");
        const CellInk ink = InkOf(font, code);
        EXPECT_GT(ink.pixels, 0);
        EXPECT_EQ(ink.atCellEdge, 0);
        EXPECT_EQ(ink.notWhite, 0);
    }
    // Letters stand on the baseline: 'x' has no ink below it, 'g' has.
    auto inkBelowBaseline = [&](int code) {
        const int left = (code % OverlayFontColumns) * OverlayFontCellWidth;
        const int top = (code / OverlayFontColumns) * OverlayFontCellHeight;
        int n = 0;
        for (int y = OverlayFontBaseline + 1; y < OverlayFontCellHeight; ++y)
            for (int x = 0; x < OverlayFontCellWidth; ++x) n += Alpha(font, left + x, top + y) >= 128;
        return n;
    };
    EXPECT_EQ(inkBelowBaseline('x'), 0);
    EXPECT_GT(inkBelowBaseline('g'), 0);
}

TEST(OverlayFontTest, WrittenWhereTheShowLoadsItAndTheSameTwice)
{
    if (FindOverlayFontFace().empty()) GTEST_SKIP() << "no DejaVu Sans Mono (fonts-dejavu-core)";
    const fs::path dir = fs::temp_directory_path() / ("vorn_overlay_font_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    std::string error;
    ASSERT_TRUE(WriteOverlayFont(dir.string(), error)) << error;
    gfx::Image first;
    ASSERT_TRUE(gfx::LoadImageFile((dir / OverlayFontFile).string(), &first, &error)) << error;
    ASSERT_TRUE(WriteOverlayFont(dir.string(), error)) << error;
    gfx::Image second;
    ASSERT_TRUE(gfx::LoadImageFile((dir / OverlayFontFile).string(), &second, &error)) << error;
    EXPECT_EQ(first.pixels, second.pixels);
    EXPECT_EQ(Alpha(first, OverlayFontCellWidth / 2, OverlayFontCellHeight / 2), 255u) << "alpha kept in the file";

    // A folder in the way of the file: refused with the path in the message.
    const fs::path blocked = dir / "blocked";
    fs::create_directories(blocked / OverlayFontFile);
    error.clear();
    EXPECT_FALSE(WriteOverlayFont(blocked.string(), error));
    EXPECT_NE(error.find("overlay_font.png"), std::string::npos) << error;
    fs::remove_all(dir);
}

}  // namespace
