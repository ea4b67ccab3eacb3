// The overlay's glyph texture: what the data generator writes (tools/makedata/overlay_font.*) and the overlay
// (demo/overlay.h) reads, in one place.
//
// The picture is a grid of cells, one per character code 0 to 127: code c sits in column c % OverlayFontColumns
// and row c / OverlayFontColumns, counted from the top left. Each printable ASCII character (32 to 126) is lettered
// in its cell in white, its coverage in the alpha channel, its baseline OverlayFontBaseline pixels below the cell's
// top and its pen start at the cell's left edge (a monospaced face: every character advances by the same width).
// The cell of code 0 is solid opaque white, for rectangles and bars; the other cells are transparent.
#pragma once

// Below the show's data folder.
constexpr const char* OverlayFontFile = "textures/overlay_font.png";

constexpr int OverlayFontCellWidth = 16;   // pixels
constexpr int OverlayFontCellHeight = 32;  // pixels
constexpr int OverlayFontColumns = 16;     // cells across
constexpr int OverlayFontRows = 8;         // cells down: codes 0 to 127
constexpr int OverlayFontBaseline = 24;    // pixels from a cell's top to the baseline
constexpr int OverlayFontAdvance = 13;     // pixels from one character's pen start to the next one's
constexpr int OverlayFontSolidCode = 0;    // the solid cell

constexpr int OverlayFontWidth = OverlayFontCellWidth * OverlayFontColumns;  // pixels
constexpr int OverlayFontHeight = OverlayFontCellHeight * OverlayFontRows;   // pixels
