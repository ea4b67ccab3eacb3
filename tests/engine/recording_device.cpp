/*
 * Puts a call log between the engine and a real device, so tests can check both the exact sequence
 * of device calls and the pixels that result. Calls that set state, create resources or draw are
 * appended to one list and then forwarded, and the inner device's result goes back to the caller.
 * Queries and back buffer reads are forwarded without an entry. MakeRecordedEngine builds the
 * chain from headless device to recorder to engine, while ReadFrame and SaveFrame fetch the
 * finished picture through that same chain.
 */
#include "tests/engine/recording_device.h"

#include "platform/gfx/image_file.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace gfx;

namespace {
// Addresses differ from run to run, so only bound (1) or unbound (0) is kept. That lets a test
// write its expected calls as constants: stream 0 with a buffer and stride 68 becomes {0, 1, 68}.
std::uint32_t Bound(const void* p) { return p ? 1u : 0u; }
}  // namespace

// Prints the arguments as plain numbers, for example "SetStreamSource(0, 1, 68)". Floats therefore
// show up as their bit patterns. The matrix is left out, so two SetTransform calls that differ
// only in the matrix print the same text.
std::string ToString(const RecordedCall& call)
{
    std::ostringstream out;
    out << call.name << "(";
    for (std::size_t i = 0; i < call.args.size(); ++i) out << (i ? ", " : "") << call.args[i];
    out << ")";
    return out.str();
}

// One call per line, each line ended by a newline; an empty list gives an empty string.
std::string ToString(const std::vector<RecordedCall>& calls)
{
    std::string text;
    for (const RecordedCall& call : calls) text += ToString(call) + "\n";
    return text;
}

// Takes ownership of the inner device. The forwarding methods use it without a null check, so it
// must not be null; MakeRecordedEngine returns early in that case.
RecordingDevice::RecordingDevice(std::unique_ptr<GraphicsDevice> inner_) : inner(std::move(inner_)) {}
RecordingDevice::~RecordingDevice() = default;

// Runs before the call is forwarded, so a call that the inner device rejects is in the list too.
// The matrix starts out empty and only SetTransform fills it.
void RecordingDevice::Record(const char* name, std::vector<std::uint32_t> args)
{
    calls.push_back({name, std::move(args), {}});
}

// Returns copies in call order, so the result stays usable after the list is cleared. The name
// must match exactly: "DrawPrimitive" does not pick up "DrawPrimitiveUP".
std::vector<RecordedCall> RecordingDevice::CallsNamed(const std::string& name) const
{
    std::vector<RecordedCall> out;
    for (const RecordedCall& call : calls)
        if (call.name == name) out.push_back(call);
    return out;
}

Surface* RecordingDevice::GetRenderTarget() { return inner->GetRenderTarget(); }
Surface* RecordingDevice::GetDepthStencilSurface() { return inner->GetDepthStencilSurface(); }

Result RecordingDevice::SetRenderTarget(Surface* color, Surface* depth)
{
    Record("SetRenderTarget", {Bound(color), Bound(depth)});
    return inner->SetRenderTarget(color, depth);
}

Result RecordingDevice::Clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil)
{
    // The arguments are 32-bit integers, so the depth is stored through FloatBits. An expected
    // call has to encode its floats the same way to compare equal.
    Record("Clear", {flags, argb, FloatBits(z), stencil});
    return inner->Clear(flags, argb, z, stencil);
}

Result RecordingDevice::Present()
{
    Record("Present", {});
    return inner->Present();
}

Result RecordingDevice::SetRenderState(std::uint32_t state, std::uint32_t value)
{
    Record("SetRenderState", {state, value});
    return inner->SetRenderState(state, value);
}

Result RecordingDevice::GetRenderState(std::uint32_t state, std::uint32_t* value) const
{
    // Reads are not recorded, so code that queries a state first does not disturb an expected
    // sequence.
    return inner->GetRenderState(state, value);
}

Result RecordingDevice::SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value)
{
    Record("SetTextureStageState", {stage, type, value});
    return inner->SetTextureStageState(stage, type, value);
}

Result RecordingDevice::GetTexture(std::uint32_t stage, gfx::Texture** out) const
{
    return inner->GetTexture(stage, out);
}

Result RecordingDevice::GetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t* value) const
{
    return inner->GetTextureStageState(stage, type, value);
}

Result RecordingDevice::SetTexture(std::uint32_t stage, Texture* texture)
{
    // Replacing one texture with another gives the same entry as setting the first; only
    // unbinding, recorded as 0, looks different.
    Record("SetTexture", {stage, Bound(texture)});
    return inner->SetTexture(stage, texture);
}

