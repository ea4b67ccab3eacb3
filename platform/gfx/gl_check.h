// GL call checking. With the compile definition VORN_GL_CHECKS, and in every debug build
// (no NDEBUG), each call wrapped in GL_CHECK(...) is followed by glGetError; an error stops the program with the call's
// text, the error's name, the file and the line. Without it the wrapper is the bare call.
#pragma once

#include <epoxy/gl.h>

namespace gfx {
// Reports the first pending GL error after `call` and aborts; does nothing when none.
void CheckGlError(const char* call, const char* file, int line);
const char* GlErrorName(GLenum error);
}  // namespace gfx

#if defined(VORN_GL_CHECKS) || !defined(NDEBUG)
#define GL_CHECK(call)                                   \
    do {                                                 \
        call;                                            \
        ::gfx::CheckGlError(#call, __FILE__, __LINE__);  \
    } while (0)
#else
#define GL_CHECK(call) \
    do {               \
        call;          \
    } while (0)
#endif
