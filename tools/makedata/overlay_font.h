// The overlay's glyph texture, textures/overlay_font.png: the printable ASCII characters lettered in a monospaced
// face, one cell a character, and a solid cell for rectangles (the layout is demo/overlay_font.h's).
//
// What it does: letters each character 32 to 126 in white into its cell, the coverage in the alpha channel, and
// fills the cell of code 0; everything else is transparent. Same font file, same bytes.
// What it does not: no other characters, no kerning (the overlay advances by a fixed width).
// How it fails: without DejaVu Sans Mono (Debian's fonts-dejavu-core) or when the file cannot be written,
// WriteOverlayFont returns false with the reason in `error`; PaintOverlayFont then gives an empty picture.
#pragma once

#include <string>

#include "platform/gfx/image_file.h"

namespace makedata {

// The monospaced face the glyphs are lettered with; empty when none is installed.
std::string FindOverlayFontFace();

// The whole glyph texture, painted with the face at `fontPath`; empty when the face cannot be opened.
gfx::Image PaintOverlayFont(const std::string& fontPath, std::string& error);

// Writes textures/overlay_font.png below outDir.
bool WriteOverlayFont(const std::string& outDir, std::string& error);

}  // namespace makedata