Result RecordingDevice::SetTransform(std::uint32_t transform, const float matrix[16])
{
    Record("SetTransform", {transform});
    // Has to come after Record, because back() is then the entry just added. The 16 floats are
    // copied, since the caller's array may change or go away before the test looks at them.
    calls.back().matrix.assign(matrix, matrix + 16);
    return inner->SetTransform(transform, matrix);
}

Result RecordingDevice::GetTransform(std::uint32_t transform, float matrix[16]) const
{
    return inner->GetTransform(transform, matrix);
}

Result RecordingDevice::SetMaterial(const MaterialRecord& material)
{
    // Notes only that a material was set; its values are not in the list.
    Record("SetMaterial", {});
    return inner->SetMaterial(material);
}

Result RecordingDevice::SetLight(std::uint32_t index, const LightRecord& light)
{
    Record("SetLight", {index, light.type});
    return inner->SetLight(index, light);
}

Result RecordingDevice::LightEnable(std::uint32_t index, bool enable)
{
    Record("LightEnable", {index, enable ? 1u : 0u});
    return inner->LightEnable(index, enable);
}

Result RecordingDevice::SetVertexShader(std::uint32_t handle)
{
    Record("SetVertexShader", {handle});
    return inner->SetVertexShader(handle);
}

Result RecordingDevice::SetPixelShader(std::uint32_t handle)
{
    Record("SetPixelShader", {handle});
    return inner->SetPixelShader(handle);
}

Result RecordingDevice::CreateVertexBuffer(std::uint32_t bytes, std::uint32_t usage, std::uint32_t fvf,
                                           std::uint32_t pool, VertexBuffer** out)
{
    // Only the request is logged, not the buffer created. Room for 3 × 101 vertices of 68 bytes,
    // for instance, is recorded with a first argument of 20604.
    Record("CreateVertexBuffer", {bytes, usage, fvf, pool});
    return inner->CreateVertexBuffer(bytes, usage, fvf, pool, out);
}

Result RecordingDevice::CreateIndexBuffer(std::uint32_t bytes, std::uint32_t usage, std::uint32_t format,
                                          std::uint32_t pool, IndexBuffer** out)
{
    Record("CreateIndexBuffer", {bytes, usage, format, pool});
    return inner->CreateIndexBuffer(bytes, usage, format, pool, out);
}

Result RecordingDevice::SetStreamSource(std::uint32_t stream, VertexBuffer* buffer, std::uint32_t stride)
{
    Record("SetStreamSource", {stream, Bound(buffer), stride});
    return inner->SetStreamSource(stream, buffer, stride);
}

Result RecordingDevice::SetIndices(IndexBuffer* buffer, std::uint32_t baseVertex)
{
    Record("SetIndices", {Bound(buffer), baseVertex});
    return inner->SetIndices(buffer, baseVertex);
}

Result RecordingDevice::DrawPrimitive(std::uint32_t type, std::uint32_t startVertex, std::uint32_t primitiveCount)
{
    Record("DrawPrimitive", {type, startVertex, primitiveCount});
    return inner->DrawPrimitive(type, startVertex, primitiveCount);
}

Result RecordingDevice::DrawIndexedPrimitive(std::uint32_t type, std::uint32_t minIndex, std::uint32_t numVertices,
                                             std::uint32_t startIndex, std::uint32_t primitiveCount)
{
    Record("DrawIndexedPrimitive", {type, minIndex, numVertices, startIndex, primitiveCount});
    return inner->DrawIndexedPrimitive(type, minIndex, numVertices, startIndex, primitiveCount);
}

Result RecordingDevice::DrawPrimitiveUP(std::uint32_t type, std::uint32_t primitiveCount, const void* vertices,
                                        std::uint32_t stride)
{
    Record("DrawPrimitiveUP", {type, primitiveCount, stride});
    return inner->DrawPrimitiveUP(type, primitiveCount, vertices, stride);
}

Result RecordingDevice::DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t numVertices,
                                               std::uint32_t primitiveCount, const void* indices,
                                               std::uint32_t indexFormat, const void* vertices, std::uint32_t stride)
{
    // The index and vertex pointers are dropped, so indexFormat directly follows primitiveCount
    // here, unlike in the parameter list.
    Record("DrawIndexedPrimitiveUP", {type, minIndex, numVertices, primitiveCount, indexFormat, stride});
    return inner->DrawIndexedPrimitiveUP(type, minIndex, numVertices, primitiveCount, indices, indexFormat, vertices,
                                         stride);
}

