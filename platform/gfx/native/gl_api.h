// The GL the device draws with, desktop side: OpenGL 3.3 core through libepoxy. CMake puts this folder on the
// include path of native builds; the browser build takes platform/gfx/web/gl_api.h (WebGL2) instead.
//
// Besides the GL headers it names the few places where desktop GL and WebGL2 differ, as switches and small calls
// that the device uses, so the device's own code is the same for both.
#pragma once

#include <epoxy/gl.h>

#include "platform/gfx/shader_gen.h"

namespace gfx {

// The generated programs' GLSL.
constexpr GlslDialect ShaderDialect = GlslDialect::Core330;
// Flat shading takes the first vertex of each triangle, as the emulated device does; GL's default is the last.
// Desktop GL can switch (glProvokingVertex); GLSL ES cannot.
constexpr bool FlatShadingFromFirstVertex = true;
// An X8 render-target texture reads alpha as one through the texture's alpha swizzle.
constexpr bool AlphaSwizzle = true;
// Present waits, through a fence, until the frame before is drawn (a swap chain of two buffers): nothing else holds
// a headless run back.
constexpr bool PaceFramesWithFences = true;
// The back buffer can be copied into a pixel pack buffer and mapped later, so a frame is read while the next is
// drawn.
constexpr bool ReadBackInBackground = true;

// Fixed state of a new context: point sizes from the vertex shader and multisampling switched on, flat shading's
// provoking vertex.
inline void SetDesktopOnlyState(bool multisample)
{
    glEnable(GL_PROGRAM_POINT_SIZE);
    if (multisample) glEnable(GL_MULTISAMPLE);
    if (FlatShadingFromFirstVertex) glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
}

inline void ClearDepthValue(float z) { glClearDepth(z); }

}  // namespace gfx
