// JPEG and PNG decoding and encoding; see image_file.h.
//
// Both libraries report fatal errors by calling an error routine that must not
// return. Each codec call below runs inside its own setjmp frame, and the error
// routine longjmps back to it, so a broken file ends in a clean failure. Only
// plain data (no C++ objects with destructors) is created between setjmp and a
// possible longjmp; buffers that outlive the jump are declared before setjmp.
#include "platform/gfx/image_file.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace gfx {

namespace {

// A null reason means the caller does not want the text, so callers can pass their own pointer
// through unchecked.
void SetReason(std::string* reason, std::string text) {
    if (reason) *reason = std::move(text);
}

// Both sides are taken as 64 bits so that the product cannot wrap: two 32-bit values multiply to
// less than 2^64. The decoders ask this before they allocate pixels, the encoders before they
// touch the input.
bool SizeAcceptable(std::uint64_t width, std::uint64_t height, std::string* reason) {
    if (width == 0 || height == 0) {
        SetReason(reason, "image has no pixels");
        return false;
    }
    if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels) {
        SetReason(reason, "image too large (" + std::to_string(width) + "x" + std::to_string(height) + ")");
        return false;
    }
    return true;
}

// ---- JPEG decoding ----------------------------------------------------------------------

struct JpegErrorManager {
    jpeg_error_mgr pub;                // must be first: libjpeg sees only this part
    std::jmp_buf jump;
    // Filled by JpegErrorExit or by the first damage warning; an empty string means that nothing
    // was reported.
    char message[JMSG_LENGTH_MAX];
    int warningCode;                   // last damaged-data warning, or -1
};

// libjpeg hands back only the pub part; since that is the first member, its address is also the
// address of the whole struct. The text is formatted before the jump, because the landing code
// destroys cinfo.
[[noreturn]] void JpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings are never printed. Those about damaged data (premature end, corrupt
// entropy data, lost markers) make the decode fail afterwards; extraneous bytes
// between markers are common in harmless files and are let through.
void JpegEmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    if (cinfo->err->msg_code == JWRN_EXTRANEOUS_DATA) return;
    // The first counted warning wins: later ones are often consequences of it, and must not
    // overwrite its text.
    if (err->warningCode < 0) {
        err->warningCode = cinfo->err->msg_code;
        (*cinfo->err->format_message)(cinfo, err->message);
    }
}

// libjpeg's default routine prints to standard error; the text reaches the caller through
// err->message instead.
void JpegOutputMessage(j_common_ptr) {}