Result RecordingDevice::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                      std::uint32_t usage, Format format, std::uint32_t pool, Texture** out)
{
    Record("CreateTexture", {width, height, levels, usage, static_cast<std::uint32_t>(format), pool});
    return inner->CreateTexture(width, height, levels, usage, format, pool, out);
}

Result RecordingDevice::UpdateTexture(Texture* source, Texture* destination)
{
    Record("UpdateTexture", {Bound(source), Bound(destination)});
    return inner->UpdateTexture(source, destination);
}

Result RecordingDevice::CreateTextureFromFile(const char* path, Texture** out)
{
    // The path is text and does not fit the numeric arguments, so the entry has none.
    Record("CreateTextureFromFile", {});
    return inner->CreateTextureFromFile(path, out);
}

Result RecordingDevice::ReadBackBuffer(std::vector<std::uint32_t>* pixels, std::uint32_t* width,
                                       std::uint32_t* height)
{
    // Leaves no entry, so a test can grab a frame between two draws without changing the list.
    return inner->ReadBackBuffer(pixels, width, height);
}

std::uint32_t RecordingDevice::BackBufferWidth() const { return inner->BackBufferWidth(); }
std::uint32_t RecordingDevice::BackBufferHeight() const { return inner->BackBufferHeight(); }
float RecordingDevice::MaxPointSize() const { return inner->MaxPointSize(); }
std::uint32_t RecordingDevice::MaxTextureSize() const { return inner->MaxTextureSize(); }

std::unique_ptr<GraphicsDevice> CreateHeadlessDevice(std::uint32_t width, std::uint32_t height)
{
    PresentParameters p;
    p.backBufferWidth = width;
    p.backBufferHeight = height;
    p.backBufferFormat = Format::X8R8G8B8;
    p.backBufferCount = 1;
    p.windowed = true;
    p.enableAutoDepthStencil = true;
    p.autoDepthStencilFormat = Format::D24S8;
    GraphicsDevice* device = nullptr;
    std::string reason;
    const Result r = CreateGlDevice(p, nullptr, &device, &reason);
    // EXPECT marks the test as failed but carries on, so the function still returns, with null,
    // and the caller has to check for it.
    EXPECT_TRUE(Succeeded(r) && device) << "no headless device: " << reason;
    return std::unique_ptr<GraphicsDevice>(Succeeded(r) ? device : nullptr);
}

RecordedEngine MakeRecordedEngine(std::uint32_t width, std::uint32_t height, dword maxTextureStages)
{
    RecordedEngine made;
    auto inner = CreateHeadlessDevice(width, height);
    // Both members are still null here, which is why fixtures assert on the engine before using
    // it.
    if (!inner) return made;
    auto recorder = std::make_unique<RecordingDevice>(std::move(inner));
    // Taken before the recorder is moved into the setup, after which the local pointer is empty.
    // This raw pointer owns nothing and is valid only as long as the engine keeps the device.
    made.recorder = recorder.get();
    made.engine = std::make_unique<Engine>();
    EngineSetup setup;
    setup.device = std::move(recorder);
    setup.settings.width = std::int32_t(width);
    setup.settings.height = std::int32_t(height);
    // Size and formats repeat those given to CreateHeadlessDevice; change them together, so that
    // the engine is told what the device was really created with.
    setup.backBufferFormat = Format::X8R8G8B8;
    setup.depthFormat = Format::D24S8;
    setup.maxTextureStages = maxTextureStages;
    made.engine->Start(std::move(setup));
    return made;
}

// Pixel (x, y) is at index y * width + x. The width is optional, for callers that already know the
// frame size.
std::vector<std::uint32_t> ReadFrame(Engine& engine, std::uint32_t* width)
{
    std::vector<std::uint32_t> pixels;
    std::uint32_t w = 0, h = 0;
    EXPECT_TRUE(Succeeded(engine.GetDevice()->ReadBackBuffer(&pixels, &w, &h)));
    if (width) *width = w;
    return pixels;
}

// The name comes without an extension: "frames/a" is written to "frames/a.png", and that full path
// is returned. No directory is created here, so the caller prepares it first.
std::string SaveFrame(Engine& engine, const std::string& name)
{
    std::vector<std::uint32_t> pixels;
    std::uint32_t w = 0, h = 0;
    engine.GetDevice()->ReadBackBuffer(&pixels, &w, &h);
    const std::string path = name + ".png";
    std::string reason;
    EXPECT_TRUE(WritePngFile(path, pixels.data(), w, h, PngAlpha::Opaque, &reason)) << reason;
    return path;
}
