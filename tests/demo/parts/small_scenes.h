// Small scene files for the part tests, written with the data generator's 3DS writer in the engine's Y-up terms.
#pragma once

#include <string>
#include <vector>

#include "tools/makedata/scene3ds_writer.h"

namespace small_scenes {

inline Color3ds Grey(float v) { return Color3ds{v, v, v, ColorChunkKind::Float}; }

// A material of one diffuse (and ambient) colour, optionally with a texture map.
inline Material3ds& AddMaterial(Scene3ds& scene, const std::string& name, Color3ds colour,
                                const std::string& texture = "", float selfIllumination = 0.0f)
{
    Material3ds& m = scene.AddMaterial(name);
    m.Ambient(colour).Diffuse(colour);
    if (selfIllumination > 0.0f) m.SelfIllumination(Percent3ds{selfIllumination});
    if (!texture.empty()) m.Map(0, texture);
    return m;
}

// A quad from its four corners in Y-up terms, listed clockwise as seen from the side it faces; texture
// coordinates (0,0), (1,0), (1,1), (0,1) at the corners; pivot at `origin`, frame unrotated.
inline Mesh3ds& AddQuad(Scene3ds& scene, const std::string& name, const std::string& material,
                        const std::vector<Vector3>& corners, const Vector3& origin = Vector3())
{
    Mesh3ds& mesh = scene.AddMesh(name);
    const Vector2 uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        mesh.vertices.push_back(FileVector(corners[i]));
        mesh.texCoords.push_back(FileTexCoord(uv[i]));
    }
    mesh.faces = {FileFace(0, 1, 2), FileFace(0, 2, 3)};
    mesh.SetMaterial(material);
    mesh.frame = LocalFrame3ds{};
    mesh.frame->origin = FileVector(origin);
    return mesh;
}

// An upright quad in the plane z, facing -z (towards a camera on the -z side): x0..x1, y0..y1.
inline Mesh3ds& AddWall(Scene3ds& scene, const std::string& name, const std::string& material, float x0, float x1,
                        float y0, float y1, float z, const Vector3& origin = Vector3())
{
    return AddQuad(scene, name, material, {{x0, y1, z}, {x1, y1, z}, {x1, y0, z}, {x0, y0, z}}, origin);
}

// A level quad at height y facing up: x0..x1, z0..z1.
inline Mesh3ds& AddFloor(Scene3ds& scene, const std::string& name, const std::string& material, float x0, float x1,
                         float z0, float z1, float y, const Vector3& origin = Vector3())
{
    return AddQuad(scene, name, material, {{x0, y, z1}, {x1, y, z1}, {x1, y, z0}, {x0, y, z0}}, origin);
}

inline Camera3ds& AddCamera(Scene3ds& scene, const std::string& name, const Vector3& position, const Vector3& target,
                            float lens = 50.0f)
{
    Camera3ds& c = scene.AddCamera(name);
    c.position = FileVector(position);
    c.target = FileVector(target);
    c.lens = lens;
    return c;
}

inline void AddPath(Scene3ds& scene, const std::string& name, const std::vector<Vector3>& points)
{
    std::vector<Vector3> file;
    for (const Vector3& p : points) file.push_back(FileVector(p));
    scene.AddPath(name, file);
}

}  // namespace small_scenes
