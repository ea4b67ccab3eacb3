// The OpenGL implementation of GraphicsDevice (device.h).
//
// What it does: emulates the fixed-function device on OpenGL 3.3 core. Every draw
// builds a ShaderKey from the state that changes the code, takes the program from the
// ProgramCache (generating it once), uploads only the uniform groups that changed since
// that program last drew, applies blending, depth, stencil, culling and the colour mask
// through the GlStateCache, and draws from the bound buffers or, for the draws from
// memory, from one streaming buffer given new storage of exactly each draw's size. Every
// distinct draw set-up (draw_setup.h) is listed, and a list can be prepared ahead.
//
// The back buffer is a framebuffer object of exactly the configured size (multisampled
// when asked, with the configured depth-stencil format). A texture render target is a
// framebuffer object over the texture's level 0; drawing into it is flipped in y (with the
// front face swapped) so that its row 0 is the top row, as the device's texture
// addressing expects. Present resolves the back buffer and, in a window, blits it scaled
// to fit with black bars and swaps. It then waits until the frame before is drawn (as a swap
// chain of two buffers would), so a headless run cannot queue frames without bound, and
// every 32 frames gives the heap's free pages back to the system.
//
// How it fails: see device.h. A program that does not compile (a bug of the generator)
// fails the draw with DeviceFailed and prints the compiler's log once.
//
// Portability to GLES 3.0 / WebGL2, where the desktop calls used here differ (gl_api.h of
// each platform holds the switches: native/ for desktop GL, web/ for the browser):
//  - X8 render-target textures read alpha as one through the alpha swizzle, which WebGL2
//    lacks (uploaded textures are converted on the CPU and need none; AlphaSwizzle);
//  - glDrawElementsBaseVertex is called only for a nonzero base vertex (never by the
//    engine); glClearDepth is glClearDepthf there (ClearDepthValue);
//  - flat shading's first vertex needs glProvokingVertex (FlatShadingFromFirstVertex);
//  - Present's wait on a fence for the frame before (PaceFramesWithFences): the browser
//    paces frames itself;
//  - reading the back buffer in the background through mapped pixel pack buffers
//    (ReadBackInBackground): WebGL2 maps no buffer;
//  - the generated programs are GLSL ES 3.00 there (ShaderDialect).
#pragma once

#include "platform/gfx/device.h"
#include "platform/gfx/draw_setup.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_resources.h"
#include "platform/gfx/gl_state_cache.h"
#include "platform/gfx/program_cache.h"
#include "platform/gfx/shader_gen.h"

#include "gl_api.h"  // the platform's GL: native/ or web/, chosen by CMake

#include <memory>
#include <string>
#include <unordered_set>

namespace gfx {

// The device's pixel centres sit at integer coordinates, GL's at +0.5: shift by half a
// pixel so that edges fall on the same pixels.
constexpr bool kHalfPixelShift = true;

class GlDevice final : public GraphicsDevice {
public:
    // window: null for headless. Use CreateGlDevice (device.h) rather than this.
    static Result Create(const PresentParameters& params, SDL_Window* window, GlDevice** out, std::string* reason);
    ~GlDevice() override;

    Surface* GetRenderTarget() override { return colorTarget; }
    Surface* GetDepthStencilSurface() override { return depthTarget; }
    Result SetRenderTarget(Surface* color, Surface* depth) override;
    Result Clear(std::uint32_t flags, std::uint32_t argb, float z, std::uint32_t stencil) override;
    Result Present() override;

    Result SetRenderState(std::uint32_t state, std::uint32_t value) override;
    Result GetRenderState(std::uint32_t state, std::uint32_t* value) const override;
    Result SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override;
    Result GetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t* value) const override;
    Result SetTexture(std::uint32_t stage, Texture* texture) override;
    Result GetTexture(std::uint32_t stage, Texture** out) const override;
    Result SetTransform(std::uint32_t transform, const float matrix[16]) override;
    Result GetTransform(std::uint32_t transform, float matrix[16]) const override;
    Result SetMaterial(const MaterialRecord& material) override;
    Result SetLight(std::uint32_t index, const LightRecord& light) override;
    Result LightEnable(std::uint32_t index, bool enable) override;
    Result SetVertexShader(std::uint32_t handle) override;
    Result SetPixelShader(std::uint32_t handle) override;

