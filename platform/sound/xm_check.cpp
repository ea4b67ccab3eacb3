/*
 * Walks an XM file's headers and sizes from front to back and accepts it only if each declared
 * block ends within the data. A running position moves over the main header, then the patterns,
 * then the instruments with their samples. Each bounds check comes before the reads that depend on
 * it, so their order matters. The first failed check ends the walk with its reason.
 */
#include <cstring>

#include "platform/sound/music.h"

namespace {

// Puts the bytes together low byte first, whatever the machine's own order: 04 01 gives 0x0104.
uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }

bool Fail(std::string* why, const char* text)
{
    if (why) *why = text;
    return false;
}

}  // namespace

bool XmStructureComplete(const uint8_t* data, size_t size, std::string* why)
{
    static const char signature[] = "Extended Module: ";
    const size_t sigLen = sizeof(signature) - 1;
    // The 80 bytes cover all the fixed fields read below, the last of which ends at offset 74.
    if (!data || size < 80) return Fail(why, "too short for an XM header");
    if (std::memcmp(data, signature, sigLen) != 0) return Fail(why, "not an XM module (no signature)");
    if (U16(data + 58) != 0x0104) return Fail(why, "XM version other than 0x0104");
    // All arithmetic in 64 bits: the sizes below come from the file and may be anything.
    const uint64_t end = size;
    uint64_t headerSize = U32(data + 60);
    // The header size counts from offset 60, where the field itself stands, so the smallest
    // accepted header ends at byte 80.
    if (headerSize < 20 || 60 + headerSize > end) return Fail(why, "header runs past the end of the file");
    uint32_t channels = U16(data + 68), patterns = U16(data + 70), instruments = U16(data + 72);
    if (channels == 0 || channels > 64) return Fail(why, "channel count out of range");
    if (patterns > 256) return Fail(why, "pattern count out of range");
    if (instruments > 128) return Fail(why, "instrument count out of range");

    uint64_t pos = 60 + headerSize;
    for (uint32_t p = 0; p < patterns; ++p) {
        if (pos + 9 > end) return Fail(why, "pattern header past the end of the file");
        uint64_t headerLength = U32(data + pos);
        uint64_t packedSize = U16(data + pos + 7);
        if (headerLength < 9) return Fail(why, "pattern header too short");
        // A header of 9 bytes with 100 packed bytes moves the position on by 109.
        pos += headerLength + packedSize;
        if (pos > end) return Fail(why, "pattern data past the end of the file");
    }
    for (uint32_t i = 0; i < instruments; ++i) {
        if (pos + 29 > end) return Fail(why, "instrument header past the end of the file");
        uint64_t instrumentSize = U32(data + pos);
        uint32_t samples = U16(data + pos + 27);
        // The sample header size occupies bytes 29 to 32, so an instrument with samples needs at
        // least 33.
        if (samples > 0 && instrumentSize < 33) return Fail(why, "instrument header too short for its samples");
        // The sample header size follows the sample count only in instruments that have samples.
        if (samples > 0 && pos + 33 > end) return Fail(why, "instrument header past the end of the file");
        uint64_t sampleHeaderSize = samples > 0 ? U32(data + pos + 29) : 0;
        if (samples > 0 && (sampleHeaderSize < 18 || samples > 16)) return Fail(why, "bad sample headers");
        pos += instrumentSize;
        // Must come before the loop below, which reads a length from the start of each sample
        // header. With no samples the product is 0 and this checks the instrument header alone.
        if (pos + samples * sampleHeaderSize > end) return Fail(why, "sample headers past the end of the file");
        uint64_t dataBytes = 0;
        for (uint32_t s = 0; s < samples; ++s) dataBytes += U32(data + pos + s * sampleHeaderSize);
        pos += samples * sampleHeaderSize + dataBytes;
        if (pos > end) return Fail(why, "sample data past the end of the file");
    }
    return true;
}
