// Image files: decoding JPEG and PNG to ARGB, the conversions of PNG's other
// pixel layouts, scaling down, encoding, and the refusal of broken files.
#include "platform/gfx/image_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using gfx::Image;

// ---- A minimal PNG writer of our own for fixtures --------------------------------------
// Writes the chunks by hand (zlib "stored" blocks, no compression), so that the
// decoder is checked against files that its own encoder did not make and in
// layouts the encoder never writes (grey, palette, 16-bit, colour keys).

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    // Inverting on entry undoes the inversion on return, so passing an earlier result as crc
    // continues the same checksum over further bytes.
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is xored in just when a 1 bit is shifted out, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores integers most significant byte first: 0x01020304 is appended as 01 02 03 04. The
// counter must be signed, since the loop ends when it reaches -8.
void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

// The length field counts the data alone, while the CRC covers the type and the data but not the
// length. Type and data are therefore joined in one buffer first. The array has room for four
// letters and the terminator, which is not copied.
void PutChunk(std::vector<std::uint8_t>& png, const char type[5], const std::vector<std::uint8_t>& data) {
    PutBe32(png, std::uint32_t(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    PutBe32(png, Crc32(body.data(), body.size()));
}

// The fields are written as they stand and never checked against each other. The broken-input test
// relies on this to build headers that contradict their data.
struct PngLayout {
    std::uint32_t width, height;
    int bitDepth, colourType;
    std::vector<std::vector<std::uint8_t>> rows;  // raw scanlines without the filter byte
    std::vector<std::uint8_t> palette;            // PLTE data, if any
    std::vector<std::uint8_t> transparency;       // tRNS data, if any
};

std::vector<std::uint8_t> HandMadePng(const PngLayout& layout) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> ihdr;
    PutBe32(ihdr, layout.width);
    PutBe32(ihdr, layout.height);
    // After depth and colour type come the compression, filter and interlace methods; zero for the
    // last means the rows are stored in plain order.
    ihdr.insert(ihdr.end(), {std::uint8_t(layout.bitDepth), std::uint8_t(layout.colourType), 0, 0, 0});
    PutChunk(png, "IHDR", ihdr);
    // PLTE has to precede tRNS, and both have to precede IDAT. An empty vector leaves its chunk
    // out altogether, which is how a palette image without a palette is made.
    if (!layout.palette.empty()) PutChunk(png, "PLTE", layout.palette);
    if (!layout.transparency.empty()) PutChunk(png, "tRNS", layout.transparency);

    std::vector<std::uint8_t> raw;
    for (const auto& row : layout.rows) {
        raw.push_back(0);  // filter: none
        raw.insert(raw.end(), row.begin(), row.end());
    }
    // The zlib header read as one big-endian number must be a multiple of 31: 0x7801 = 30721 = 31
    // * 991.
    std::vector<std::uint8_t> z = {0x78, 0x01};
    std::size_t at = 0;
    do {
        // A stored block has a 16-bit length, so longer data is split: 70000 bytes would become
        // blocks of 65535 and 4465.
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        // Bit 0 marks the final block and the two type bits are 0 for "stored"; the rest of the
        // byte is padding, so the length starts on a byte boundary.
        z.push_back(last ? 1 : 0);
        z.push_back(std::uint8_t(n));
        z.push_back(std::uint8_t(n >> 8));
        // The length is repeated as its one's complement, low byte first as before: n = 7 gives 07
        // 00 F8 FF. A decoder rejects the block if the two do not match.
        z.push_back(std::uint8_t(~n));
        z.push_back(std::uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
    } while (at < raw.size());
    // Adler-32 runs over the uncompressed bytes, filter bytes included, not over the stored
    // blocks. For the raw bytes 0, 1 the pair (a, b) goes (1, 0), (1, 1), (2, 3), giving
    // 0x00030002.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // Unlike the block lengths above, the zlib checksum is big-endian.
    PutBe32(z, (b << 16) | a);
    PutChunk(png, "IDAT", z);
    PutChunk(png, "IEND", {});
    return png;
}

// A picture with every channel different and alpha varying, so swapped or lost
// channels show.
Image TestPattern(std::uint32_t w, std::uint32_t h) {
    Image img;
    img.width = w;
    img.height = h;
    // Rows are appended top first, so the index is y * w + x. Pixel (0, 0) is 0x280307FF and (1,
    // 0) is 0x3C0D07F6. The channels stay inside their own bytes while x <= 10 and y <= 8.
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            img.pixels.push_back((std::uint32_t(40 + 20 * x) << 24) | (std::uint32_t(10 * x + 3) << 16) |
                                 (std::uint32_t(30 * y + 7) << 8) | std::uint32_t(255 - 9 * (x + y)));
    return img;
}

class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/vorn_image_test_XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made ? made : "/tmp";
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::string File(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete when the function returns. Empty input still creates a file, of length zero.
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Channel 0 is blue, 1 green, 2 red and 3 alpha. The result is a signed int so that callers can
// subtract two channels and get a negative difference.
int Channel(std::uint32_t p, int c) { return int((p >> (8 * c)) & 0xFF); }

// ---- Round trips ------------------------------------------------------------------------

TEST(ImageFile, PngRoundTripKeepsEveryChannelExactly) {
    // Alpha runs from 40 to 160 across the seven columns, so a path that multiplied colour by
    // alpha and divided it out again would lose low bits and fail the exact comparison below.
    const Image src = TestPattern(7, 5);
    std::vector<std::uint8_t> png;
    std::string reason;
    // The pixels lie without gaps between rows, and a row pitch of 0 stands for that.
    ASSERT_TRUE(gfx::EncodePng(src.pixels.data(), src.width, src.height, 0, gfx::PngAlpha::Keep, &png, &reason))
        << reason;
    EXPECT_EQ(gfx::DetectImageKind(png.data(), png.size()), gfx::ImageKind::Png);

    Image out;
    ASSERT_TRUE(gfx::DecodeImage(png.data(), png.size(), &out, &reason)) << reason;
    EXPECT_EQ(out.width, 7u);
    EXPECT_EQ(out.height, 5u);
    EXPECT_EQ(out.pixels, src.pixels);
}

TEST(ImageFile, OpaquePngDropsAlphaAndHonoursRowPitch) {
    // Rows of 4 pixels inside a buffer 6 pixels wide: the two extra are not written.
    const std::uint32_t pitch = 6;
    std::vector<std::uint32_t> buffer(pitch * 3, 0xDEADBEEF);
    // The source alpha is 0x10, so the 0xFF expected later can only come from the Opaque mode. If
    // the pitch were ignored, the second row would start at buffer[4], which still holds the
    // filler.
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) buffer[y * pitch + x] = 0x10000000u | (x << 16) | (y << 8) | 0x55;
    std::vector<std::uint8_t> png;
    std::string reason;
    ASSERT_TRUE(gfx::EncodePng(buffer.data(), 4, 3, pitch, gfx::PngAlpha::Opaque, &png, &reason)) << reason;
    Image out;
    ASSERT_TRUE(gfx::DecodeImage(png.data(), png.size(), &out, &reason)) << reason;
    ASSERT_EQ(out.width, 4u);
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(out.At(x, y), 0xFF000000u | (x << 16) | (y << 8) | 0x55);
}

TEST(ImageFile, JpegRoundTripIsCloseOpaqueAndDeterministic) {
    // A smooth picture (JPEG's home ground) of an odd size.
    Image src;
    // Neither side is a multiple of 8, so the right and bottom blocks are partly filled. The
    // channels peak at 184, 150 and 200, so no shift below carries into a neighbour.
    src.width = 37;
    src.height = 21;
    for (std::uint32_t y = 0; y < src.height; ++y)
        for (std::uint32_t x = 0; x < src.width; ++x)
            src.pixels.push_back(0x12000000u | ((40 + 4 * x) << 16) | ((30 + 6 * y) << 8) | (200 - 2 * x));
    std::vector<std::uint8_t> a, b;
    std::string reason;
    ASSERT_TRUE(gfx::EncodeJpeg(src.pixels.data(), src.width, src.height, 0, 95, &a, &reason)) << reason;
    ASSERT_TRUE(gfx::EncodeJpeg(src.pixels.data(), src.width, src.height, 0, 95, &b, &reason)) << reason;
    EXPECT_EQ(a, b) << "same input, same bytes";
    EXPECT_EQ(gfx::DetectImageKind(a.data(), a.size()), gfx::ImageKind::Jpeg);

    Image out;
    ASSERT_TRUE(gfx::DecodeImage(a.data(), a.size(), &out, &reason)) << reason;
    ASSERT_EQ(out.width, src.width);
    ASSERT_EQ(out.height, src.height);
    // The bound applies to the largest single error over the three colour channels, not to an
    // average, so one bad block at an edge is enough to fail. Alpha is checked apart because JPEG
    // does not store it.
    int worst = 0;
    for (std::size_t i = 0; i < out.pixels.size(); ++i) {
        EXPECT_EQ(out.pixels[i] >> 24, 0xFFu) << "JPEG pixels are opaque";
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(Channel(out.pixels[i], c) - Channel(src.pixels[i], c)));
    }
    EXPECT_LE(worst, 6);

    // Lower quality: smaller file, still the same picture roughly.
    std::vector<std::uint8_t> low;
    ASSERT_TRUE(gfx::EncodeJpeg(src.pixels.data(), src.width, src.height, 0, 20, &low, &reason)) << reason;
    EXPECT_LT(low.size(), a.size());
}

// The file names contradict the contents or say nothing, so a loader that chose its decoder by
// extension would hand PNG data to the JPEG decoder and the reverse.
TEST(ImageFile, KindComesFromContentNotFromTheName) {
    TempDir dir;
    const Image src = TestPattern(4, 4);
    std::string reason;
    ASSERT_TRUE(gfx::WritePngFile(dir.File("really_png.jpg"), src, gfx::PngAlpha::Keep, &reason)) << reason;
    ASSERT_TRUE(gfx::WriteJpegFile(dir.File("really_jpeg.png"), src, 90, &reason)) << reason;
    ASSERT_TRUE(gfx::WritePngFile(dir.File("no_extension"), src, gfx::PngAlpha::Keep, &reason)) << reason;

    Image img;
    ASSERT_TRUE(gfx::LoadImageFile(dir.File("really_png.jpg"), &img, &reason)) << reason;
    EXPECT_EQ(img.pixels, src.pixels);
    // JPEG is lossy, so the pixels are not compared. The source alpha at (0, 0) is 40; reading
    // 0xFF there shows that the picture did pass through JPEG.
    ASSERT_TRUE(gfx::LoadImageFile(dir.File("really_jpeg.png"), &img, &reason)) << reason;
    EXPECT_EQ(img.width, 4u);
    EXPECT_EQ(img.At(0, 0) >> 24, 0xFFu);
    ASSERT_TRUE(gfx::LoadImageFile(dir.File("no_extension"), &img, &reason)) << reason;
    EXPECT_EQ(img.pixels, src.pixels);
}

// JPEG files in layouts our encoder does not write: one grey component, and
// four CMYK components in the inverted (Adobe) convention, made with libjpeg.
std::vector<std::uint8_t> OtherJpeg(J_COLOR_SPACE space, int components, const std::vector<std::uint8_t>& samples,
                                    int width, int height) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The error handler must be in place before jpeg_create_compress, which can already report
    // errors through it. The standard one ends the process on a fatal error, so a bad fixture does
    // not return here.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates the memory itself and may move it while growing.
    // Pointer and size are final only after jpeg_finish_compress, and the caller then has to free
    // the buffer.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // The defaults depend on in_color_space, so it has to be set first. Grey input stays one
    // component and CMYK stays CMYK, with an Adobe marker written to the file. Quality comes
    // after, as the defaults would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < height; ++y) {
        // libjpeg reads the row but takes a non-const pointer, hence the cast. Samples are packed
        // with no padding, so row y starts at y * width * components.
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + std::size_t(y) * width * components);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The bytes are copied out before the buffer is freed; it came from malloc, so free is the
    // matching call.
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

