// Buffers, textures and their locks; the image-file loader; calls the device refuses.
#include "gfx_test_util.h"

#include "platform/gfx/image_file.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace gfx;
using namespace gfxtest;

// One quad in one vertex and one index buffer serves the whole test, so each block depends on what
// the block before it left: the recolouring relies on the bindings still being set, the strip
// reads the recoloured vertices, and the refusals count against the same 4 vertices and 6 indices.
TEST(GfxResources, BuffersLockUploadAndDrawIndexed) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    ResetState(d);
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(4 * kVertexStride, 0, kVertexFormat, Pool::Default, &vb), Result::Ok);
    // Six indices of 2 bytes each make the 12 bytes that the description has to report below.
    ASSERT_EQ(d->CreateIndexBuffer(6 * 2, 0, IndexFormat::Index16, Pool::Default, &ib), Result::Ok);
    EXPECT_EQ(vb->GetDesc().size, 4 * kVertexStride);
    EXPECT_EQ(vb->GetDesc().fvf, kVertexFormat);
    EXPECT_EQ(ib->GetDesc().size, 12u);
    EXPECT_EQ(ib->GetDesc().format, IndexFormat::Index16);

    // A quad on the left half; the buffer keeps what was written for the next lock.
    const Vertex quad[4] = {V(-1, 1, 0.5f, 0xFF00FF00u), V(0, 1, 0.5f, 0xFF00FF00u), V(0, -1, 0.5f, 0xFF00FF00u),
                            V(-1, -1, 0.5f, 0xFF00FF00u)};
    // The two triangles (0, 1, 2) and (0, 2, 3) share the diagonal from vertex 0 to vertex 2. They
    // cover x from -1 to 0, the left 32 of 64 pixel columns, so column 10 is inside and column 50
    // is not.
    const std::uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(&p), Result::Ok);
    void* again = nullptr;
    // The refused call gets a pointer of its own, so that p, which the memcpy below writes
    // through, cannot be disturbed by it.
    EXPECT_EQ(vb->Lock(&again), Result::InvalidCall) << "already locked";
    std::memcpy(p, quad, sizeof quad);
    ASSERT_EQ(vb->Unlock(), Result::Ok);
    EXPECT_EQ(vb->Unlock(), Result::InvalidCall) << "not locked";
    ASSERT_EQ(ib->Lock(&p), Result::Ok);
    std::memcpy(p, idx, sizeof idx);
    ASSERT_EQ(ib->Unlock(), Result::Ok);

    d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    // Both bindings stay in place until the unbinding block; the draws in between do not set them
    // again.
    ASSERT_EQ(d->SetStreamSource(0, vb, kVertexStride), Result::Ok);
    ASSERT_EQ(d->SetIndices(ib, 0), Result::Ok);
    // The numbers are the lowest vertex index, the vertex count, the first index and the triangle
    // count: two triangles read indices 0 to 5.
    ASSERT_EQ(d->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 0, 2), Result::Ok);
    Frame f = Read(d);
    EXPECT_EQ(f.At(10, 30), 0xFF00FF00u);
    EXPECT_EQ(f.At(50, 30), 0xFF000000u);

    // Edit one vertex colour in place: the same buffer draws the change.
    ASSERT_EQ(vb->Lock(&p), Result::Ok);
    // Only colours are rewritten after this, so the positions from the first upload must still be
    // in the locked memory, or the quad would no longer cover the left half.
    EXPECT_EQ(std::memcmp(p, quad, sizeof quad), 0) << "the lock hands out what was last written";
    // All four vertices get the same red. A single changed corner would blend with the green
    // across the quad and give no exact value to compare.
    static_cast<Vertex*>(p)[0].color = 0xFFFF0000u;
    static_cast<Vertex*>(p)[1].color = 0xFFFF0000u;
    static_cast<Vertex*>(p)[2].color = 0xFFFF0000u;
    static_cast<Vertex*>(p)[3].color = 0xFFFF0000u;
    ASSERT_EQ(vb->Unlock(), Result::Ok);
    // There is no clear in between, so the green quad is still on the target: red at the same
    // pixel means that the edited data was drawn.
    ASSERT_EQ(d->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 0, 2), Result::Ok);
    EXPECT_EQ(Read(d).At(10, 30), 0xFFFF0000u);

    // Non-indexed from the buffer: a strip of the first three vertices.
    d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    // One strip triangle takes vertices 0, 1 and 2, the upper right half of the quad. Pixel (20,
    // 10) is about (-0.36, 0.67), and at that height the slanted edge lies near x = -0.84, so the
    // pixel is covered.
    ASSERT_EQ(d->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 1), Result::Ok);
    EXPECT_EQ(Read(d).At(20, 10), 0xFFFF0000u);

    // Refusals: ranges beyond the buffers, indices naming missing vertices.
    EXPECT_EQ(d->DrawPrimitive(PrimitiveType::TriangleList, 2, 1), Result::InvalidCall);
    // Starting at index 3, two triangles would need indices 3 to 8, and the buffer ends at index
    // 5. The call before it runs out of vertices in the same way: 2, 3 and 4 out of 4.
    EXPECT_EQ(d->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 3, 2), Result::InvalidCall);
    // Setting a base vertex succeeds on its own. Whether it fits is decided at the draw, where it
    // is added to each index that the draw reads.
    EXPECT_EQ(d->SetIndices(ib, 1), Result::Ok);
    EXPECT_EQ(d->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 0, 2), Result::InvalidCall)
        << "base vertex 1 makes index 3 name vertex 4 of 4";
    EXPECT_EQ(d->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 0, 1), Result::Ok)
        << "the first triangle (0, 1, 2) + 1 stays inside";
    EXPECT_EQ(d->SetStreamSource(0, vb, 32), Result::InvalidCall) << "stride other than 68";
    // Buffer and stride are the ones accepted for stream 0, so the stream number alone is the
    // reason for this refusal.
    EXPECT_EQ(d->SetStreamSource(1, vb, kVertexStride), Result::InvalidCall);

    // Unbinding: draws without a stream or an index buffer are refused.
    d->SetIndices(nullptr, 0);
    // The index buffer is taken away first, before the stream is unbound, so that the two missing
    // inputs are tried in turn.
    EXPECT_EQ(d->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 0, 2), Result::InvalidCall);
    d->SetStreamSource(0, nullptr, 0);
    EXPECT_EQ(d->DrawPrimitive(PrimitiveType::TriangleList, 0, 1), Result::InvalidCall);

    // The device keeps what is bound alive: released while bound, drawn, then unbound.
    ASSERT_EQ(d->SetStreamSource(0, vb, kVertexStride), Result::Ok);
    // Release returns the references that remain. The test gives up its own, and the 1 left over
    // belongs to the binding on stream 0.
    EXPECT_EQ(vb->Release(), 1u);
    EXPECT_EQ(d->DrawPrimitive(PrimitiveType::TriangleList, 0, 1), Result::Ok);
    // Unbinding drops the last reference, so vb must not be used after this and needs no second
    // Release.
    d->SetStreamSource(0, nullptr, 0);
    // The device let go of the index buffer at SetIndices(nullptr, 0), which leaves only the
    // test's own reference to give back.
    ib->Release();
}

