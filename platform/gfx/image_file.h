// Image files: JPEG and PNG to 32-bit ARGB pixels, and back.
//
// What it does
//  - Decodes a JPEG (libjpeg-turbo) or PNG (libpng) file, or the same bytes in
//    memory, into packed ARGB pixels (0xAARRGGBB in a 32-bit word, so the bytes
//    in memory are B, G, R, A), rows top first, no padding. The kind is told by
//    the file's first bytes, never by its name. JPEG gives alpha 255; PNG keeps
//    its alpha (also a palette's or a colour key's transparency); grey, palette,
//    1/2/4-bit and 16-bit PNGs are converted (16-bit channels scaled to 8 bits,
//    rounded); CMYK JPEGs are converted to RGB.
//  - Scales an image down (area average, each side on its own) so that neither
//    side exceeds a limit: a picture larger than the largest texture is shrunk to
//    it rather than rejected. Texture coordinates address the whole picture
//    either way, so the aspect ratio is not kept.
//  - Encodes pixels as PNG (8-bit RGB or RGBA) and as baseline JPEG at a chosen
//    quality, to memory or to a file; used for frames, tests and generated data.
//
// What it does not: no other formats, no colour management (ICC profiles and
// gamma chunks are ignored: pixel values are taken as they are stored), no
// animation, no writing of metadata.
//
// How it fails: never crashes and never exits on bad input. An empty, truncated
// or corrupt file, a file of any other kind, or an image whose header claims more
// than kMaxImageSide per side or kMaxImagePixels in all gives false, an empty
// image and a reason in words. libjpeg's and libpng's own error exits are caught
// (setjmp); their warnings about damaged data also fail the decode, since a
// half-grey picture is a broken file. Writing fails with false and a reason when
// the file cannot be written or the arguments are empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gfx {

// Packed ARGB pixels, row-major, top row first, width * height entries.
struct Image {
    std::uint32_t width = 0;              // pixels
    std::uint32_t height = 0;             // pixels
    std::vector<std::uint32_t> pixels;    // 0xAARRGGBB

    bool Empty() const { return width == 0 || height == 0; }
    std::uint32_t At(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t(y) * width + x]; }
};

// Images claiming more are refused before any pixel memory is taken.
constexpr std::uint32_t kMaxImageSide = 32768;              // pixels per side
constexpr std::uint64_t kMaxImagePixels = 1ull << 26;       // 64 Mi pixels, 256 MiB of ARGB

enum class ImageKind { Unknown, Jpeg, Png };

// The kind named by the first bytes (JPEG: FF D8 FF; PNG: its 8-byte signature).
ImageKind DetectImageKind(const std::uint8_t* data, std::size_t size);

// Decodes an image held in memory. On failure *image is emptied and *reason
// (when given) says why.
bool DecodeImage(const std::uint8_t* data, std::size_t size, Image* image, std::string* reason);

// Reads and decodes a file, then scales it down to at most maxSide pixels per
// side (0: no limit). On failure *image is emptied and *reason says why,
// naming the path.
bool LoadImageFile(const std::string& path, Image* image, std::string* reason, std::uint32_t maxSide = 0);

// Shrinks the image to newWidth x newHeight (each at most the current size and
// at least 1) by averaging the source area under each new pixel, every channel
// alike, rounded to nearest.
void ScaleImageDown(Image* image, std::uint32_t newWidth, std::uint32_t newHeight);

// Shrinks the image so that no side exceeds maxSide; nothing for 0 or a smaller image.
void FitImage(Image* image, std::uint32_t maxSide);

enum class PngAlpha {
    Keep,     // RGBA: the alpha byte is written
    Opaque,   // RGB: the alpha byte is dropped (frames read back from a back buffer)
};

// Encodes width x height pixels (rows of pitch pixels, top row first; pitch 0
// means width) as PNG.
bool EncodePng(const std::uint32_t* argb, std::uint32_t width, std::uint32_t height, std::size_t pitch,
               PngAlpha alpha, std::vector<std::uint8_t>* png, std::string* reason);
bool WritePngFile(const std::string& path, const std::uint32_t* argb, std::uint32_t width, std::uint32_t height,
                  PngAlpha alpha, std::string* reason);
inline bool WritePngFile(const std::string& path, const Image& image, PngAlpha alpha, std::string* reason) {
    return WritePngFile(path, image.pixels.data(), image.width, image.height, alpha, reason);
}

// Encodes as a baseline JPEG (alpha dropped), quality 1 (smallest) to 100
// (best); values outside are clamped. The same input always gives the same bytes.
bool EncodeJpeg(const std::uint32_t* argb, std::uint32_t width, std::uint32_t height, std::size_t pitch,
                int quality, std::vector<std::uint8_t>* jpeg, std::string* reason);
bool WriteJpegFile(const std::string& path, const std::uint32_t* argb, std::uint32_t width, std::uint32_t height,
                   int quality, std::string* reason);
inline bool WriteJpegFile(const std::string& path, const Image& image, int quality, std::string* reason) {
    return WriteJpegFile(path, image.pixels.data(), image.width, image.height, quality, reason);
}

}  // namespace gfx