TEST(ImageFile, GreyAndCmykJpegsBecomeOpaqueRgb) {
    std::string reason;
    Image img;
    // JPEG subtracts 128 from the samples before its transform, so a flat 0x80 becomes all zeros
    // and survives exactly. That is why the grey pixels can be compared without a tolerance.
    const std::vector<std::uint8_t> grey = OtherJpeg(JCS_GRAYSCALE, 1, std::vector<std::uint8_t>(64, 0x80), 8, 8);
    ASSERT_TRUE(gfx::DecodeImage(grey.data(), grey.size(), &img, &reason)) << reason;
    ASSERT_EQ(img.pixels.size(), 64u);
    for (std::uint32_t p : img.pixels) EXPECT_EQ(p, 0xFF808080u);

    // Inverted CMYK: 255 is no ink. (255, 0, 255, 255) is magenta; a key of 128 halves it.
    std::vector<std::uint8_t> cmyk;
    // The first 32 pixels are rows 0 to 3 with no black ink, the other 32 are rows 4 to 7 with the
    // key at 128. The samples taken at y = 1 and y = 6 fall in one half each.
    for (int i = 0; i < 64; ++i) cmyk.insert(cmyk.end(), {255, 0, 255, std::uint8_t(i < 32 ? 255 : 128)});
    const std::vector<std::uint8_t> file = OtherJpeg(JCS_CMYK, 4, cmyk, 8, 8);
    ASSERT_TRUE(gfx::DecodeImage(file.data(), file.size(), &img, &reason)) << reason;
    const std::uint32_t top = img.At(3, 1), bottom = img.At(3, 6);
    EXPECT_EQ(top >> 24, 0xFFu);
    EXPECT_NEAR(Channel(top, 2), 255, 2);
    EXPECT_NEAR(Channel(top, 1), 0, 2);
    EXPECT_NEAR(Channel(top, 0), 255, 2);
    // Red is the inverted cyan scaled by the inverted key: 255 * 128 / 255 = 128. The margin of 2
    // allows for rounding in the transform, as the key changes within the 8x8 block.
    EXPECT_NEAR(Channel(bottom, 2), 128, 2);
    EXPECT_NEAR(Channel(bottom, 1), 0, 2);
}

