// Progress pictures: the nine loading-screen pictures, textures/Loading/loading0.jpg .. loading8.jpg.
//
// What it does: paints each 512 x 512 picture from code - a wall of dark stone blocks (fixed-seed value
// noise) in a red-black vignette, the title "The Vorn Rizor" in blackletter with a red glow, a stone
// ledge with eight candles, and a caption - and encodes it as JPEG. Picture k has its first k candles
// lit, so picture 0 (nothing loaded yet) has none and picture 8 (every scene and the song loaded) has
// all eight, and the caption changes from "loading" to "ready". The show stretches the square picture
// to a 4:3 screen, so shapes are painted 3/4 as wide as they should look. The same font gives the
// same bytes on every run.
//
// What it does not: it does not decide when a picture is shown; that is the start-up sequence's job.
//
// How it fails: without the blackletter font (package fonts-gamaliel) it warns on stderr and letters
// with a DejaVu face; with no font at all, or when a file cannot be written, WriteProgressPictures
// returns false with the reason in `error`.
#pragma once

#include "platform/gfx/image_file.h"
#include "tools/makedata/lettering.h"

#include <string>

namespace makedata {

constexpr int ProgressPictureCount = 9;   // loading0 .. loading8
constexpr int ProgressPictureSide = 512;  // pixels, square
constexpr int ProgressCandleCount = ProgressPictureCount - 1;

// Picture regions in pixels (right and bottom exclusive), for callers that check the pictures.
constexpr InkBox ProgressTitleBox{40, 50, 472, 230};    // where the title is lettered
constexpr InkBox ProgressCandleBox{50, 300, 462, 450};  // the candles, their flames and the ledge

// The centre of candle `index` (0 .. ProgressCandleCount - 1, left to right) across the picture, pixels.
float ProgressCandleCentreX(int index);

// The file name of picture `index` below the data folder, e.g. "textures/Loading/loading3.jpg".
std::string ProgressPictureName(int index);

// Paints picture `index` (0 .. ProgressPictureCount - 1) with the given lettering (already open).
gfx::Image PaintProgressPicture(Lettering& lettering, int index);

// Writes all nine pictures below outDir. False with a message when no font is found or a file
// cannot be written.
bool WriteProgressPictures(const std::string& outDir, std::string& error);

}  // namespace makedata
