// The cache of generated GL programs, one per ShaderKey.
//
// What it does: compiles and links the shaders that shader_gen makes for a key the first
// time the key is asked for, looks up the uniform locations once, binds the samplers to
// texture units 0..7, and keeps the program for the life of the cache. Each program
// remembers which generation of each uniform group it last received, so the device
// uploads a group only when it changed since that program last saw it.
//
// What it does not do: no uniform values; the device uploads them.
//
// How it fails: Get returns null (and the compiler's log in *error) when a program does
// not compile or link; the failure is remembered so it is not compiled again.
#pragma once

#include "platform/gfx/shader_gen.h"

#include "gl_api.h"  // the platform's GL: native/ or web/, chosen by CMake

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace gfx {

// Uniform groups: uploaded together, each with its own generation counter.
enum UniformGroup : std::uint32_t {
    GroupTransform,  // world-view, projection, normal matrix
    GroupViewport,   // y sign, half-pixel offsets, viewport height, sprite flip
    GroupMaterial,
    GroupAmbient,
    GroupLights,
    GroupFog,
    GroupTextureFactor,
    GroupTextureMatrix,
    GroupPoint,
    GroupAlphaRef,
    GroupCount,
};

enum UniformSlot : std::uint32_t {
    UWorldView,
    UProjection,
    UNormalMatrix,
    UViewAdjust,
    USpriteFlip,
    UMatDiffuse,
    UMatAmbient,
    UMatSpecular,
    UMatEmissive,
    UMatPower,
    UGlobalAmbient,
    ULightPosition,
    ULightDirection,
    ULightDiffuse,
    ULightSpecular,
    ULightAmbient,
    ULightAttenuation,
    ULightSpot,
    UFogParams,
    UFogColor,
    UTextureFactor,
    UTextureMatrix,
    UPointParams,
    UPointScale,
    UAlphaRef,
    USlotCount,
};

struct GlProgram {
    GLuint name = 0;
    GLint location[USlotCount] = {};   // -1 where the program does not use the uniform
    std::uint32_t seen[GroupCount] = {}; // generation of each group last uploaded (0 = never)
};

class ProgramCache {
public:
    ProgramCache() = default;
    ProgramCache(const ProgramCache&) = delete;
    ProgramCache& operator=(const ProgramCache&) = delete;
    // Deletes the GL programs: the cache's GL context must be current.
    ~ProgramCache();

    GlProgram* Get(const ShaderKey& key, std::string* error);
    std::size_t Size() const { return programs.size(); }
    // Programs compiled so far (misses), for tests and benchmarks.
    std::size_t CompileCount() const { return compiles; }

private:
    struct KeyHash {
        std::size_t operator()(const ShaderKey& k) const { return HashShaderKey(k); }
    };
    std::unordered_map<ShaderKey, std::unique_ptr<GlProgram>, KeyHash> programs;  // null = failed to build
    std::size_t compiles = 0;
};

// Compiles and links a vertex and a fragment shader; 0 and the log in *error on failure.
GLuint BuildProgram(const std::string& vertex, const std::string& fragment, std::string* error);

}  // namespace gfx
