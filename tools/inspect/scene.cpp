// vorn-inspect scene FILE.3ds [--textures DIR]: what the engine's scene loader makes of a
// 3DS file, printed as one JSON object (meshes in draw-list order with counts, bounds in
// the Y-up world and materials with their texture names; lights in slot order; cameras;
// paths; the ambient colour and the active camera).
#include "tools/inspect/commands.h"
#include "tools/inspect/scene_loading.h"

#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/lights.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/path.h"
#include "headers/3dari/scene.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// Appends JSON values to one line of text. Numbers that JSON cannot hold (not a number,
// infinities) are written as null.
class Json {
public:
    // The text grows as the calls come in; brackets are not checked, so each Open needs its
    // matching Close from the caller.
    std::string text;

    // A key is separated from what came before, then marks the level fresh so that its value
    // follows without a comma. Open, Key a, Number 1, Key b, Number 2, Close gives {"a": 1, "b":
    // 2}.
    void Key(const char* key)
    {
        Comma();
        Quoted(key);
        text += ": ";
        fresh = true;
    }
    void Number(double v)
    {
        Comma();
        if (!std::isfinite(v)) {
            text += "null";
        } else {
            char buffer[32];
            // Nine significant digits are enough to get the same float back when the text is read:
            // 0.1f prints as 0.100000001.
            std::snprintf(buffer, sizeof buffer, "%.9g", v);
            text += buffer;
        }
    }
    void String(const std::string& s)
    {
        Comma();
        Quoted(s);
    }
    void Bool(bool b)
    {
        Comma();
        text += b ? "true" : "false";
    }
    void Null()
    {
        Comma();
        text += "null";
    }
    void Open(char bracket)
    {
        // A container is itself a value of the level around it, so the comma belongs before its
        // bracket.
        Comma();
        text += bracket;
        fresh = true;
    }
    void Close(char bracket)
    {
        text += bracket;
        // The container just closed counts as a written value, even an empty one, so whatever
        // follows it gets a comma.
        fresh = false;
    }
    void Vector(const Vector3& v)
    {
        Open('[');
        Number(v.x);
        Number(v.y);
        Number(v.z);
        Close(']');
    }
    void Color(const ColorRGBA& c)
    {
        Open('[');
        Number(c.r);
        Number(c.g);
        Number(c.b);
        Number(c.a);
        Close(']');
    }

private:
    // Writes no separator: Key and String have already called Comma, and a second call would put a
    // comma inside the pair.
    void Quoted(const std::string& s)
    {
        text += '"';
        for (unsigned char c : s) {
            if (c == '"' || c == '\\') {
                text += '\\';
                text += char(c);
            } else if (c < 0x20 || c > 0x7E) {
                // Names are 8-bit text of no declared encoding: other bytes are written as
                // the Latin-1 character of that number, so the output is always valid JSON.
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                text += buffer;
            } else {
                text += char(c);
            }
        }
        text += '"';
    }
    // Called before every key and value. It clears the flag, so callers that need the next item to
    // follow without a comma set it again afterwards.
    void Comma()
    {
        if (!fresh) text += ", ";
        fresh = false;
    }
    bool fresh = true;  // nothing written yet at this level (or a key was just written)
};

// Colours and numbers come from the mesh's own copy of the material, while file names are looked
// up by material name. A material without a name therefore has no file names to show.
void WriteMaterial(Json& j, const Material& m)
{
    j.Open('{');
    j.Key("name");
    j.String(m.name);
    j.Key("diffuse");
    j.Color(m.diffuse);
    j.Key("ambient");
    j.Color(m.ambient);
    j.Key("specular");
    j.Color(m.specular);
    j.Key("emissive");
    j.Color(m.emissive);
    j.Key("power");
    j.Number(m.power);
    j.Key("opacity");
    j.Number(m.opacity);
    j.Key("specularEnabled");
    j.Number(m.specularEnabled);
    j.Key("maps");
    j.Open('{');
    // The names come from the loader's table of the file's materials; a mesh holds a
    // copy of the first material of its name.
    const LoadedMaterial* entry = m.name.empty() ? nullptr : FindMaterialByName(m.name);
    for (dword kind = 0; kind < MapCount; ++kind) {
        const std::string file = entry ? entry->mapFiles[kind] : std::string();
        // A kind is left out only when it has neither a file name nor a texture. A named file
        // without a texture stays in, with "loaded" false, which shows up missing textures.
        if (file.empty() && !m.maps[kind]) continue;
        // The key is the map's number as text, so skipped kinds do not change the keys of the
        // others.
        j.Key(std::to_string(kind).c_str());
        j.Open('{');
        j.Key("file");
        j.String(file);
        j.Key("loaded");
        j.Bool(m.maps[kind] != nullptr);
        j.Close('}');
    }
    j.Close('}');
    j.Close('}');
}

