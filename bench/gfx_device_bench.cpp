// The graphics device against raw GL on the same renderer, in one run:
//  - CPU cost of a draw call with a typical state change between draws (texture and world
//    matrix), on a small mesh, through the device and as the bare GL calls with the
//    device's own program, buffers and textures.
//  - Fill rate: a 1024x768 frame of ten full-screen blended textured quads, both ways.
// Raw GL here is the yardstick only; nothing outside platform/ draws with GL.
#include "platform/gfx/device.h"
#include "platform/gfx/gl_device.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace gfx;

namespace {

// Arrays of this are copied byte for byte into vertex buffers made with kVertexFormat and drawn
// with kVertexStride, so the order and size of the fields must match that format: 16 + 4 + 12 + 4
// + 32 = 68 bytes.
struct Vtx {
    float x, y, z, w;
    std::uint8_t bi[4];
    float nx, ny, nz;
    std::uint32_t color;
    float uv[4][2];
};
static_assert(sizeof(Vtx) == 68);

// Returns null when no device can be made and drops the reason. The setups then stop early and the
// benchmarks skip with an error.
GlDevice* MakeDevice(std::uint32_t w, std::uint32_t h)
{
    PresentParameters p;
    p.backBufferWidth = w;
    p.backBufferHeight = h;
    p.backBufferFormat = Format::X8R8G8B8;
    p.enableAutoDepthStencil = true;
    p.autoDepthStencilFormat = Format::D24S8;
    GraphicsDevice* d = nullptr;
    std::string reason;
    if (Failed(CreateGlDevice(p, nullptr, &d, &reason))) return nullptr;
    return static_cast<GlDevice*>(d);
}

Texture* SolidTexture(GraphicsDevice* d, std::uint32_t size, std::uint32_t argb)
{
    Texture* t = nullptr;
    d->CreateTexture(size, size, 1, UsageNone, Format::A8R8G8B8, Pool::Default, &t);
    LockedRect lr{};
    t->LockRect(0, &lr);
    // The texels get a pattern: the multiplied index flips only the low six bits of red, green and
    // blue, and alpha stays as given. With 0xFF808080, texel 0 is unchanged and texel 1 becomes
    // 0xFFB7B9B1. The running index needs rows that follow each other without padding.
    for (std::uint32_t i = 0; i < size * size; ++i)
        static_cast<std::uint32_t*>(lr.bits)[i] = argb ^ (i * 2654435761u & 0x3F3F3F);
    t->UnlockRect(0);
    return t;
}

// A small mesh: a 6x6 grid (72 triangles) in a corner of the target, lit, textured.
struct DrawSetup {
    GlDevice* d = nullptr;
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    Texture* tex[2] = {};
    float world[2][16];
    std::uint32_t indexCount = 0;