// Runs the whole decode inside one setjmp frame. Returns false with err->message set.
bool DecodeJpegInto(const std::uint8_t* data, std::size_t size, std::uint32_t* width, std::uint32_t* height,
                    std::vector<std::uint32_t>* pixels, JpegErrorManager* err, std::string* sizeReason) {
    jpeg_decompress_struct cinfo;
    // Zeroed before setjmp, so that the landing code can call jpeg_destroy_decompress even if
    // jpeg_create_decompress itself fails: a null memory manager tells it there is nothing to
    // release.
    std::memset(&cinfo, 0, sizeof cinfo);
    // jpeg_std_error fills in every default handler, so the three overrides have to come after it.
    cinfo.err = jpeg_std_error(&err->pub);
    err->pub.error_exit = JpegErrorExit;
    err->pub.emit_message = JpegEmitMessage;
    err->pub.output_message = JpegOutputMessage;
    err->warningCode = -1;
    err->message[0] = 0;
    // Row buffer for CMYK output, owned outside the jump frame.
    JSAMPLE* volatile cmykRow = nullptr;

    // setjmp gives 0 on the first pass and 1 when JpegErrorExit jumps back. cmykRow changes after
    // this point, so it has to be volatile for its value to be reliable here; if it is still null,
    // free does nothing.
    if (setjmp(err->jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::free(cmykRow);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // libjpeg reads straight from the caller's bytes without copying them, so data has to stay
    // valid until the decompressor is destroyed.
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);

    // The header is known but no pixel memory has been taken yet, so a small file that claims
    // enormous sides is refused cheaply. This exit does not go through the jump and therefore
    // cleans up by itself.
    if (!SizeAcceptable(cinfo.image_width, cinfo.image_height, sizeReason)) {
        std::snprintf(err->message, sizeof err->message, "%s", sizeReason ? sizeReason->c_str() : "bad size");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // libjpeg can turn YCCK into CMYK but neither of them into RGB, so both are read as four ink
    // channels and converted by hand below.
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;  // BGRA bytes are 0xAARRGGBB words
    jpeg_start_decompress(&cinfo);

    const std::uint32_t w = cinfo.output_width, h = cinfo.output_height;
    // Sized once, before any row pointer is taken. Rows are decoded in place, so the vector must
    // not be resized until the loop is done.
    pixels->assign(std::size_t(w) * h, 0xFF000000u);
    if (cmyk) cmykRow = static_cast<JSAMPLE*>(std::malloc(std::size_t(w) * 4));
    while (cinfo.output_scanline < h) {
        // Taken before the read, because jpeg_read_scanlines advances output_scanline; that
        // advance is also what ends the loop. On a truncated file libjpeg supplies an end marker
        // with a warning, so the loop still finishes and the warning fails the decode at the end.
        const std::uint32_t y = cinfo.output_scanline;
        std::uint32_t* out = pixels->data() + std::size_t(y) * w;
        if (!cmyk) {
            // One output row is w pixels of four bytes, exactly w words, so libjpeg can write
            // directly into the image.
            JSAMPROW row = reinterpret_cast<JSAMPROW>(out);
            jpeg_read_scanlines(&cinfo, &row, 1);
            continue;
        }
        JSAMPROW row = cmykRow;
        jpeg_read_scanlines(&cinfo, &row, 1);
        // Adobe writes CMYK inverted (255 = no ink), which is what this reads:
        // each colour is its channel scaled by the key channel.
        for (std::uint32_t x = 0; x < w; ++x) {
            const unsigned c = cmykRow[4 * x], m = cmykRow[4 * x + 1], yy = cmykRow[4 * x + 2],
                           k = cmykRow[4 * x + 3];
            // Adding 127 rounds to the nearest value: c = 201 with k = 128 gives (25728 + 127) /
            // 255 = 101, where plain division would give 100. With k = 255 the channel passes
            // unchanged, and k = 0 gives black.
            const unsigned r = (c * k + 127) / 255, g = (m * k + 127) / 255, b = (yy * k + 127) / 255;
            out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    // BGRA output writes alpha 255 already; make sure of it whatever the converter did.
    for (auto& p : *pixels) p |= 0xFF000000u;
    // This reads on to the end of the image and can still raise warnings, so warningCode is judged
    // only after it.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::free(cmykRow);
    *width = w;
    *height = h;
    // A decode that ran to its end still fails if damage was reported; err->message then holds
    // that first warning.
    return err->warningCode < 0;
}

// Width and height are set only on success. After a failure image->pixels may hold a partly
// decoded picture, which DecodeImage throws away.
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, Image* image, std::string* reason) {
    JpegErrorManager err;
    std::string sizeReason;
    std::uint32_t w = 0, h = 0;
    if (!DecodeJpegInto(data, size, &w, &h, &image->pixels, &err, &sizeReason)) {
        SetReason(reason, std::string("broken JPEG: ") + (err.message[0] ? err.message : "decode failed"));
        return false;
    }
    image->width = w;
    image->height = h;
    return true;
}

// ---- PNG decoding -----------------------------------------------------------------------

struct PngReadSource {
    const std::uint8_t* data;
    std::size_t size;
    // Stays at or below size, because PngReadFromMemory checks before it advances; size - position
    // therefore cannot wrap.
    std::size_t position;
};

// libpng carries a pointer to this as its error pointer, for reading and writing alike. The jump
// target is valid only while the function that called setjmp is still running.
struct PngErrorState {
    std::jmp_buf jump;
    char message[256];
};

[[noreturn]] void PngError(png_structp png, png_const_charp text) {
    auto* state = static_cast<PngErrorState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", text ? text : "error");
    std::longjmp(state->jump, 1);
}

// Unlike JPEG damage warnings, PNG warnings are dropped and do not fail the decode.
void PngWarning(png_structp, png_const_charp) {}

void PngReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* src = static_cast<PngReadSource*>(png_get_io_ptr(png));
    // Compares with what is left instead of adding to position, which could overflow. With size
    // 100 and position 96, a request for 8 bytes exceeds the 4 left and ends in png_error, which
    // does not return.
    if (count > src->size - src->position) png_error(png, "file truncated");
    std::memcpy(out, src->data + src->position, count);
    src->position += count;
}

bool DecodePngInto(const std::uint8_t* data, std::size_t size, std::uint32_t* width, std::uint32_t* height,
                   std::vector<std::uint32_t>* pixels, PngErrorState* state, std::string* sizeReason) {
    // libpng keeps the address of this object, so it has to live in this frame until the read
    // struct is destroyed.
    PngReadSource source{data, size, 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state, PngError, PngWarning);
    if (!png) {
        std::snprintf(state->message, sizeof state->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    png_bytep* volatile rows = nullptr;
    // A failed info allocation shares the cleanup path with errors raised later. The || stops
    // before setjmp in that case, and since PngError has then written no text, the message is set
    // below.
    if (!info || setjmp(state->jump)) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        std::free(rows);
        if (!info) std::snprintf(state->message, sizeof state->message, "out of memory");
        return false;
    }
    png_set_read_fn(png, &source, PngReadFromMemory);
    // Damaged ancillary chunks are skipped silently; damaged image data still fails.
    png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_DEFAULT);
    png_read_info(png, info);

    png_uint_32 w = 0, h = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &w, &h, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    // png_error copies the text into state and jumps to the cleanup above. sizeReason must not be
    // null here; DecodePng passes a string of its own.
    if (!SizeAcceptable(w, h, sizeReason)) png_error(png, sizeReason->c_str());

    // Everything to 8-bit B, G, R, A.
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    // The transforms add up to four bytes per pixel for every colour type. A 1-bit grey file, for
    // example, is widened to 8 bits, spread over three colour channels, given an alpha of 255 and
    // put in B, G, R order.
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    // Scales rather than cutting off the low byte: 0x00FF becomes 1, not 0.
    if (bitDepth == 16) png_set_scale_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // no effect where alpha is present
    png_set_bgr(png);
    // Has to be asked for before png_read_update_info; png_read_image then merges the passes of an
    // interlaced file into full rows.
    png_set_interlace_handling(png);
    // Applies the requested transforms to info, so that the row size checked next is that of the
    // output and not of the file.
    png_read_update_info(png, info);
    // The row pointers are set w * 4 bytes apart inside pixels, so a longer row would write over
    // the next one and past the end on the last.
    if (png_get_rowbytes(png, info) != std::size_t(w) * 4) png_error(png, "unexpected row layout");

    pixels->assign(std::size_t(w) * h, 0);
    // png_read_image needs all row pointers at once, since an interlaced file visits the image in
    // several passes.
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
    if (!rows) png_error(png, "out of memory");
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = reinterpret_cast<png_bytep>(pixels->data() + std::size_t(y) * w);
    png_read_image(png, rows);
    // Reads the chunks after the pixels up to the end marker, so a file cut off after its image
    // data fails too.
    png_read_end(png, nullptr);

    png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);
    *width = w;
    *height = h;
    return true;
}

bool DecodePng(const std::uint8_t* data, std::size_t size, Image* image, std::string* reason) {
    PngErrorState state;
    state.message[0] = 0;
    std::uint32_t w = 0, h = 0;
    std::string sizeReason;
    if (!DecodePngInto(data, size, &w, &h, &image->pixels, &state, &sizeReason)) {
        SetReason(reason, std::string("broken PNG: ") + state.message);
        return false;
    }
    image->width = w;
    image->height = h;
    return true;
}

// ---- Encoding ---------------------------------------------------------------------------

struct PngWriteTarget {
    std::vector<std::uint8_t>* out;
};

// libpng calls this many times with small pieces. If encoding fails midway, the pieces already
// appended stay in the vector until EncodePng clears it.
void PngWriteToMemory(png_structp png, png_bytep data, png_size_t count) {
    auto* target = static_cast<PngWriteTarget*>(png_get_io_ptr(png));
    target->out->insert(target->out->end(), data, data + count);
}

// Memory needs no flushing, but a function has to be given: libpng's stock one would treat the io
// pointer as a FILE.
void PngFlush(png_structp) {}

// pitch counts pixels, not bytes, from one row's start to the next and must already be at least
// width. The cleanup follows the same scheme as DecodePngInto.
bool EncodePngInto(const std::uint32_t* argb, std::uint32_t width, std::uint32_t height, std::size_t pitch,
                   PngAlpha alpha, std::vector<std::uint8_t>* out, PngErrorState* state) {
    PngWriteTarget target{out};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, state, PngError, PngWarning);
    if (!png) {
        std::snprintf(state->message, sizeof state->message, "out of memory");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    std::uint8_t* volatile row = nullptr;
    if (!info || setjmp(state->jump)) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::free(row);
        if (!info) std::snprintf(state->message, sizeof state->message, "out of memory");
        return false;
    }
    png_set_write_fn(png, &target, PngWriteToMemory, PngFlush);
    const bool keepAlpha = alpha == PngAlpha::Keep;
    png_set_IHDR(png, info, width, height, 8, keepAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);

    const std::size_t channels = keepAlpha ? 4 : 3;
    // One packed row, reused for the whole image; it is volatile above because it is assigned
    // after setjmp.
    row = static_cast<std::uint8_t*>(std::malloc(std::size_t(width) * channels));
    if (!row) png_error(png, "out of memory");
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t* in = argb + std::size_t(y) * pitch;
        std::uint8_t* o = row;
        for (std::uint32_t x = 0; x < width; ++x) {
            // Shifting the word apart gives R, G, B, A whatever the machine's byte order:
            // 0x80102030 is written as 10 20 30 80, or as 10 20 30 without alpha.
            const std::uint32_t p = in[x];
            *o++ = std::uint8_t(p >> 16);
            *o++ = std::uint8_t(p >> 8);
            *o++ = std::uint8_t(p);
            if (keepAlpha) *o++ = std::uint8_t(p >> 24);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::free(row);
    return true;
}

bool EncodeJpegInto(const std::uint32_t* argb, std::uint32_t width, std::uint32_t height, std::size_t pitch,
                    int quality, unsigned char** buffer, unsigned long* bufferSize, JpegErrorManager* err) {
    jpeg_compress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err->pub);
    err->pub.error_exit = JpegErrorExit;
    err->pub.emit_message = JpegEmitMessage;
    err->pub.output_message = JpegOutputMessage;
    err->warningCode = -1;
    err->message[0] = 0;
    if (setjmp(err->jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // Given a null buffer, libjpeg allocates one with malloc and replaces it as the output grows.
    // The caller owns the result and releases it with free.
    jpeg_mem_dest(&cinfo, buffer, bufferSize);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;  // 0xAARRGGBB words are B, G, R, A bytes; alpha ignored
    // Must follow in_color_space, from which it picks the file's colour space, and precede
    // jpeg_set_quality, whose tables it would otherwise reset.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_ISLOW;  // exact integer transform: same bytes on every machine
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < height) {
        // The interface takes non-const rows, but compression only reads them. No copy is made, as
        // the words already have the byte layout named above.
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<std::uint32_t*>(argb + std::size_t(cinfo.next_scanline) * pitch));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>* bytes, std::string* reason) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        SetReason(reason, path + ": cannot open (" + std::strerror(errno) + ")");
        return false;
    }
    bytes->clear();
    // Reading in chunks until fread gives 0 avoids having to know the file's length in advance.
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
    // A count of 0 means either end of file or an error; only ferror tells them apart, and it has
    // to be asked before the stream is closed.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        SetReason(reason, path + ": read error");
        return false;
    }
    return true;
}

bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* reason) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        SetReason(reason, path + ": cannot create (" + std::strerror(errno) + ")");
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose writes out what is still buffered, so a full disk may show up only here. It runs even
    // after a failed write, so that the stream is released.
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        SetReason(reason, path + ": write error");
        return false;
    }
    return true;
}

// The encoders replace a pitch of 0 by the width before calling this; a 0 arriving here would be
// refused as too small.
bool EncodeArgumentsValid(const std::uint32_t* argb, std::uint32_t width, std::uint32_t height, std::size_t pitch,
                          std::string* reason) {
    if (!argb || width == 0 || height == 0) {
        SetReason(reason, "nothing to encode (no pixels)");
        return false;
    }
    if (pitch < width) {
        SetReason(reason, "row pitch smaller than the width");
        return false;
    }
    return SizeAcceptable(width, height, reason);
}

}  // namespace

// Judges by the leading bytes alone, so a known kind does not mean that the rest will decode. Each
// size test comes before the bytes it covers are read.
ImageKind DetectImageKind(const std::uint8_t* data, std::size_t size) {
    static const std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!data) return ImageKind::Unknown;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageKind::Jpeg;
    if (size >= 8 && std::memcmp(data, pngSignature, 8) == 0) return ImageKind::Png;
    return ImageKind::Unknown;
}

