/*
 * Implements textures, vertex buffers and index buffers as a CPU copy paired with a GL object.
 * Each Create checks its arguments, fills the CPU copy with zeros, registers with the device and
 * only then makes the GL object. After that, locking hands out a pointer into the CPU copy, and
 * unlocking sends that whole level or buffer to GL. Binding goes through the device or its state
 * cache, so a GL name that is deleted or replaced has to stay in step with what they remember. A
 * null device marks a resource that outlived its device, and the methods that need GL test for it
 * first.
 */
#include "platform/gfx/gl_resources.h"

#include "platform/gfx/gl_check.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/mip_filter.h"
#include "platform/gfx/shader_gen.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace gfx {

// Each attribute pointer captures the array buffer bound at the time of the call, and the bound
// vertex array stores it. Both must therefore be bound before this runs.
void SetVertexLayout(std::uintptr_t base) {
    // Offsets of the one layout: position 0, normal 20, diffuse 32, texture sets 36..60.
    const GLsizei stride = kVertexStride;
    // GL takes a byte offset into the bound buffer through a pointer parameter, hence the cast.
    // With base 136 the normal is read from 156.
    auto at = [base](std::uintptr_t offset) { return reinterpret_cast<const void*>(base + offset); };
    GL_CHECK(glEnableVertexAttribArray(AttribPosition));
    GL_CHECK(glVertexAttribPointer(AttribPosition, 3, GL_FLOAT, GL_FALSE, stride, at(0)));
    GL_CHECK(glEnableVertexAttribArray(AttribNormal));
    GL_CHECK(glVertexAttribPointer(AttribNormal, 3, GL_FLOAT, GL_FALSE, stride, at(20)));
    // Colour bytes are B, G, R, A in memory; the shader swizzles them back.
    GL_CHECK(glEnableVertexAttribArray(AttribDiffuse));
    // GL_TRUE normalises the bytes, so 255 reaches the shader as 1.0.
    GL_CHECK(glVertexAttribPointer(AttribDiffuse, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(32)));
    for (GLuint set = 0; set < 4; ++set) {
        GL_CHECK(glEnableVertexAttribArray(AttribTex0 + set));
        // Each set is two floats, 8 bytes: set 3 starts at 36 + 24 = 60 and ends at 68.
        GL_CHECK(glVertexAttribPointer(AttribTex0 + set, 2, GL_FLOAT, GL_FALSE, stride, at(36 + 8 * set)));
    }
}

// ---- Surfaces -------------------------------------------------------------------------

Result GlSurface::LockRect(LockedRect* out) {
    // Only texture levels have a CPU copy to hand out, and it belongs to the texture, so the other
    // kinds fail here.
    if (kind != Kind::TextureLevel || !texture) return Result::InvalidCall;
    return texture->LockRect(level, out);
}

Result GlSurface::UnlockRect() {
    if (kind != Kind::TextureLevel || !texture) return Result::InvalidCall;
    return texture->UnlockRect(level);
}

// ---- Textures -------------------------------------------------------------------------