// These draws take vertices and indices straight from the caller's arrays, with no buffer bound.
// The device therefore has only the counts in the call to check the data against.
TEST(GfxResources, DrawsFromMemoryAndTheirRefusals) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    ResetState(d);
    d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    // The quad spans x from 0 to 1, the right half of the target, where pixel (50, 30) lies.
    const Vertex v[4] = {V(0, 1, 0.5f, 0xFF0000FFu), V(1, 1, 0.5f, 0xFF0000FFu), V(1, -1, 0.5f, 0xFF0000FFu),
                         V(0, -1, 0.5f, 0xFF0000FFu)};
    const std::uint16_t idx16[6] = {0, 1, 2, 0, 2, 3};
    const std::uint32_t idx32[6] = {0, 1, 2, 0, 2, 3};
    // The argument order differs from the buffer version: after the lowest index and the vertex
    // count comes the triangle count, then the index array with its format, and last the vertices
    // with their stride.
    ASSERT_EQ(d->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 4, 2, idx16, IndexFormat::Index16, v,
                                        kVertexStride),
              Result::Ok);
    EXPECT_EQ(Read(d).At(50, 30), 0xFF0000FFu);
    ASSERT_EQ(d->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 4, 2, idx32, IndexFormat::Index32, v,
                                        kVertexStride),
              Result::Ok);

    // Indices 0 and 1 are valid, so the refusal shows that the whole list is looked at and not
    // just its start. Drawing index 7 would read beyond the end of the array v.
    const std::uint16_t bad[3] = {0, 1, 7};
    EXPECT_EQ(d->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 4, 1, bad, IndexFormat::Index16, v, kVertexStride),
              Result::InvalidCall)
        << "index 7 is beyond the 4 vertices handed over";
    EXPECT_EQ(d->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, nullptr, kVertexStride), Result::InvalidCall);
    // The vertex array is good here; a stride of 64 instead of kVertexStride is what makes the
    // call fail.
    EXPECT_EQ(d->DrawPrimitiveUP(PrimitiveType::TriangleList, 1, v, 64), Result::InvalidCall);
    for (std::uint32_t type : {0u, 7u, 99u})
        EXPECT_EQ(d->DrawPrimitiveUP(type, 1, v, kVertexStride), Result::InvalidCall) << "primitive type " << type;
    // A count of zero is a successful call that draws nothing, not a bad argument.
    EXPECT_EQ(d->DrawPrimitiveUP(PrimitiveType::TriangleList, 0, v, kVertexStride), Result::Ok) << "nothing to draw";

    // Lines and points from memory.
    d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    // The small offset of 0.01 keeps the line off the boundary between two pixel rows: on 64 rows
    // it lies at 0.99 * 32 = 31.68, inside row 31. At exactly 0 it would fall on the edge between
    // rows 31 and 32.
    const Vertex line[2] = {V(-1, 0.01f, 0.5f, 0xFFFFFFFFu), V(1, 0.01f, 0.5f, 0xFFFFFFFFu)};
    ASSERT_EQ(d->DrawPrimitiveUP(PrimitiveType::LineList, 1, line, kVertexStride), Result::Ok);
    Frame f = Read(d);
    int lit = 0;
    // Rows 28 to 35 are searched so that the count does not depend on which row the rasteriser
    // picks.
    for (std::uint32_t x = 0; x < kSize; ++x)
        for (std::uint32_t y = 28; y < 36; ++y) lit += f.At(x, y) == 0xFFFFFFFFu ? 1 : 0;
    // One lit pixel per column gives kSize. The margin of 2 allows for the end pixels, which
    // rasterisers may treat differently, while a line two pixels thick would give twice the count
    // and fail the upper limit.
    EXPECT_GE(lit, int(kSize) - 2);
    EXPECT_LE(lit, int(kSize) + 2);
}

