// A graphics device that records every state and draw call before passing it on to the
// device it wraps. Tests of the engine's call sequences read the record. Also the test
// engines built on it: a real headless GL device wrapped in the recorder.
#pragma once

#include "headers/3dari/3dengine.h"

#include "platform/gfx/device.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct RecordedCall {
    std::string name;                  // the device operation, e.g. "SetRenderState"
    std::vector<std::uint32_t> args;   // its integer arguments in order (pointers as 0/1: bound or null)
    std::vector<float> matrix;         // SetTransform: the 16 floats sent

    bool operator==(const RecordedCall& other) const { return name == other.name && args == other.args; }
};

// "SetRenderState(22, 3)" style text, for test failure messages.
std::string ToString(const RecordedCall& call);
std::string ToString(const std::vector<RecordedCall>& calls);

class RecordingDevice : public gfx::GraphicsDevice {
public:
    explicit RecordingDevice(std::unique_ptr<gfx::GraphicsDevice> inner);
    ~RecordingDevice() override;

    const std::vector<RecordedCall>& Calls() const { return calls; }
    void ClearCalls() { calls.clear(); }
    // Only the calls of that operation.
    std::vector<RecordedCall> CallsNamed(const std::string& name) const;
    gfx::GraphicsDevice* Inner() const { return inner.get(); }

    gfx::Surface* GetRenderTarget() override;
    gfx::Surface* GetDepthStencilSurface() override;
    gfx::Result SetRenderTarget(gfx::Surface* color, gfx::Surface* depth) override;
    gfx::Result Clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil) override;
    gfx::Result Present() override;
    gfx::Result SetRenderState(std::uint32_t state, std::uint32_t value) override;
    gfx::Result GetRenderState(std::uint32_t state, std::uint32_t* value) const override;
    gfx::Result SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override;
    gfx::Result GetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t* value) const override;
    gfx::Result GetTexture(std::uint32_t stage, gfx::Texture** out) const override;
    gfx::Result SetTexture(std::uint32_t stage, gfx::Texture* texture) override;
    gfx::Result SetTransform(std::uint32_t transform, const float matrix[16]) override;
    gfx::Result GetTransform(std::uint32_t transform, float matrix[16]) const override;
    gfx::Result SetMaterial(const gfx::MaterialRecord& material) override;
    gfx::Result SetLight(std::uint32_t index, const gfx::LightRecord& light) override;
    gfx::Result LightEnable(std::uint32_t index, bool enable) override;
    gfx::Result SetVertexShader(std::uint32_t handle) override;
    gfx::Result SetPixelShader(std::uint32_t handle) override;
    gfx::Result CreateVertexBuffer(std::uint32_t bytes, std::uint32_t usage, std::uint32_t fvf, std::uint32_t pool,
                                   gfx::VertexBuffer** out) override;
    gfx::Result CreateIndexBuffer(std::uint32_t bytes, std::uint32_t usage, std::uint32_t format, std::uint32_t pool,
                                  gfx::IndexBuffer** out) override;
    gfx::Result SetStreamSource(std::uint32_t stream, gfx::VertexBuffer* buffer, std::uint32_t stride) override;
    gfx::Result SetIndices(gfx::IndexBuffer* buffer, std::uint32_t baseVertex) override;
    gfx::Result DrawPrimitive(std::uint32_t type, std::uint32_t startVertex, std::uint32_t primitiveCount) override;
    gfx::Result DrawIndexedPrimitive(std::uint32_t type, std::uint32_t minIndex, std::uint32_t numVertices,
                                     std::uint32_t startIndex, std::uint32_t primitiveCount) override;
    gfx::Result DrawPrimitiveUP(std::uint32_t type, std::uint32_t primitiveCount, const void* vertices,
                                std::uint32_t stride) override;
    gfx::Result DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t numVertices,
                                       std::uint32_t primitiveCount, const void* indices, std::uint32_t indexFormat,
                                       const void* vertices, std::uint32_t stride) override;
    gfx::Result CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                              gfx::Format format, std::uint32_t pool, gfx::Texture** out) override;
    gfx::Result UpdateTexture(gfx::Texture* source, gfx::Texture* destination) override;
    gfx::Result CreateTextureFromFile(const char* path, gfx::Texture** out) override;
    gfx::Result ReadBackBuffer(std::vector<std::uint32_t>* pixels, std::uint32_t* width,
                               std::uint32_t* height) override;
    std::uint32_t BackBufferWidth() const override;
    std::uint32_t BackBufferHeight() const override;
    float MaxPointSize() const override;
    std::uint32_t MaxTextureSize() const override;

private:
    void Record(const char* name, std::vector<std::uint32_t> args);

    std::unique_ptr<gfx::GraphicsDevice> inner;  // owned; every call is passed on to it
    std::vector<RecordedCall> calls;             // in call order
};

// A headless GL device: X8R8G8B8 back buffer of the size, D24S8 depth-stencil. Fails the
// calling test (and returns null) when none can be made.
std::unique_ptr<gfx::GraphicsDevice> CreateHeadlessDevice(std::uint32_t width, std::uint32_t height);

// An engine started on a recording wrapper of a headless device, with the initial state
// applied; `recorder` stays owned by the engine.
struct RecordedEngine {
    std::unique_ptr<Engine> engine;
    RecordingDevice* recorder = nullptr;
};
RecordedEngine MakeRecordedEngine(std::uint32_t width, std::uint32_t height, dword maxTextureStages = 8);

// The back buffer as ARGB pixels, top row first; `width` receives its width.
std::vector<std::uint32_t> ReadFrame(Engine& engine, std::uint32_t* width = nullptr);
// Writes the back buffer as PNG under the test output folder (the working folder of the
// test run), so frames can be looked at. Returns the path.
std::string SaveFrame(Engine& engine, const std::string& name);