    Result CreateVertexBuffer(std::uint32_t bytes, std::uint32_t usage, std::uint32_t fvf, std::uint32_t pool,
                              VertexBuffer** out) override;
    Result CreateIndexBuffer(std::uint32_t bytes, std::uint32_t usage, std::uint32_t format, std::uint32_t pool,
                             IndexBuffer** out) override;
    Result SetStreamSource(std::uint32_t stream, VertexBuffer* buffer, std::uint32_t stride) override;
    Result SetIndices(IndexBuffer* buffer, std::uint32_t baseVertex) override;

    Result DrawPrimitive(std::uint32_t type, std::uint32_t startVertex, std::uint32_t primitiveCount) override;
    Result DrawIndexedPrimitive(std::uint32_t type, std::uint32_t minIndex, std::uint32_t numVertices,
                                std::uint32_t startIndex, std::uint32_t primitiveCount) override;
    Result DrawPrimitiveUP(std::uint32_t type, std::uint32_t primitiveCount, const void* vertices,
                           std::uint32_t stride) override;
    Result DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t numVertices,
                                  std::uint32_t primitiveCount, const void* indices, std::uint32_t indexFormat,
                                  const void* vertices, std::uint32_t stride) override;

    Result CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                         Format format, std::uint32_t pool, Texture** out) override;
    Result UpdateTexture(Texture* source, Texture* destination) override;
    Result CreateTextureFromFile(const char* path, Texture** out) override;

    Result ReadBackBuffer(std::vector<std::uint32_t>* pixels, std::uint32_t* width, std::uint32_t* height) override;
    Result QueueBackBufferRead() override;
    Result TakeBackBufferRead(std::vector<std::uint32_t>* pixels, std::uint32_t* width,
                              std::uint32_t* height) override;
    Result WaitUntilDrawn() override;
    std::vector<std::uint8_t> DrawSetups() const override;
    Result PrepareDrawSetups(const std::vector<std::uint8_t>& list) override;
    // Set-ups met so far (listed or drawn), for tests.
    std::size_t DrawSetupCount() const { return setups.size(); }
    std::uint32_t BackBufferWidth() const override { return params.backBufferWidth; }
    std::uint32_t BackBufferHeight() const override { return params.backBufferHeight; }
    float MaxPointSize() const override { return maxPointSize; }
    std::uint32_t MaxTextureSize() const override { return maxTextureSize; }

    // For the resources, tests and benchmarks.
    void Activate();                 // makes this device's context current (cheap when it is)
    GlStateCache& State() { return state; }
    const ProgramCache& Programs() const { return programs; }
    const ShaderKey& CurrentKey() const { return key; }
    GLuint CurrentProgram() const { return program ? program->name : 0; }
    void Track(GlTracked* resource) { tracked.insert(resource); }
    void Untrack(GlTracked* resource) { tracked.erase(resource); }
    void ForgetTexture(GlTexture* texture);  // a texture is going: it can no longer be a target
    // Binds an index buffer for an upload. Index data goes only through the element target
    // (WebGL forbids a buffer on both targets), on the streaming vertex array, whose own
    // element binding the indexed draws from memory set again each time.
    void BindElementBufferForUpload(GLuint buffer);
    // A byte buffer of at least `bytes` for converting texture uploads, reused.
    std::vector<std::uint8_t>& UploadScratch(std::size_t bytes) {
        if (uploadScratch.size() < bytes) uploadScratch.resize(bytes);
        return uploadScratch;
    }
    std::uint32_t SampleCount() const { return samples; }