// The pixels take the whole route: written into a system-memory texture, copied to a default-pool
// one, reduced to the lower levels, then checked once by locking level 1 and once by drawing level
// 0.
TEST(GfxResources, TexturesLevelsLocksUpdateAndBoxFilter) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    Texture* staging = nullptr;
    // A level count of 0 asks for the full chain. Each step halves both sides but never goes below
    // 1, which is why 2x1 is followed by 1x1.
    ASSERT_EQ(d->CreateTexture(4, 2, 0, UsageNone, Format::A8R8G8B8, Pool::SystemMem, &staging), Result::Ok);
    EXPECT_EQ(staging->GetLevelCount(), 3u) << "4x2, 2x1, 1x1";
    EXPECT_EQ(staging->Width(1), 2u);
    EXPECT_EQ(staging->Height(1), 1u);
    EXPECT_EQ(staging->Width(2), 1u);
    // A level past the end gives a null surface here, whereas the calls that return a Result
    // report InvalidCall.
    EXPECT_EQ(staging->GetSurfaceLevel(3), nullptr);
    LockedRect lr{};
    EXPECT_EQ(staging->LockRect(3, &lr), Result::InvalidCall) << "no level 3";
    EXPECT_EQ(staging->UnlockRect(0), Result::InvalidCall) << "not locked";
    SurfaceDesc desc{};
    EXPECT_EQ(staging->GetLevelDesc(5, &desc), Result::InvalidCall);

    // Top level through its surface: columns of 0x40, 0x80, 0xC0, 0xFF grey.
    Surface* top = staging->GetSurfaceLevel(0);
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->LockRect(&lr), Result::Ok);
    // Four texels of 4 bytes give 16, so the rows carry no padding.
    EXPECT_EQ(lr.pitch, 16);
    const std::uint8_t g[4] = {0x40, 0x80, 0xC0, 0xFF};
    // Multiplying by 0x010101 copies the grey into red, green and blue: 0x40 becomes 0x404040, and
    // the or sets alpha to 0xFF. The pitch counts bytes, so the row offset is added before the
    // cast to 32-bit texels.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lr.bits) + y * lr.pitch)[x] =
                0xFF000000u | g[x] * 0x010101u;
    ASSERT_EQ(top->UnlockRect(), Result::Ok);

    Texture* tex = nullptr;
    ASSERT_EQ(d->CreateTexture(4, 2, 0, UsageNone, Format::A8R8G8B8, Pool::Default, &tex), Result::Ok);
    EXPECT_EQ(d->SetTexture(0, staging), Result::InvalidCall) << "system-memory textures are not drawn";
    // The copy goes one way, from system memory to the default pool; the same pair in the opposite
    // order is refused on the next line.
    ASSERT_EQ(d->UpdateTexture(staging, tex), Result::Ok);
    EXPECT_EQ(d->UpdateTexture(tex, staging), Result::InvalidCall);
    // The test wrote only level 0 of the staging texture, so the greys expected in level 1 have to
    // come from this filter.
    ASSERT_EQ(FilterTexture(tex), Result::Ok);
    ASSERT_EQ(tex->LockRect(1, &lr), Result::Ok);
    const auto* l1 = static_cast<const std::uint32_t*>(lr.bits);
    // Each texel of level 1 is the mean of a 2x2 block, and the + 2 rounds to nearest. The left
    // one is (64 + 128 + 64 + 128 + 2) / 4 = 96.
    EXPECT_EQ(l1[0] & 0xFF, (0x40u + 0x80u + 0x40u + 0x80u + 2) / 4);
    // Here the rounding shows: (192 + 255 + 192 + 255 + 2) / 4 = 224, where plain truncation would
    // give 223.
    EXPECT_EQ(l1[1] & 0xFF, (0xC0u + 0xFFu + 0xC0u + 0xFFu + 2) / 4);
    ASSERT_EQ(tex->UnlockRect(1), Result::Ok);

    // The copy reached GL: level 0 magnified over the whole target, point filtered.
    ResetState(d);
    d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    d->SetTexture(0, tex);
    d->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
    ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu)), Result::Ok);
    Frame f = Read(d);
    // Each of the four texels covers 16 of the 64 columns, so pixel 2 shows the first column and
    // pixel 60 the last.
    EXPECT_EQ(f.At(2, 10) & 0xFF, 0x40u) << "level 0 magnified, point filter";
    EXPECT_EQ(f.At(60, 60) & 0xFF, 0xFFu);
    // A bound texture is kept alive by the device, so it is unbound before the release; otherwise
    // it would stay on stage 0 of the device after the test.
    d->SetTexture(0, nullptr);
    staging->Release();
    tex->Release();

    // An X8 texture reads alpha as one whatever its top byte holds.
    Texture* x8 = nullptr;
    ASSERT_EQ(d->CreateTexture(1, 1, 1, UsageNone, Format::X8R8G8B8, Pool::Default, &x8), Result::Ok);
    ASSERT_EQ(x8->LockRect(0, &lr), Result::Ok);
    *static_cast<std::uint32_t*>(lr.bits) = 0x00FF0000u;
    ASSERT_EQ(x8->UnlockRect(0), Result::Ok);
    d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    d->SetTexture(0, x8);
    // The first pass shows the colour, the second spreads alpha over red, green and blue. The
    // texel was stored with 00 in its top byte, so using that byte as alpha would make the second
    // pass black instead of white.
    for (std::uint32_t arg : {std::uint32_t(TextureArg::Texture), TextureArg::Texture | TextureArg::AlphaReplicate}) {
        d->SetTextureStageState(0, TextureStageState::ColorArg1, arg);
        ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu)), Result::Ok);
        EXPECT_EQ(Read(d).At(5, 5), arg == TextureArg::Texture ? 0xFFFF0000u : 0xFFFFFFFFu) << "argument " << arg;
    }
    d->SetTexture(0, nullptr);
    x8->Release();

    Texture* bad = nullptr;
    EXPECT_EQ(d->CreateTexture(0, 4, 1, UsageNone, Format::A8R8G8B8, Pool::Default, &bad), Result::InvalidCall);
    EXPECT_EQ(bad, nullptr);
    EXPECT_EQ(d->CreateTexture(4, 4, 1, UsageRenderTarget, Format::A8R8G8B8, Pool::SystemMem, &bad), Result::InvalidCall);
    // InvalidCall stands for arguments that are wrong in themselves, such as a zero width or a
    // render target in system memory. NotAvailable stands for a request this device cannot serve,
    // here the format and below a width one past its limit.
    EXPECT_EQ(d->CreateTexture(4, 4, 1, UsageNone, Format::D24S8, Pool::Default, &bad), Result::NotAvailable);
    EXPECT_EQ(d->CreateTexture(d->MaxTextureSize() + 1, 4, 1, UsageNone, Format::A8R8G8B8, Pool::Default, &bad),
              Result::NotAvailable);
}