Result GlTexture::Create(GlDevice* device, std::uint32_t width, std::uint32_t height, std::uint32_t levelCount,
                         std::uint32_t usage, Format format, std::uint32_t pool, GlTexture** out) {
    *out = nullptr;
    if (width == 0 || height == 0) return Result::InvalidCall;
    if (format != Format::A8R8G8B8 && format != Format::X8R8G8B8) return Result::NotAvailable;
    if (pool != Pool::Default && pool != Pool::Managed && pool != Pool::SystemMem) return Result::InvalidCall;
    if ((usage & UsageRenderTarget) && pool != Pool::Default) return Result::InvalidCall;
    if (width > device->MaxTextureSize() || height > device->MaxTextureSize()) return Result::NotAvailable;
    const std::uint32_t full = MipLevelCount(width, height);
    // Zero asks for the full chain, and a larger count than the chain has is cut down to it rather
    // than refused.
    if (levelCount == 0 || levelCount > full) levelCount = full;

    // This allocation reports failure as null, while the vectors and unique_ptrs below throw, so
    // both forms of failure are handled.
    GlTexture* t = new (std::nothrow) GlTexture(device, format, usage, pool);
    if (!t) return Result::OutOfMemory;
    try {
        for (std::uint32_t i = 0; i < levelCount; ++i) {
            auto level = std::make_unique<Level>();
            level->width = MipLevelSize(width, i);
            level->height = MipLevelSize(height, i);
            // Widening to size_t before multiplying keeps the product from wrapping at 32 bits.
            level->pixels.assign(std::size_t(level->width) * level->height, 0u);
            SurfaceDesc desc{format, usage, pool, level->width, level->height};
            // The surface keeps a plain pointer back to the texture. The texture owns the surface
            // through its level, so the surface cannot outlive what it points to.
            level->surface = std::make_unique<GlSurface>(GlSurface::Kind::TextureLevel, desc, t, i);
            t->levels.push_back(std::move(level));
        }
    } catch (const std::bad_alloc&) {
        t->Release();
        return Result::OutOfMemory;
    }
    device->Track(t);
    // A system-memory texture keeps name 0, which makes UploadLevel return at once for it.
    if (pool != Pool::SystemMem) {
        device->Activate();
        GL_CHECK(glGenTextures(1, &t->name));
        GlStateCache& state = device->State();
        state.BindTextureForUpload(t->name);
        GL_CHECK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0));
        // Without this limit GL expects mip levels down to 1x1, and a shorter chain would be
        // incomplete under a mipmapping filter. A single level gives a maximum of 0.
        GL_CHECK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levelCount - 1)));
        // Uploads turn the pixels into GL's byte order (UploadLevel). A render target is
        // written by GL itself; an X8 one reads alpha as one.
        if (AlphaSwizzle && format == Format::X8R8G8B8 && (usage & UsageRenderTarget))
            GL_CHECK(glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE));
        for (std::uint32_t i = 0; i < levelCount; ++i) {
            const Level& l = *t->levels[i];
            // Null data only reserves the storage. UploadLevel then fills it, and later uploads
            // write into the same storage.
            GL_CHECK(glTexImage2D(GL_TEXTURE_2D, GLint(i), GL_RGBA8, GLsizei(l.width), GLsizei(l.height), 0, GL_RGBA,
                                  GL_UNSIGNED_BYTE, nullptr));
            t->UploadLevel(i);
        }
    }
    *out = t;
    return Result::Ok;
}

GlTexture::~GlTexture() {
    // After DropGl there is no device to notify and no GL object to delete.
    if (!device) return;
    device->ForgetTexture(this);
    device->Untrack(this);
    device->Activate();
    if (fbo) {
        device->State().ForgetFramebuffer(fbo);
        GL_CHECK(glDeleteFramebuffers(1, &fbo));
    }
    if (name) {
        // GL may give a deleted name to a new texture, so the cache must not go on taking the old
        // one for bound.
        device->State().ForgetTexture(name);
        GL_CHECK(glDeleteTextures(1, &name));
    }
}

// Clearing the names as well as the device leaves nothing for later calls to pass to GL. The CPU
// pixels stay until the texture itself is destroyed.
void GlTexture::DropGl() {
    device = nullptr;
    name = 0;
    fbo = 0;
}

Surface* GlTexture::GetSurfaceLevel(std::uint32_t level) {
    if (level >= levels.size()) return nullptr;
    return levels[level]->surface.get();
}

Result GlTexture::GetLevelDesc(std::uint32_t level, SurfaceDesc* out) const {
    if (level >= levels.size() || !out) return Result::InvalidCall;
    *out = levels[level]->surface->GetDesc();
    return Result::Ok;
}

Result GlTexture::LockRect(std::uint32_t level, LockedRect* out) {
    if (!out || level >= levels.size()) return Result::InvalidCall;
    // A render target's pixels live in GL only; its CPU copy would be stale.
    if (IsRenderTarget() || !device) return Result::InvalidCall;
    Level& l = *levels[level];
    // Locks are held per level: a second lock of the same level fails, while other levels can be
    // locked at the same time.
    if (l.locked) return Result::InvalidCall;
    l.locked = true;
    // Rows are tight at 4 bytes a pixel, so a level 64 pixels wide has a pitch of 256.
    out->pitch = int(l.width * 4);
    out->bits = l.pixels.data();
    return Result::Ok;
}

Result GlTexture::UnlockRect(std::uint32_t level) {
    if (level >= levels.size() || !levels[level]->locked) return Result::InvalidCall;
    // The flag is cleared before the device test, so the lock ends even if the device went away
    // while it was held.
    levels[level]->locked = false;
    if (!device) return Result::InvalidCall;
    UploadLevel(level);
    return Result::Ok;
}