    // If there is no device, d stays null and nothing else is created, so a benchmark must test d
    // before it touches any other member.
    DrawSetup()
    {
        d = MakeDevice(64, 64);
        if (!d) return;
        const int n = 6;
        std::vector<Vtx> v;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i) {
                Vtx x{};
                x.x = -1 + 0.1f * i / n, x.y = -1 + 0.1f * j / n, x.z = 0.5f;
                x.nz = -1;
                x.color = 0xFFFFFFFF;
                x.uv[0][0] = float(i) / n, x.uv[0][1] = float(j) / n;
                v.push_back(x);
            }
        std::vector<std::uint16_t> idx;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // a and b are neighbours in one row of seven vertices, c and e the pair in the
                // next row. For j = 1 and i = 2 they are 9, 10, 16 and 17, giving the triangles
                // (9, 10, 17) and (9, 17, 16).
                const std::uint16_t a = std::uint16_t(j * (n + 1) + i), b = std::uint16_t(a + 1),
                                    c = std::uint16_t(a + n + 1), e = std::uint16_t(c + 1);
                for (std::uint16_t k : {a, b, e, a, e, c}) idx.push_back(k);
            }
        indexCount = std::uint32_t(idx.size());
        d->CreateVertexBuffer(std::uint32_t(v.size() * sizeof(Vtx)), 0, kVertexFormat, Pool::Default, &vb);
        d->CreateIndexBuffer(std::uint32_t(idx.size() * 2), 0, IndexFormat::Index16, Pool::Default, &ib);
        void* p = nullptr;
        vb->Lock(&p);
        std::memcpy(p, v.data(), v.size() * sizeof(Vtx));
        vb->Unlock();
        ib->Lock(&p);
        std::memcpy(p, idx.data(), idx.size() * 2);
        ib->Unlock();
        tex[0] = SolidTexture(d, 16, 0xFF808080u);
        tex[1] = SolidTexture(d, 16, 0xFF406080u);
        const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memcpy(world[0], id, sizeof id);
        std::memcpy(world[1], id, sizeof id);
        // Element 12 is the x translation. The two matrices must differ, or alternating between
        // them would be no real state change for the draw calls being timed.
        world[1][12] = 0.01f;
        // The mesh path's state: lit by one light, texture modulated, culling on.
        d->SetRenderState(RenderState::Lighting, 1);
        d->SetRenderState(RenderState::ZEnable, 1);
        MaterialRecord m{{1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0};
        d->SetMaterial(m);
        LightRecord l{};
        l.type = LightType::Directional;
        l.diffuse = {1, 1, 1, 0};
        // The light travels along +z and the vertex normals point along -z, so it meets the grid
        // head-on.
        l.direction = {0, 0, 1};
        d->SetLight(0, l);
        d->LightEnable(0, true);
        d->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
        d->SetTextureStageState(0, TextureStageState::MinFilter, TextureFilter::Linear);
        d->SetTextureStageState(0, TextureStageState::MagFilter, TextureFilter::Linear);
        d->SetTexture(0, tex[0]);
        d->SetStreamSource(0, vb, kVertexStride);
        d->SetIndices(ib, 0);
        // A first draw outside the timing: 49 vertices (7 x 7) and 216 / 3 = 72 triangles. It also
        // leaves the program and vertex array in place that the raw GL benchmark picks up.
        d->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 49, 0, indexCount / 3);
        d->Activate();
        glFinish();
    }
};

// The setup is built on the first call and shared by both draw benchmarks, so they use the same
// buffers and textures, and state left by one is seen by the other.
DrawSetup& Setup()
{
    static DrawSetup s;
    return s;
}

// Many draws share each glFinish, so the cost of that wait is spread over 200 calls.
constexpr int kDrawsPerIteration = 200;

void BM_DrawCall_Device(benchmark::State& state)
{
    DrawSetup& s = Setup();
    if (!s.d) return state.SkipWithError("no headless GL");
    for (auto _ : state) {
        for (int i = 0; i < kDrawsPerIteration; ++i) {
            // The low bit of i switches texture and matrix together, so each draw within an
            // iteration differs from the one before it in both.
            s.d->SetTexture(0, s.tex[i & 1]);
            s.d->SetTransform(TransformType::World0, s.world[i & 1]);
            s.d->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 49, 0, s.indexCount / 3);
        }
        // GL may queue the draws and return at once; waiting inside the loop charges their
        // execution to the iteration that issued them.
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerIteration);
}
// Wall time is used because the wait in glFinish can pass without using processor time on this
// thread.
BENCHMARK(BM_DrawCall_Device)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_DrawCall_RawGl(benchmark::State& state)
{
    DrawSetup& s = Setup();
    if (!s.d) return state.SkipWithError("no headless GL");
    s.d->Activate();
    // The device's own program, vertex array (with its element buffer) and textures; the
    // state change per draw is the texture binding and the world-view matrix.
    const GLuint program = s.d->CurrentProgram();
    const GLint worldView = glGetUniformLocation(program, "u_worldView");
    glUseProgram(program);
    GLint vao = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    const GLuint names[2] = {static_cast<GlTexture*>(s.tex[0])->Name(), static_cast<GlTexture*>(s.tex[1])->Name()};
    glActiveTexture(GL_TEXTURE0);
    for (auto _ : state) {
        for (int i = 0; i < kDrawsPerIteration; ++i) {
            glBindTexture(GL_TEXTURE_2D, names[i & 1]);
            // The world matrix goes in directly as the world-view matrix, since the setup sets no
            // view. Its translation is in elements 12 to 14, where GL expects it, so no transpose
            // is asked for.
            glUniformMatrix4fv(worldView, 1, GL_FALSE, s.world[i & 1]);
            // The null pointer is an offset of zero into the element buffer held by the bound
            // vertex array, not client memory. The index type must match Index16 from the setup.
            glDrawElements(GL_TRIANGLES, GLsizei(s.indexCount), GL_UNSIGNED_SHORT, nullptr);
        }
        glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kDrawsPerIteration);
    s.d->State().Invalidate();  // raw calls went behind the device's back
}
BENCHMARK(BM_DrawCall_RawGl)->UseRealTime()->Unit(benchmark::kMicrosecond);