// The test writes its own input files into gfx_files under the working directory, so it needs
// write access there and leaves the files behind.
TEST(GfxResources, TextureFromImageFileAndBrokenFilesFailCleanly) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    // An existing directory is not an error for this call, so the test can be run repeatedly in
    // the same place.
    std::filesystem::create_directories("gfx_files");
    // 8x4 PNG: left half red, right half blue.
    std::vector<std::uint32_t> px(32);
    // The remainder i % 8 is the column: 0 to 3 are red and 4 to 7 blue in each of the four rows.
    for (int i = 0; i < 32; ++i) px[i] = (i % 8) < 4 ? 0xFFFF0000u : 0xFF0000FFu;
    std::string reason;
    ASSERT_TRUE(WritePngFile("gfx_files/halves.png", px.data(), 8, 4, PngAlpha::Keep, &reason)) << reason;
    Texture* tex = nullptr;
    ASSERT_EQ(d->CreateTextureFromFile("gfx_files/halves.png", &tex), Result::Ok);
    EXPECT_EQ(tex->Width(0), 8u);
    EXPECT_EQ(tex->Height(0), 4u);
    EXPECT_EQ(tex->GetLevelCount(), 4u) << "full chain 8x4 .. 1x1";
    ResetState(d);
    d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    d->SetTexture(0, tex);
    d->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
    ASSERT_EQ(Draw(d, Quad(-1, -1, 1, 1, 0.5f, 0xFFFFFFFFu)), Result::Ok);
    Frame f = Read(d);
    EXPECT_EQ(f.At(5, 5), 0xFFFF0000u) << "red stays red: channels in the right order";
    EXPECT_EQ(f.At(60, 5), 0xFF0000FFu);
    d->SetTexture(0, nullptr);
    tex->Release();

    // Empty, truncated, garbage and missing files: no texture, no crash.
    std::vector<std::uint8_t> png;
    // The same picture is encoded in memory so that its first half can serve as the truncated
    // file, which starts like a real PNG and breaks off later.
    ASSERT_TRUE(EncodePng(px.data(), 8, 4, 0, PngAlpha::Keep, &png, &reason));
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty.png", {}},
        {"truncated.png", std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() / 2)},
        {"garbage.jpg", std::vector<std::uint8_t>(300, 0x5A)},
        {"text.png", {'h', 'e', 'l', 'l', 'o'}},
    };
    for (const Case& c : cases) {
        const std::string path = std::string("gfx_files/") + c.name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the loader opens it. For the empty case, opening alone creates the file
        // with length 0.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size());
        // The pointer starts as a non-null marker that is never dereferenced. Only then does the
        // null check below prove that a failed load clears the output and does not just leave it
        // untouched.
        Texture* t = reinterpret_cast<Texture*>(1);
        EXPECT_EQ(d->CreateTextureFromFile(path.c_str(), &t), Result::NotAvailable) << c.name;
        EXPECT_EQ(t, nullptr) << c.name;
    }
    Texture* t = nullptr;
    EXPECT_EQ(d->CreateTextureFromFile("gfx_files/does-not-exist.jpg", &t), Result::NotAvailable);
    // A path that leads to no file is NotAvailable, but a null path is a mistake by the caller and
    // gives InvalidCall.
    EXPECT_EQ(d->CreateTextureFromFile(nullptr, &t), Result::InvalidCall);
}

