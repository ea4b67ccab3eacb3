// The GL the device draws with, browser side: WebGL2 (OpenGL ES 3.0) through emscripten's GLES3 headers. CMake
// puts this folder on the include path of the browser build instead of platform/gfx/native/.
//
// Where WebGL2 lacks what desktop GL gives, the switches below are off and the device goes without:
//  - flat shading takes the last vertex of each triangle (GL ES has no glProvokingVertex);
//  - X8 render-target textures read their alpha as written (no texture swizzle in WebGL2; the show draws into
//    none);
//  - the browser paces frames itself (WebGL2 allows no waiting on a fence);
//  - frames are read back only in one piece (WebGL2 maps no buffer);
//  - point sizes come from the vertex shader and multisampling is on without being asked.
#pragma once

#include <GLES3/gl3.h>

#include "platform/gfx/shader_gen.h"

// Names of desktop GL that the device's code mentions behind the switches below; never reached here.
#ifndef GL_TEXTURE_SWIZZLE_A
#define GL_TEXTURE_SWIZZLE_A 0x8E45
#endif
#ifndef GL_PROGRAM_POINT_SIZE
#define GL_PROGRAM_POINT_SIZE 0x8642
#endif
#ifndef GL_MULTISAMPLE
#define GL_MULTISAMPLE 0x809D
#endif
#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_UNSIGNED_INT_8_8_8_8_REV
#define GL_UNSIGNED_INT_8_8_8_8_REV 0x8367
#endif

// A draw with a base vertex: desktop GL only. The engine never asks for one (its base vertex is always 0), and
// here it draws nothing.
inline void glDrawElementsBaseVertex(GLenum, GLsizei, GLenum, const void*, GLint) {}

// Mapping a buffer: WebGL2 has none, so the read-back in the background is off here (ReadBackInBackground) and the
// device never reaches these; they stand in so that the read-back compiles and links.
#define glMapBufferRange(target, offset, length, access) (static_cast<void*>(nullptr))
#define glUnmapBuffer(target) (GLboolean(GL_FALSE))

namespace gfx {

constexpr GlslDialect ShaderDialect = GlslDialect::Es300;
constexpr bool FlatShadingFromFirstVertex = false;
constexpr bool AlphaSwizzle = false;
constexpr bool PaceFramesWithFences = false;
constexpr bool ReadBackInBackground = false;

inline void SetDesktopOnlyState(bool) {}

inline void ClearDepthValue(float z) { glClearDepthf(z); }

}  // namespace gfx
