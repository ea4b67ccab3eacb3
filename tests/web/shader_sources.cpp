// web-shader-sources LIST: the GLSL ES 3.00 programs that the shader generator makes for every draw set-up of a
// draw set-ups list (data/drawsetups.cache), as JSON for the browser test, which compiles each one with WebGL2 and
// names any set-up whose program does not build.
//
// Output: [{"setup": N, "name": "...", "vertex": "...", "fragment": "..."}, ...] in the list's order; N counts
// from 0. Exit 1 (and a line on standard error) when the list cannot be read or holds no set-up.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/gfx/draw_setup.h"
#include "platform/gfx/shader_gen.h"

namespace {

std::string Json(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

// What a set-up's program does, in a few words: enough to find it again.
std::string NameOf(const gfx::ShaderKey& key)
{
    std::string name = key.points ? (key.pointSprite ? "point sprites" : "points") : "triangles";
    name += key.lighting ? ", " + std::to_string(int(key.lightCount)) + " lights" : ", unlit";
    if (key.fog) name += ", fog";
    if (key.specular) name += ", specular";
    if (key.flat) name += ", flat";
    if (key.alphaFunc) name += ", alpha test " + std::to_string(int(key.alphaFunc));
    name += ", stages";
    for (int s = 0; s < key.stageCount && s < 8; ++s)
        name += " " + std::to_string(int(key.stages[s].colorOp)) + "/" + std::to_string(int(key.stages[s].alphaOp)) +
                (key.stages[s].hasTexture ? "t" : "");
    return name;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: web-shader-sources DRAWSETUPS.cache\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<gfx::DrawSetup> setups = gfx::ParseDrawSetups(bytes);
    if (setups.empty()) {
        std::fprintf(stderr, "web-shader-sources: no draw set-up in %s\n", argv[1]);
        return 1;
    }
    std::printf("[");
    for (std::size_t i = 0; i < setups.size(); ++i) {
        const gfx::ShaderSource source = gfx::GenerateShaders(setups[i].key, gfx::GlslDialect::Es300);
        std::printf("%s\n{\"setup\": %zu, \"name\": %s, \"vertex\": %s, \"fragment\": %s}", i ? "," : "", i,
                    Json(NameOf(setups[i].key)).c_str(), Json(source.vertex).c_str(), Json(source.fragment).c_str());
    }
    std::printf("\n]\n");
    return 0;
}