// ---- PNG layouts ------------------------------------------------------------------------

struct LayoutCase {
    // The cases are filled by position, so the order of the fields matters here and in PngLayout:
    // width, height, depth, colour type, rows, palette, transparency.
    const char* name;
    PngLayout layout;
    std::vector<std::uint32_t> expected;  // ARGB, rows top first
};

TEST(ImageFile, PngLayoutsConvertToArgb) {
    // Samples are packed from the high bit: 0b10100000 at 1 bit gives 1, 0, 1 and five unused
    // bits, and 0b00011000 at 2 bits gives indices 0, 1, 2, 0. Low depths are stretched to the
    // full range, so 5 of 15 becomes 0x55. In 16 bits, 0x1234 becomes 0x12. Palette entries past
    // the end of tRNS are opaque, as index 2 shows. The colour key holds 16-bit values 1, 2, 3; a
    // matching pixel gets alpha 0 but keeps its colour.
    const LayoutCase cases[] = {
        {"grey 8-bit", {2, 1, 8, 0, {{0x40, 0xFF}}, {}, {}}, {0xFF404040u, 0xFFFFFFFFu}},
        {"grey 1-bit", {3, 1, 1, 0, {{0b10100000}}, {}, {}}, {0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu}},
        {"grey 4-bit", {2, 1, 4, 0, {{0x5F}}, {}, {}}, {0xFF555555u, 0xFFFFFFFFu}},
        {"grey 16-bit", {3, 1, 16, 0, {{0x80, 0x80, 0xFF, 0xFF, 0x01, 0x01}}, {}, {}},
         {0xFF808080u, 0xFFFFFFFFu, 0xFF010101u}},
        {"grey with alpha", {1, 1, 8, 4, {{0x10, 0x80}}, {}, {}}, {0x80101010u}},
        {"RGB 16-bit", {1, 1, 16, 2, {{0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF}}, {}, {}}, {0xFF12ABFFu}},
        {"RGBA 16-bit", {1, 1, 16, 6, {{0x00, 0x00, 0xFF, 0xFF, 0x80, 0x80, 0x40, 0x40}}, {}, {}}, {0x4000FF80u}},
        {"palette 2-bit with transparency",
         {4, 1, 2, 3, {{0b00011000}}, {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF}, {0xFF, 0x80}},
         {0xFFFF0000u, 0x8000FF00u, 0xFF0000FFu, 0xFFFF0000u}},
        {"RGB with colour key", {2, 1, 8, 2, {{1, 2, 3, 4, 5, 6}}, {}, {0, 1, 0, 2, 0, 3}},
         {0x00010203u, 0xFF040506u}},
        {"two rows", {1, 2, 8, 2, {{9, 8, 7}, {6, 5, 4}}, {}, {}}, {0xFF090807u, 0xFF060504u}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> png = HandMadePng(c.layout);
        Image img;
        std::string reason;
        ASSERT_TRUE(gfx::DecodeImage(png.data(), png.size(), &img, &reason)) << reason;
        EXPECT_EQ(img.width, c.layout.width);
        EXPECT_EQ(img.height, c.layout.height);
        EXPECT_EQ(img.pixels, c.expected);
    }
}

// ---- Broken input -----------------------------------------------------------------------

TEST(ImageFile, BrokenInputFailsCleanlyWithAReason) {
    const Image src = TestPattern(16, 16);
    std::vector<std::uint8_t> png, jpeg;
    std::string reason;
    ASSERT_TRUE(gfx::EncodePng(src.pixels.data(), 16, 16, 0, gfx::PngAlpha::Keep, &png, &reason));
    ASSERT_TRUE(gfx::EncodeJpeg(src.pixels.data(), 16, 16, 0, 90, &jpeg, &reason));

    // The vector is taken by value, so the good file stays intact for the next case. n must not
    // exceed the size, or resize would pad with zeros instead of cutting.
    auto cut = [](std::vector<std::uint8_t> v, std::size_t n) {
        v.resize(n);
        return v;
    };
    auto flipped = [](std::vector<std::uint8_t> v, std::size_t at) {
        // Xor with a non-zero constant is certain to change the byte, whatever the encoder put
        // there.
        v[at] ^= 0x5A;
        return v;
    };
    std::vector<std::uint8_t> noise(300);
    std::uint32_t seed = 12345;
    // The fixed seed gives the same bytes on each run. The shift skips the low bits of the
    // generator, which repeat after short periods.
    for (auto& b : noise) b = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    const std::string text = "This is a text file, not a picture.\n";

    // 100000 x 100000 pixels at 4 bytes each would take 40 GB, while the fixture itself carries a
    // single 3-byte row.
    PngLayout huge{100000, 100000, 8, 2, {{0, 0, 0}}, {}, {}};
    PngLayout zeroWide{0, 1, 8, 2, {{}}, {}, {}};
    PngLayout badDepth{1, 1, 3, 2, {{0, 0, 0}}, {}, {}};
    // Colour type 3 needs a palette; the empty vector makes HandMadePng leave the PLTE chunk out.
    PngLayout paletteMissing{1, 1, 8, 3, {{0}}, {}, {}};
    // IDAT holds fewer rows than the header promises.
    PngLayout shortData{2, 4, 8, 2, {{1, 2, 3, 4, 5, 6}}, {}, {}};

    // The IDAT chunk of our own PNG: find it so its data can be damaged.
    std::size_t idat = 0;
    // The search starts after the 8-byte signature, and idat ends up at the first data byte, just
    // past the four letters. Offsets 0 and 1 from there are the zlib header, so the damage at
    // offset 6 lands beyond it.
    for (std::size_t i = 8; i + 4 < png.size(); ++i)
        if (png[i] == 'I' && png[i + 1] == 'D' && png[i + 2] == 'A' && png[i + 3] == 'T') idat = i + 4;
    // Zero means that the chunk was not found; the offsets below would then hit the signature or
    // header instead of the image data.
    ASSERT_GT(idat, 0u);

    // The cut lengths follow the formats. 20 bytes are the signature (8), chunk length (4), type
    // (4) and width (4), so the height is lost. The last 12 bytes of a PNG are the empty IEND
    // chunk: length, type and CRC. The last 2 bytes of a JPEG are its end marker.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"one byte", {0xFF}},
        {"random bytes", noise},
        {"text", std::vector<std::uint8_t>(text.begin(), text.end())},
        {"PNG signature only", cut(png, 8)},
        {"PNG cut in the header", cut(png, 20)},
        {"PNG cut in the image data", cut(png, idat + 10)},
        {"PNG without its end", cut(png, png.size() - 12)},
        {"PNG with damaged image data", flipped(png, idat + 6)},
        {"PNG claiming 100000 x 100000", HandMadePng(huge)},
        {"PNG of zero width", HandMadePng(zeroWide)},
        {"PNG of bit depth 3", HandMadePng(badDepth)},
        {"palette PNG without palette", HandMadePng(paletteMissing)},
        {"PNG with rows missing", HandMadePng(shortData)},
        {"JPEG start marker only", cut(jpeg, 3)},
        {"JPEG cut in the headers", cut(jpeg, 100)},
        {"JPEG cut in the image data", cut(jpeg, jpeg.size() - 40)},
        {"JPEG without its end marker", cut(jpeg, jpeg.size() - 2)},
        {"JPEG start then noise", [&] {
             // The noise follows a genuine JPEG beginning, so looking at the first three bytes
             // alone is not enough to reject it.
             std::vector<std::uint8_t> v = {0xFF, 0xD8, 0xFF};
             v.insert(v.end(), noise.begin(), noise.end());
             return v;
         }()},
    };
    // libjpeg by default treats a premature end of data as a warning and fills in the rest, so the
    // JPEG cases with a missing tail pass only if the decoder turns that into a failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Image img;
        img.width = 3;  // must be emptied
        // Declared inside the loop, so a reason left by the previous case cannot satisfy the check
        // below.
        std::string why;
        // An empty vector may return a null data pointer, so the first case also covers null with
        // size 0.
        EXPECT_FALSE(gfx::DecodeImage(c.bytes.data(), c.bytes.size(), &img, &why));
        EXPECT_TRUE(img.Empty());
        EXPECT_TRUE(img.pixels.empty());
        EXPECT_FALSE(why.empty());
    }
}

