#include "headers/3dari/SceneLoader.h"

#include "headers/3dari/3dengine.h"
#include "headers/3dari/binaryfile.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/chunks3ds.h"
#include "headers/3dari/geometry.h"
#include "headers/3dari/lights.h"
#include "headers/3dari/math.h"
#include "headers/3dari/normalscache.h"
#include "headers/3dari/path.h"
#include "headers/3dari/scene.h"
#include "headers/3dari/textureman.h"
#include "platform/os/file.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Range and attenuation every light of a scene file gets; the file's own range is dropped.
constexpr float FileLightRange = 1000.0f;

// The texture map kind of a map chunk, or -1.
int MapKindOf(word id)
{
    for (int kind = 0; kind < 6; ++kind)
        if (MapKindChunks[kind] == id) return kind;
    return -1;
}

std::string Format(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// One pass over the open scene file. Positions are offsets from the start of the file
// (the reader was restarted when the file was opened and nothing resets it), so every
// chunk's end can be checked against the chunk it lies in.
class Pass {
public:
    Pass(FileHandle file_, dword fileSize_) : file(file_), fileSize(fileSize_) {}

    FileHandle file;
    dword fileSize;      // bytes
    std::string error;   // the first reason this file is rejected; empty while it is fine

    dword Pos() const { return TheFileReader().readPosition; }
    bool Failed() const { return !error.empty(); }
    bool Fail(std::string why)
    {
        if (error.empty()) error = std::move(why);
        return false;
    }

    // Reads the header of a chunk that must lie inside [.., end): false (with the reason)
    // when its length is below its own header or it runs past `end`.
    bool ReadHeaderWithin(ChunkHeader& header, dword& start, dword end)
    {
        start = Pos();
        if (std::uint64_t(start) + ChunkHeaderSize > end)
            return Fail(Format("%u stray bytes at byte %u where a chunk should start", end - start, start));
        header = ReadChunkHeader(file);
        return CheckFits(header, start, end);
    }

    bool CheckFits(const ChunkHeader& header, dword start, dword end)
    {
        if (header.length < ChunkHeaderSize)
            return Fail(Format("chunk 0x%04X at byte %u is %u bytes long, shorter than its header", header.id, start,
                               header.length));
        if (std::uint64_t(start) + header.length > end) {
            if (end == fileSize)
                return Fail(Format("chunk 0x%04X at byte %u (%u bytes) runs past the end of the file (%u bytes)",
                                   header.id, start, header.length, fileSize));
            return Fail(Format("chunk 0x%04X at byte %u (%u bytes) runs past the end of its parent at byte %u",
                               header.id, start, header.length, end));
        }
        return true;
    }

    // Whether `bytes` more bytes of payload lie inside the chunk ending at `end`.
    bool PayloadFits(std::uint64_t bytes, dword end, const char* what)
    {
        if (Pos() + bytes > end)
            return Fail(Format("%s at byte %u needs %llu bytes, its chunk ends at byte %u", what, Pos(),
                               static_cast<unsigned long long>(bytes), end));
        return true;
    }

    // A zero-terminated text that must end inside its chunk.
    bool ReadName(std::string& text, dword end, const char* what)
    {
        const dword start = Pos();
        text = ReadString(file);
        if (Pos() > end) return Fail(Format("%s at byte %u runs past the end of its chunk at byte %u", what, start, end));
        return true;
    }
};

// The flat walk over the top level: the main and editor chunks are entered (their
// sub-chunks are read as if they were siblings of everything else), and so are the
// chunks whose leading fields a caller has read. Each chunk met must lie inside the
// innermost chunk entered; an entered main or editor chunk longer than what holds it is
// taken to end with it (a file cut short after its last whole chunk still loads).
class FlatWalk {
public:
    explicit FlatWalk(Pass& pass_) : pass(pass_) { ends.push_back(pass.fileSize); }

    // The next header: false at the end of the file or when the file is rejected.
    bool Next(ChunkHeader& header, dword& start)
    {
        while (ends.size() > 1 && pass.Pos() >= ends.back()) ends.pop_back();
        const dword end = ends.back();
        start = pass.Pos();
        if (end == pass.fileSize && std::uint64_t(start) + ChunkHeaderSize > end)
            return false;  // the end of the file, or a few stray bytes after the last chunk
        header = ReadChunkHeader(pass.file);
        // An editor chunk is entered, not skipped: Enter clips it to what holds it.
        if (header.id == Chunk_Edit && header.length >= ChunkHeaderSize) return true;
        return pass.CheckFits(header, start, end);
    }

    // Reads on inside the chunk (clipped to what holds it).
    void Enter(const ChunkHeader& header, dword start)
    {
        const std::uint64_t end = std::uint64_t(start) + header.length;
        ends.push_back(dword(std::min<std::uint64_t>(end, ends.back())));
    }

    // The end of the innermost chunk entered.
    dword End() const { return ends.back(); }

private:
    Pass& pass;
    std::vector<dword> ends;  // ends of the chunks entered, outermost first; the file's size at the bottom
};

// Opens the file for one pass, restarting the reader; InvalidFile when it cannot be opened.
FileHandle OpenScene(const std::string& fileName, dword& size)
{
    const FileHandle file = OpenForReading(fileName);
    if (file == InvalidFile) return file;
    const std::int64_t bytes = FileSize(file);
    size = bytes < 0 ? 0 : dword(std::min<std::int64_t>(bytes, 0xFFFFFFFF));
    return file;
}

// Reads the first chunk header, which must be the main chunk, and enters it.
bool ReadMainChunk(Pass& pass, FlatWalk& walk)
{
    const ChunkHeader header = ReadChunkHeader(pass.file);
    if (TheFileReader().eof)
        return pass.Fail(Format("not a 3DS scene: %u bytes, fewer than a chunk header", pass.fileSize));
    if (header.id != Chunk_Main)
        return pass.Fail(Format("not a 3DS scene: the first chunk is 0x%04X, not 0x%04X", header.id, Chunk_Main));
    if (header.length < ChunkHeaderSize) return pass.CheckFits(header, 0, pass.fileSize);
    walk.Enter(header, 0);
    return true;
}

// A colour sub-chunk of a chunk ending at `end`: floats unclamped, bytes over 255, alpha 1;
// black when the sub-chunk is of another kind (only its header is consumed then) or missing.
ColorRGBA ReadColorChunk(Pass& pass, dword end)
{
    const ColorRGBA black = ColorRGBA::Unclamped(0.0f, 0.0f, 0.0f, 1.0f);
    if (pass.Pos() >= end) return black;
    ChunkHeader header;
    dword start;
    if (!pass.ReadHeaderWithin(header, start, end)) return black;
    const dword chunkEnd = start + header.length;
    switch (header.id) {
    case Chunk_Color_Float:
    case Chunk_Color_LinearFloat: {
        if (!pass.PayloadFits(12, chunkEnd, "a colour")) return black;
        const float r = ReadFloat(pass.file);
        const float g = ReadFloat(pass.file);
        const float b = ReadFloat(pass.file);
        return ColorRGBA::Unclamped(r, g, b, 1.0f);
    }
    case Chunk_Color_24:
    case Chunk_Color_Linear24: {
        if (!pass.PayloadFits(3, chunkEnd, "a colour")) return black;
        const int r = ReadByte(pass.file);
        const int g = ReadByte(pass.file);
        const int b = ReadByte(pass.file);
        return ColorRGBA::FromBytes(r, g, b, 255);
    }
    default:
        return black;
    }
}

struct Percent {
    int whole = 0;         // 0 to 100 for the integer kind
    float fraction = 0.0f; // whole / 100, or the float kind's value
};

// A percentage sub-chunk read from its header on; (0, 0) for another kind (only its
// header is consumed).
Percent ReadPercentPayload(Pass& pass, const ChunkHeader& header, dword start)
{
    Percent p;
    const dword chunkEnd = start + header.length;
    if (header.id == Chunk_Percent_Int) {
        if (!pass.PayloadFits(2, chunkEnd, "a percentage")) return p;
        const word v = ReadWord(pass.file);
        p.whole = v;
        p.fraction = float(v) * 0.01f;
    } else if (header.id == Chunk_Percent_Float) {
        if (!pass.PayloadFits(4, chunkEnd, "a percentage")) return p;
        const float f = ReadFloat(pass.file);
        const float whole = f * 100.0f;
        // Truncated toward zero; a value beyond an int's range (or not a number) counts as 0.
        p.whole = (whole > -2147483648.0f && whole < 2147483648.0f) ? int(whole) : 0;
        p.fraction = f;
    }
    return p;
}

Percent ReadPercentChunk(Pass& pass, dword end)
{
    if (pass.Pos() >= end) return Percent{};
    ChunkHeader header;
    dword start;
    if (!pass.ReadHeaderWithin(header, start, end)) return Percent{};
    return ReadPercentPayload(pass, header, start);
}

struct TextureMap {
    std::string fileName;
    int kind = 0;
    float amount = 0.0f;
};

// A map chunk: its percentage, then its file name. The map's other sub-chunks are left to
// the material's walk. A map that starts with its file name has amount 0.
bool ReadTextureMap(Pass& pass, const ChunkHeader& mapHeader, dword mapStart, TextureMap& map)
{
    const dword mapEnd = mapStart + mapHeader.length;
    map.kind = MapKindOf(mapHeader.id);
    ChunkHeader header;
    dword start;
    if (!pass.ReadHeaderWithin(header, start, mapEnd)) return false;
    if (header.id != Chunk_Map_FileName) {
        map.amount = ReadPercentPayload(pass, header, start).fraction;
        if (pass.Failed() || !pass.ReadHeaderWithin(header, start, mapEnd)) return false;
    }
    if (header.id != Chunk_Map_FileName)
        return pass.Fail(Format("texture map chunk 0x%04X at byte %u has no file name chunk (0x%04X)", mapHeader.id,
                                mapStart, Chunk_Map_FileName));
    return pass.ReadName(map.fileName, start + header.length, "a texture file name");
}

gfx::Texture* LoadTexture(const std::string& fileName)
{
    SceneLoaderState& loader = TheSceneLoader();
    if (!IsSafeTextureName(fileName) || !loader.engine) return nullptr;
    TextureManager* textures = loader.engine->GetTextureManager();
    if (!textures) return nullptr;
    return textures->Load((loader.texturePath + fileName).c_str());
}

// A material chunk, from after its header to its end, walked flat.
bool ReadMaterial(Pass& pass, dword materialStart, dword materialEnd, LoadedMaterial& out)
{
    (void)materialStart;
    Material& m = out.material;
    while (pass.Pos() < materialEnd) {
        ChunkHeader header;
        dword start;
        if (!pass.ReadHeaderWithin(header, start, materialEnd)) return false;
        const dword end = start + header.length;
        const int mapKind = MapKindOf(header.id);
        switch (header.id) {
        case Chunk_Mat_Name:
            if (!pass.ReadName(m.name, end, "a material name")) return false;
            break;
        case Chunk_Mat_Ambient:
            m.ambient = ReadColorChunk(pass, end);
            break;
        case Chunk_Mat_Diffuse:
            m.diffuse = ReadColorChunk(pass, end);
            break;
        case Chunk_Mat_Specular:
            m.specular = ReadColorChunk(pass, end);
            break;
        case Chunk_Mat_Shininess: {
            const Percent p = ReadPercentChunk(pass, end);
            m.power = float(p.whole);
            if (p.whole > 0) m.specularEnabled = 1;
            break;
        }
        case Chunk_Mat_ShininessStrength: {
            // Scales the specular colour read so far; a later specular chunk is not scaled.
            const Percent p = ReadPercentChunk(pass, end);
            m.specular.r *= p.fraction;
            m.specular.g *= p.fraction;
            m.specular.b *= p.fraction;
            break;
        }
        case Chunk_Mat_Transparency:
            m.opacity = 1.0f - ReadPercentChunk(pass, end).fraction;
            break;
        case Chunk_Mat_SelfIllumination:
            m.emissive = ColorRGBA(ReadPercentChunk(pass, end).fraction);
            break;
        default:
            if (mapKind >= 0) {
                TextureMap map;
                if (!ReadTextureMap(pass, header, start, map)) return false;
                out.mapFiles[map.kind] = map.fileName;
                m.maps[map.kind] = LoadTexture(map.fileName);
                if (header.id == Chunk_Mat_ReflectionMap) m.reflectionAmount = map.amount;
                if (header.id == Chunk_Mat_BumpMap) m.bumpAmount = map.amount;
            } else {
                SkipChunk(pass.file, header);
            }
            break;
        }
        if (pass.Failed()) return false;
    }
    return true;
}

// The first pass: every material of the file into the loader's table.
bool LoadMaterials(const std::string& fileName, std::string& error)
{
    dword size = 0;
    const FileHandle file = OpenScene(fileName, size);
    if (file == InvalidFile) {
        error = "cannot open the file";
        return false;
    }
    Pass pass(file, size);
    FlatWalk walk(pass);
    std::vector<LoadedMaterial> materials;
    bool foundEdit = false;
    if (ReadMainChunk(pass, walk)) {
        ChunkHeader header;
        dword start;
        while (walk.Next(header, start)) {
            if (!foundEdit) {
                if (header.id == Chunk_Edit) {
                    foundEdit = true;
                    walk.Enter(header, start);
                } else {
                    SkipChunk(file, header);
                }
            } else if (header.id == Chunk_Edit_Material) {
                LoadedMaterial material;
                if (!ReadMaterial(pass, start, start + header.length, material)) break;
                materials.push_back(std::move(material));
            } else {
                SkipChunk(file, header);
            }
        }
        if (!pass.Failed() && !foundEdit)
            pass.Fail(Format("the file has no editor chunk (0x%04X)", Chunk_Edit));
    }
    CloseFile(file);
    if (pass.Failed()) {
        error = pass.error;
        return false;
    }
    TheSceneLoader().materialTable = std::move(materials);
    return true;
}

// The objects one load made, so a rejected file leaves nothing behind.
struct Made {
    std::vector<Mesh*> meshes;
    std::vector<Light*> lights;
    std::vector<Camera*> cameras;
    std::vector<Path*> paths;

    void DeleteAll()
    {
        for (Mesh* m : meshes) delete m;
        for (Light* l : lights) delete l;
        for (Camera* c : cameras) delete c;
        for (Path* p : paths) delete p;
        *this = Made{};
    }
};

// A scene as LoadScene hands it out: the Scene and the record of every object its file made. The record, not the
// scene's lists, decides what DeleteLoadedScene frees: a user takes meshes off the draw list, changes the active
// camera and adds objects of its own, and only the record still names every object of the file, and only those.
class LoadedScene : public Scene {
public:
    using Scene::Scene;
    LoadedScene(const LoadedScene&) = delete;
    LoadedScene& operator=(const LoadedScene&) = delete;
    ~LoadedScene() { made.DeleteAll(); }

    Made made;  // owned
};

// The mesh's rotation from its local frame. The frame step divides each axis by its length
// and rebuilds the matrix with Orthogonalize, which leaves its three columns perpendicular
// but of unit length only when the axes were perpendicular to begin with. Exporters write
// frames whose axes are neither (objects scaled or sheared after they were turned); with
// such a frame the transpose is no longer the inverse, and vertices taken into the frame
// and drawn back out would land away from the file's points, distorted. So columns that
// came out longer or shorter than 1 are scaled to unit length: the perpendicular columns
// then form a proper rotation, and the vertices, moved into the frame with its transpose,
// are drawn where the file put them. A frame with no usable rotation (an axis of zero
// length, two parallel axes, a value that is not finite) gives the identity: the mesh
// keeps its world positions relative to the frame's origin. A frame that is already a
// rotation keeps the frame step's result unchanged.
Matrix3 FrameRotation(Basis frame)
{
    frame.xAxis = frame.xAxis * (1.0f / frame.xAxis.Length());
    frame.yAxis = frame.yAxis * (1.0f / frame.yAxis.Length());
    frame.zAxis = frame.zAxis * (1.0f / frame.zAxis.Length());
    Matrix3 rotation = frame.ToMatrix3();
    rotation.Orthogonalize();

    constexpr float UnitTolerance = 1e-6f;  // what rounding leaves of an orthonormal frame
    constexpr float ShortestColumn = 1e-12f;  // below this the columns carry no direction
    float lengths[3];
    bool unit = true;
    for (int i = 0; i < 3; ++i) {
        lengths[i] = rotation.GetColumn(i).Length();
        if (!std::isfinite(lengths[i]) || !(lengths[i] > ShortestColumn)) return Matrix3();
        unit = unit && std::fabs(lengths[i] - 1.0f) <= UnitTolerance;
    }
    if (unit) return rotation;
    for (int i = 0; i < 3; ++i) rotation.SetColumn(i, rotation.GetColumn(i) * (1.0f / lengths[i]));
    return rotation;
}

// A triangle mesh (or, without a face list, a path), read from after its first sub-chunk's
// header to the end of its object.
ObjectKind ReadTriMesh(Pass& pass, const std::string& name, dword objectEnd, Scene& scene, Made& made)
{
    Material m;
    Basis frame;
    Vector3 origin(0.0f, 0.0f, 0.0f);
    std::vector<Vertex> vertices;
    std::vector<Face> faces;
    bool hasFaces = false;

    while (pass.Pos() < objectEnd) {
        ChunkHeader header;
        dword start;
        if (!pass.ReadHeaderWithin(header, start, objectEnd)) return Object_None;
        const dword end = start + header.length;
        switch (header.id) {
        case Chunk_Tri_Vertices: {
            if (!pass.PayloadFits(2, end, "a vertex count")) return Object_None;
            const word count = ReadWord(pass.file);
            if (!pass.PayloadFits(std::uint64_t(count) * 12, end, "a vertex list")) return Object_None;
            vertices.assign(count, Vertex());
            for (Vertex& v : vertices) v.position = ReadVector(pass.file, true);
            break;
        }
        case Chunk_Tri_Faces: {
            hasFaces = true;
            if (!pass.PayloadFits(2, end, "a face count")) return Object_None;
            const word count = ReadWord(pass.file);
            if (!pass.PayloadFits(std::uint64_t(count) * 8, end, "a face list")) return Object_None;
            faces.assign(count, Face());
            for (Face& f : faces) {
                const word p = ReadWord(pass.file);
                const word q = ReadWord(pass.file);
                const word r = ReadWord(pass.file);
                ReadWord(pass.file);  // edge flags
                // The axis exchange mirrors space: swapping two corners keeps the facing.
                f.indices[0] = p;
                f.indices[1] = r;
                f.indices[2] = q;
            }
            break;
        }
        case Chunk_Tri_FaceMaterial: {
            std::string materialName;
            if (!pass.ReadName(materialName, end, "a face-material name")) return Object_None;
            if (const LoadedMaterial* found = FindMaterialByName(materialName)) m = found->material;
            if (!pass.PayloadFits(2, end, "a face-material count")) return Object_None;
            const word count = ReadWord(pass.file);
            if (!pass.PayloadFits(std::uint64_t(count) * 2, end, "a face-material list")) return Object_None;
            Skip(pass.file, dword(count) * 2);
            break;
        }
        case Chunk_Tri_MappingCoords: {
            if (!pass.PayloadFits(2, end, "a mapping-coordinate count")) return Object_None;
            const word count = ReadWord(pass.file);
            if (count != vertices.size()) {
                pass.Fail(Format("mesh \"%s\" has mapping coordinates for %u vertices, not for its %u", name.c_str(),
                                 unsigned(count), unsigned(vertices.size())));
                return Object_None;
            }
            if (!pass.PayloadFits(std::uint64_t(count) * 8, end, "a mapping-coordinate list")) return Object_None;
            for (Vertex& v : vertices) {
                const float u = ReadFloat(pass.file);
                const float t = ReadFloat(pass.file);
                v.texCoords[0] = Vector2(u, -t);
                v.texCoords[1] = Vector2(u, -t);
            }
            break;
        }
        case Chunk_Tri_LocalFrame:
            if (!pass.PayloadFits(48, end, "a local frame")) return Object_None;
            // The file's Y row becomes the Z axis and its Z row the Y axis: the rest of
            // the axis exchange.
            frame.xAxis = ReadVector(pass.file, true);
            frame.zAxis = ReadVector(pass.file, true);
            frame.yAxis = ReadVector(pass.file, true);
            origin = ReadVector(pass.file, true);
            break;
        default:
            SkipChunk(pass.file, header);
            break;
        }
    }

    if (!hasFaces) {
        auto* path = new SplinePath;
        path->name = name;
        for (const Vertex& v : vertices) path->AddPoint(v.position);
        made.paths.push_back(path);
        scene.AddPath(path);
        return Object_SplinePath;
    }

    const std::size_t n = vertices.size();
    for (std::size_t i = 0; i < faces.size(); ++i)
        for (word index : faces[i].indices)
            if (index >= n) {
                pass.Fail(Format("face %zu of mesh \"%s\" names vertex %u, the mesh has %zu vertices", i, name.c_str(),
                                 unsigned(index), n));
                return Object_None;
            }

    const Matrix3 rotation = FrameRotation(frame);
    // Into the mesh's own frame: the inverse of the rotation is its transpose.
    const Matrix4 toLocal(rotation.Transposed());
    for (Vertex& v : vertices) {
        v.position.Add(-origin.x, -origin.y, -origin.z);
        v.position.TransformPoint(toLocal);
    }

    auto* mesh = new Mesh(TheSceneLoader().engine, 1);
    made.meshes.push_back(mesh);
    mesh->name = name;
    mesh->Geometry()->SetGeometry(vertices.data(), faces.data(), dword(n), dword(faces.size()));
    mesh->material = m;
    mesh->SetRotationMatrix(Matrix4(rotation));
    mesh->SetPosition(origin.x, origin.y, origin.z);
    scene.AddMesh(mesh);
    return Object_Mesh;
}

ObjectKind ReadLight(Pass& pass, const std::string& name, dword objectEnd, Scene& scene, Made& made)
{
    if (!pass.PayloadFits(12, objectEnd, "a light position")) return Object_None;
    const Vector3 position = ReadVector(pass.file, true);
    const ColorRGBA color = ReadColorChunk(pass, objectEnd);
    Vector3 target(0.0f, 0.0f, 0.0f);
    float hotspot = 0.0f, falloff = 0.0f, multiplier = 1.0f;
    bool spot = false, shadowed = false;
    while (!pass.Failed() && pass.Pos() < objectEnd) {
        ChunkHeader header;
        dword start;
        if (!pass.ReadHeaderWithin(header, start, objectEnd)) return Object_None;
        const dword end = start + header.length;
        switch (header.id) {
        case Chunk_Light_Spot:
            if (!pass.PayloadFits(20, end, "a spot light")) return Object_None;
            target = ReadVector(pass.file, true);
            // Degrees over 180: the cone angles the show's lights were tuned with.
            hotspot = ReadFloat(pass.file) * (1.0f / 180.0f);
            falloff = ReadFloat(pass.file) * (1.0f / 180.0f);
            spot = true;
            break;
        case Chunk_Light_Attenuate:
            break;
        case Chunk_Light_Shadowed:
            shadowed = true;
            break;
        case Chunk_Light_OuterRange:
            if (!pass.PayloadFits(4, end, "a light range")) return Object_None;
            ReadFloat(pass.file);
            break;
        case Chunk_Light_Multiplier:
            if (!pass.PayloadFits(4, end, "a light multiplier")) return Object_None;
            multiplier = ReadFloat(pass.file);
            break;
        default:
            SkipChunk(pass.file, header);
            break;
        }
    }
    if (pass.Failed()) return Object_None;

    Light* light;
    if (spot)
        light = new TargetSpotLight(position, target, hotspot, falloff, FileLightRange, 1.0f, 0.0f, 0.0f);
    else
        light = new OmniLight(position, FileLightRange, 1.0f, 0.0f, 0.0f);
    light->SetColor(color);
    light->SetCastsShadows(shadowed ? 1 : 0);
    light->SetIntensity(multiplier);
    light->name = name;
    scene.AddLight(light);
    bool kept = false;
    for (dword slot = 0; slot < SceneLightSlots; ++slot) kept = kept || scene.LightSlot(slot) == light;
    if (kept)
        made.lights.push_back(light);
    else
        delete light;  // every slot taken: the scene keeps eight lights
    return spot ? Object_TargetSpotLight : Object_OmniLight;
}

ObjectKind ReadCamera(Pass& pass, const std::string& name, dword cameraEnd, Scene& scene, Made& made)
{
    if (!pass.PayloadFits(32, cameraEnd, "a camera")) return Object_None;
    const Vector3 position = ReadVector(pass.file, true);
    const Vector3 target = ReadVector(pass.file, true);
    const float bank = ReadFloat(pass.file);
    const float lens = ReadFloat(pass.file);
    Vector3 up(0.0f, 1.0f, 0.0f);
    // The bank is taken as radians as it stands.
    up.RotateAxis((target - position).Normalized(), bank);
    auto* camera = new Camera;
    made.cameras.push_back(camera);
    camera->Place(position, target, up);
    camera->name = name;
    camera->fov = 2.0f * 2400.0f * (1.0f / 180.0f) / lens;
    scene.AddCamera(camera);
    return Object_Camera;
}

// A named object: its name, then the first sub-chunk decides what it is. A camera's other
// sub-chunks, and what follows an object of no kind, are left to the caller's walk.
ObjectKind ReadNamedObject(Pass& pass, dword objectStart, dword objectEnd, Scene& scene, Made& made)
{
    (void)objectStart;
    std::string name;
    if (!pass.ReadName(name, objectEnd, "an object name")) return Object_None;
    if (pass.Pos() >= objectEnd) return Object_None;
    ChunkHeader header;
    dword start;
    if (!pass.ReadHeaderWithin(header, start, objectEnd)) return Object_None;
    switch (header.id) {
    case Chunk_Obj_TriMesh:
        return ReadTriMesh(pass, name, objectEnd, scene, made);
    case Chunk_Obj_Light:
        return ReadLight(pass, name, objectEnd, scene, made);
    case Chunk_Obj_Camera:
        return ReadCamera(pass, name, start + header.length, scene, made);
    default:
        // An object of another kind: its payload is not known to be chunks, so it is
        // passed over whole.
        SkipChunk(pass.file, header);
        return Object_None;
    }
}

}  // namespace

