// Compare-and-apply of GL state: the device's record of what it last set in GL.
//
// What it does: each Set* call compares the wanted value with the one GL already has
// (as far as this cache set it) and makes the GL call only when they differ. The cache
// assumes it is the only writer of these states in its context. Invalidate forgets
// everything, so the next Set* of each state applies again.
//
// The debug switch: with caching off (SetGlStateCacheEnabled(false), or the environment
// variable VORN_GL_NO_STATE_CACHE set to anything but 0 when the device is made) every
// Set* applies, which proves the cache hides no bug: pictures must not change.
//
// How it fails: it does not; GL errors are caught by GL_CHECK in checked builds.
#pragma once

#include "platform/gfx/gl_check.h"

#include "gl_api.h"  // the platform's GL: native/ or web/, chosen by CMake

#include <cstdint>

namespace gfx {

// Turns the compare step on or off for caches made from now on and for the live ones
// (they read the switch on every call). The default is on unless the environment says no.
void SetGlStateCacheEnabled(bool enabled);
bool GlStateCacheEnabled();

class GlStateCache {
public:
    GlStateCache();
    void Invalidate();

    void UseProgram(GLuint program) {
        if (Skip(program == cur.program)) return;
        cur.program = program;
        GL_CHECK(glUseProgram(program));
    }
    void BindVertexArray(GLuint vao) {
        if (Skip(vao == cur.vao)) return;
        cur.vao = vao;
        GL_CHECK(glBindVertexArray(vao));
    }
    void BindArrayBuffer(GLuint buffer) {
        if (Skip(buffer == cur.arrayBuffer)) return;
        cur.arrayBuffer = buffer;
        GL_CHECK(glBindBuffer(GL_ARRAY_BUFFER, buffer));
    }
    void BindDrawFramebuffer(GLuint fbo) {
        if (Skip(fbo == cur.drawFbo)) return;
        cur.drawFbo = fbo;
        GL_CHECK(glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo));
    }
    void BindReadFramebuffer(GLuint fbo) {
        if (Skip(fbo == cur.readFbo)) return;
        cur.readFbo = fbo;
        GL_CHECK(glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo));
    }
    void Viewport(GLint x, GLint y, GLsizei w, GLsizei h) {
        if (Skip(x == cur.vp[0] && y == cur.vp[1] && w == cur.vp[2] && h == cur.vp[3])) return;
        cur.vp[0] = x, cur.vp[1] = y, cur.vp[2] = w, cur.vp[3] = h;
        GL_CHECK(glViewport(x, y, w, h));
    }
    void BindTexture(unsigned unit, GLuint texture) {
        if (Skip(texture == cur.texture[unit])) return;
        cur.texture[unit] = texture;
        ActiveTexture(unit);
        GL_CHECK(glBindTexture(GL_TEXTURE_2D, texture));
    }
    // Binds a texture for editing (uploads) on the last unit, which no draw samples from.
    void BindTextureForUpload(GLuint texture) { BindTexture(kUploadUnit, texture); }
    void BindSampler(unsigned unit, GLuint sampler) {
        if (Skip(sampler == cur.sampler[unit])) return;
        cur.sampler[unit] = sampler;
        GL_CHECK(glBindSampler(unit, sampler));
    }
    // A texture about to be deleted is forgotten, so a new one with the same name binds.
    void ForgetTexture(GLuint texture) {
        for (auto& t : cur.texture)
            if (t == texture) t = kUnknown;
    }
    void ForgetBuffer(GLuint buffer) {
        if (cur.arrayBuffer == buffer) cur.arrayBuffer = kUnknown;
    }
    void ForgetVertexArray(GLuint vao) {
        if (cur.vao == vao) cur.vao = kUnknown;
    }
    void ForgetFramebuffer(GLuint fbo) {
        if (cur.drawFbo == fbo) cur.drawFbo = kUnknown;
        if (cur.readFbo == fbo) cur.readFbo = kUnknown;
    }

    void Enable(GLenum cap, bool on) {
        std::uint8_t& c = CapSlot(cap);
        if (Skip(c == (on ? 1 : 0))) return;
        c = on ? 1 : 0;
        if (on)
            GL_CHECK(glEnable(cap));
        else
            GL_CHECK(glDisable(cap));
    }
    void BlendFunc(GLenum src, GLenum dst) {
        if (Skip(src == cur.blendSrc && dst == cur.blendDst)) return;
        cur.blendSrc = src, cur.blendDst = dst;
        GL_CHECK(glBlendFunc(src, dst));
    }
    void DepthFunc(GLenum f) {
        if (Skip(f == cur.depthFunc)) return;
        cur.depthFunc = f;
        GL_CHECK(glDepthFunc(f));
    }
    void DepthMask(bool on) {
        if (Skip(cur.depthMask == (on ? 1u : 0u))) return;
        cur.depthMask = on ? 1 : 0;
        GL_CHECK(glDepthMask(on ? GL_TRUE : GL_FALSE));
    }
    void ColorMask(std::uint32_t bits) {
        if (Skip(bits == cur.colorMask)) return;
        cur.colorMask = bits;
        GL_CHECK(glColorMask(bits & 1, (bits >> 1) & 1, (bits >> 2) & 1, (bits >> 3) & 1));
    }
    void StencilFunc(GLenum f, GLint ref, GLuint mask) {
        if (Skip(f == cur.stencilFunc && ref == cur.stencilRef && mask == cur.stencilMask)) return;
        cur.stencilFunc = f, cur.stencilRef = ref, cur.stencilMask = mask;
        GL_CHECK(glStencilFunc(f, ref, mask));
    }
    void StencilOp(GLenum fail, GLenum zfail, GLenum pass) {
        if (Skip(fail == cur.stencilFail && zfail == cur.stencilZFail && pass == cur.stencilPass)) return;
        cur.stencilFail = fail, cur.stencilZFail = zfail, cur.stencilPass = pass;
        GL_CHECK(glStencilOp(fail, zfail, pass));
    }
    void StencilWriteMask(GLuint mask) {
        if (Skip(mask == cur.stencilWriteMask)) return;
        cur.stencilWriteMask = mask;
        GL_CHECK(glStencilMask(mask));
    }
    void CullFace(GLenum face) {
        if (Skip(face == cur.cullFace)) return;
        cur.cullFace = face;
        GL_CHECK(glCullFace(face));
    }
    void FrontFace(GLenum face) {
        if (Skip(face == cur.frontFace)) return;
        cur.frontFace = face;
        GL_CHECK(glFrontFace(face));
    }

    static constexpr unsigned kUnits = 9;       // 8 stages and the upload unit
    static constexpr unsigned kUploadUnit = 8;