// The image is emptied at the start and again on failure, so the caller gets either a whole
// picture or an empty one, never a partial decode.
bool DecodeImage(const std::uint8_t* data, std::size_t size, Image* image, std::string* reason) {
    *image = Image{};
    bool ok = false;
    switch (DetectImageKind(data, size)) {
    case ImageKind::Jpeg: ok = DecodeJpeg(data, size, image, reason); break;
    case ImageKind::Png: ok = DecodePng(data, size, image, reason); break;
    case ImageKind::Unknown:
        SetReason(reason, size == 0 ? "empty file" : "not a JPEG or PNG image");
        break;
    }
    if (!ok) *image = Image{};
    return ok;
}

bool LoadImageFile(const std::string& path, Image* image, std::string* reason, std::uint32_t maxSide) {
    *image = Image{};
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes, reason)) return false;
    // Decode errors do not name the file, so they are collected here and prefixed with the path;
    // ReadWholeFile already includes it in its own.
    std::string why;
    if (!DecodeImage(bytes.data(), bytes.size(), image, &why)) {
        SetReason(reason, path + ": " + why);
        return false;
    }
    FitImage(image, maxSide);
    return true;
}

void ScaleImageDown(Image* image, std::uint32_t newWidth, std::uint32_t newHeight) {
    const std::uint32_t w = image->width, h = image->height;
    // Also protects the clamps below, which are undefined when the upper bound is 0 and the lower
    // one is 1.
    if (w == 0 || h == 0) return;
    // Only shrinking is supported: a larger request leaves that side as it is, and 0 becomes 1.
    newWidth = std::clamp<std::uint32_t>(newWidth, 1, w);
    newHeight = std::clamp<std::uint32_t>(newHeight, 1, h);
    if (newWidth == w && newHeight == h) return;

    // Area average with exact integer weights. Along a side of n source pixels
    // shrunk to m, source pixel i covers [i*m, (i+1)*m) and target pixel j covers
    // [j*n, (j+1)*n) on a common axis of n*m units; a weight is their overlap.
    // Since m <= n, a source pixel overlaps at most two target pixels.
    struct Span {
        std::uint32_t target;   // first target pixel it overlaps
        std::uint32_t first;    // weight on that target pixel
        std::uint32_t second;   // weight on the next one (0 if none)
    };
    // With n = 5 and m = 3, source pixel 1 covers [3, 6) and target 0 covers [0, 5), giving target
    // 0, first 2, second 1. Target 0 gets 3 from pixel 0 and 2 from pixel 1, in all n = 5. A
    // second weight above 0 implies that target j + 1 exists, because hi never exceeds n * m.
    auto spans = [](std::uint32_t n, std::uint32_t m) {
        std::vector<Span> result(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint64_t lo = std::uint64_t(i) * m, hi = lo + m;
            const std::uint32_t j = std::uint32_t(lo / n);
            const std::uint64_t split = std::min<std::uint64_t>(hi, std::uint64_t(j + 1) * n);
            result[i] = {j, std::uint32_t(split - lo), std::uint32_t(hi - split)};
        }
        return result;
    };
    const std::vector<Span> xs = spans(w, newWidth), ys = spans(h, newHeight);

    // One source row at a time: its horizontal sums (at most 255 * w per channel,
    // well inside 32 bits) are added, weighted, into the one or two target rows
    // it overlaps; a target row is finished once its last source row is in.
    std::vector<std::uint32_t> rowSum(std::size_t(newWidth) * 4);
    // A source row touches at most two neighbouring target rows, so two accumulators are enough.
    // The low bit of the target row selects one, and emit clears it for use two rows later.
    std::vector<std::uint64_t> acc[2] = {std::vector<std::uint64_t>(std::size_t(newWidth) * 4, 0),
                                         std::vector<std::uint64_t>(std::size_t(newWidth) * 4, 0)};
    std::vector<std::uint32_t> result(std::size_t(newWidth) * newHeight);
    const std::uint64_t total = std::uint64_t(w) * h;  // the weights of one target pixel add up to this

    auto emit = [&](std::uint32_t row, std::vector<std::uint64_t>& sums) {
        std::uint32_t* out = result.data() + std::size_t(row) * newWidth;
        for (std::uint32_t i = 0; i < newWidth; ++i) {
            std::uint32_t p = 0;
            // Half the total is added to round to nearest. A sum is at most 255 * total, so the
            // quotient fits its byte. Alpha is averaged like the other channels, and colours are
            // not weighted by it.
            for (int c = 0; c < 4; ++c) p |= std::uint32_t((sums[4 * i + c] + total / 2) / total) << (8 * c);
            out[i] = p;
        }
        std::fill(sums.begin(), sums.end(), 0);
    };

    for (std::uint32_t y = 0; y < h; ++y) {
        std::fill(rowSum.begin(), rowSum.end(), 0);
        const std::uint32_t* in = image->pixels.data() + std::size_t(y) * w;
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t p = in[x];
            const std::uint32_t c[4] = {p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF, p >> 24};
            const Span& s = xs[x];
            std::uint32_t* o = rowSum.data() + std::size_t(s.target) * 4;
            for (int k = 0; k < 4; ++k) o[k] += s.first * c[k];
            if (s.second)
                for (int k = 0; k < 4; ++k) o[4 + k] += s.second * c[k];
        }
        // Shrinking 5 rows to 3: row 1 has weights 2 and 1, so it completes target 0 and starts
        // target 1; row 3 does the same for targets 1 and 2. Row 4 has no second weight, but 5 * 3
        // is divisible by 5, so target 2 is emitted by the other branch.
        const Span& s = ys[y];
        std::vector<std::uint64_t>& a0 = acc[s.target & 1];
        for (std::size_t k = 0; k < rowSum.size(); ++k) a0[k] += std::uint64_t(s.first) * rowSum[k];
        if (s.second) {
            std::vector<std::uint64_t>& a1 = acc[(s.target + 1) & 1];
            for (std::size_t k = 0; k < rowSum.size(); ++k) a1[k] += std::uint64_t(s.second) * rowSum[k];
            emit(s.target, a0);  // the row below takes the rest of this source row: target is complete
        } else if ((std::uint64_t(y) + 1) * newHeight % h == 0) {
            emit(s.target, a0);  // this source row ends exactly where the target row ends
        }
    }
    image->width = newWidth;
    image->height = newHeight;
    image->pixels = std::move(result);
}

