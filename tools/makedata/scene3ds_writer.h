// 3DS scene writer: turns an in-memory scene description into the bytes of a 3DS chunk
// file, for the data generator and for tests that need scene files.
//
// What it does: writes every chunk the engine's scene loader reads. Materials (name,
// ambient, diffuse and specular colours, shininess, shininess strength, transparency,
// self-illumination, the six texture map kinds with file names), named objects (triangle
// meshes with vertices, faces, face materials, mapping coordinates, smoothing groups and
// local frame; a mesh written without its face chunk is how a path is stored), omni and
// spot lights (target, hotspot and falloff, attenuation, shadow, range, multiplier),
// cameras (bank, lens, ranges), and the ambient colour. It adds the version, mesh version
// and master scale chunks that other 3DS readers expect. No keyframer section is written:
// the engine takes all motion from paths. Same description, same bytes.
//
// The description is in the file's own terms: Z up, face corners as stored, texture v as
// stored, angles in degrees, lens in millimetres. The engine's loader exchanges y and z
// of every vector, stores corners (a, c, b) and negates v; FileVector, FileFace and
// FileTexCoord convert from the engine's Y-up terms, so a generator can model in those.
// Material properties and object sub-chunks are written in the order given, so a test
// can write, say, the shininess strength before the specular colour.
//
// How it fails: EncodeScene3ds returns false with a reason, writing nothing, when a count
// does not fit the format's 16 bits, a map kind is outside 0 to 5, a name holds a zero
// byte, or a face-material or smoothing list does not fit. Mismatched counts that the
// format can hold (mapping coordinates for fewer vertices, face corners beyond the vertex
// list) are written as given: tests use them to check the loader. WriteScene3dsFile
// returns false when the file cannot be written.
#pragma once

#include "headers/3dari/math.h"
#include "headers/3dari/types.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

// Builds chunks into memory, filling each chunk's length in when it ends.
class ChunkWriter {
public:
    void Begin(word id);  // opens a chunk; chunks nest
    void End();           // closes the innermost open chunk and writes its length
    void Byte(byte value);
    void Word(word value);
    void Dword(dword value);
    void Float(float value);
    void Vector(const Vector3& v);         // three floats x, y, z as given
    void String(const std::string& text);  // the characters and one zero byte
    void Raw(const std::vector<byte>& bytes);

    int OpenChunks() const { return static_cast<int>(open.size()); }
    const std::vector<byte>& Bytes() const { return bytes; }

private:
    std::vector<byte> bytes;        // everything written so far
    std::vector<std::size_t> open;  // offsets of the headers of the open chunks
};

enum class ColorChunkKind { Float, Bytes24, LinearBytes24, LinearFloat };

struct Color3ds {
    float r = 0.0f, g = 0.0f, b = 0.0f;  // 0 to 1; byte kinds round r·255 (clamped)
    ColorChunkKind kind = ColorChunkKind::Bytes24;
    bool linearCopy = false;  // also write the gamma-free copy after it, as modelling tools do
};

struct Percent3ds {
    float fraction = 0.0f;  // 0 to 1; the integer kind writes round(fraction·100)
    bool asFloat = false;   // write the float kind (the fraction itself) instead of the integer one
};

struct TextureMap3ds {
    int kind = 0;             // 0 texture, 1 second texture, 2 opacity, 3 self-illumination, 4 bump, 5 reflection
    std::string fileName;     // as the material names it, relative to the texture folder
    Percent3ds amount{1.0f};  // the map's strength
    word tiling = 0;          // tiling flags sub-chunk written after the file name
};

struct Material3ds {
    std::string name;

    // One property chunk: a colour, a percentage or a map, by `chunk`.
    struct Property {
        word chunk = 0;      // Chunk_Mat_* identifier
        Color3ds color;      // for the colour chunks
        Percent3ds percent;  // for the percentage chunks
        TextureMap3ds map;   // for the map chunks
    };
    std::vector<Property> properties;  // written in this order after the name

