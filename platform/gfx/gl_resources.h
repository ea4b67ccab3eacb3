// The GL-backed resources of the device: textures with their level surfaces, the back
// buffer and depth-stencil surfaces, vertex and index buffers.
//
// Each keeps a CPU copy of its contents (Lock hands it out, Unlock uploads it) and its
// GL object. All are tracked by their device: when the device goes first, it drops their
// GL objects and they stay valid objects whose calls fail with InvalidCall.
#pragma once

#include "platform/gfx/device.h"

#include "gl_api.h"  // the platform's GL: native/ or web/, chosen by CMake

#include <cstdint>
#include <memory>
#include <vector>

namespace gfx {

class GlDevice;

// Resources the device tracks so it can take their GL objects with it.
class GlTracked {
public:
    virtual void DropGl() = 0;  // the device is going: forget GL names without GL calls

protected:
    ~GlTracked() = default;
};

class GlTexture;

class GlSurface final : public Surface {
public:
    enum class Kind { TextureLevel, BackBuffer, DepthStencil };

    GlSurface(Kind kind, SurfaceDesc desc, GlTexture* texture, std::uint32_t level)
        : kind(kind), desc(desc), texture(texture), level(level) {}

    SurfaceDesc GetDesc() const override { return desc; }
    Result LockRect(LockedRect* out) override;
    Result UnlockRect() override;

    Kind GetKind() const { return kind; }
    GlTexture* Owner() const { return texture; }
    std::uint32_t Level() const { return level; }

private:
    Kind kind;
    SurfaceDesc desc;
    GlTexture* texture;   // owner of a texture level, else null
    std::uint32_t level;  // level of the owner
};

class GlTexture final : public Texture, public GlTracked {
public:
    // levels: 0 = full chain. Creates the GL texture for the default and managed pools.
    static Result Create(GlDevice* device, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                         std::uint32_t usage, Format format, std::uint32_t pool, GlTexture** out);

    std::uint32_t GetLevelCount() const override { return static_cast<std::uint32_t>(levels.size()); }
    Surface* GetSurfaceLevel(std::uint32_t level) override;
    Result GetLevelDesc(std::uint32_t level, SurfaceDesc* out) const override;
    Result LockRect(std::uint32_t level, LockedRect* out) override;
    Result UnlockRect(std::uint32_t level) override;
    Result FilterMipLevels() override;
    void DropGl() override;

    GLuint Name() const { return name; }
    bool IsRenderTarget() const { return (usage & UsageRenderTarget) != 0; }
    std::uint32_t PoolOf() const { return pool; }
    Format FormatOf() const { return format; }
    // Pixels of a level (tight rows, ARGB); for UpdateTexture and the tests.
    std::vector<std::uint32_t>& Pixels(std::uint32_t level) { return levels[level]->pixels; }
    // Uploads a level's CPU copy to GL (nothing for the system pool).
    void UploadLevel(std::uint32_t level);
    // The framebuffer that draws into level 0 (render targets), made on first use, with
    // the given depth renderbuffer attached (0 = none). 0 when it cannot be completed.
    GLuint Framebuffer(GLuint depthRenderbuffer, GLenum depthAttachment);

private:
    GlTexture(GlDevice* device, Format format, std::uint32_t usage, std::uint32_t pool)
        : device(device), format(format), usage(usage), pool(pool) {}
    ~GlTexture() override;

    struct Level {
        std::uint32_t width, height;         // pixels
        std::vector<std::uint32_t> pixels;   // CPU copy, tight rows, ARGB
        bool locked = false;
        std::unique_ptr<GlSurface> surface;
    };
    GlDevice* device;          // null once the device is gone
    Format format;
    std::uint32_t usage;
    std::uint32_t pool;
    GLuint name = 0;           // GL texture (default and managed pools)
    GLuint fbo = 0;            // render-target framebuffer, made on first use
    GLuint fboDepth = 0;       // depth renderbuffer attached to fbo
    std::vector<std::unique_ptr<Level>> levels;
};

class GlVertexBuffer final : public VertexBuffer, public GlTracked {
public:
    static Result Create(GlDevice* device, std::uint32_t bytes, std::uint32_t usage, std::uint32_t fvf,
                         std::uint32_t pool, GlVertexBuffer** out);
    VertexBufferDesc GetDesc() const override { return desc; }
    Result Lock(void** data) override;
    Result Unlock() override;
    void DropGl() override;

    GLuint Name() const { return name; }
    // The vertex array that reads this buffer with the one layout, made on first use.
    GLuint VertexArray();
    // Serial of the index buffer whose name is bound in the vertex array (0 = none). A
    // serial, not the GL name: a deleted buffer's name can come back for a new buffer.
    std::uint64_t& BoundIndexSerial() { return vaoIndexSerial; }
    std::uint32_t VertexCount() const { return desc.size / kVertexStride; }

private:
    GlVertexBuffer(GlDevice* device, VertexBufferDesc desc) : device(device), desc(desc) {}
    ~GlVertexBuffer() override;

    GlDevice* device;
    VertexBufferDesc desc;
    std::vector<std::uint8_t> data;  // CPU copy
    bool locked = false;
    GLuint name = 0;
    GLuint vao = 0;
    std::uint64_t vaoIndexSerial = 0;  // index buffer bound in vao
};

class GlIndexBuffer final : public IndexBuffer, public GlTracked {
public:
    static Result Create(GlDevice* device, std::uint32_t bytes, std::uint32_t usage, std::uint32_t format,
                         std::uint32_t pool, GlIndexBuffer** out);
    IndexBufferDesc GetDesc() const override { return desc; }
    Result Lock(void** data) override;
    Result Unlock() override;
    void DropGl() override;

    GLuint Name() const { return name; }
    std::uint64_t Serial() const { return serial; }
    std::uint32_t IndexSize() const { return desc.format == IndexFormat::Index32 ? 4 : 2; }
    std::uint32_t IndexCount() const { return desc.size / IndexSize(); }
    // Largest index in the whole buffer (as last uploaded).
    std::uint32_t MaxIndex() const { return maxIndex; }
    // Largest index among count indices from start.
    std::uint32_t MaxIndexIn(std::uint32_t start, std::uint32_t count) const;

private:
    GlIndexBuffer(GlDevice* device, IndexBufferDesc desc);
    ~GlIndexBuffer() override;

    GlDevice* device;
    IndexBufferDesc desc;
    std::vector<std::uint8_t> data;  // CPU copy
    bool locked = false;
    GLuint name = 0;
    std::uint32_t maxIndex = 0;
    std::uint64_t serial;  // unique for the process
};

// Sets up the attribute pointers of the one vertex layout on the bound vertex array,
// reading the bound array buffer from byte offset `base`.
void SetVertexLayout(std::uintptr_t base);

}  // namespace gfx