// Each side is limited on its own, so proportions can change: 4000x1000 with a maxSide of 2000
// becomes 2000x1000. A maxSide of 0 means no limit.
void FitImage(Image* image, std::uint32_t maxSide) {
    if (maxSide == 0) return;
    if (image->width <= maxSide && image->height <= maxSide) return;
    ScaleImageDown(image, std::min(image->width, maxSide), std::min(image->height, maxSide));
}

// A pitch of 0 stands for rows without gaps. The output is cleared first and again after a failed
// encode, so no partial file is handed on.
bool EncodePng(const std::uint32_t* argb, std::uint32_t width, std::uint32_t height, std::size_t pitch,
               PngAlpha alpha, std::vector<std::uint8_t>* png, std::string* reason) {
    png->clear();
    if (pitch == 0) pitch = width;
    if (!EncodeArgumentsValid(argb, width, height, pitch, reason)) return false;
    PngErrorState state;
    state.message[0] = 0;
    if (!EncodePngInto(argb, width, height, pitch, alpha, png, &state)) {
        png->clear();
        SetReason(reason, std::string("PNG encoding failed: ") + state.message);
        return false;
    }
    return true;
}

// Encodes fully in memory first; if that fails the file is not opened, and an existing one keeps
// its contents.
bool WritePngFile(const std::string& path, const std::uint32_t* argb, std::uint32_t width, std::uint32_t height,
                  PngAlpha alpha, std::string* reason) {
    std::vector<std::uint8_t> bytes;
    return EncodePng(argb, width, height, width, alpha, &bytes, reason) && WriteWholeFile(path, bytes, reason);
}

