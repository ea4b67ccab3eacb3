/*
 * Turns lists of draw set-ups into a block of bytes and back, and gives the records the equality,
 * order and hash that sets and sorting need. Everything works on the raw bytes of DrawSetup, which
 * holds because the record has no padding. Writing sorts and removes duplicates first, so one set
 * of records gives one block whatever order it arrives in. Reading checks the header, then the
 * exact length, then each record, and returns an empty list at the first mismatch.
 */
#include "platform/gfx/draw_setup.h"

#include <algorithm>
#include <cstring>

namespace gfx {
namespace {

constexpr std::uint8_t Mark[4] = {'V', 'D', 'S', '1'};
constexpr std::size_t HeaderBytes = 12;  // mark, record size, count (little-endian 32-bit)
constexpr std::uint32_t MostRecords = 1u << 16;

// Lowest byte first, whatever the machine's own order: 300 (0x12C) is appended as 2C 01 00 00, and
// Get32 puts it together again.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

std::uint32_t Get32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Ranges the device and the shader generator rely on: counts that index arrays, codes that pick GL enums.
bool Valid(const DrawSetup& d) {
    if (d.key.lightCount > 8 || d.key.stageCount > 8) return false;
    if (d.primitive > SetupTriangles || d.target > SetupTextureX8 || d.depthSurface > 1 || d.colorMask > 0xF) return false;
    for (const SetupStage& s : d.stages)
        if (s.linearMin > 1 || s.mipMode > 2 || s.linearMag > 1 || s.wrapS > 2 || s.wrapT > 2 || s.powerOfTwoWidth > 1 ||
            s.powerOfTwoHeight > 1 || s.singleLevel > 1 || s.x8Target > 1)
            return false;
    return true;
}

}  // namespace

bool DrawSetup::operator==(const DrawSetup& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }

bool DrawSetup::operator<(const DrawSetup& other) const { return std::memcmp(this, &other, sizeof *this) < 0; }

std::size_t DrawSetupHash::operator()(const DrawSetup& setup) const {
    // FNV-1a over the bytes.
    const auto* p = reinterpret_cast<const std::uint8_t*>(&setup);
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < sizeof setup; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return std::size_t(h);
}

std::vector<std::uint8_t> SerializeDrawSetups(std::vector<DrawSetup> setups) {
    std::sort(setups.begin(), setups.end());
    setups.erase(std::unique(setups.begin(), setups.end()), setups.end());
    // Records past the cap are dropped from the end of the sorted list, because ParseDrawSetups
    // refuses a block with a larger count.
    if (setups.size() > MostRecords) setups.resize(MostRecords);
    std::vector<std::uint8_t> out(Mark, Mark + 4);
    Put32(out, sizeof(DrawSetup));
    Put32(out, std::uint32_t(setups.size()));
    const std::size_t start = out.size();
    out.resize(start + setups.size() * sizeof(DrawSetup));
    if (!setups.empty()) std::memcpy(out.data() + start, setups.data(), setups.size() * sizeof(DrawSetup));
    return out;
}

std::vector<DrawSetup> ParseDrawSetups(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < HeaderBytes || std::memcmp(bytes.data(), Mark, 4) != 0) return {};
    if (Get32(bytes.data() + 4) != sizeof(DrawSetup)) return {};
    const std::uint32_t count = Get32(bytes.data() + 8);
    // The count is bounded before it is used as a size, and the length must match exactly, so
    // neither a cut-off block nor one with extra bytes reaches the copy below.
    if (count > MostRecords || bytes.size() != HeaderBytes + std::size_t(count) * sizeof(DrawSetup)) return {};
    std::vector<DrawSetup> setups(count);
    if (count) std::memcpy(setups.data(), bytes.data() + HeaderBytes, std::size_t(count) * sizeof(DrawSetup));
    for (const DrawSetup& d : setups)
        if (!Valid(d)) return {};
    return setups;
}

}  // namespace gfx