SceneLoaderState& TheSceneLoader()
{
    static SceneLoaderState state;
    return state;
}

void SetLoaderEngine(Engine* engine) { TheSceneLoader().engine = engine; }
void SetTexturePath(const std::string& path) { TheSceneLoader().texturePath = path; }
void SetWriteNormals(byte on) { TheSceneLoader().writeNormals = on; }
const std::string& LastLoadError() { return TheSceneLoader().lastError; }

const LoadedMaterial* FindMaterialByName(const std::string& name)
{
    for (const LoadedMaterial& entry : TheSceneLoader().materialTable)
        if (entry.material.name == name) return &entry;
    return nullptr;
}

bool IsSafeTextureName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
    std::size_t begin = 0;
    while (begin <= name.size()) {
        std::size_t end = name.find_first_of("/\\", begin);
        if (end == std::string::npos) end = name.size();
        if (name.compare(begin, end - begin, "..") == 0) return false;
        begin = end + 1;
    }
    return true;
}

bool LoadScene(const std::string& fileName, Scene** out)
{
    SceneLoaderState& loader = TheSceneLoader();
    loader.lastError.clear();
    auto reject = [&](const std::string& why) {
        loader.lastError = fileName + ": " + why;
        return false;
    };
    if (!loader.engine) return reject("no engine has been given to the scene loader");

    std::string error;
    if (!LoadMaterials(fileName, error)) return reject(error);

    dword size = 0;
    const FileHandle file = OpenScene(fileName, size);
    if (file == InvalidFile) return reject("cannot open the file");
    loader.sceneFileName = fileName;

    auto* loaded = new LoadedScene(loader.engine);
    Scene* scene = loaded;
    Made& made = loaded->made;
    Pass pass(file, size);
    FlatWalk walk(pass);
    if (ReadMainChunk(pass, walk)) {
        ChunkHeader header;
        dword start;
        while (walk.Next(header, start)) {
            const dword end = start + header.length;
            switch (header.id) {
            case Chunk_Edit:
                walk.Enter(header, start);
                break;
            case Chunk_Edit_AmbientLight: {
                const ColorRGBA c = ReadColorChunk(pass, end);
                scene->SetAmbient(c.r, c.g, c.b, c.a);
                walk.Enter(header, start);  // a second (gamma-free) colour is met and skipped
                break;
            }
            case Chunk_Edit_Object:
                ReadNamedObject(pass, start, end, *scene, made);
                walk.Enter(header, start);  // a camera's remaining sub-chunks are met and skipped
                break;
            default:
                // The fog chunk too: its payload starts with plain floats, not chunks.
                SkipChunk(file, header);
                break;
            }
            if (pass.Failed()) break;
        }
    }
    CloseFile(file);
    if (pass.Failed()) {
        delete loaded;
        return reject(pass.error);
    }

    SupplyNormals(fileName, *scene, loader.writeNormals != 0);
    *out = scene;
    return true;
}

void DeleteLoadedScene(Scene* scene)
{
    delete static_cast<LoadedScene*>(scene);
}
