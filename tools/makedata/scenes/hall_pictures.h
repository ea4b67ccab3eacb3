// The hall's pictures: stone, windows, mosaics, mist and moonlight patterns under textures/hall/, the flame
// loop (textures/flame/flame00..51.jpg, a simulated fire that loops without a seam), the title card's eight
// frames (textures/Vestral/qz1..8.jpg), the sphere's rust (textures/rusty01.jpg) and its reflection map
// (textures/refmap1.jpg, the hall's fires round a dark sphere-map).
// How it fails: returns false with the file it could not write, or when no font can be opened.
#pragma once

#include <string>

#include "tools/makedata/picture_kit.h"

namespace makedata {

bool WriteHallPictures(const std::string& outDir, std::string& error);

// The title card's frame k (0 to 7): "The Vorn Rizor" on black with a shimmer that runs across the lettering.
Image PaintTitleCardFrame(const Lettering& font, int k);

}  // namespace makedata
