// Shader generation for the fixed-function emulation.
//
// What it does: turns a ShaderKey (every piece of device state that changes the code:
// lighting set-up, fog, shading, point sprites, alpha test and the texture stages) into
// the GLSL source of a vertex and a fragment shader that reproduce the fixed-function
// pipeline. The source compiles as GLSL 3.30 core and, with the ES first line, as
// GLSL ES 3.00. Values that do not change the code (matrices, colours, fog distances,
// light records) are uniforms; ShaderUniforms names them.
//
// What it does not do: no GL calls; compiling and caching are program_cache's.
//
// How it fails: it does not. Unknown operation numbers generate the code of Disable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gfx {

// Vertex attribute locations of the one vertex layout.
enum VertexAttrib : std::uint32_t {
    AttribPosition = 0,
    AttribNormal = 1,
    AttribDiffuse = 2,
    AttribTex0 = 3,  // sets 0..3 at 3..6
    AttribCount = 7,
};

// Code of a stage's texture-coordinate source in StageKey::coordSource.
enum CoordSource : std::uint8_t {
    CoordSet0 = 0,  // 0..3: the vertex's texture-coordinate set
    CoordNormal = 0x10,
    CoordPosition = 0x20,
    CoordReflection = 0x30,
};

struct StageKey {
    std::uint8_t colorOp;
    std::uint8_t colorArg0, colorArg1, colorArg2;
    std::uint8_t alphaOp;
    std::uint8_t alphaArg0, alphaArg1, alphaArg2;
    std::uint8_t resultTemp;      // 1: the stage writes the temp register, not current
    std::uint8_t coordSource;     // CoordSource
    std::uint8_t transformCount;  // 0 off, 2..4 coordinates through the texture matrix
    std::uint8_t projected;       // 1: divide by the last transformed coordinate
    std::uint8_t hasTexture;      // 1: a texture is bound to the stage
};

// Every field is a byte, so the key has no padding and compares and hashes as bytes.
// Fields that do not matter (stages past stageCount, light types past lightCount) are 0.
struct ShaderKey {
    std::uint8_t lighting;
    std::uint8_t colorVertex;
    std::uint8_t localViewer;
    std::uint8_t normalizeNormals;
    std::uint8_t specular;      // add the lit specular after the stages
    std::uint8_t fog;           // linear vertex fog
    std::uint8_t flat;          // flat shading: colours from the provoking vertex
    std::uint8_t points;        // drawing points: write gl_PointSize
    std::uint8_t pointSprite;   // points sample with the sprite's own coordinates
    std::uint8_t pointScale;    // size scaled with the distance from the eye
    std::uint8_t alphaFunc;     // comparison of the alpha test; 0 = no alpha test
    std::uint8_t lightCount;    // enabled lights, 0..8
    std::uint8_t lightTypes[8]; // LightType of each enabled light, in slot order
    std::uint8_t stageCount;    // stages that run (the first disabled one and all after are cut)
    StageKey stages[8];

    bool operator==(const ShaderKey& other) const;
};
static_assert(sizeof(ShaderKey) == 21 + 8 * sizeof(StageKey));

std::size_t HashShaderKey(const ShaderKey& key);

struct ShaderSource {
    std::string vertex;
    std::string fragment;
};

enum class GlslDialect { Core330, Es300 };

// Whether a stage's colour operation reads its texture (a stage that does while no
// texture is bound is cut, with every later stage).
bool StageReadsTexture(const StageKey& stage);
// Whether the colour operation number is one the generator knows (others act as Disable).
bool StageColourOpKnown(std::uint8_t op);

ShaderSource GenerateShaders(const ShaderKey& key, GlslDialect dialect = GlslDialect::Core330);

// Uniform names used by the generated code.
namespace ShaderUniforms {
constexpr const char* WorldView = "u_worldView";       // mat4
constexpr const char* Projection = "u_projection";     // mat4
constexpr const char* NormalMatrix = "u_normalMatrix"; // mat3
constexpr const char* ViewAdjust = "u_viewAdjust";     // vec4 (y sign, x offset, y offset, viewport height)
constexpr const char* SpriteFlip = "u_spriteFlip";     // float, 1 while drawing into a flipped target
constexpr const char* MatDiffuse = "u_matDiffuse";
constexpr const char* MatAmbient = "u_matAmbient";
constexpr const char* MatSpecular = "u_matSpecular";
constexpr const char* MatEmissive = "u_matEmissive";
constexpr const char* MatPower = "u_matPower";
constexpr const char* GlobalAmbient = "u_globalAmbient";
constexpr const char* LightPosition = "u_lightPosition";   // vec3[8], camera space
constexpr const char* LightDirection = "u_lightDirection"; // vec3[8], camera space, unit
constexpr const char* LightDiffuse = "u_lightDiffuse";     // vec4[8]
constexpr const char* LightSpecular = "u_lightSpecular";   // vec4[8]
constexpr const char* LightAmbient = "u_lightAmbient";     // vec4[8]
constexpr const char* LightAttenuation = "u_lightAttenuation"; // vec4[8] (a0, a1, a2, range)
constexpr const char* LightSpot = "u_lightSpot";           // vec4[8] (cos half theta, cos half phi, falloff, 0)
constexpr const char* FogParams = "u_fogParams";           // vec2 (end, 1 / (end - start))
constexpr const char* FogColor = "u_fogColor";             // vec4
constexpr const char* TextureFactor = "u_textureFactor";   // vec4
constexpr const char* TextureMatrix = "u_textureMatrix";   // mat4[8]
constexpr const char* PointParams = "u_pointParams";       // vec4 (size, min, max, unused)
constexpr const char* PointScale = "u_pointScale";         // vec3 (A, B, C)
constexpr const char* AlphaRef = "u_alphaRef";             // float, 0..255
// Samplers are u_texture0 .. u_texture7, bound to texture units 0 .. 7.
}  // namespace ShaderUniforms

}  // namespace gfx
