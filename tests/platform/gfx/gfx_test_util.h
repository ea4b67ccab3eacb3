// Shared helpers of the graphics-device tests: one headless device per test executable,
// the one vertex layout, state resets, pixel read-back and PNG output for looking at frames.
#pragma once

#include "platform/gfx/device.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gfxtest {

// The 68-byte vertex of format 0x1458.
struct Vertex {
    float x, y, z;
    float weight = 0.0f;
    std::uint8_t blend[4] = {0, 0, 0, 0};
    float nx = 0.0f, ny = 0.0f, nz = -1.0f;
    std::uint32_t color = 0xFFFFFFFFu;  // ARGB
    float uv[4][2] = {};
};
static_assert(sizeof(Vertex) == 68);

inline Vertex V(float x, float y, float z, std::uint32_t color = 0xFFFFFFFFu, float u = 0.0f, float v = 0.0f) {
    Vertex r{};
    r.x = x, r.y = y, r.z = z;
    r.color = color;
    r.uv[0][0] = u, r.uv[0][1] = v;
    return r;
}

constexpr std::uint32_t kSize = 64;  // the shared device's back buffer is kSize x kSize

// The shared headless device (64x64, X8R8G8B8, D24S8), made on first use. Fails the
// test (and returns null) when no headless GL is to be had.
gfx::GraphicsDevice* SharedDevice();
// A device of its own (released by the caller with delete).
gfx::GraphicsDevice* MakeDevice(std::uint32_t width, std::uint32_t height, std::uint32_t samples,
                                gfx::Format depth = gfx::Format::D24S8);

// Puts the device into a plain, known state: identity transforms, lighting, fog, blending,
// culling, depth and stencil off, stage 0 passes the diffuse colour, later stages off,
// no textures, no lights, back buffer as the target.
void ResetState(gfx::GraphicsDevice* device);

// A full-target quad at depth z (clockwise on screen as two triangles), with uv 0..1
// from the top-left corner.
std::vector<Vertex> Quad(float x0, float y0, float x1, float y1, float z, std::uint32_t color);

struct Frame {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // ARGB, top row first
    std::uint32_t At(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t(y) * width + x]; }
};
Frame Read(gfx::GraphicsDevice* device);

// Writes the frame as PNG under the build's tests folder (frames/<name>.png) for a look.
void Save(const Frame& frame, const std::string& name);

inline int R(std::uint32_t c) { return int((c >> 16) & 0xFF); }
inline int G(std::uint32_t c) { return int((c >> 8) & 0xFF); }
inline int B(std::uint32_t c) { return int(c & 0xFF); }
inline int A(std::uint32_t c) { return int(c >> 24); }

// True when the colour's channels are within tol of the expected 0..1 values.
::testing::AssertionResult Near(std::uint32_t got, float r, float g, float b, int tol = 3);

inline std::uint32_t Argb(float r, float g, float b, float a = 1.0f) {
    auto c = [](float v) { return std::uint32_t(v <= 0 ? 0 : v >= 1 ? 255 : int(v * 255.0f + 0.5f)); };
    return (c(a) << 24) | (c(r) << 16) | (c(g) << 8) | c(b);
}

}  // namespace gfxtest

namespace gfxtest {

// Draws a triangle list from memory.
inline gfx::Result Draw(gfx::GraphicsDevice* d, const std::vector<Vertex>& v,
                        std::uint32_t type = gfx::PrimitiveType::TriangleList) {
    std::uint32_t count = static_cast<std::uint32_t>(v.size());
    if (type == gfx::PrimitiveType::TriangleList) count /= 3;
    return d->DrawPrimitiveUP(type, count, v.data(), sizeof(Vertex));
}

// A default-pool texture of solid colours given row by row (top row first), ARGB.
gfx::Texture* MakeTexture(gfx::GraphicsDevice* d, std::uint32_t width, std::uint32_t height,
                          const std::vector<std::uint32_t>& pixels, std::uint32_t levels = 1);

// Row-vector perspective (as the engine builds it): x and y scaled by 1, w = z.
void Perspective(float out[16], float zNear, float zFar);

}  // namespace gfxtest
