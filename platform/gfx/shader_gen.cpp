/*
 * Writes GLSL source text for a fixed-function style pipeline described by a ShaderKey. The vertex
 * shader transforms, lights and fogs each vertex and prepares texture coordinates; the fragment
 * shader runs the texture stages in order, then adds specular, fog and the alpha test. Both are
 * built from the same key, and their varyings must be declared under the same conditions in each
 * or the program will not link. Key fields decide which lines are emitted, while values that
 * change without a new program arrive as uniforms. Nothing here calls GL.
 */
#include "platform/gfx/shader_gen.h"

#include "platform/gfx/device.h"

#include <cstring>
#include <string>

namespace gfx {

// Equality and hash both work on the raw bytes, so every byte must be set, including those of
// stages beyond stageCount. Two keys that differ only in such an unused entry count as different
// and are built separately.
bool ShaderKey::operator==(const ShaderKey& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }

std::size_t HashShaderKey(const ShaderKey& key) {
    // FNV-1a over the key's bytes: the key is small and has no padding.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&key);
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < sizeof key; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    // Where size_t has 32 bits, the cast keeps the low half of the hash.
    return static_cast<std::size_t>(h);
}

namespace {

std::string Num(int i) { return std::to_string(i); }

// A stage argument as a vec4 expression.
std::string ArgExpr(std::uint8_t arg, int stage) {
    std::string e;
    switch (arg & TextureArg::SelectMask) {
    case TextureArg::Diffuse: e = "diffuse"; break;
    case TextureArg::Current: e = "current"; break;
    case TextureArg::Texture: e = "tex" + Num(stage); break;
    case TextureArg::TFactor: e = "u_textureFactor"; break;
    case TextureArg::Specular: e = "specular"; break;
    case TextureArg::Temp: e = "temp"; break;
    default: e = "vec4(0.0)"; break;
    }
    // The complement is applied before the alpha is replicated. A texture argument with both flags
    // on stage 2 becomes vec4(((vec4(1.0) - tex2)).a), that is, one minus the texture's alpha in
    // all four channels.
    if (arg & TextureArg::Complement) e = "(vec4(1.0) - " + e + ")";
    if (arg & TextureArg::AlphaReplicate) e = "vec4((" + e + ").a)";
    return e;
}

// The operation's formula on arguments named A0, A1, A2 (vec4) with the channel
// selection sw (".rgb" or ".a"). Empty for operations that generate Disable.
std::string OpExpr(std::uint8_t op, int stage, const std::string& sw, bool colour) {
    // The returned text refers to A0, A1, A2, texN and current, which FragmentShader declares in
    // the block of the stage before it inserts the formula. The colour flag matters only to
    // operations whose colour and alpha formulas differ by more than the channel selection.
    const std::string a0 = "A0" + sw, a1 = "A1" + sw, a2 = "A2" + sw;
    const std::string t = "tex" + Num(stage);
    switch (op) {
    case TextureOp::SelectArg1: return a1;
    case TextureOp::SelectArg2: return a2;
    case TextureOp::Modulate: return a1 + " * " + a2;
    case TextureOp::Modulate2x: return a1 + " * " + a2 + " * 2.0";
    case TextureOp::Modulate4x: return a1 + " * " + a2 + " * 4.0";
    case TextureOp::Add: return a1 + " + " + a2;
    case TextureOp::AddSigned: return a1 + " + " + a2 + " - 0.5";
    case TextureOp::AddSigned2x: return "(" + a1 + " + " + a2 + " - 0.5) * 2.0";
    case TextureOp::Subtract: return a1 + " - " + a2;
    case TextureOp::AddSmooth: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    // mix(x, y, t) gives x at t = 0 and y at t = 1, so the arguments are swapped here: a blend
    // alpha of 1 selects argument 1 and 0 selects argument 2.
    case TextureOp::BlendDiffuseAlpha: return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
    case TextureOp::BlendTextureAlpha: return "mix(" + a2 + ", " + a1 + ", " + t + ".a)";
    case TextureOp::BlendFactorAlpha: return "mix(" + a2 + ", " + a1 + ", u_textureFactor.a)";
    case TextureOp::BlendTextureAlphaPM: return a1 + " + " + a2 + " * (1.0 - " + t + ".a)";
    case TextureOp::BlendCurrentAlpha: return "mix(" + a2 + ", " + a1 + ", current.a)";
    // Operations 18 to 21 mix an alpha into the colour formula. For the alpha channel they just
    // pass argument 1 on.
    case 18: return colour ? "A1.rgb + A1.a * A2.rgb" : a1;                  // modulate alpha, add colour
    case 19: return colour ? "A1.rgb * A2.rgb + A1.a" : a1;                  // modulate colour, add alpha
    case 20: return colour ? "(1.0 - A1.a) * A2.rgb + A1.rgb" : a1;          // modulate inverse alpha, add colour
    case 21: return colour ? "(vec3(1.0) - A1.rgb) * A2.rgb + A1.a" : a1;    // modulate inverse colour, add alpha
    // Each channel is expanded from 0..1 to -1..1 before the product. The colour (0.5, 0.5, 1.0)
    // stands for the vector (0, 0, 1), and its product with itself is 1. The alpha form uses the
    // rgb channels as well and yields a single float.
    case 24:  // dot product of signed arguments, replicated
        return colour ? "vec3(dot(A1.rgb * 2.0 - 1.0, A2.rgb * 2.0 - 1.0))"
                      : "dot(A1.rgb * 2.0 - 1.0, A2.rgb * 2.0 - 1.0)";
    case 25: return a0 + " + " + a1 + " * " + a2;  // multiply-add
    case TextureOp::Lerp: return a0 + " * " + a1 + " + (1.0 - " + a0 + ") * " + a2;
    // The empty string marks an operation with no formula; FragmentShader then lets the channel of
    // current pass through.
    default: return "";
    }
}

bool ColourOpKnown(std::uint8_t op) { return !OpExpr(op, 0, ".rgb", true).empty(); }

std::string Header(GlslDialect dialect) {
    // The version directive has to come first in the source. GLSL ES has no default float
    // precision in fragment shaders, so it is stated for both stages.
    if (dialect == GlslDialect::Es300) return "#version 300 es\nprecision highp float;\nprecision highp int;\n";
    return "#version 330 core\n";
}

std::string CoordExpr(const StageKey& s) {
    // The high four bits choose a generated coordinate and the low four a vertex set, so 0x02
    // reads a_tex2. P and N are in view space by the time this expression is used.
    switch (s.coordSource & 0xF0) {
    case CoordNormal: return "vec4(N, 1.0)";
    case CoordPosition: return "vec4(P, 1.0)";
    case CoordReflection: return "vec4(reflect(normalize(P), N), 1.0)";
    default: break;
    }
    const int set = s.coordSource & 0x0F;
    // Only a_tex0 to a_tex3 are declared, so a higher set number reads as coordinate (0, 0). The
    // 1.0 in third place lets the third column of a texture matrix act as the translation for
    // two-component coordinates; the 0.0 after it switches the fourth column off.
    if (set > 3) return "vec4(0.0, 0.0, 1.0, 0.0)";
    return "vec4(a_tex" + Num(set) + ", 1.0, 0.0)";
}

std::string VertexShader(const ShaderKey& k, GlslDialect dialect) {
    std::string s = Header(dialect);
    const std::string flat = k.flat ? "flat " : "";
    s += "layout(location = 0) in vec3 a_position;\n"
         "layout(location = 1) in vec3 a_normal;\n"
         "layout(location = 2) in vec4 a_diffuse;\n"
         "layout(location = 3) in vec2 a_tex0;\n"
         "layout(location = 4) in vec2 a_tex1;\n"
         "layout(location = 5) in vec2 a_tex2;\n"
         "layout(location = 6) in vec2 a_tex3;\n"
         "uniform mat4 u_worldView;\n"
         "uniform mat4 u_projection;\n"
         "uniform mat3 u_normalMatrix;\n"
         "uniform vec4 u_viewAdjust;\n";
    s += flat + "out vec4 v_diffuse;\n" + flat + "out vec4 v_specular;\n";
    if (k.fog) s += "uniform vec2 u_fogParams;\nout float v_fog;\n";
    if (k.lighting) {
        s += "uniform vec4 u_matDiffuse;\nuniform vec4 u_matAmbient;\nuniform vec4 u_matSpecular;\n"
             "uniform vec4 u_matEmissive;\nuniform float u_matPower;\nuniform vec4 u_globalAmbient;\n";
        if (k.lightCount > 0) {
            s += "uniform vec3 u_lightPosition[8];\nuniform vec3 u_lightDirection[8];\n"
                 "uniform vec4 u_lightDiffuse[8];\nuniform vec4 u_lightSpecular[8];\nuniform vec4 u_lightAmbient[8];\n"
                 "uniform vec4 u_lightAttenuation[8];\nuniform vec4 u_lightSpot[8];\n";
        }
    }
    if (k.points) s += "uniform vec4 u_pointParams;\nuniform vec3 u_pointScale;\n";
    bool anyTexMatrix = false;
    for (int i = 0; i < k.stageCount; ++i) {
        if (k.stages[i].transformCount) anyTexMatrix = true;
        // Point sprites take their coordinate from gl_PointCoord, so neither shader declares v_tex
        // for them.
        if (!k.pointSprite) s += "out vec4 v_tex" + Num(i) + ";\n";
    }
    if (anyTexMatrix) s += "uniform mat4 u_textureMatrix[8];\n";

    s += "void main() {\n"
         "    vec4 pc = u_worldView * vec4(a_position, 1.0);\n"
         "    vec3 P = pc.xyz;\n"
         "    vec3 N = u_normalMatrix * a_normal;\n";
    if (k.normalizeNormals) s += "    N = normalize(N);\n";
    // The vertex colour arrives with blue in its first component, as in packed ARGB bytes; the
    // swizzle puts it into r, g, b, a order for the rest of the shader.
    s += "    vec4 vcol = a_diffuse.bgra;\n";
    if (k.lighting) {
        const bool cv = k.colorVertex != 0;
        // With colorVertex the vertex colour replaces only the material's diffuse term, including
        // its alpha. Ambient, specular and emissive still come from the material.
        s += std::string("    vec4 Cd = ") + (cv ? "vcol" : "u_matDiffuse") + ";\n";
        s += "    vec3 amb = u_globalAmbient.rgb;\n"
             "    vec3 dif = vec3(0.0);\n"
             "    vec3 spe = vec3(0.0);\n";
        for (int i = 0; i < k.lightCount; ++i) {
            const std::string I = "[" + Num(i) + "]";
            s += "    {\n";
            if (k.lightTypes[i] == LightType::Directional) {
                // The extra opening brace stands in for the range test of the other light types,
                // so that the shared text below closes the same number of blocks. The direction is
                // used without normalizing and has to arrive at unit length.
                s += "        vec3 L = -u_lightDirection" + I + ";\n        float att = 1.0;\n        {\n";
            } else {
                // Beyond the range in at.w the light adds nothing, not even ambient. Inside it the
                // strength is 1 / (x + y*d + z*d*d): with (1, 0, 0.25) and d = 2 that is 1 / (1 +
                // 0 + 1) = 0.5.
                s += "        vec3 Lv = u_lightPosition" + I + " - P;\n"
                     "        float d = length(Lv);\n"
                     "        vec4 at = u_lightAttenuation" + I + ";\n"
                     "        if (d <= at.w) {\n"
                     "        vec3 L = Lv / d;\n"
                     "        float att = 1.0 / (at.x + at.y * d + at.z * d * d);\n";
                if (k.lightTypes[i] == LightType::Spot) {
                    // rho is the cosine of the angle between the spot's axis and the ray to the
                    // vertex. Above sp.x the light is full, at or below sp.y it is dark, and
                    // between them it falls off with exponent sp.z. With (0.9, 0.7, 1), rho = 0.8
                    // gives 0.5. The test against sp.y also keeps pow from getting a negative
                    // base.
                    s += "        vec4 sp = u_lightSpot" + I + ";\n"
                         "        float rho = dot(-L, u_lightDirection" + I + ");\n"
                         "        float spot = rho > sp.x ? 1.0 : (rho <= sp.y ? 0.0 : pow((rho - sp.y) / (sp.x - sp.y), sp.z));\n"
                         "        att *= spot;\n";
                }
            }
            // Ambient is added before the facing test, so it also reaches vertices turned away
            // from the light; diffuse and specular need NL > 0.
            s += "        amb += u_lightAmbient" + I + ".rgb * att;\n"
                 "        float NL = dot(N, L);\n"
                 "        if (NL > 0.0) {\n"
                 "            dif += u_lightDiffuse" + I + ".rgb * NL * att;\n";
            // The eye sits at the origin of view space. A local viewer takes the true direction
            // from the vertex to it; otherwise the constant (0, 0, -1) is used, which saves a
            // normalize per light.
            if (k.localViewer)
                s += "            vec3 H = normalize(normalize(-P) + L);\n";
            else
                s += "            vec3 H = normalize(L + vec3(0.0, 0.0, -1.0));\n";
            s += "            float NH = dot(N, H);\n"
                 "            if (NH > 0.0) spe += u_lightSpecular" + I + ".rgb * pow(NH, u_matPower) * att;\n"
                 "        }\n"
                 "        }\n"
                 "    }\n";
        }
        s += "    v_diffuse = vec4(clamp(u_matEmissive.rgb + u_matAmbient.rgb * amb + Cd.rgb * dif, 0.0, 1.0), clamp(Cd.a, 0.0, 1.0));\n"
             "    v_specular = vec4(clamp(u_matSpecular.rgb * spe, 0.0, 1.0), 0.0);\n";
    } else {
        s += "    v_diffuse = vcol;\n"
             "    v_specular = vec4(0.0);\n";
    }
    // v_fog is 1 for no fog and 0 for full fog. With u_fogParams = (100, 0.02), a depth of 75
    // gives 25 * 0.02 = 0.5, and depths up to 50 stay clear.
    if (k.fog) s += "    v_fog = clamp((u_fogParams.x - abs(P.z)) * u_fogParams.y, 0.0, 1.0);\n";
    if (!k.pointSprite) {
        for (int i = 0; i < k.stageCount; ++i) {
            const StageKey& st = k.stages[i];
            const std::string v = "v_tex" + Num(i);
            s += "    " + v + " = " + CoordExpr(st) + ";\n";
            if (st.transformCount) s += "    " + v + " = u_textureMatrix[" + Num(i) + "] * " + v + ";\n";
            // For three coordinates, a matrix result of (2, 4, 8) is stored as (2, 4, 0, 8) and
            // sampled at (0.25, 0.5). The projected flag counts only together with a transform;
            // without one the divisor is 1.
            if (st.transformCount && st.projected) {
                // Divide by the last coordinate the matrix produced (interpolated per pixel
                // as the fragment divides again, so store the divisor in w).
                const char* last = st.transformCount == 2 ? "y" : (st.transformCount == 3 ? "z" : "w");
                s += "    " + v + " = vec4(" + v + ".xy, 0.0, " + v + "." + last + ");\n";
            } else {
                s += "    " + v + " = vec4(" + v + ".xy, 0.0, 1.0);\n";
            }
        }
    }
    if (k.points) {
        s += "    float size = u_pointParams.x;\n";
        // A scaled size shrinks with the distance De from the eye. With u_viewAdjust.w = 480, size
        // 0.1 and scale factors (0, 0, 1), a point at distance 4 gets 480 * 0.1 * 0.25 = 12
        // pixels. The clamp that follows applies to unscaled sizes too.
        if (k.pointScale)
            s += "    float De = length(P);\n"
                 "    size = u_viewAdjust.w * size * sqrt(1.0 / (u_pointScale.x + u_pointScale.y * De + u_pointScale.z * De * De));\n";
        s += "    gl_PointSize = clamp(size, u_pointParams.y, u_pointParams.z);\n";
    }
    // The projection gives depth 0..w, while GL clips to -w..w, so z = 0 maps to -w and z = w
    // stays w. The offset is multiplied by clip.w so that it is a constant shift after the
    // perspective divide, and it comes after the y flip so that its own sign is kept.
    s += "    vec4 clip = u_projection * pc;\n"
         "    clip.z = 2.0 * clip.z - clip.w;\n"
         "    clip.y *= u_viewAdjust.x;\n"
         "    clip.xy += u_viewAdjust.yz * clip.w;\n"
         "    gl_Position = clip;\n"
         "}\n";
    return s;
}

// Which of a stage's arguments an operation reads (bit 0: arg0, 1: arg1, 2: arg2).
unsigned ArgsRead(std::uint8_t op) {
    // This must agree with the formulas in OpExpr. An operation that uses A0 but is not listed
    // with 25 and Lerp would find a texture in argument 0 replaced by zero.
    switch (op) {
    case TextureOp::SelectArg1: return 2;
    case TextureOp::SelectArg2: return 4;
    case 25:
    case TextureOp::Lerp: return 7;
    default: return 6;
    }
}

bool ReadsTexture(std::uint8_t op, std::uint8_t a0, std::uint8_t a1, std::uint8_t a2) {
    // These two formulas use the texture's alpha directly, whatever their arguments name.
    if (op == TextureOp::BlendTextureAlpha || op == TextureOp::BlendTextureAlphaPM) return true;
    const unsigned used = ArgsRead(op);
    auto tex = [](std::uint8_t a) { return (a & TextureArg::SelectMask) == TextureArg::Texture; };
    return ((used & 1) && tex(a0)) || ((used & 2) && tex(a1)) || ((used & 4) && tex(a2));
}

std::string FragmentShader(const ShaderKey& k, GlslDialect dialect) {
    std::string s = Header(dialect);
    const std::string flat = k.flat ? "flat " : "";
    s += flat + "in vec4 v_diffuse;\n" + flat + "in vec4 v_specular;\n";
    if (k.fog) s += "in float v_fog;\nuniform vec4 u_fogColor;\n";
    if (k.alphaFunc) s += "uniform float u_alphaRef;\n";
    if (k.pointSprite) s += "uniform float u_spriteFlip;\n";
    s += "uniform vec4 u_textureFactor;\n";
    for (int i = 0; i < k.stageCount; ++i) {
        if (!k.pointSprite) s += "in vec4 v_tex" + Num(i) + ";\n";
        if (k.stages[i].hasTexture) s += "uniform sampler2D u_texture" + Num(i) + ";\n";
    }
    // The running colour starts as the vertex colour, so a key without stages outputs it
    // unchanged.
    s += "out vec4 fragColor;\n"
         "void main() {\n"
         "    vec4 diffuse = v_diffuse;\n"
         "    vec4 specular = v_specular;\n"
         "    vec4 current = diffuse;\n"
         "    vec4 temp = vec4(0.0);\n";
    if (k.pointSprite) s += "    vec2 spriteCoord = vec2(gl_PointCoord.x, mix(gl_PointCoord.y, 1.0 - gl_PointCoord.y, u_spriteFlip));\n";
    for (int i = 0; i < k.stageCount; ++i) {
        const StageKey& st = k.stages[i];
        const std::string I = Num(i);
        // Each stage gets its own block, so names such as A0, rgb and a can be declared again in
        // the next one.
        s += "    {\n";
        const bool texUsed = ReadsTexture(st.colorOp, st.colorArg0, st.colorArg1, st.colorArg2) ||
                             ReadsTexture(st.alphaOp, st.alphaArg0, st.alphaArg1, st.alphaArg2);
        // A missing texture reads as zero; so does an unused one (not sampled at all).
        if (texUsed && st.hasTexture) {
            std::string coord;
            if (k.pointSprite)
                coord = "spriteCoord";
            else if (st.transformCount && st.projected)
                coord = "v_tex" + I + ".xy / v_tex" + I + ".w";
            else
                coord = "v_tex" + I + ".xy";
            s += "        vec4 tex" + I + " = texture(u_texture" + I + ", " + coord + ");\n";
        } else {
            // The variable is declared even when nothing is sampled, because an argument
            // expression may still name it.
            s += "        vec4 tex" + I + " = vec4(0.0);\n";
        }
        std::string colour, alpha;
        // Colour and alpha are both computed before the result is stored, so the alpha half still
        // sees current as the previous stage left it. Each stage clamps its result: Modulate2x of
        // 0.8 and 0.9 gives 1.44 and is stored as 1.0.
        s += "        vec4 A0 = " + ArgExpr(st.colorArg0, i) + ";\n"
             "        vec4 A1 = " + ArgExpr(st.colorArg1, i) + ";\n"
             "        vec4 A2 = " + ArgExpr(st.colorArg2, i) + ";\n"
             "        vec3 rgb = " + (ColourOpKnown(st.colorOp) ? "clamp(" + OpExpr(st.colorOp, i, ".rgb", true) + ", 0.0, 1.0)" : std::string("current.rgb")) + ";\n";
        const std::string aop = OpExpr(st.alphaOp, i, ".a", false);
        if (aop.empty()) {
            // Alpha disabled on a running stage: the alpha passes through.
            s += "        float a = current.a;\n";
        } else {
            s += "        A0 = " + ArgExpr(st.alphaArg0, i) + ";\n"
                 "        A1 = " + ArgExpr(st.alphaArg1, i) + ";\n"
                 "        A2 = " + ArgExpr(st.alphaArg2, i) + ";\n"
                 "        float a = clamp(" + aop + ", 0.0, 1.0);\n";
        }
        // A stage that writes temp leaves current as it was, and only current reaches the output,
        // so a later stage has to read temp back.
        s += std::string("        ") + (st.resultTemp ? "temp" : "current") + " = vec4(rgb, a);\n";
        s += "    }\n";
    }
    // Specular is added after the stages, so textures do not darken it, and before fog, so
    // highlights fade with distance too.
    if (k.specular && k.lighting) s += "    current.rgb = min(current.rgb + specular.rgb, vec3(1.0));\n";
    if (k.fog) s += "    current.rgb = mix(u_fogColor.rgb, current.rgb, v_fog);\n";
    if (k.alphaFunc) {
        // The index is alphaFunc itself, and 0 never gets here. Alpha is rounded to a whole number
        // from 0 to 255, so u_alphaRef must use that scale and the equality tests are exact: 0.5
        // becomes 128, which passes a >= r for r = 128 but not a > r.
        static const char* const tests[] = {"", "false", "a < r", "a == r", "a <= r", "a > r", "a != r", "a >= r", "true"};
        const char* test = k.alphaFunc <= 8 ? tests[k.alphaFunc] : "true";
        s += "    float a = floor(current.a * 255.0 + 0.5);\n"
             "    float r = u_alphaRef;\n"
             "    if (!(" + std::string(test) + ")) discard;\n";
    }
    s += "    fragColor = current;\n"
         "}\n";
    return s;
}

}  // namespace

bool StageReadsTexture(const StageKey& st) {
    // Only the colour half is examined; a stage that uses its texture for alpha alone gives false
    // here, though FragmentShader still samples it.
    return ReadsTexture(st.colorOp, st.colorArg0, st.colorArg1, st.colorArg2);
}

bool StageColourOpKnown(std::uint8_t op) { return ColourOpKnown(op); }

ShaderSource GenerateShaders(const ShaderKey& key, GlslDialect dialect) {
    return {VertexShader(key, dialect), FragmentShader(key, dialect)};
}

}  // namespace gfx