bool EncodeJpeg(const std::uint32_t* argb, std::uint32_t width, std::uint32_t height, std::size_t pitch,
                int quality, std::vector<std::uint8_t>* jpeg, std::string* reason) {
    jpeg->clear();
    if (pitch == 0) pitch = width;
    if (!EncodeArgumentsValid(argb, width, height, pitch, reason)) return false;
    // This is libjpeg's own limit for a side; testing it here gives a plain reason without
    // starting the encoder.
    if (width > 65500 || height > 65500) {
        SetReason(reason, "image too large for JPEG");
        return false;
    }
    // Out-of-range values are not errors: 0 becomes 1 and 150 becomes 100.
    quality = std::clamp(quality, 1, 100);
    JpegErrorManager err;
    unsigned char* buffer = nullptr;
    unsigned long bufferSize = 0;
    const bool ok = EncodeJpegInto(argb, width, height, pitch, quality, &buffer, &bufferSize, &err);
    // Copied before the free below, and only up to bufferSize, since libjpeg's block may be larger
    // than what was written.
    if (ok) jpeg->assign(buffer, buffer + bufferSize);
    std::free(buffer);
    if (!ok) {
        SetReason(reason, std::string("JPEG encoding failed: ") + err.message);
        return false;
    }
    return true;
}

// Works as WritePngFile does: the path is opened only once the whole JPEG exists in memory.
bool WriteJpegFile(const std::string& path, const std::uint32_t* argb, std::uint32_t width, std::uint32_t height,
                   int quality, std::string* reason) {
    std::vector<std::uint8_t> bytes;
    return EncodeJpeg(argb, width, height, width, quality, &bytes, reason) && WriteWholeFile(path, bytes, reason);
}

}  // namespace gfx