void GlTexture::UploadLevel(std::uint32_t level) {
    if (!name || !device || level >= levels.size()) return;
    device->Activate();
    device->State().BindTextureForUpload(name);
    const Level& l = *levels[level];
    // ARGB words lie in memory as B, G, R, A; GL takes R, G, B, A. Swapping here rather
    // than with texture swizzles keeps to what WebGL2 offers. X8 pixels read alpha as one.
    std::vector<std::uint8_t>& rgba = device->UploadScratch(l.pixels.size() * 4);
    // For X8, a pixel 0x80FF4020 becomes 0xFFFF4020 and is sent as FF, 40, 20, FF. For A8 the mask
    // is 0 and the last byte stays 80. The CPU copy itself is not changed.
    const std::uint32_t alpha = format == Format::X8R8G8B8 ? 0xFF000000u : 0u;
    for (std::size_t i = 0; i < l.pixels.size(); ++i) {
        const std::uint32_t c = l.pixels[i] | alpha;
        rgba[i * 4 + 0] = std::uint8_t(c >> 16);
        rgba[i * 4 + 1] = std::uint8_t(c >> 8);
        rgba[i * 4 + 2] = std::uint8_t(c);
        rgba[i * 4 + 3] = std::uint8_t(c >> 24);
    }
    GL_CHECK(glTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, 0, GLsizei(l.width), GLsizei(l.height), GL_RGBA,
                             GL_UNSIGNED_BYTE, rgba.data()));
}

Result GlTexture::FilterMipLevels() {
    if (!device || IsRenderTarget()) return Result::InvalidCall;
    // The loop below replaces the pixel vectors, which would leave a pointer handed out by
    // LockRect dangling, so one locked level refuses the whole call.
    for (const auto& l : levels)
        if (l->locked) return Result::InvalidCall;
    const Level& top = *levels[0];
    auto chain = BuildMipChain(top.pixels.data(), top.width, top.height, GetLevelCount());
    // The chain leaves out the top level: chain[0] belongs to level 1, so a texture of 4 levels
    // takes chain[0] to chain[2].
    for (std::uint32_t i = 1; i < levels.size() && i - 1 < chain.size(); ++i) {
        // UploadLevel has GL read width times height pixels, so a vector of another size must not
        // be put in place.
        if (chain[i - 1].size() != levels[i]->pixels.size()) return Result::InvalidCall;
        levels[i]->pixels = std::move(chain[i - 1]);
        UploadLevel(i);
    }
    return Result::Ok;
}

GLuint GlTexture::Framebuffer(GLuint depthRenderbuffer, GLenum attachment) {
    // Zero is also GL's name for the default framebuffer, so callers must test the result before
    // drawing with it.
    if (!device || !name || !IsRenderTarget()) return 0;
    device->Activate();
    GlStateCache& state = device->State();
    if (!fbo) {
        GL_CHECK(glGenFramebuffers(1, &fbo));
        state.BindDrawFramebuffer(fbo);
        GL_CHECK(glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0));
    }
    // The attachment calls and the status check act on the bound draw framebuffer, so this bind
    // comes first. The framebuffer is still bound on return.
    state.BindDrawFramebuffer(fbo);
    // Attachments persist in the framebuffer object, so they are touched only when the depth
    // renderbuffer differs from the last one.
    if (depthRenderbuffer != fboDepth) {
        // Detach both kinds first: the previous depth surface may have had stencil.
        GL_CHECK(glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0));
        GL_CHECK(glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0));
        if (depthRenderbuffer)
            GL_CHECK(glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, attachment, GL_RENDERBUFFER, depthRenderbuffer));
        fboDepth = depthRenderbuffer;
    }
    if (GL_CHECK_VALUE(glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER)) != GL_FRAMEBUFFER_COMPLETE) return 0;
    return fbo;
}

// ---- Vertex buffers -------------------------------------------------------------------

Result GlVertexBuffer::Create(GlDevice* device, std::uint32_t bytes, std::uint32_t usage, std::uint32_t fvf,
                              std::uint32_t pool, GlVertexBuffer** out) {
    *out = nullptr;
    // SetVertexLayout describes a single layout, so any other vertex format is refused here.
    if (bytes == 0 || fvf != kVertexFormat) return Result::InvalidCall;
    GlVertexBuffer* b = new (std::nothrow) GlVertexBuffer(device, VertexBufferDesc{bytes, usage, fvf, pool});
    if (!b) return Result::OutOfMemory;
    try {
        b->data.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        b->Release();
        return Result::OutOfMemory;
    }
    device->Track(b);
    device->Activate();
    GL_CHECK(glGenBuffers(1, &b->name));
    device->State().BindArrayBuffer(b->name);
    // This fixes the size of the GL storage, and Unlock later overwrites it in place.
    GL_CHECK(glBufferData(GL_ARRAY_BUFFER, bytes, b->data.data(),
                          (usage & UsageDynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW));
    *out = b;
    return Result::Ok;
}

GlVertexBuffer::~GlVertexBuffer() {
    if (!device) return;
    device->Untrack(this);
    device->Activate();
    if (vao) {
        device->State().ForgetVertexArray(vao);
        GL_CHECK(glDeleteVertexArrays(1, &vao));
    }
    if (name) {
        device->State().ForgetBuffer(name);
        GL_CHECK(glDeleteBuffers(1, &name));
    }
}

void GlVertexBuffer::DropGl() {
    device = nullptr;
    name = 0;
    vao = 0;
}

Result GlVertexBuffer::Lock(void** out) {
    if (!out || locked || !device) return Result::InvalidCall;
    locked = true;
    *out = data.data();
    return Result::Ok;
}

Result GlVertexBuffer::Unlock() {
    if (!locked) return Result::InvalidCall;
    locked = false;
    if (!device) return Result::InvalidCall;
    device->Activate();
    device->State().BindArrayBuffer(name);
    // The locked range is not recorded, so the whole buffer is sent even after a change to one
    // vertex.
    GL_CHECK(glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(data.size()), data.data()));
    return Result::Ok;
}

