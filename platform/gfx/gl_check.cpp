/*
 * Holds the flag that the GL_CHECK macros test, and turns a pending GL error into a message on
 * stderr and an abort.
 */
#include "platform/gfx/gl_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gfx {

namespace {

bool GlChecksAtStart()
{
#if defined(VORN_GL_CHECKS) || !defined(NDEBUG)
    return true;
#else
    const char* value = std::getenv("VORN_GL_CHECKS");
    // Unset, empty and exactly "0" leave checking off; other text, even "00", turns it on.
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
#endif
}

}  // namespace

bool glChecksOn = GlChecksAtStart();

void SetGlChecks(bool on) { glChecksOn = on; }

const char* GlErrorName(GLenum error) {
    switch (error) {
    case GL_NO_ERROR: return "GL_NO_ERROR";
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    default: return "unknown GL error";
    }
}

void CheckGlError(const char* call, const char* file, int line) {
    // GL keeps an error until it is read, so the one found here may come from an earlier call that
    // was not checked.
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    std::fprintf(stderr, "%s:%d: %s failed with %s\n", file, line, call, GlErrorName(error));
    std::abort();
}

}  // namespace gfx