TEST(GfxResources, OutOfRangeStagesStatesAndTransformsAreRefused) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    std::uint32_t v = 0;
    EXPECT_EQ(d->SetTextureStageState(8, TextureStageState::ColorOp, TextureOp::Modulate), Result::InvalidCall);
    EXPECT_EQ(d->SetTextureStageState(0, kTextureStageStateCount, 0), Result::InvalidCall);
    EXPECT_EQ(d->GetTextureStageState(8, TextureStageState::ColorOp, &v), Result::InvalidCall);
    // Even a null texture, which on a valid stage just unbinds, is refused for stage 8: the stage
    // number is checked whatever the pointer is.
    EXPECT_EQ(d->SetTexture(8, nullptr), Result::InvalidCall);
    EXPECT_EQ(d->SetTexture(2577, nullptr), Result::InvalidCall) << "the engine's all-stages value is its own";
    EXPECT_EQ(d->SetRenderState(kRenderStateCount, 1), Result::InvalidCall);
    const float m[16] = {};
    EXPECT_EQ(d->SetTransform(1, m), Result::InvalidCall);
    EXPECT_EQ(d->SetTransform(TextureTransformOf(8), m), Result::InvalidCall);
    EXPECT_EQ(d->SetTransform(WorldTransformOf(256), m), Result::InvalidCall);
    EXPECT_EQ(d->SetVertexShader(0x142), Result::InvalidCall);
    EXPECT_EQ(d->SetVertexShader(kVertexFormat), Result::Ok);
    EXPECT_EQ(d->SetPixelShader(0), Result::Ok);
    EXPECT_EQ(d->SetPixelShader(5), Result::InvalidCall);
    EXPECT_EQ(d->SetRenderTarget(nullptr, nullptr), Result::InvalidCall);
    // The type is the only field set by hand; the others are zero from the braces.
    LightRecord l{};
    l.type = 7;
    EXPECT_EQ(d->SetLight(0, l), Result::InvalidCall);

    // Stored values read back; float states carry their bits.
    ASSERT_EQ(d->SetRenderState(RenderState::FogEnd, FloatBits(10500.0f)), Result::Ok);
    // Render states are plain 32-bit words, so a float is stored as its bit pattern and turned
    // back after reading. No rounding takes place, which allows the exact comparison.
    ASSERT_EQ(d->GetRenderState(RenderState::FogEnd, &v), Result::Ok);
    EXPECT_EQ(BitsFloat(v), 10500.0f);
    // Sixteen different values make a transposed, shifted or partly copied matrix show up in the
    // memcmp.
    const float w3[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    float back[16];
    ASSERT_EQ(d->SetTransform(WorldTransformOf(3), w3), Result::Ok);
    ASSERT_EQ(d->GetTransform(WorldTransformOf(3), back), Result::Ok);
    EXPECT_EQ(std::memcmp(back, w3, sizeof back), 0);

    VertexBuffer* vb = nullptr;
    EXPECT_EQ(d->CreateVertexBuffer(0, 0, kVertexFormat, Pool::Default, &vb), Result::InvalidCall);
    EXPECT_EQ(d->CreateVertexBuffer(68, 0, 0x142, Pool::Default, &vb), Result::InvalidCall);
    IndexBuffer* ib = nullptr;
    EXPECT_EQ(d->CreateIndexBuffer(12, 0, 7, Pool::Default, &ib), Result::InvalidCall);
    // The refused calls must leave the outputs null, so there is nothing to release at the end.
    EXPECT_EQ(vb, nullptr);
    EXPECT_EQ(ib, nullptr);
}