TEST(ImageFile, MissingOrBrokenFileNamesThePath) {
    TempDir dir;
    Image img;
    std::string reason;
    EXPECT_FALSE(gfx::LoadImageFile(dir.File("absent.jpg"), &img, &reason));
    EXPECT_NE(reason.find("absent.jpg"), std::string::npos) << reason;

    // This file exists and opens but has no bytes, a different failure from the absent one above.
    WriteBytes(dir.File("empty.jpg"), {});
    EXPECT_FALSE(gfx::LoadImageFile(dir.File("empty.jpg"), &img, &reason));
    EXPECT_NE(reason.find("empty"), std::string::npos) << reason;

    // On Linux a folder can often be opened for reading and fails only at the read itself, so a
    // check on opening alone would not catch it.
    EXPECT_FALSE(gfx::LoadImageFile(dir.path, &img, &reason)) << "a folder is no image";
    EXPECT_TRUE(img.Empty());
}

// ---- Scaling ----------------------------------------------------------------------------

TEST(ImageFile, ScalingDownAveragesTheCoveredArea) {
    // 3 pixels to 2: target 0 covers source 0 fully and a half of source 1,
    // i.e. weights 2:1 on an axis of thirds.
    Image row;
    row.width = 3;
    row.height = 1;
    row.pixels = {0x00000000u, 0x5A5A5A5Au, 0xB4B4B4B4u};  // 0, 90, 180 in every channel
    gfx::ScaleImageDown(&row, 2, 1);
    ASSERT_EQ(row.width, 2u);
    EXPECT_EQ(row.pixels[0], 0x1E1E1E1Eu);  // (2*0 + 90) / 3 = 30
    EXPECT_EQ(row.pixels[1], 0x96969696u);  // (90 + 2*180) / 3 = 150

    // Halving both sides is the 2x2 average, channels apart.
    Image sq;
    sq.width = 2;
    sq.height = 2;
    // Each pixel has one full channel, so a sum that carried into its neighbour would change the
    // result.
    sq.pixels = {0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    gfx::ScaleImageDown(&sq, 1, 1);
    EXPECT_EQ(sq.pixels, std::vector<std::uint32_t>{0x40404040u});  // 255/4 = 63.75 -> 64

    // A constant picture stays constant at any ratio.
    Image flat;
    flat.width = 97;
    flat.height = 13;
    // 97 to 31 and 13 to 5 are not whole ratios, so the weights differ from pixel to pixel. They
    // still have to add up to the full area, or the flat colour would drift.
    flat.pixels.assign(97 * 13, 0x80C0FF01u);
    gfx::ScaleImageDown(&flat, 31, 5);
    ASSERT_EQ(flat.pixels.size(), 31u * 5u);
    for (std::uint32_t p : flat.pixels) EXPECT_EQ(p, 0x80C0FF01u);
}

TEST(ImageFile, ScalingMatchesTheAreaIntegralOnNoise) {
    // Brute force: every source pixel against every target pixel, the overlap of
    // their rectangles on the common grid of (w * newW) x (h * newH) units.
    const struct {
        std::uint32_t w, h, nw, nh;
    } cases[] = {{13, 11, 5, 4}, {7, 9, 3, 2}, {10, 10, 10, 3}, {9, 1, 4, 1}, {6, 8, 4, 6}, {5, 5, 1, 1}};
    std::uint32_t seed = 99;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " -> " + std::to_string(c.nw) + "x" +
                     std::to_string(c.nh));
        Image img;
        img.width = c.w;
        img.height = c.h;
        for (std::uint32_t i = 0; i < c.w * c.h; ++i) img.pixels.push_back(seed = seed * 1664525u + 1013904223u);
        // Scaling replaces the image in place, so the expected values need a copy of the original.
        const Image src = img;
        gfx::ScaleImageDown(&img, c.nw, c.nh);
        ASSERT_EQ(img.width, c.nw);
        ASSERT_EQ(img.height, c.nh);
        auto overlap = [](std::uint64_t a0, std::uint64_t a1, std::uint64_t b0, std::uint64_t b1) {
            // The comparison comes first because the values are unsigned: for intervals that do
            // not meet, the subtraction would wrap to a huge number.
            return std::max(a0, b0) < std::min(a1, b1) ? std::min(a1, b1) - std::max(a0, b0) : 0;
        };
        for (std::uint32_t ty = 0; ty < c.nh; ++ty)
            for (std::uint32_t tx = 0; tx < c.nw; ++tx)
                for (int ch = 0; ch < 4; ++ch) {
                    // Going from 13 to 5 on one axis, target 0 spans units 0 to 13 and each source
                    // pixel spans 5. Sources 0 and 1 weigh 5 each and source 2, spanning 10 to 15,
                    // weighs 3: together 13, the old width.
                    std::uint64_t sum = 0;
                    for (std::uint32_t sy = 0; sy < c.h; ++sy)
                        for (std::uint32_t sx = 0; sx < c.w; ++sx)
                            sum += overlap(sx * c.nw, (sx + 1) * c.nw, tx * c.w, (tx + 1) * c.w) *
                                   overlap(sy * c.nh, (sy + 1) * c.nh, ty * c.h, (ty + 1) * c.h) *
                                   Channel(src.At(sx, sy), ch);
                    // The weights of one target pixel add up to w * h, so that is the divisor.
                    // Adding half of it rounds to nearest, and the comparison allows no tolerance.
                    const std::uint64_t area = std::uint64_t(c.w) * c.h;
                    ASSERT_EQ(Channel(img.At(tx, ty), ch), int((sum + area / 2) / area))
                        << tx << "," << ty << " channel " << ch;
                }
    }
}