// Counts and vertices are taken from entry 0 of the geometry buffer. The bounds are measured over
// the vertices in world space, not by moving a local box, so they stay tight for a rotated mesh.
void WriteMesh(Json& j, const Mesh& mesh)
{
    const GeometryBuffer* g = mesh.Geometry();
    const dword vertexCount = g->VertexCount(0);
    j.Open('{');
    j.Key("name");
    j.String(mesh.name);
    j.Key("vertices");
    j.Number(vertexCount);
    j.Key("faces");
    j.Number(g->FaceCount(0));
    const Matrix4& t = mesh.Translation();
    j.Key("position");
    // The translation is in the fourth row of the matrix, not in the fourth column.
    j.Vector(Vector3(t.m[3][0], t.m[3][1], t.m[3][2]));
    const Matrix4 world = mesh.WorldMatrix();
    // Starting from the opposite infinities lets the first vertex set both corners. With x values
    // 9 and 12, lo.x goes from infinity to 9 and stays, while hi.x goes to 9 and then 12.
    Vector3 lo(INFINITY, INFINITY, INFINITY), hi(-INFINITY, -INFINITY, -INFINITY);
    const Vertex* v = g->GetVertices(0);
    for (dword i = 0; i < vertexCount; ++i) {
        // A copy is transformed, because TransformPoint changes the point in place and the mesh's
        // vertices must stay as loaded.
        Vector3 p = v[i].position;
        p.TransformPoint(world);
        // fmin and fmax pass over a value that is not a number, so one bad coordinate does not
        // spoil the bounds.
        lo = Vector3(std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z));
        hi = Vector3(std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z));
    }
    j.Key("min");
    // Without vertices the corners are still infinite, so the whole bound is written as null and
    // not as a list of three nulls.
    if (vertexCount) j.Vector(lo); else j.Null();
    j.Key("max");
    if (vertexCount) j.Vector(hi); else j.Null();
    j.Key("material");
    WriteMaterial(j, mesh.material);
    j.Close('}');
}

void WriteLight(Json& j, Light& light)
{
    j.Open('{');
    j.Key("name");
    j.String(light.name);
    j.Key("type");
    j.Number(light.GetType());
    j.Key("position");
    j.Vector(light.GetPosition());
    j.Key("color");
    j.Color(light.GetColor());
    j.Key("intensity");
    j.Number(light.GetIntensity());
    j.Key("range");
    j.Number(light.GetRange());
    j.Key("theta");
    j.Number(light.GetTheta());
    j.Key("phi");
    j.Number(light.GetPhi());
    j.Key("castsShadows");
    // The comparison turns the engine's number into a JSON true or false.
    j.Bool(light.CastsShadows() != 0);
    j.Close('}');
}

void WriteCamera(Json& j, const Camera& camera)
{
    float zNear = 0.0f, zFar = 0.0f;
    // Both distances come back through reference parameters.
    camera.GetNearFar(zNear, zFar);
    j.Open('{');
    j.Key("name");
    j.String(camera.name);
    j.Key("position");
    j.Vector(camera.GetPosition());
    j.Key("target");
    j.Vector(camera.GetTarget());
    j.Key("up");
    j.Vector(camera.GetUp());
    j.Key("fov");
    j.Number(camera.fov);
    j.Key("near");
    j.Number(zNear);
    j.Key("far");
    j.Number(zFar);
    j.Close('}');
}

void WritePath(Json& j, const Path& path)
{
    j.Open('{');
    j.Key("name");
    j.String(path.name);
    j.Key("points");
    j.Number(path.PointCount());
    j.Key("first");
    // front and back must not be called on an empty list, so a path without points gets null for
    // both. With a single point, first and last are the same.
    if (path.PointCount() > 0) j.Vector(path.Points().front()); else j.Null();
    j.Key("last");
    if (path.PointCount() > 0) j.Vector(path.Points().back()); else j.Null();
    j.Close('}');
}

