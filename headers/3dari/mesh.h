// Meshes and materials: one drawable triangle mesh with its material and world transform.
//
// What it does
//  - Material: the device material (diffuse, ambient, specular, emissive, power), a name,
//    seven texture map slots by kind, and the opacity that makes a mesh translucent.
//    Only maps 0 (texture), 1 (second texture), 3 (light map) and 5 (reflection) are
//    drawn; a material whose only maps are of kinds 2, 4 or 6 draws nothing.
//  - Mesh: a GeometryBuffer, one Material, a name, the world transform held as
//    scale · rotation · translation · postTransform (left applied first), and the
//    shadow volumes built for it, one per light.
//  - Draw sets the world matrix and material (ApplyState), then builds a texture-stage
//    set-up from the maps and draws in one or two passes:
//      pass 1, alpha-blended (source alpha, inverse source alpha): stage 0 the texture
//      modulated by the lit colour (coordinate set 0, optional texture matrix); then the
//      second texture added (set 1; only on devices with 4 or more texture stages); then
//      the reflection map added as a sphere map from the camera-space normal;
//      pass 2, only with a light map: the frame multiplied by the light map (blend
//      destination colour, zero; coordinate set 1).
//    Without maps the lit colour is drawn. A translucent material (opacity < 1) turns
//    depth writes off for the draw and back on after it and takes its alpha from the
//    texture factor (opacity packed into all four channels).
//  - BuildGrid/MakeGrid make a flat (n + 1) x (n + 1)-cell square in the plane z = 0,
//    facing -z, with coordinates 0 to 1 across it.
//
// View culling: a mesh whose geometry's box (GeometryBuffer::GetBounds) lies wholly outside
// the view under the world matrix it is drawn with sends no draw (Engine::OutsideView); Draw
// still sets every state its paths set, so what later draws find is the same either way.
//
// What it does not do: bump and opacity maps are stored and not drawn; reflectionAmount
// and bumpAmount are stored only. Blend state after a draw is left as the paths leave it
// (alpha blending off; the blend factors of the last pass).
//
// How it fails: nothing is reported. A mesh whose buffers cannot be uploaded draws
// nothing; absent maps draw as no texture.
#pragma once

#include "headers/3dari/geometry.h"
#include "headers/3dari/math.h"
#include "headers/3dari/shadowvolume.h"
#include "headers/3dari/types.h"
#include "platform/gfx/device.h"

#include <memory>
#include <string>
#include <vector>

class Engine;
class Light;

// The map slots of a Material, by kind.
enum MapKind : dword {
    Map_Texture = 0,
    Map_SecondTexture = 1,
    Map_Opacity = 2,
    Map_SelfIllumination = 3,  // drawn as a light map on coordinate set 1
    Map_Bump = 4,
    Map_Reflection = 5,
    Map_Spare = 6,
    MapCount = 7,
};