TEST(ImageFile, LoadShrinksPicturesLargerThanTheLimit) {
    TempDir dir;
    std::string reason;
    const Image wide = TestPattern(12, 3);
    ASSERT_TRUE(gfx::WritePngFile(dir.File("wide.png"), wide, gfx::PngAlpha::Keep, &reason));
    // Limit 0 means no limit, and a limit equal to the width changes nothing. The sides are capped
    // separately, without keeping the aspect ratio: 12x3 at limit 4 becomes 4x3, not 4x1.
    const struct {
        std::uint32_t limit, width, height;
    } cases[] = {{0, 12, 3}, {64, 12, 3}, {12, 12, 3}, {4, 4, 3}, {2, 2, 2}, {1, 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        Image img;
        ASSERT_TRUE(gfx::LoadImageFile(dir.File("wide.png"), &img, &reason, c.limit)) << reason;
        EXPECT_EQ(img.width, c.width);
        EXPECT_EQ(img.height, c.height);
        EXPECT_EQ(img.pixels.size(), std::size_t(c.width) * c.height);
    }
    // Shrunk 12 -> 4 across: each new pixel is the mean of 3 source columns.
    Image img;
    ASSERT_TRUE(gfx::LoadImageFile(dir.File("wide.png"), &img, &reason, 4));
    for (int c = 0; c < 4; ++c) {
        // Row 1 is unchanged because the height of 3 is within the limit; target column 1 covers
        // source columns 3 to 5. Adding 1 before dividing by 3 rounds to nearest: alpha is (100 +
        // 120 + 140 + 1) / 3 = 120.
        const int mean = (Channel(wide.At(3, 1), c) + Channel(wide.At(4, 1), c) + Channel(wide.At(5, 1), c) + 1) / 3;
        EXPECT_EQ(Channel(img.At(1, 1), c), mean) << "channel " << c;
    }
}

// ---- Encoding errors ----------------------------------------------------------------------

TEST(ImageFile, EncodingRefusesNothingToEncodeAndUnwritablePaths) {
    std::vector<std::uint8_t> out;
    std::string reason;
    // There is just one pixel behind this pointer, so the refusal of the 2x1 picture below has to
    // come before any pixel is read.
    const std::uint32_t pixel = 0xFF00FF00u;
    EXPECT_FALSE(gfx::EncodePng(nullptr, 1, 1, 0, gfx::PngAlpha::Keep, &out, &reason));
    EXPECT_FALSE(gfx::EncodePng(&pixel, 0, 1, 0, gfx::PngAlpha::Keep, &out, &reason));
    EXPECT_FALSE(gfx::EncodeJpeg(&pixel, 1, 0, 0, 90, &out, &reason));
    EXPECT_FALSE(gfx::EncodePng(&pixel, 2, 1, 1, gfx::PngAlpha::Keep, &out, &reason)) << "pitch below width";
    // The same vector went through the four refused calls, so this shows that none of them left
    // partial output. It has to stand before the successful encodes, which fill it.
    EXPECT_TRUE(out.empty());
    // The parent folder does not exist, so the encoding can succeed and the failure comes from the
    // file; the reason must carry the full path.
    EXPECT_FALSE(gfx::WritePngFile("/nonexistent-folder/x.png", &pixel, 1, 1, gfx::PngAlpha::Keep, &reason));
    EXPECT_NE(reason.find("/nonexistent-folder/x.png"), std::string::npos) << reason;
    EXPECT_FALSE(gfx::WriteJpegFile("/nonexistent-folder/x.jpg", &pixel, 1, 1, 90, &reason));
    // Quality outside 1..100 is clamped, not refused.
    EXPECT_TRUE(gfx::EncodeJpeg(&pixel, 1, 1, 0, 500, &out, &reason)) << reason;
    EXPECT_TRUE(gfx::EncodeJpeg(&pixel, 1, 1, 0, -3, &out, &reason)) << reason;
}

}  // namespace