struct FillSetup {
    GlDevice* d = nullptr;
    VertexBuffer* vb = nullptr;
    Texture* tex = nullptr;
    FillSetup()
    {
        d = MakeDevice(1024, 768);
        if (!d) return;
        Vtx q[6] = {};
        // Each row is x, y, u, v. The two triangles span -1 to 1 in both directions, and v grows
        // downwards while y grows upwards.
        const float c[6][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0},  {1, -1, 1, 1},
                               {-1, 1, 0, 0}, {1, -1, 1, 1}, {-1, -1, 0, 1}};
        for (int i = 0; i < 6; ++i) {
            q[i].x = c[i][0], q[i].y = c[i][1], q[i].z = 0.5f, q[i].nz = -1;
            // Alpha 0x80 is 128 / 255, about one half. Each blended layer therefore mixes evenly
            // with what lies beneath, and no layer fully hides another.
            q[i].color = 0x80FFFFFFu;
            q[i].uv[0][0] = c[i][2], q[i].uv[0][1] = c[i][3];
        }
        d->CreateVertexBuffer(sizeof q, 0, kVertexFormat, Pool::Default, &vb);
        void* p = nullptr;
        vb->Lock(&p);
        std::memcpy(p, q, sizeof q);
        vb->Unlock();
        tex = SolidTexture(d, 256, 0xFF8090A0u);
        d->SetRenderState(RenderState::Lighting, 0);
        // All ten layers lie at the same depth, so the depth test is off to let each of them be
        // filled.
        d->SetRenderState(RenderState::ZEnable, 0);
        d->SetRenderState(RenderState::CullMode, CullMode::None);
        d->SetRenderState(RenderState::AlphaBlendEnable, 1);
        d->SetRenderState(RenderState::SrcBlend, Blend::SrcAlpha);
        d->SetRenderState(RenderState::DestBlend, Blend::InvSrcAlpha);
        d->SetTextureStageState(0, TextureStageState::ColorOp, TextureOp::Modulate);
        d->SetTextureStageState(0, TextureStageState::AlphaOp, TextureOp::SelectArg2);
        d->SetTextureStageState(0, TextureStageState::MinFilter, TextureFilter::Linear);
        d->SetTextureStageState(0, TextureStageState::MagFilter, TextureFilter::Linear);
        d->SetTexture(0, tex);
        d->SetStreamSource(0, vb, kVertexStride);
        // This untimed draw puts the quad's program, vertex array and uniforms in place before
        // either fill benchmark starts.
        d->DrawPrimitive(PrimitiveType::TriangleList, 0, 2);
        d->Activate();
        glFinish();
    }
};

FillSetup& Fill()
{
    static FillSetup s;
    return s;
}

void BM_Fill1024x768TenLayers_Device(benchmark::State& state)
{
    FillSetup& s = Fill();
    if (!s.d) return state.SkipWithError("no headless GL");
    // The draw benchmarks use another device with its own target, so this one is made active
    // before the raw glFinish below.
    s.d->Activate();
    for (auto _ : state) {
        s.d->Clear(ClearFlag::Target, 0xFF000000u, 1.0f, 0);
        // Ten layers of 1024 x 768 come to 7 864 320 blended pixels per frame.
        for (int i = 0; i < 10; ++i) s.d->DrawPrimitive(PrimitiveType::TriangleList, 0, 2);
        // Present belongs to the timed frame here; the raw loop goes from its draws straight to
        // glFinish.
        s.d->Present();
        glFinish();
    }
    // kIsRate divides the count by the elapsed time, so 50 frames in 2 seconds show as 25.
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Fill1024x768TenLayers_Device)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Fill1024x768TenLayers_RawGl(benchmark::State& state)
{
    FillSetup& s = Fill();
    if (!s.d) return state.SkipWithError("no headless GL");
    s.d->Activate();
    const GLuint program = s.d->CurrentProgram();
    glUseProgram(program);
    GLint vao = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glBindVertexArray(GLuint(vao));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, static_cast<GlTexture*>(s.tex)->Name());
    // The same blend as SrcAlpha and InvSrcAlpha in FillSetup, set by hand so that the raw quads
    // do equal work per pixel.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (auto _ : state) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < 10; ++i) glDrawArrays(GL_TRIANGLES, 0, 6);
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    s.d->State().Invalidate();
}
BENCHMARK(BM_Fill1024x768TenLayers_RawGl)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