private:
    static constexpr GLuint kUnknown = 0xFFFFFFFFu;

    bool Skip(bool same) const { return same && GlStateCacheEnabled(); }
    void ActiveTexture(unsigned unit) {
        if (Skip(unit == cur.activeUnit)) return;
        cur.activeUnit = unit;
        GL_CHECK(glActiveTexture(GL_TEXTURE0 + unit));
    }
    std::uint8_t& CapSlot(GLenum cap) {
        switch (cap) {
        case GL_BLEND: return cur.caps[0];
        case GL_DEPTH_TEST: return cur.caps[1];
        case GL_STENCIL_TEST: return cur.caps[2];
        case GL_CULL_FACE: return cur.caps[3];
        case GL_PROGRAM_POINT_SIZE: return cur.caps[4];
        case GL_DITHER: return cur.caps[5];
        case GL_MULTISAMPLE: return cur.caps[6];
        default: return cur.caps[7];
        }
    }

    struct State {
        GLuint program, vao, arrayBuffer, drawFbo, readFbo;
        GLint vp[4];
        GLuint texture[kUnits];
        GLuint sampler[kUnits];
        GLuint activeUnit;
        std::uint8_t caps[8];  // 0, 1, or 2 = unknown
        GLenum blendSrc, blendDst, depthFunc;
        GLuint depthMask, colorMask;
        GLenum stencilFunc;
        GLint stencilRef;
        GLuint stencilMask;
        GLenum stencilFail, stencilZFail, stencilPass;
        GLuint stencilWriteMask;
        GLenum cullFace, frontFace;
    } cur;
};

}  // namespace gfx
