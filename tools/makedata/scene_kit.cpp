/*
 * Gathers a scene in scene_ through the Add calls, which convert each position, corner, texture
 * coordinate and frame from the engine's Y-up terms as it arrives, so the stored description is
 * already in file terms. A bad mesh or path doesn't stop the building: the Add call notes it in
 * problems_ and still returns a usable reference. Write calls Encode, Encode calls Check, and only
 * a scene that passes goes to EncodeScene3ds. Names are matched in Check, not while adding, so a
 * mesh may come before the materials it uses.
 */
#include "tools/makedata/scene_kit.h"

#include "tools/makedata/data_file.h"

#include <algorithm>
#include <set>

namespace makedata {

namespace {

// The loader's field of view: fov = 2 · (2400 / 180) / lens.
constexpr float FovLensProduct = 2.0f * 2400.0f / 180.0f;
// The largest count a 16-bit word holds. Keeping to it also makes the casts of vertex and face
// numbers to word in AddMesh lossless, as the highest number is then 65534.
constexpr size_t MaxCount = 65535;

// Used for lights and the ambient colour. The byte kind clamps at 1, which would flatten a light
// brighter than that, such as the candle's red of 1.7.
Color3ds FloatColor(const Rgb3& c) { return Color3ds{c.r, c.g, c.b, ColorChunkKind::Float}; }
Color3ds ByteColor(const Rgb3& c) { return Color3ds{c.r, c.g, c.b, ColorChunkKind::Bytes24}; }

}  // namespace

// A 50 mm lens gives 26.67 / 50 = 0.533 radians, about 30.6 degrees. The two functions are
// inverses, and neither accepts zero.
float CameraFovForLens(float lensMm) { return FovLensProduct / lensMm; }
float CameraLensForFov(float fovRadians) { return FovLensProduct / fovRadians; }

SceneBuilder::SceneBuilder(std::string name) : name_(std::move(name)) {}

void SceneBuilder::SetAmbient(const Rgb3& color) { scene_.ambient = FloatColor(color); }

void SceneBuilder::AddMaterial(const MaterialSpec& spec)
{
    Material3ds& m = scene_.AddMaterial(spec.name);
    // Only red is tested for the "same as diffuse" mark, so a negative red replaces the whole
    // ambient colour.
    const Rgb3 ambient = spec.ambient.r < 0.0f ? spec.diffuse : spec.ambient;
    m.Ambient(ByteColor(ambient)).Diffuse(ByteColor(spec.diffuse)).Specular(ByteColor(spec.specular));
    // The exponent travels as a fraction that the writer turns back into a whole percentage: 60
    // becomes 0.6 and is written as 60, while 120 is clamped to 100.
    m.Shininess(Percent3ds{static_cast<float>(std::clamp(spec.power, 0, 100)) / 100.0f});
    m.ShininessStrength(Percent3ds{spec.specularStrength});
    if (spec.transparency > 0.0f) m.Transparency(Percent3ds{spec.transparency});
    if (spec.selfIllumination > 0.0f) m.SelfIllumination(Percent3ds{spec.selfIllumination});
    if (!spec.texture.empty()) m.Map(0, spec.texture);
    if (!spec.texture2.empty()) m.Map(1, spec.texture2);
    if (!spec.opacityMap.empty()) m.Map(2, spec.opacityMap);
    if (!spec.selfIlluminationMap.empty()) m.Map(3, spec.selfIlluminationMap);
    if (!spec.bumpMap.empty()) m.Map(4, spec.bumpMap, Percent3ds{spec.bumpAmount});
    if (!spec.reflectionMap.empty()) m.Map(5, spec.reflectionMap, Percent3ds{spec.reflectionAmount});
}

Mesh3ds& SceneBuilder::AddMesh(const std::string& name, const Model& model, const std::vector<std::string>& materials,
                               const MeshFrame& frame)
{
    Mesh3ds& mesh = scene_.AddMesh(name);
    // Tested before anything is copied. The empty mesh stays in the scene, but the noted problem
    // makes Check refuse it.
    if (model.vertices.size() > MaxCount || model.faces.size() > MaxCount) {
        problems_.push_back("mesh \"" + name + "\" has " + std::to_string(model.vertices.size()) + " vertices and " +
                            std::to_string(model.faces.size()) + " faces; a mesh holds at most 65535 of each");
        return mesh;
    }
    if (model.faces.empty()) problems_.push_back("mesh \"" + name + "\" has no faces");
    for (const ModelVertex& v : model.vertices) {
        mesh.vertices.push_back(FileVector(v.position));
        mesh.texCoords.push_back(FileTexCoord(v.uv));
    }
    // One list of face numbers per material number, each in rising order because the faces are
    // visited in order.
    std::vector<std::vector<word>> byMaterial(materials.size());
    for (size_t i = 0; i < model.faces.size(); ++i) {
        const ModelFace& f = model.faces[i];
        const int n = model.VertexCount();
        // Must come before the casts to word: -1 would turn into 65535 and 65536 into 0, which
        // could pass for real vertices.
        if (f.a < 0 || f.b < 0 || f.c < 0 || f.a >= n || f.b >= n || f.c >= n) {
            problems_.push_back("mesh \"" + name + "\": face " + std::to_string(i) +
                                " names a vertex it does not have");
            return mesh;
        }
        mesh.faces.push_back(FileFace(static_cast<word>(f.a), static_cast<word>(f.b), static_cast<word>(f.c)));
        mesh.smoothingGroups.push_back(f.smoothing);
        if (f.material < 0 || static_cast<size_t>(f.material) >= materials.size()) {
            problems_.push_back("mesh \"" + name + "\": face " + std::to_string(i) + " has material number " +
                                std::to_string(f.material) + ", only " + std::to_string(materials.size()) +
                                " materials were given");
            return mesh;
        }
        byMaterial[static_cast<size_t>(f.material)].push_back(static_cast<word>(i));
    }
    // Material 0 last: the engine draws the mesh with the last list's material.
    for (size_t k = materials.size(); k-- > 0;) {
        // A material without faces gets no list, so Check never asks whether its name was added.
        if (byMaterial[k].empty()) continue;
        mesh.faceMaterials.push_back(FaceMaterial3ds{materials[k], byMaterial[k]});
    }
    LocalFrame3ds lf;
    // The loader reads the rows as the engine's x, z and y axes.
    lf.xAxis = FileVector(frame.xAxis);
    // Both the rows and their components trade y and z. With the default frame, zAxis (0, 0, 1)
    // becomes (0, 1, 0) and lands in the second row, so an unturned mesh gets the identity rows.
    lf.yAxis = FileVector(frame.zAxis);
    lf.zAxis = FileVector(frame.yAxis);
    lf.origin = FileVector(frame.origin);
    mesh.frame = lf;
    return mesh;
}

Mesh3ds& SceneBuilder::AddLocalMesh(const std::string& name, const Model& local,
                                    const std::vector<std::string>& materials, const MeshFrame& frame)
{
    Model world;
    // The frame is used twice: here to move the vertices into world terms, then in AddMesh as the
    // stored pivot. Both must get the same frame, or the pivot would not match the vertices.
    world.Append(local, FrameMatrix(frame.xAxis, frame.yAxis, frame.zAxis, frame.origin));
    return AddMesh(name, world, materials, frame);
}

Mesh3ds& SceneBuilder::AddPath(const std::string& name, const std::vector<Vector3>& points)
{
    std::vector<Vector3> file;
    for (const Vector3& p : points) file.push_back(FileVector(p));
    if (points.size() < 2) problems_.push_back("path \"" + name + "\" has fewer than two points");
    if (points.size() > MaxCount) problems_.push_back("path \"" + name + "\" has more than 65535 points");
    return scene_.AddPath(name, file);
}

Camera3ds& SceneBuilder::AddCamera(const std::string& name, const Vector3& position, const Vector3& target,
                                   float lensMm)
{
    Camera3ds& c = scene_.AddCamera(name);
    c.position = FileVector(position);
    c.target = FileVector(target);
    c.lens = lensMm;
    return c;
}

Camera3ds& SceneBuilder::AddCameraFov(const std::string& name, const Vector3& position, const Vector3& target,
                                      float fovRadians)
{
    return AddCamera(name, position, target, CameraLensForFov(fovRadians));
}

Light3ds& SceneBuilder::AddOmni(const std::string& name, const Vector3& position, const Rgb3& color, float multiplier)
{
    Light3ds& l = scene_.AddLight(name);
    l.position = FileVector(position);
    l.color = FloatColor(color);
    // A multiplier of exactly 1 is left unset rather than stored.
    if (multiplier != 1.0f) l.multiplier = multiplier;
    return l;
}

Light3ds& SceneBuilder::AddSpot(const std::string& name, const Vector3& position, const Vector3& target,
                                const Rgb3& color, float hotspotDegrees, float falloffDegrees, float multiplier)
{
    // A spot is an omni light with its spot part filled in, so position, colour and multiplier are
    // handled in one place.
    Light3ds& l = AddOmni(name, position, color, multiplier);
    l.spot = Spot3ds{FileVector(target), hotspotDegrees, falloffDegrees};
    return l;
}

SceneBuilder::Counts SceneBuilder::Count() const
{
    Counts c;
    for (const Object3ds& o : scene_.objects) {
        if (const Mesh3ds* mesh = std::get_if<Mesh3ds>(&o.body)) {
            // Paths are told apart by writeFaces, not by an empty face list, and their points are
            // left out of the vertex total.
            if (!mesh->writeFaces) {
                ++c.paths;
                continue;
            }
            ++c.meshes;
            c.vertices += static_cast<int>(mesh->vertices.size());
            c.faces += static_cast<int>(mesh->faces.size());
        } else if (std::holds_alternative<Light3ds>(o.body)) {
            ++c.lights;
        } else {
            ++c.cameras;
        }
    }
    return c;
}

bool SceneBuilder::Check(std::string& error) const
{
    // Reports only the first problem noted. Nothing clears problems_, so mending a mesh through
    // its reference does not make the scene pass.
    if (!problems_.empty()) {
        error = RelativePath() + ": " + problems_.front();
        return false;
    }
    // Meshes, paths, lights and cameras share one set of names; materials have their own, so an
    // object and a material may have the same name. The material set must be complete before the
    // object loop looks names up in it.
    std::set<std::string> names, materialNames;
    for (const Material3ds& m : scene_.materials) {
        if (!materialNames.insert(m.name).second) {
            error = RelativePath() + ": two materials are named \"" + m.name + "\"";
            return false;
        }
    }
    for (const Object3ds& o : scene_.objects) {
        if (!names.insert(o.name).second) {
            error = RelativePath() + ": two objects are named \"" + o.name + "\"";
            return false;
        }
        if (const Mesh3ds* mesh = std::get_if<Mesh3ds>(&o.body))
            for (const FaceMaterial3ds& fm : mesh->faceMaterials)
                if (!materialNames.count(fm.material)) {
                    error = RelativePath() + ": mesh \"" + o.name + "\" uses material \"" + fm.material +
                            "\", which was not added";
                    return false;
                }
    }
    return true;
}

bool SceneBuilder::Encode(std::vector<byte>& out, std::string& error) const
{
    if (!Check(error)) return false;
    if (!EncodeScene3ds(scene_, out, error)) {
        // Check puts the file's path in its own messages; the writer's reason gets it here.
        error = RelativePath() + ": " + error;
        return false;
    }
    return true;
}

bool SceneBuilder::Write(const std::string& outDir, std::string& error) const
{
    std::vector<byte> bytes;
    // The whole file is encoded in memory first, so a refused scene never reaches WriteDataFile.
    if (!Encode(bytes, error)) return false;
    return WriteDataFile(outDir + "/" + RelativePath(), std::vector<uint8_t>(bytes.begin(), bytes.end()), error);
}

}  // namespace makedata