// The test makes a device of its own because it deletes it halfway; doing that to the shared one
// would leave the other tests with a dead pointer.
TEST(GfxResources, ResourcesOutlivingTheirDeviceFailCleanly) {
    GraphicsDevice* d = MakeDevice(16, 16, 0);
    ASSERT_NE(d, nullptr);
    Texture* t = nullptr;
    VertexBuffer* vb = nullptr;
    ASSERT_EQ(d->CreateTexture(4, 4, 1, UsageNone, Format::A8R8G8B8, Pool::Default, &t), Result::Ok);
    ASSERT_EQ(d->CreateVertexBuffer(68, 0, kVertexFormat, Pool::Default, &vb), Result::Ok);
    // The texture is bound when the device goes away, so the device holds a reference that its
    // destruction has to give back.
    d->SetTexture(0, t);
    delete d;
    LockedRect lr{};
    EXPECT_EQ(t->LockRect(0, &lr), Result::InvalidCall);
    void* p = nullptr;
    EXPECT_EQ(vb->Lock(&p), Result::InvalidCall);
    // A count of 0 shows that the test held the last reference, and so that the deleted device had
    // dropped the one from its binding.
    EXPECT_EQ(t->Release(), 0u);
    EXPECT_EQ(vb->Release(), 0u);
}

