// 2x2 box filter for mip levels; see mip_filter.h.
#include "platform/gfx/mip_filter.h"

#include <bit>

namespace gfx {

std::uint32_t MipLevelCount(std::uint32_t width, std::uint32_t height) {
    std::uint32_t side = width > height ? width : height;
    if (width == 0 || height == 0) return 0;
    // The bit width of the longer side counts the levels directly: 640x480 gives 10, for the sides
    // 640, 320, 160, 80, 40, 20, 10, 5, 2, 1.
    return static_cast<std::uint32_t>(std::bit_width(side));
}

void BoxFilterLevel(const std::uint32_t* src, std::uint32_t srcWidth, std::uint32_t srcHeight, std::size_t srcPitch,
                    std::uint32_t* dst, std::size_t dstPitch) {
    if (srcWidth == 0 || srcHeight == 0) return;
    const std::uint32_t dstWidth = MipLevelSize(srcWidth, 1);
    const std::uint32_t dstHeight = MipLevelSize(srcHeight, 1);
    const std::uint32_t lastX = srcWidth - 1;
    const std::uint32_t lastY = srcHeight - 1;

    for (std::uint32_t y = 0; y < dstHeight; ++y) {
        const std::uint32_t y0 = 2 * y;
        // The clamp takes effect only when the source is one row high, and row 0 is then read
        // twice. A height of 5 gives 2 output rows, y1 reaches 3 and row 4 is not read. x1 works
        // the same way.
        const std::uint32_t y1 = 2 * y + 1 > lastY ? lastY : 2 * y + 1;
        const std::uint32_t* row0 = src + std::size_t(y0) * srcPitch;
        const std::uint32_t* row1 = src + std::size_t(y1) * srcPitch;
        std::uint32_t* out = dst + std::size_t(y) * dstPitch;
        for (std::uint32_t x = 0; x < dstWidth; ++x) {
            const std::uint32_t x0 = 2 * x;
            const std::uint32_t x1 = 2 * x + 1 > lastX ? lastX : 2 * x + 1;
            const std::uint32_t a = row0[x0], b = row0[x1], c = row1[x0], d = row1[x1];
            // Two channels at a time: the even bytes and the odd bytes each sit in
            // 16-bit lanes, where the sum of four bytes plus 2 (at most 1022) fits.
            const std::uint32_t m = 0x00FF00FFu;
            const std::uint32_t even = (a & m) + (b & m) + (c & m) + (d & m) + 0x00020002u;
            const std::uint32_t odd = ((a >> 8) & m) + ((b >> 8) & m) + ((c >> 8) & m) + ((d >> 8) & m) + 0x00020002u;
            // The mask after each shift drops the two low bits of the upper lane that slid into
            // the lower one. Bytes 1, 2, 2, 2 sum to 7, plus 2 is 9, and 9 >> 2 gives 2, which is
            // 1.75 rounded.
            out[x] = ((even >> 2) & m) | (((odd >> 2) & m) << 8);
        }
    }
}

std::vector<std::vector<std::uint32_t>> BuildMipChain(const std::uint32_t* top, std::uint32_t width,
                                                       std::uint32_t height, std::uint32_t levelCount) {
    std::vector<std::vector<std::uint32_t>> levels;
    const std::uint32_t full = MipLevelCount(width, height);
    if (levelCount == 0 || levelCount > full) levelCount = full;
    // Returning here also keeps levelCount - 1 below from wrapping when the size is 0.
    if (levelCount <= 1) return levels;
    levels.reserve(levelCount - 1);

    const std::uint32_t* src = top;
    std::uint32_t w = width, h = height;
    for (std::uint32_t level = 1; level < levelCount; ++level) {
        const std::uint32_t dw = MipLevelSize(w, 1), dh = MipLevelSize(h, 1);
        levels.emplace_back(std::size_t(dw) * dh);
        BoxFilterLevel(src, w, h, w, levels.back().data(), dw);
        // The next pass reads the level just written, so the levels have to be built in order.
        src = levels.back().data();
        w = dw;
        h = dh;
    }
    return levels;
}

}  // namespace gfx