GLuint GlVertexBuffer::VertexArray() {
    if (vao || !device) return vao;
    GL_CHECK(glGenVertexArrays(1, &vao));
    GlStateCache& state = device->State();
    // The vertex array is bound first so that it records the layout, then the buffer so that the
    // attribute pointers refer to it.
    state.BindVertexArray(vao);
    state.BindArrayBuffer(name);
    SetVertexLayout(0);
    // Serials start at 1, so 0 matches no index buffer.
    vaoIndexSerial = 0;
    return vao;
}

// ---- Index buffers --------------------------------------------------------------------

GlIndexBuffer::GlIndexBuffer(GlDevice* device, IndexBufferDesc desc) : device(device), desc(desc) {
    static std::uint64_t next = 0;  // one thread makes every buffer
    serial = ++next;
}

Result GlIndexBuffer::Create(GlDevice* device, std::uint32_t bytes, std::uint32_t usage, std::uint32_t format,
                             std::uint32_t pool, GlIndexBuffer** out) {
    *out = nullptr;
    if (bytes == 0 || (format != IndexFormat::Index16 && format != IndexFormat::Index32)) return Result::InvalidCall;
    GlIndexBuffer* b = new (std::nothrow) GlIndexBuffer(device, IndexBufferDesc{bytes, usage, format, pool});
    if (!b) return Result::OutOfMemory;
    try {
        b->data.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        b->Release();
        return Result::OutOfMemory;
    }
    device->Track(b);
    device->Activate();
    GL_CHECK(glGenBuffers(1, &b->name));
    // The element buffer binding is part of the bound vertex array's state, unlike the array
    // buffer binding. A plain bind here could change the index buffer of whichever vertex array is
    // current, so the device does it.
    device->BindElementBufferForUpload(b->name);
    GL_CHECK(glBufferData(GL_ELEMENT_ARRAY_BUFFER, bytes, b->data.data(),
                          (usage & UsageDynamic) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW));
    *out = b;
    return Result::Ok;
}

GlIndexBuffer::~GlIndexBuffer() {
    if (!device) return;
    device->Untrack(this);
    device->Activate();
    if (name) GL_CHECK(glDeleteBuffers(1, &name));
}

void GlIndexBuffer::DropGl() {
    device = nullptr;
    name = 0;
}

Result GlIndexBuffer::Lock(void** out) {
    if (!out || locked || !device) return Result::InvalidCall;
    locked = true;
    *out = data.data();
    return Result::Ok;
}

Result GlIndexBuffer::Unlock() {
    if (!locked) return Result::InvalidCall;
    locked = false;
    if (!device) return Result::InvalidCall;
    // Rescanned on every unlock, since the caller may have written anywhere. Before the first
    // unlock the stored 0 is right, as the buffer starts out all zeros.
    maxIndex = MaxIndexIn(0, IndexCount());
    device->BindElementBufferForUpload(name);
    GL_CHECK(glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, GLsizeiptr(data.size()), data.data()));
    return Result::Ok;
}

// The range is not checked here: start + count must stay within IndexCount(). For 16-bit indices
// 0, 1, 2, 2, 1, 3, start 0 and count 3 give 2, while start 3 and count 3 give 3. A count of 0
// gives 0.
std::uint32_t GlIndexBuffer::MaxIndexIn(std::uint32_t start, std::uint32_t count) const {
    std::uint32_t m = 0;
    if (desc.format == IndexFormat::Index32) {
        for (std::uint32_t i = start; i < start + count; ++i) {
            std::uint32_t v;
            // The data is held as bytes, and memcpy reads an index from them without alignment or
            // aliasing trouble.
            std::memcpy(&v, data.data() + std::size_t(i) * 4, 4);
            m = std::max(m, v);
        }
    } else {
        for (std::uint32_t i = start; i < start + count; ++i) {
            std::uint16_t v;
            std::memcpy(&v, data.data() + std::size_t(i) * 2, 2);
            m = std::max<std::uint32_t>(m, v);
        }
    }
    return m;
}

}  // namespace gfx