// Builds the whole object in memory through one Json, which the Write functions share so that the
// comma state carries over from one to the next.
std::string SceneJson(Scene& scene)
{
    Json j;
    j.Open('{');
    j.Key("ambient");
    j.Color(scene.Ambient());
    j.Key("activeCamera");
    // Null means no active camera, whereas a camera without a name gives an empty string.
    if (scene.ActiveCamera()) j.String(scene.ActiveCamera()->name); else j.Null();
    j.Key("meshes");
    j.Open('[');
    for (const Mesh* mesh : scene.Meshes()) WriteMesh(j, *mesh);
    j.Close(']');
    j.Key("lights");
    j.Open('[');
    // Empty slots are skipped, so a place in the array is not a slot number: lights in slots 0 and
    // 2 become elements 0 and 1.
    for (dword slot = 0; slot < SceneLightSlots; ++slot)
        if (Light* light = scene.LightSlot(slot)) WriteLight(j, *light);
    j.Close(']');
    j.Key("cameras");
    j.Open('[');
    for (const Camera* camera : scene.Cameras()) WriteCamera(j, *camera);
    j.Close(']');
    j.Key("paths");
    j.Open('[');
    for (const Path* path : scene.Paths()) WritePath(j, *path);
    j.Close(']');
    j.Close('}');
    return j.text;
}

// Takes one file and an optional texture folder in either order; when --textures is repeated, the
// last one holds. A second file, an unknown option or an empty word is wrong usage.
int RunScene(const std::vector<std::string>& args)
{
    std::string file, textures;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--textures") {
            if (i + 1 >= args.size() || args[i + 1].empty()) return inspect::kExitUsage;
            // Stepping over the value here keeps the loop from taking the folder for the file.
            textures = args[++i];
        } else if (file.empty() && !args[i].empty() && args[i][0] != '-') {
            file = args[i];
        } else {
            return inspect::kExitUsage;
        }
    }
    if (file.empty()) return inspect::kExitUsage;

    std::string reason;
    // Loading makes meshes and textures, which need a device; nothing is drawn.
    const std::unique_ptr<Engine> engine = inspect::CreateHeadlessEngine(64, 64, &reason);
    if (!engine) {
        std::fprintf(stderr, "vorn-inspect scene: %s\n", reason.c_str());
        return inspect::kExitFailed;
    }
    Scene* scene = inspect::LoadSceneFile(engine.get(), file, inspect::TextureFolderFor(file, textures), &reason);
    if (!scene) {
        std::fprintf(stderr, "vorn-inspect scene: %s\n", reason.c_str());
        return inspect::kExitFailed;
    }
    // The text is complete before printing begins, so an exception while it is built leaves no
    // half object on standard output.
    std::printf("%s\n", SceneJson(*scene).c_str());
    // The scene is deleted while the engine that made its meshes and textures still exists.
    DeleteLoadedScene(scene);
    // Cleared before the return destroys the engine, so the loader keeps no pointer to it.
    SetLoaderEngine(nullptr);
    return inspect::kExitOk;
}

const inspect::CommandRegistration registration({
    "scene",
    "FILE.3ds [--textures DIR]",
    "what the scene loader makes of a 3DS file, as JSON",
    "Loads FILE with the engine's scene loader on a headless device (textures from DIR,\n"
    "else ../textures/ beside the file's folder when it exists, else the file's own\n"
    "folder; no normals cache is written) and prints one JSON object:\n"
    "  ambient [r, g, b, a]; activeCamera (name or null);\n"
    "  meshes: name, vertices, faces, position, min and max (bounds in the Y-up world),\n"
    "    material {name, diffuse, ambient, specular, emissive, power, opacity,\n"
    "    specularEnabled, maps {kind \"0\"..\"6\": {file, loaded}}};\n"
    "  lights (slot order): name, type, position, color, intensity, range, theta, phi,\n"
    "    castsShadows;\n"
    "  cameras: name, position, target, up, fov, near, far;\n"
    "  paths: name, points, first, last.\n"
    "Exit code 1 with the loader's reason when the file is refused.",
    RunScene,
});

}  // namespace