struct Material {
    ColorRGBA diffuse{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBA ambient{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBA specular{1.0f, 1.0f, 1.0f, 0.0f};
    ColorRGBA emissive{0.0f, 0.0f, 0.0f, 0.0f};
    float power = 0.0f;               // specular exponent (scene files: shininess 0 to 100)
    std::string name;                 // from the scene file
    gfx::Texture* maps[MapCount] = {};  // by MapKind; owned by the TextureManager
    float reflectionAmount = 1.0f;    // stored, not used in drawing
    float bumpAmount = 0.0f;          // stored, not used in drawing
    float opacity = 1.0f;             // below 1: drawn translucent
    byte specularEnabled = 0;         // switches the device's specular highlights

    Material() = default;
    // diffuse = ambient = (r, g, b, a); everything else the default.
    Material(float r, float g, float b, float a);

    void SetDiffuseColor(const ColorRGBA& c) { diffuse = c; }
    void SetAmbientColor(const ColorRGBA& c) { ambient = c; }
    void SetSpecularColor(const ColorRGBA& c) { specular = c; }
    // emissive = (r, g, b, 1)
    void SetEmissiveColor(float r, float g, float b) { emissive = ColorRGBA(r, g, b, 1.0f); }
    // power = p; specular highlights on exactly when p > 0.
    void SetPower(float p)
    {
        power = p;
        specularEnabled = p > 0.0f ? 1 : 0;
    }
    // A kind outside 0 to 6 is ignored.
    void SetMap(gfx::Texture* texture, dword kind)
    {
        if (kind < MapCount) maps[kind] = texture;
    }
    // The first five members as the device's material record.
    gfx::MaterialRecord Record() const;
};

class Mesh {
public:
    // The system always passes slot count 1.
    explicit Mesh(Engine* engine, byte slotCount = 1);
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // ---- Transform --------------------------------------------------------------------
    void SetPosition(float x, float y, float z) { translation.SetTranslation(x, y, z); }
    void Translate(float x, float y, float z) { translation.Translate(x, y, z); }
    void SetRotationMatrix(const Matrix4& m) { rotation = m; }
    void Rotate(float ax, float ay, float az) { rotation.Rotate(ax, ay, az); }
    void RotateAxis(const Vector3& axis, float angle) { rotation.RotateAxis(axis, angle); }
    void ResetRotation() { rotation.SetIdentity(); }
    void Scale(float sx, float sy, float sz) { scale.Scale(sx, sy, sz); }
    void ResetScale() { scale.SetIdentity(); }
    void RotatePost(float ax, float ay, float az) { postTransform.Rotate(ax, ay, az); }
    // scale · rotation · translation · postTransform
    Matrix4 WorldMatrix() const { return scale * rotation * translation * postTransform; }
    const Matrix4& Translation() const { return translation; }
    const Matrix4& Rotation() const { return rotation; }
    const Matrix4& ScaleMatrix() const { return scale; }
    const Matrix4& PostTransform() const { return postTransform; }
    // Put back matrices kept from Translation() and PostTransform(), after a frame's own motion.
    void SetTranslationMatrix(const Matrix4& m) { translation = m; }
    void SetPostTransform(const Matrix4& m) { postTransform = m; }

    // ---- State ------------------------------------------------------------------------
    // 16 floats, row-major; used for stage 0 from now on.
    void SetTextureMatrix(const float matrix[16]);
    void SetVertexShader(dword handle) { vertexShader = handle; }
    void SetPixelShader(dword handle) { pixelShader = handle; }
    void SetShadeMode(dword mode) { shadeMode = mode; }
    dword GetShadeMode() const { return shadeMode; }
    void SetCastsShadows(byte casts) { castsShadows = casts; }
    byte CastsShadows() const { return castsShadows; }
    const Matrix4& TextureMatrix() const { return textureMatrix; }
    dword UsesTextureMatrix() const { return useTextureMatrix; }

    // ---- Geometry and shadows ---------------------------------------------------------
    GeometryBuffer* Geometry() const { return geometry.get(); }
    // Replaces the geometry by BuildGrid(size, subdivisions) keeping the slot count.
    void MakeGrid(float size, dword subdivisions);
    // Replaces the volumes by one per light in order, built with the current world matrix
    // (into buffers kept from earlier builds, so rebuilding every frame does not allocate).
    void BuildShadowVolumes(const ShadowLight* lights, dword count);
    void BuildShadowVolumes(Light* const* lights, dword count);
    // The volume of that index, or null when the index is not below the count.
    GeometryBuffer* ShadowVolume(dword index) const;
    dword ShadowVolumeCount() const { return shadowVolumeCount; }

    // ---- Drawing ----------------------------------------------------------------------
    // World matrix (blend index 0), material, specular switch, shaders, shade mode.
    void ApplyState();
    // The slot-0 buffers drawn with whatever state is set; nothing when they lie wholly
    // outside the view under the world matrix set (Engine::OutsideView).
    void DrawGeometry();
    // ApplyState, then the two-stage path with fewer than 4 texture stages, else the
    // multi-stage path. Outside the view every state is set and the draws are left out.
    void Draw();

    Engine* GetEngine() const { return engine; }

    std::string name;   // object name from the scene file
    Material material;  // drawn by Draw; copied by value

private:
    // inView false: every state of the paths is set, no draw is sent.
    void DrawMaterial(bool multiStage, bool inView);
    // The buffer volume `index` is built into, made when first needed and kept for later builds.
    GeometryBuffer& VolumeStorage(dword index);

    Engine* engine;                     // not owned
    dword shadeMode = 2;                // ShadeMode::Gouraud
    dword vertexShader = VertexFormatCode;
    dword pixelShader = 0;
    std::unique_ptr<GeometryBuffer> geometry;  // owned
    std::vector<std::unique_ptr<GeometryBuffer>> shadowVolumes;  // owned; the first shadowVolumeCount are current
    dword shadowVolumeCount = 0;        // volumes of the last build, one per light
    byte castsShadows = 0;
    Matrix4 textureMatrix;              // stage 0 texture-coordinate matrix
    dword useTextureMatrix = 0;
    Matrix4 translation;
    Matrix4 rotation;
    Matrix4 scale;
    Matrix4 postTransform;              // applied after the translation
};

// A square of side `size` of (n + 1) x (n + 1) cells in the plane z = 0, facing -z:
// (n + 2)^2 vertices row by row from the top left, 2 (n + 1)^2 faces.
std::unique_ptr<GeometryBuffer> BuildGrid(Engine* engine, float size, dword subdivisions, byte slotCount);