// GL may give the name of a deleted buffer to the next one created. A cache that compared names
// alone could then take the new buffer for the old and draw stale indices.
TEST(GfxResources, ANewIndexBufferIsDrawnEvenWhenItReusesAFreedName) {
    // Geometry buffers release and recreate index buffers when a count changes; the
    // vertex buffer stays. The new indices must be the ones drawn.
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    ResetState(d);
    // The first three vertices form a red triangle in the left half, the last three a green one in
    // the right half, so the colour and the side both tell which indices were used.
    const Vertex v[6] = {V(-1, 1, 0.5f, 0xFFFF0000u), V(0, 1, 0.5f, 0xFFFF0000u), V(-1, -1, 0.5f, 0xFFFF0000u),
                         V(0, 1, 0.5f, 0xFF00FF00u), V(1, 1, 0.5f, 0xFF00FF00u), V(0, -1, 0.5f, 0xFF00FF00u)};
    VertexBuffer* vb = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(sizeof v, 0, kVertexFormat, Pool::Default, &vb), Result::Ok);
    void* p = nullptr;
    vb->Lock(&p);
    std::memcpy(p, v, sizeof v);
    vb->Unlock();
    d->SetStreamSource(0, vb, kVertexStride);
    for (int round = 0; round < 2; ++round) {
        IndexBuffer* ib = nullptr;
        ASSERT_EQ(d->CreateIndexBuffer(6, 0, IndexFormat::Index16, Pool::Default, &ib), Result::Ok);
        // Round 0 gives 0, 1, 2 and round 1 gives 3, 4, 5. The casts are needed because the sums
        // are int and a braced list does not allow narrowing.
        const std::uint16_t idx[3] = {std::uint16_t(round * 3), std::uint16_t(round * 3 + 1), std::uint16_t(round * 3 + 2)};
        ib->Lock(&p);
        std::memcpy(p, idx, sizeof idx);
        ib->Unlock();
        d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        d->SetIndices(ib, 0);
        ASSERT_EQ(d->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 6, 0, 1), Result::Ok);
        // Unbinding comes before the release so that the buffer is really freed and its name can
        // come back in the next round. While bound it would stay alive, and the case would not be
        // tested.
        d->SetIndices(nullptr, 0);
        ib->Release();
        Frame f = Read(d);
        EXPECT_EQ(f.At(round ? 40 : 8, 8), round ? 0xFF00FF00u : 0xFFFF0000u) << "round " << round;
        // The other half must stay black: with the indices of the previous round both this check
        // and the one above would fail.
        EXPECT_EQ(f.At(round ? 8 : 40, 8), 0xFF000000u) << "round " << round;
    }
    d->SetStreamSource(0, nullptr, 0);
    vb->Release();
}