private:
    GlDevice() = default;
    bool Init(const PresentParameters& p, SDL_Window* window, std::string* reason);
    void SetDefaultStates();

    Result PrepareDraw(std::uint32_t type);
    void BuildKey();
    void UpdateDerived();
    void UploadUniforms(GlProgram& program);
    void ApplyGlState();
    void BindStageTextures();
    void ApplySampler(std::uint32_t stage);
    SetupStage SamplerSetup(std::uint32_t stage) const;
    void NoteDrawSetup(std::uint32_t type);
    void DrawOffScreen(const DrawSetup& setup, GLuint fbo, GlTexture* const* stageTextures);
    void ResolveBackBuffer();
    // Blits the resolved back buffer into the window, scaled to fit with black bars, and swaps.
    void ShowInWindow();
    // Holds the caller back until the frame before the one just presented is drawn.
    void PaceFrames();
    // Gives the heap's free pages back to the system every so many frames.
    void TrimHeap();
    void ApplyTargetViewport();
    void Touch(UniformGroup group) { ++generation[group]; }

    std::unique_ptr<GlContext> context;
    PresentParameters params{};
    SDL_Window* window = nullptr;
    std::uint32_t samples = 0;        // back-buffer samples, 0 = single-sampled
    float maxPointSize = 1.0f;        // pixels
    std::uint32_t maxTextureSize = 0; // pixels

    // The back buffer and its depth-stencil surface.
    GLuint backFbo = 0, backColor = 0, backDepth = 0;
    GLenum depthAttachment = GL_DEPTH_ATTACHMENT;
    GLenum backColorFormat = GL_RGB8, backDepthFormat = 0;  // formats of the back buffer's renderbuffers
    GLuint resolveFbo = 0, resolveColor = 0;  // single-sampled copy of a multisampled back buffer
    std::unique_ptr<GlSurface> backSurface, depthSurface;
    Surface* colorTarget = nullptr;   // current colour target
    Surface* depthTarget = nullptr;   // current depth target (or null)
    GLuint targetFbo = 0;
    std::uint32_t targetWidth = 0, targetHeight = 0;
    bool targetFlipped = false;       // drawing into a texture: y and front face flipped

    // Device state.
    std::uint32_t renderStates[kRenderStateCount] = {};
    std::uint32_t stageStates[kMaxTextureStages][kTextureStageStateCount] = {};
    GlTexture* textures[kMaxTextureStages] = {};  // a reference held for each
    float world[256][16] = {};
    float view[16] = {}, projection[16] = {};
    float textureMatrix[kMaxTextureStages][16] = {};
    MaterialRecord material{};
    LightRecord lights[kMaxLightSlots] = {};
    bool lightEnabled[kMaxLightSlots] = {};
    GlVertexBuffer* stream = nullptr;  // a reference held
    GlIndexBuffer* indices = nullptr;  // a reference held
    std::uint32_t baseVertex = 0;

    // Emulation.
    ProgramCache programs;
    GlStateCache state;
    ShaderKey key{};
    GlProgram* program = nullptr;
    bool keyDirty = true;
    bool keyPoints = false;         // the key was built for points
    bool glStateDirty = true;
    bool transformDirty = true;
    bool lightsDirty = true;
    bool samplerDirty[kMaxTextureStages] = {};
    GLuint samplers[kMaxTextureStages] = {};
    std::uint32_t generation[GroupCount] = {};
    std::uint32_t activeLights[kMaxActiveLights] = {};
    std::uint32_t activeLightCount = 0;
    bool reportedCompileFailure = false;

    // Derived values, recomputed when their inputs change.
    float worldView[16] = {};
    float normalMatrix[9] = {};
    float lightPosition[kMaxActiveLights][3] = {};
    float lightDirection[kMaxActiveLights][3] = {};

    // Draws from memory.
    GLuint streamVao = 0, streamVertexBuffer = 0, streamIndexBuffer = 0;

    GLsync frameFence = nullptr;  // the last presented frame's end in the command stream

    // Back-buffer copies in the background: two pixel pack buffers taken in turn, made at the
    // first queue. Copy k goes into buffer k % 2.
    GLuint readBuffers[2] = {};
    std::uint64_t readsQueued = 0, readsTaken = 0;  // copies started and handed over so far
    std::uint32_t framesSinceTrim = 0;

    // Draw set-ups met: drawn, or prepared from a list.
    std::unordered_set<DrawSetup, DrawSetupHash> setups;
    DrawSetup lastSetup{};
    bool haveLastSetup = false;

    std::unordered_set<GlTracked*> tracked;
    std::vector<std::uint8_t> uploadScratch;  // texture uploads in GL's byte order
};

}  // namespace gfx
