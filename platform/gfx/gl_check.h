// GL call checking. Each call wrapped in GL_CHECK(...) (or, for a call whose result is used,
// GL_CHECK_VALUE(...)) is followed by glGetError while checking is on; an error stops the
// program with the call's text, the error's name, the file and the line.
//
// Checking is on in debug builds (no NDEBUG) and in builds with the compile definition
// VORN_GL_CHECKS; in other builds it is on when the environment variable VORN_GL_CHECKS is
// set to anything but "" or "0" when the program starts. The test runs set it for every test,
// so a GL error in any test or in a capture fails loudly. While it is off a wrapped call costs
// one test of a flag.
#pragma once

#include "gl_api.h"  // the platform's GL: native/ or web/, chosen by CMake

namespace gfx {
// Reports the first pending GL error after `call` and aborts; does nothing when none.
void CheckGlError(const char* call, const char* file, int line);
const char* GlErrorName(GLenum error);

// Whether wrapped calls are checked; set at start-up as described above.
extern bool glChecksOn;
// Turns checking on or off from here on (tests).
void SetGlChecks(bool on);

template <class T>
T CheckedGlValue(T value, const char* call, const char* file, int line)
{
    if (glChecksOn) CheckGlError(call, file, line);
    return value;
}
}  // namespace gfx

#define GL_CHECK(call)                                                          \
    do {                                                                        \
        call;                                                                   \
        if (::gfx::glChecksOn) ::gfx::CheckGlError(#call, __FILE__, __LINE__); \
    } while (0)

#define GL_CHECK_VALUE(call) ::gfx::CheckedGlValue((call), #call, __FILE__, __LINE__)
