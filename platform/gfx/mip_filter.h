// Mip filtering: the lower levels of a texture from its top level.
//
// What it does: each level is made from the one above it with a 2x2 box filter:
// a pixel of level n+1 is the average of the 2x2 block of level n it covers,
// every channel (alpha too) alike, (a + b + c + d + 2) / 4 rounded to nearest.
// A level is max(1, size >> 1) of the one above on each side; where a side of
// the source is odd, the block of the last pixel is cut at the edge (its
// coordinates clamp to the last row or column), so a side of 1 averages the same
// pixel twice and an odd side's last pixel is left out, as the 2x2 box does.
// Pixels are packed ARGB (0xAARRGGBB), rows top first.
//
// What it does not: no gamma-correct averaging, no filters other than the box,
// no compressed formats.
//
// How it fails: it does not; sizes of 0 produce nothing. Callers give buffers of
// the sizes MipLevelWidth/Height state (programming errors otherwise).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gfx {

// Number of levels of a full chain down to 1x1: 1 + floor(log2(max side)); 0 for an empty size.
std::uint32_t MipLevelCount(std::uint32_t width, std::uint32_t height);

// Side of level `level` for a top side of `size`: max(1, size >> level).
inline std::uint32_t MipLevelSize(std::uint32_t size, std::uint32_t level) {
    std::uint32_t s = level >= 32 ? 0 : size >> level;
    return s ? s : 1;
}

// One box-filter step: src (srcWidth x srcHeight, rows srcPitch pixels apart)
// into dst (MipLevelSize(srcWidth, 1) x MipLevelSize(srcHeight, 1), rows dstPitch
// pixels apart).
void BoxFilterLevel(const std::uint32_t* src, std::uint32_t srcWidth, std::uint32_t srcHeight, std::size_t srcPitch,
                    std::uint32_t* dst, std::size_t dstPitch);

// Levels 1 .. levelCount-1 of a texture whose level 0 is `top` (tight rows),
// each made from the level above; levelCount 0 means the full chain. Entry i of
// the result is level i + 1, tight rows.
std::vector<std::vector<std::uint32_t>> BuildMipChain(const std::uint32_t* top, std::uint32_t width,
                                                       std::uint32_t height, std::uint32_t levelCount = 0);

}  // namespace gfx
