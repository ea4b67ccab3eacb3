/*
 * Turns a shader key into a linked GL program and keeps it for reuse. A lookup that misses
 * generates both sources, compiles and links them, resolves the uniform locations, sets the
 * sampler units and stores the result; a later lookup with an equal key returns the stored entry.
 * A failed build is stored as a null entry. Building and destroying programs both call GL, so the
 * context must be current for either.
 */
#include "platform/gfx/program_cache.h"

#include "platform/gfx/gl_check.h"

#include <string>

namespace gfx {
namespace {

GLuint Compile(GLenum type, const std::string& source, std::string* error) {
    GLuint shader = GL_CHECK_VALUE(glCreateShader(type));
    const char* text = source.c_str();
    GL_CHECK(glShaderSource(shader, 1, &text, nullptr));
    GL_CHECK(glCompileShader(shader));
    GLint ok = 0;
    GL_CHECK(glGetShaderiv(shader, GL_COMPILE_STATUS, &ok));
    if (!ok) {
        GLint length = 0;
        GL_CHECK(glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length));
        // The reported length counts the terminating null and is 0 when there is no log, so the
        // buffer is held to at least one character.
        std::string log(length > 0 ? length : 1, '\0');
        GL_CHECK(glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data()));
        if (error) *error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + log;
        GL_CHECK(glDeleteShader(shader));
        return 0;
    }
    return shader;
}

}  // namespace

GLuint BuildProgram(const std::string& vertex, const std::string& fragment, std::string* error) {
    GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
    if (!vs) return 0;
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) {
        GL_CHECK(glDeleteShader(vs));
        return 0;
    }
    GLuint program = GL_CHECK_VALUE(glCreateProgram());
    GL_CHECK(glAttachShader(program, vs));
    GL_CHECK(glAttachShader(program, fs));
    GL_CHECK(glLinkProgram(program));
    // An attached shader is only marked for deletion here; GL frees it together with the program,
    // so from now on the program name is all there is to release, after a failed link too.
    GL_CHECK(glDeleteShader(vs));
    GL_CHECK(glDeleteShader(fs));
    GLint ok = 0;
    GL_CHECK(glGetProgramiv(program, GL_LINK_STATUS, &ok));
    if (!ok) {
        GLint length = 0;
        GL_CHECK(glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length));
        std::string log(length > 0 ? length : 1, '\0');
        GL_CHECK(glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, log.data()));
        if (error) *error = "link: " + log;
        GL_CHECK(glDeleteProgram(program));
        return 0;
    }
    return program;
}

ProgramCache::~ProgramCache() {
    for (auto& [key, program] : programs)
        if (program) glDeleteProgram(program->name);
}

GlProgram* ProgramCache::Get(const ShaderKey& key, std::string* error) {
    auto found = programs.find(key);
    if (found != programs.end()) return found->second.get();

    ++compiles;
    const ShaderSource source = GenerateShaders(key, ShaderDialect);
    GLuint name = BuildProgram(source.vertex, source.fragment, error);
    if (!name) {
        // The null entry makes later calls with this key return null at once and leave *error
        // untouched: only the first caller gets the log.
        programs.emplace(key, nullptr);
        return nullptr;
    }
    auto program = std::make_unique<GlProgram>();
    program->name = name;
    // The order must follow UniformSlot, since slot i receives the location of names[i].
    static const char* const names[USlotCount] = {
        ShaderUniforms::WorldView,      ShaderUniforms::Projection,      ShaderUniforms::NormalMatrix,
        ShaderUniforms::ViewAdjust,     ShaderUniforms::SpriteFlip,      ShaderUniforms::MatDiffuse,
        ShaderUniforms::MatAmbient,     ShaderUniforms::MatSpecular,     ShaderUniforms::MatEmissive,
        ShaderUniforms::MatPower,       ShaderUniforms::GlobalAmbient,   ShaderUniforms::LightPosition,
        ShaderUniforms::LightDirection, ShaderUniforms::LightDiffuse,    ShaderUniforms::LightSpecular,
        ShaderUniforms::LightAmbient,   ShaderUniforms::LightAttenuation, ShaderUniforms::LightSpot,
        ShaderUniforms::FogParams,      ShaderUniforms::FogColor,        ShaderUniforms::TextureFactor,
        ShaderUniforms::TextureMatrix,  ShaderUniforms::PointParams,     ShaderUniforms::PointScale,
        ShaderUniforms::AlphaRef,
    };
    for (std::uint32_t i = 0; i < USlotCount; ++i) program->location[i] = GL_CHECK_VALUE(glGetUniformLocation(name, names[i]));
    // glUniform1i writes to the program in use, so this one is bound first. It stays bound on
    // return, whereas a cache hit leaves the binding alone.
    GL_CHECK(glUseProgram(name));
    for (int unit = 0; unit < 8; ++unit) {
        const std::string sampler = "u_texture" + std::to_string(unit);
        GLint loc = GL_CHECK_VALUE(glGetUniformLocation(name, sampler.c_str()));
        if (loc >= 0) GL_CHECK(glUniform1i(loc, unit));
    }
    // Taken before ownership moves into the map. The pointer survives a rehash because the program
    // itself lives on the heap.
    GlProgram* result = program.get();
    programs.emplace(key, std::move(program));
    return result;
}

}  // namespace gfx
