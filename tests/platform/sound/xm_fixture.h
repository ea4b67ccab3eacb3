// A tiny XM module built in memory for the music tests: one channel, one pattern of 16 rows at speed 6 and
// 125 BPM (1.92 s), one instrument with a looped 8-bit square wave, a C-4 on the first row.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace xmfixture {

inline void Put8(std::vector<uint8_t>& b, unsigned v) { b.push_back(uint8_t(v)); }
inline void Put16(std::vector<uint8_t>& b, unsigned v) { Put8(b, v & 0xFF); Put8(b, (v >> 8) & 0xFF); }
inline void Put32(std::vector<uint8_t>& b, uint32_t v) { Put16(b, v & 0xFFFF); Put16(b, v >> 16); }
inline void PutText(std::vector<uint8_t>& b, const std::string& s, size_t n)
{
    for (size_t i = 0; i < n; ++i) Put8(b, i < s.size() ? uint8_t(s[i]) : 0);
}

struct Layout {
    size_t patternStart = 0;  // offset of the pattern header
    size_t sampleData = 0;    // offset of the first sample byte
};

inline std::vector<uint8_t> TinyXm(Layout* layout = nullptr, unsigned version = 0x0104, unsigned rows = 16)
{
    std::vector<uint8_t> b;
    PutText(b, "Extended Module: ", 17);
    PutText(b, "tiny", 20);
    Put8(b, 0x1A);
    PutText(b, "test", 20);
    Put16(b, version);
    Put32(b, 276);      // header size, counted from this field
    Put16(b, 1);        // song length (orders)
    Put16(b, 0);        // restart position
    Put16(b, 1);        // channels
    Put16(b, 1);        // patterns
    Put16(b, 1);        // instruments
    Put16(b, 1);        // linear frequency table
    Put16(b, 6);        // speed
    Put16(b, 125);      // BPM
    for (int i = 0; i < 256; ++i) Put8(b, 0);  // order table: pattern 0
    if (layout) layout->patternStart = b.size();
    // Pattern: row 0 unpacked (note, instrument, volume column, effect, parameter), other rows empty.
    Put32(b, 9);
    Put8(b, 0);
    Put16(b, rows);
    Put16(b, 5 + (rows - 1));
    Put8(b, 49);    // C-4
    Put8(b, 1);
    Put8(b, 0x50);  // volume 64
    Put8(b, 0);
    Put8(b, 0);
    for (unsigned r = 1; r < rows; ++r) Put8(b, 0x80);
    // Instrument with one sample.
    Put32(b, 263);
    PutText(b, "square", 22);
    Put8(b, 0);
    Put16(b, 1);
    Put32(b, 40);
    for (int i = 0; i < 96 + 48 + 48; ++i) Put8(b, 0);  // key map, envelopes
    for (int i = 0; i < 2 + 6 + 2 + 4; ++i) Put8(b, 0);  // envelope counts and points, types, vibrato
    Put16(b, 0);                                         // fade-out
    for (int i = 0; i < 22; ++i) Put8(b, 0);             // reserved
    const uint32_t length = 256;
    Put32(b, length);
    Put32(b, 0);       // loop start
    Put32(b, length);  // loop length
    Put8(b, 64);       // volume
    Put8(b, 0);        // finetune
    Put8(b, 1);        // forward loop, 8-bit
    Put8(b, 128);      // panning
    Put8(b, 0);        // relative note
    Put8(b, 0);
    PutText(b, "sq", 22);
    if (layout) layout->sampleData = b.size();
    int8_t previous = 0;
    for (uint32_t i = 0; i < length; ++i) {
        int8_t v = (i % 32) < 16 ? 64 : -64;
        Put8(b, uint8_t(int8_t(v - previous)));  // delta coded
        previous = v;
    }
    return b;
}

inline std::string WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

}  // namespace xmfixture