    Material3ds& Ambient(const Color3ds& c);
    Material3ds& Diffuse(const Color3ds& c);
    Material3ds& Specular(const Color3ds& c);
    Material3ds& Shininess(const Percent3ds& p);
    Material3ds& ShininessStrength(const Percent3ds& p);
    Material3ds& Transparency(const Percent3ds& p);
    Material3ds& SelfIllumination(const Percent3ds& p);
    Material3ds& Map(int kind, const std::string& fileName, Percent3ds amount = Percent3ds{1.0f});
};

struct Face3ds {
    word a = 0, b = 0, c = 0;  // vertex numbers as stored
    word flags = 7;            // edge visibility bits; the engine ignores them
};

struct FaceMaterial3ds {
    std::string material;     // material name
    std::vector<word> faces;  // face numbers that use it
};

struct LocalFrame3ds {
    Vector3 xAxis{1.0f, 0.0f, 0.0f};  // rows as stored, file space
    Vector3 yAxis{0.0f, 1.0f, 0.0f};
    Vector3 zAxis{0.0f, 0.0f, 1.0f};
    Vector3 origin;  // the object's pivot, file space
};

struct Mesh3ds {
    std::vector<Vector3> vertices;  // file space, world positions
    std::vector<Face3ds> faces;
    bool writeFaces = true;                      // false: no face chunk at all, which makes a path
    std::vector<FaceMaterial3ds> faceMaterials;  // inside the face chunk, in this order
    std::vector<dword> smoothingGroups;          // one per face when not empty
    std::vector<Vector2> texCoords;              // as stored; written when not empty
    std::optional<LocalFrame3ds> frame;

    // Every face uses the material (replacing earlier face materials).
    void SetMaterial(const std::string& material);
};

struct Spot3ds {
    Vector3 target;         // file space
    float hotspot = 30.0f;  // degrees
    float falloff = 45.0f;  // degrees
};

struct Light3ds {
    Vector3 position;  // file space
    Color3ds color{1.0f, 1.0f, 1.0f, ColorChunkKind::Float};
    std::optional<Spot3ds> spot;  // a spot light when set
    bool attenuate = false;
    bool shadowed = false;
    std::optional<float> outerRange;
    std::optional<float> multiplier;
};

struct Camera3ds {
    Vector3 position;  // file space
    Vector3 target{0.0f, 1.0f, 0.0f};
    float bank = 0.0f;              // roll about the view direction
    float lens = 50.0f;             // millimetres
    std::optional<Vector2> ranges;  // near and far range
};

struct Object3ds {
    std::string name;
    std::variant<Mesh3ds, Light3ds, Camera3ds> body;
};

struct Scene3ds {
    std::optional<Color3ds> ambient;
    float masterScale = 1.0f;
    std::vector<Material3ds> materials;
    std::vector<Object3ds> objects;  // written in this order

    Mesh3ds& AddMesh(const std::string& name);
    // A path: a mesh with the points as vertices and no face chunk.
    Mesh3ds& AddPath(const std::string& name, const std::vector<Vector3>& points);
    Light3ds& AddLight(const std::string& name);
    Camera3ds& AddCamera(const std::string& name);
    Material3ds& AddMaterial(const std::string& name);
};

// Engine (Y-up) to file (Z-up) terms.
inline Vector3 FileVector(const Vector3& engine) { return Vector3(engine.x, engine.z, engine.y); }
// The engine's corners (a, b, c), stored so that the loader gives them back in that order.
inline Face3ds FileFace(word a, word b, word c) { return Face3ds{a, c, b}; }
inline Vector2 FileTexCoord(const Vector2& engine) { return Vector2(engine.x, -engine.y); }

// The file's bytes; false with a reason (and `out` untouched) when the scene cannot be written.
bool EncodeScene3ds(const Scene3ds& scene, std::vector<byte>& out, std::string& error);
// Encodes and writes the file; false with a reason when that fails.
bool WriteScene3dsFile(const Scene3ds& scene, const std::string& path, std::string& error);