TEST(GfxResources, MipFilterPicksLowerLevelsAndAlphaTestDiscards) {
    GraphicsDevice* d = SharedDevice();
    ASSERT_NE(d, nullptr);
    Texture* tex = nullptr;
    ASSERT_EQ(d->CreateTexture(4, 4, 0, UsageNone, Format::A8R8G8B8, Pool::Default, &tex), Result::Ok);
    const std::uint32_t colours[3] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};  // levels 4x4, 2x2, 1x1
    for (std::uint32_t level = 0; level < 3; ++level) {
        LockedRect lr{};
        ASSERT_EQ(tex->LockRect(level, &lr), Result::Ok);
        // The texels are written as one continuous run, which requires a pitch of exactly 4 bytes
        // times the width at each level.
        for (std::uint32_t i = 0; i < tex->Width(level) * tex->Height(level); ++i)
            static_cast<std::uint32_t*>(lr.bits)[i] = colours[level];
        ASSERT_EQ(tex->UnlockRect(level), Result::Ok);
    }
    struct Case {
        std::uint32_t mip;
        std::uint32_t expected;
    } cases[] = {{TextureFilter::None, 0xFFFF0000u}, {TextureFilter::Point, 0xFF0000FFu}};
    for (const Case& c : cases) {
        ResetState(d);
        d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        d->SetTexture(0, tex);
        d->SetTextureStageState(0, TextureStageState::ColorArg1, TextureArg::Texture);
        d->SetTextureStageState(0, TextureStageState::MipFilter, c.mip);
        // The whole 4x4 texture on one pixel: level 2 is the 1x1 one.
        const float px = 2.0f / kSize;
        // The quad is one pixel wide, so four texels fall on one pixel step and the level is
        // log2(4) = 2, the blue one. With the mip filter off, level 0 is used however small the
        // quad is, and the pixel is red.
        ASSERT_EQ(Draw(d, Quad(-px * 0.5f, -px * 0.5f, px * 0.5f, px * 0.5f, 0.5f, 0xFFFFFFFFu)), Result::Ok);
        EXPECT_EQ(Read(d).At(kSize / 2, kSize / 2), c.expected) << "mip filter " << c.mip;
    }
    d->SetTexture(0, nullptr);
    tex->Release();

    // Alpha test: reference 128, greater passes 0x90 and discards 0x70.
    ResetState(d);
    d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
    d->SetRenderState(RenderState::AlphaTestEnable, 1);
    d->SetRenderState(RenderState::AlphaFunc, Compare::Greater);
    d->SetRenderState(RenderState::AlphaRef, 128);
    // 0x90 is 144, above the reference of 128, so the left quad is written. 0x70 is 112, so the
    // right half keeps the colour of the clear.
    ASSERT_EQ(Draw(d, Quad(-1, -1, 0, 1, 0.5f, 0x90FFFFFFu)), Result::Ok);
    ASSERT_EQ(Draw(d, Quad(0, -1, 1, 1, 0.5f, 0x70FFFFFFu)), Result::Ok);
    Frame f = Read(d);
    EXPECT_EQ(f.At(10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(f.At(50, 10), 0xFF000000u);
    d->SetRenderState(RenderState::AlphaTestEnable, 0);
}
