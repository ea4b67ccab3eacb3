// Draw set-ups: the combinations of generated program and pipeline state that draws have used.
//
// Why: the software rasteriser (Mesa's llvmpipe) compiles machine code for every new combination of program,
// blending, depth and stencil tests, colour mask, texture kinds and their filtering, target format and primitive
// kind the first time a draw uses it, and keeps that code for the life of the context, as the GL driver keeps the
// compiled program itself. Met first in the middle of a show, each new combination costs a stall and memory that
// stays. A DrawSetup names one combination by what decides that code and nothing else, so that a list of them
// can be replayed (GlDevice::PrepareDrawSetups) while the show loads.
//
// What it is: a record of bytes only, so that it compares, hashes and is stored as bytes. Values that the
// device maps to GL (comparison functions, blend factors, stencil operations) are kept as the device's own numbers,
// those outside a byte as 0, which the device maps as it maps any value it does not know. State that a disabled
// test or blend ignores is 0.
// How it fails: ParseDrawSetups rejects a whole list (empty result) whose mark, record size or length is not this
// one's, or with a record out of the ranges the device relies on (counts of lights and stages up to 8, the codes
// below); a record within them draws at worst a program that does not build, which is skipped.
#pragma once

#include "platform/gfx/shader_gen.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gfx {

enum SetupPrimitive : std::uint8_t { SetupPoints = 0, SetupLines = 1, SetupTriangles = 2 };
enum SetupTarget : std::uint8_t { SetupBackBuffer = 0, SetupTexture = 1, SetupTextureX8 = 2 };

struct SetupStage {
    std::uint8_t linearMin;    // 1: linear minification within a level
    std::uint8_t mipMode;      // 0 none, 1 nearest level, 2 between levels
    std::uint8_t linearMag;
    std::uint8_t wrapS, wrapT; // 0 repeat, 1 mirrored repeat, 2 clamp to edge
    std::uint8_t powerOfTwoWidth, powerOfTwoHeight;
    std::uint8_t singleLevel;  // the texture has level 0 only
    std::uint8_t x8Target;     // an X8 render-target texture (alpha read as one)
};

struct DrawSetup {
    ShaderKey key;
    std::uint8_t primitive;    // SetupPrimitive
    std::uint8_t target;       // SetupTarget
    std::uint8_t depthSurface; // 1: the depth-stencil surface is attached
    std::uint8_t colorMask;    // ColorWrite bits
    std::uint8_t depthTest, depthWrite, depthFunc;
    std::uint8_t blend, srcBlend, destBlend;
    std::uint8_t stencil, stencilFunc, stencilFail, stencilZFail, stencilPass, stencilReadMask, stencilWriteMask;
    std::uint8_t cull;         // the cull-mode render state
    SetupStage stages[8];      // stages whose texture the program samples; others 0

    bool operator==(const DrawSetup& other) const;
    bool operator<(const DrawSetup& other) const;
};
static_assert(sizeof(DrawSetup) == sizeof(ShaderKey) + 18 + 8 * sizeof(SetupStage), "a record of bytes, no padding");

struct DrawSetupHash {
    std::size_t operator()(const DrawSetup& setup) const;
};

// The device's value as a byte: values of a byte as they are, larger ones as 0 (unknown either way).
inline std::uint8_t SetupByte(std::uint32_t value) { return value < 256 ? std::uint8_t(value) : 0; }

// A list as bytes: a mark, the record size, the count, then the records in ascending byte order.
std::vector<std::uint8_t> SerializeDrawSetups(std::vector<DrawSetup> setups);
std::vector<DrawSetup> ParseDrawSetups(const std::vector<std::uint8_t>& bytes);

}  // namespace gfx
