// Scene kit: builds a scene file from models, materials, lights, cameras and paths given in the
// engine's Y-up terms, and writes it as data/geometry/<name>.3ds.
//
// What it does: SceneBuilder collects materials (MaterialSpec: colours, shininess, texture and
// other maps, self-illumination, transparency), meshes from Models with a local frame, omni and
// spot lights, cameras (by lens or by field of view) and paths (a list of points stored as a
// mesh without faces, which the loader turns into a spline through the points, in order), and
// converts everything into the file's Z-up terms (positions, face corners, texture v, frame
// rows) through the writer's FileVector/FileFace/FileTexCoord, so an author never thinks in
// file terms. Mesh vertices are stored in world terms, as the format does; the frame's origin
// is where the engine puts the mesh's pivot (the loader moves the vertices into the frame).
// Face materials: every material number a model uses gets its list of faces, and material 0's
// list is written last: the engine gives the whole mesh the material of the last list it reads,
// so material 0 is the one the engine draws with (lib3ds and the inspector see all of them).
// A mesh that needs different looks on the engine must be split (Model::WithMaterial).
//
// What it does not: no keyframes, no fog, no two-sided flag (the format's loader reads none:
// an author who wants both sides adds a flipped copy), no second texture set.
//
// How it fails: Write and Encode return false with a reason, writing nothing, when two objects
// share a name (a part would only ever find the first), a mesh names a material number that
// was not given or a material name that was not added, a mesh is empty or has more than 65535
// vertices or faces, a path has fewer than two points, or the file cannot be written.
#pragma once

#include "tools/makedata/model.h"
#include "tools/makedata/scene3ds_writer.h"

#include <string>
#include <utility>
#include <vector>

namespace makedata {

struct Rgb3 {
    float r = 0.0f, g = 0.0f, b = 0.0f;  // 0..1
};

struct MaterialSpec {
    MaterialSpec() = default;
    explicit MaterialSpec(std::string materialName, Rgb3 diffuseColor = {0.7f, 0.7f, 0.7f})
        : name(std::move(materialName)), diffuse(diffuseColor)
    {}
    // Chainable setters for the common cases.
    MaterialSpec& Texture(const std::string& file)
    {
        texture = file;
        return *this;
    }
    MaterialSpec& Shiny(const Rgb3& color, int exponent, float strength = 1.0f)
    {
        specular = color;
        power = exponent;
        specularStrength = strength;
        return *this;
    }
    MaterialSpec& Glowing(float amount)
    {
        selfIllumination = amount;
        return *this;
    }
    MaterialSpec& SeeThrough(float amount)
    {
        transparency = amount;
        return *this;
    }
    MaterialSpec& Ambient(const Rgb3& color)
    {
        ambient = color;
        return *this;
    }

    std::string name;
    Rgb3 diffuse{0.7f, 0.7f, 0.7f};
    Rgb3 ambient{-1.0f, -1.0f, -1.0f};  // negative: the same as diffuse
    Rgb3 specular{0.0f, 0.0f, 0.0f};
    int power = 0;                  // specular exponent 0..100; 0 switches specular off
    float specularStrength = 1.0f;  // scales the specular colour
    float transparency = 0.0f;      // 0 opaque .. 1 clear
    float selfIllumination = 0.0f;  // 0..1, emissive grey
    std::string texture;            // texture map, relative to data/textures/ ("" none)
    std::string texture2;           // second texture map
    std::string opacityMap;
    std::string selfIlluminationMap;
    std::string bumpMap;
    float bumpAmount = 1.0f;
    std::string reflectionMap;
    float reflectionAmount = 1.0f;
};

// The loader's field of view for a lens in millimetres, and the lens for a field of view.
float CameraFovForLens(float lensMm);      // radians
float CameraLensForFov(float fovRadians);  // millimetres

// Where a mesh's pivot is and how it is turned, all in Y-up terms. The axes must be a rotation
// (unit length, square to each other, not mirrored): the loader makes them one.
struct MeshFrame {
    Vector3 origin{0.0f, 0.0f, 0.0f};
    Vector3 xAxis{1.0f, 0.0f, 0.0f};
    Vector3 yAxis{0.0f, 1.0f, 0.0f};
    Vector3 zAxis{0.0f, 0.0f, 1.0f};
    static MeshFrame At(const Vector3& origin)
    {
        MeshFrame f;
        f.origin = origin;
        return f;
    }
};

class SceneBuilder {
public:
    // `name` without folder or extension: the file is geometry/<name>.3ds.
    explicit SceneBuilder(std::string name);

    const std::string& Name() const { return name_; }
    std::string RelativePath() const { return "geometry/" + name_ + ".3ds"; }

    void SetAmbient(const Rgb3& color);
    void AddMaterial(const MaterialSpec& material);

    // A mesh whose vertices are already where they belong (world terms), its pivot at
    // frame.origin. `materials[i]` names the material of the faces with material number i
    // (one material: {"stone"}). The reference is valid until the next Add.
    Mesh3ds& AddMesh(const std::string& name, const Model& model, const std::vector<std::string>& materials,
                     const MeshFrame& frame = MeshFrame());
    // A mesh modelled about its own origin: its vertices go through the frame (axes then
    // origin) into world terms, and the frame becomes the pivot. The engine draws it where
    // AddMesh of the moved model would, but turns and moves it about the pivot.
    Mesh3ds& AddLocalMesh(const std::string& name, const Model& local, const std::vector<std::string>& materials,
                          const MeshFrame& frame);

    // A path: the engine's spline passes through every point, in order.
    Mesh3ds& AddPath(const std::string& name, const std::vector<Vector3>& points);

    Camera3ds& AddCamera(const std::string& name, const Vector3& position, const Vector3& target, float lensMm = 50.0f);
    Camera3ds& AddCameraFov(const std::string& name, const Vector3& position, const Vector3& target, float fovRadians);

    Light3ds& AddOmni(const std::string& name, const Vector3& position, const Rgb3& color, float multiplier = 1.0f);
    // Hotspot and falloff are the file's degrees (the engine reads them divided by 180).
    Light3ds& AddSpot(const std::string& name, const Vector3& position, const Vector3& target, const Rgb3& color,
                      float hotspotDegrees, float falloffDegrees, float multiplier = 1.0f);

    // What the scene holds, for budgets and notes: meshes (paths not counted), their vertices and faces.
    struct Counts {
        int meshes = 0, vertices = 0, faces = 0, paths = 0, lights = 0, cameras = 0;
    };
    Counts Count() const;

    // The description as the writer takes it (for the rare chunk the helpers do not cover).
    Scene3ds& Scene() { return scene_; }
    const Scene3ds& Scene() const { return scene_; }

    // Checks the scene and encodes it.
    bool Encode(std::vector<byte>& out, std::string& error) const;
    // Encodes and writes outDir/geometry/<name>.3ds.
    bool Write(const std::string& outDir, std::string& error) const;

private:
    bool Check(std::string& error) const;

    std::string name_;
    Scene3ds scene_;
    std::vector<std::string> problems_;  // found while adding; reported by Encode
};

}  // namespace makedata
