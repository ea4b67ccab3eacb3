/*
 * Builds a scene in memory and turns it into the nested chunks of a 3DS file. The Add and material
 * methods fill a Scene3ds; EncodeScene3ds passes it through CheckScene and then walks it with the
 * Write functions, which rely on those checks for counts and names. They all append to one
 * ChunkWriter, whose stack of open chunks needs an End for each Begin, because End fills in the
 * length. WriteScene3dsFile puts the finished bytes on disk.
 */
#include "tools/makedata/scene3ds_writer.h"

#include "headers/3dari/chunks3ds.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// The file stores its counts as a word, so a longer list could not be written with its true size.
constexpr std::size_t MaxCount = std::numeric_limits<word>::max();

word ColorChunkId(ColorChunkKind kind)
{
    switch (kind) {
    case ColorChunkKind::Float:
        return Chunk_Color_Float;
    case ColorChunkKind::Bytes24:
        return Chunk_Color_24;
    case ColorChunkKind::LinearBytes24:
        return Chunk_Color_Linear24;
    case ColorChunkKind::LinearFloat:
        return Chunk_Color_LinearFloat;
    }
    return Chunk_Color_Float;
}

byte ColorByte(float v)
{
    // Written as a negated test so that a NaN also gives 0; it would fail a plain "v <= 0" and
    // reach the rounding.
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    // Rounds to the nearest step: 0.5 gives 127.5 and is stored as 128.
    return static_cast<byte>(std::lround(v * 255.0f));
}

void WriteColorChunk(ChunkWriter& w, ColorChunkKind kind, const Color3ds& c)
{
    w.Begin(ColorChunkId(kind));
    if (kind == ColorChunkKind::Float || kind == ColorChunkKind::LinearFloat) {
        w.Float(c.r);
        w.Float(c.g);
        w.Float(c.b);
    } else {
        w.Byte(ColorByte(c.r));
        w.Byte(ColorByte(c.g));
        w.Byte(ColorByte(c.b));
    }
    w.End();
}

// The colour sub-chunk, and after it the gamma-free copy when asked for.
void WriteColor(ChunkWriter& w, const Color3ds& c)
{
    WriteColorChunk(w, c.kind, c);
    if (c.linearCopy) {
        // The copy keeps the number format of the first chunk, floats or bytes. The same values
        // are written again under the linear id; no gamma conversion happens here.
        const bool floats = c.kind == ColorChunkKind::Float || c.kind == ColorChunkKind::LinearFloat;
        WriteColorChunk(w, floats ? ColorChunkKind::LinearFloat : ColorChunkKind::LinearBytes24, c);
    }
}

void WritePercent(ChunkWriter& w, const Percent3ds& p)
{
    if (p.asFloat) {
        w.Begin(Chunk_Percent_Float);
        w.Float(p.fraction);
    } else {
        w.Begin(Chunk_Percent_Int);
        // A fraction of 0.256 is stored as 26. The limits on the next line come before the cast,
        // since converting a float outside the range of word is undefined.
        const float percent = std::round(p.fraction * 100.0f);
        w.Word(percent <= 0.0f ? 0 : percent >= 65535.0f ? 65535 : static_cast<word>(percent));
    }
    w.End();
}

bool IsColorProperty(word chunk)
{
    return chunk == Chunk_Mat_Ambient || chunk == Chunk_Mat_Diffuse || chunk == Chunk_Mat_Specular;
}

bool IsPercentProperty(word chunk)
{
    return chunk == Chunk_Mat_Shininess || chunk == Chunk_Mat_ShininessStrength || chunk == Chunk_Mat_Transparency ||
           chunk == Chunk_Mat_SelfIllumination;
}

bool IsMapProperty(word chunk)
{
    for (word id : MapKindChunks)
        if (chunk == id) return true;
    return false;
}

// ChunkWriter::String marks the end of a text with a zero byte, so a zero inside a name would end
// it early and leave the rest to be read as other data.
bool ValidName(const std::string& name) { return name.find('\0') == std::string::npos; }

bool CheckMaterial(const Material3ds& m, std::string& error)
{
    if (!ValidName(m.name)) {
        error = "material name holds a zero byte";
        return false;
    }
    for (const Material3ds::Property& p : m.properties) {
        if (IsMapProperty(p.chunk)) {
            // The range is tested first so that the table is not indexed out of bounds. The last
            // test catches a property whose chunk and kind were set apart and disagree.
            if (p.map.kind < 0 || p.map.kind > 5 || MapKindChunks[p.map.kind] != p.chunk) {
                error = "material \"" + m.name + "\": map kind must be 0 to 5";
                return false;
            }
            if (!ValidName(p.map.fileName)) {
                error = "material \"" + m.name + "\": map file name holds a zero byte";
                return false;
            }
        } else if (!IsColorProperty(p.chunk) && !IsPercentProperty(p.chunk)) {
            // Refusing unknown chunks here lets WriteMaterial treat whatever is neither a colour
            // nor a percentage as a map.
            error = "material \"" + m.name + "\": not a material property chunk";
            return false;
        }
    }
    return true;
}

bool CheckMesh(const std::string& name, const Mesh3ds& mesh, std::string& error)
{
    const std::string what = "mesh \"" + name + "\": ";
    if (mesh.vertices.size() > MaxCount || mesh.faces.size() > MaxCount || mesh.texCoords.size() > MaxCount) {
        error = what + "more than 65535 vertices, faces or mapping coordinates";
        return false;
    }
    // WriteMesh leaves out the whole face chunk when the switch is off, so these lists would
    // vanish without a word.
    if (!mesh.writeFaces && (!mesh.faces.empty() || !mesh.faceMaterials.empty() || !mesh.smoothingGroups.empty())) {
        error = what + "faces given but the face chunk is switched off";
        return false;
    }
    for (const FaceMaterial3ds& fm : mesh.faceMaterials) {
        if (fm.faces.size() > MaxCount || !ValidName(fm.material)) {
            error = what + "face material list too long or its name holds a zero byte";
            return false;
        }
    }
    // The smoothing chunk carries no count of its own; a reader has to take one value per face. An
    // empty list is allowed and writes no chunk.
    if (!mesh.smoothingGroups.empty() && mesh.smoothingGroups.size() != mesh.faces.size()) {
        error = what + "smoothing groups must be one per face";
        return false;
    }
    return true;
}

bool CheckScene(const Scene3ds& scene, std::string& error)
{
    for (const Material3ds& m : scene.materials)
        if (!CheckMaterial(m, error)) return false;
    for (const Object3ds& o : scene.objects) {
        if (!ValidName(o.name)) {
            error = "object name holds a zero byte";
            return false;
        }
        // Meshes get a further check; for lights and cameras the name is all that is tested.
        if (const Mesh3ds* mesh = std::get_if<Mesh3ds>(&o.body))
            if (!CheckMesh(o.name, *mesh, error)) return false;
    }
    return true;
}

void WriteMaterial(ChunkWriter& w, const Material3ds& m)
{
    w.Begin(Chunk_Edit_Material);
    w.Begin(Chunk_Mat_Name);
    w.String(m.name);
    w.End();
    // Properties go out in the order they were added, and a property added twice is written twice.
    for (const Material3ds::Property& p : m.properties) {
        w.Begin(p.chunk);
        if (IsColorProperty(p.chunk)) {
            WriteColor(w, p.color);
        } else if (IsPercentProperty(p.chunk)) {
            WritePercent(w, p.percent);
        } else {
            WritePercent(w, p.map.amount);
            w.Begin(Chunk_Map_FileName);
            w.String(p.map.fileName);
            w.End();
            w.Begin(Chunk_Map_Tiling);
            w.Word(p.map.tiling);
            w.End();
        }
        w.End();
    }
    w.End();
}

void WriteMesh(ChunkWriter& w, const Mesh3ds& mesh)
{
    w.Begin(Chunk_Obj_TriMesh);

    w.Begin(Chunk_Tri_Vertices);
    // Written even for an empty mesh, with a count of 0, whereas the mapping, frame and face
    // chunks are left out when not wanted.
    w.Word(static_cast<word>(mesh.vertices.size()));
    for (const Vector3& v : mesh.vertices) w.Vector(v);
    w.End();

    if (!mesh.texCoords.empty()) {
        w.Begin(Chunk_Tri_MappingCoords);
        w.Word(static_cast<word>(mesh.texCoords.size()));
        for (const Vector2& uv : mesh.texCoords) {
            w.Float(uv.x);
            w.Float(uv.y);
        }
        w.End();
    }

    if (mesh.frame) {
        w.Begin(Chunk_Tri_LocalFrame);
        w.Vector(mesh.frame->xAxis);
        w.Vector(mesh.frame->yAxis);
        w.Vector(mesh.frame->zAxis);
        w.Vector(mesh.frame->origin);
        w.End();
    }

    if (mesh.writeFaces) {
        w.Begin(Chunk_Tri_Faces);
        w.Word(static_cast<word>(mesh.faces.size()));
        for (const Face3ds& f : mesh.faces) {
            w.Word(f.a);
            w.Word(f.b);
            w.Word(f.c);
            w.Word(f.flags);
        }
        // The material lists and smoothing groups are chunks inside the face chunk, straight after
        // the counted faces. Moving the closing End above them would make them siblings of the
        // face chunk instead.
        for (const FaceMaterial3ds& fm : mesh.faceMaterials) {
            w.Begin(Chunk_Tri_FaceMaterial);
            w.String(fm.material);
            w.Word(static_cast<word>(fm.faces.size()));
            for (word face : fm.faces) w.Word(face);
            w.End();
        }
        if (!mesh.smoothingGroups.empty()) {
            w.Begin(Chunk_Tri_SmoothingGroups);
            for (dword group : mesh.smoothingGroups) w.Dword(group);
            w.End();
        }
        w.End();
    }

    w.End();
}

void WriteLight(ChunkWriter& w, const Light3ds& light)
{
    w.Begin(Chunk_Obj_Light);
    w.Vector(light.position);
    WriteColor(w, light.color);
    if (light.outerRange) {
        w.Begin(Chunk_Light_OuterRange);
        w.Float(*light.outerRange);
        w.End();
    }
    if (light.multiplier) {
        w.Begin(Chunk_Light_Multiplier);
        w.Float(*light.multiplier);
        w.End();
    }
    if (light.attenuate) {
        // An empty chunk, just its six header bytes: being there is what switches the setting on.
        w.Begin(Chunk_Light_Attenuate);
        w.End();
    }
    if (light.spot) {
        // As modelling tools store it, the shadow switch of a spot light sits in its spot chunk.
        w.Begin(Chunk_Light_Spot);
        w.Vector(light.spot->target);
        w.Float(light.spot->hotspot);
        w.Float(light.spot->falloff);
        if (light.shadowed) {
            w.Begin(Chunk_Light_Shadowed);
            w.End();
        }
        w.End();
    } else if (light.shadowed) {
        w.Begin(Chunk_Light_Shadowed);
        w.End();
    }
    w.End();
}

void WriteCamera(ChunkWriter& w, const Camera3ds& camera)
{
    w.Begin(Chunk_Obj_Camera);
    w.Vector(camera.position);
    w.Vector(camera.target);
    w.Float(camera.bank);
    w.Float(camera.lens);
    if (camera.ranges) {
        w.Begin(Chunk_Camera_Ranges);
        w.Float(camera.ranges->x);
        w.Float(camera.ranges->y);
        w.End();
    }
    w.End();
}

}  // namespace

void ChunkWriter::Begin(word id)
{
    // The start is noted before the id is written, so the length End works out covers the six
    // header bytes too.
    open.push_back(bytes.size());
    Word(id);
    Dword(0);  // the length, filled in by End
}

void ChunkWriter::End()
{
    // An End with no open chunk does nothing.
    if (open.empty()) return;
    const std::size_t start = open.back();
    open.pop_back();
    // With one Dword as its body a chunk is 2 + 4 + 4 = 10 bytes long, child chunks would count as
    // well, and the four length bytes read 0A 00 00 00.
    const dword length = static_cast<dword>(bytes.size() - start);
    // The length sits right after the two-byte id, hence the offset of 2. Inner chunks must be
    // closed before outer ones, as the stack hands back the latest start.
    for (int i = 0; i < 4; ++i) bytes[start + 2 + i] = static_cast<byte>(length >> (8 * i));
}

void ChunkWriter::Byte(byte value) { bytes.push_back(value); }

void ChunkWriter::Word(word value)
{
    // Low byte first, whatever the machine's own order: 0x1234 is stored as 34 12.
    bytes.push_back(static_cast<byte>(value));
    bytes.push_back(static_cast<byte>(value >> 8));
}

void ChunkWriter::Dword(dword value)
{
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<byte>(value >> (8 * i)));
}

void ChunkWriter::Float(float value)
{
    dword bits;
    // Copies the bit pattern rather than converting the value, so 1.0 becomes 0x3F800000 and is
    // stored as 00 00 80 3F.
    std::memcpy(&bits, &value, sizeof bits);
    Dword(bits);
}

void ChunkWriter::Vector(const Vector3& v)
{
    Float(v.x);
    Float(v.y);
    Float(v.z);
}

void ChunkWriter::String(const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}

// Adds the bytes as they are, with no count or header; they become part of whichever chunk is open
// and are counted in its length.
void ChunkWriter::Raw(const std::vector<byte>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }

namespace {

// Returns the material it was given, which is what lets the property methods below be chained in
// one expression.
Material3ds& AddProperty(Material3ds& m, Material3ds::Property p)
{
    m.properties.push_back(std::move(p));
    return m;
}

Material3ds::Property ColorProperty(word chunk, const Color3ds& c)
{
    Material3ds::Property p;
    p.chunk = chunk;
    p.color = c;
    // Just the chunk id and the colour are set. The writer picks the field to read from the id, so
    // the percentage and map fields go unused.
    return p;
}

Material3ds::Property PercentProperty(word chunk, const Percent3ds& value)
{
    Material3ds::Property p;
    p.chunk = chunk;
    p.percent = value;
    return p;
}

}  // namespace

Material3ds& Material3ds::Ambient(const Color3ds& c) { return AddProperty(*this, ColorProperty(Chunk_Mat_Ambient, c)); }
Material3ds& Material3ds::Diffuse(const Color3ds& c) { return AddProperty(*this, ColorProperty(Chunk_Mat_Diffuse, c)); }
Material3ds& Material3ds::Specular(const Color3ds& c)
{
    return AddProperty(*this, ColorProperty(Chunk_Mat_Specular, c));
}

Material3ds& Material3ds::Shininess(const Percent3ds& p)
{
    return AddProperty(*this, PercentProperty(Chunk_Mat_Shininess, p));
}

Material3ds& Material3ds::ShininessStrength(const Percent3ds& p)
{
    return AddProperty(*this, PercentProperty(Chunk_Mat_ShininessStrength, p));
}

Material3ds& Material3ds::Transparency(const Percent3ds& p)
{
    return AddProperty(*this, PercentProperty(Chunk_Mat_Transparency, p));
}

Material3ds& Material3ds::SelfIllumination(const Percent3ds& p)
{
    return AddProperty(*this, PercentProperty(Chunk_Mat_SelfIllumination, p));
}

Material3ds& Material3ds::Map(int kind, const std::string& fileName, Percent3ds amount)
{
    Property p;
    // An out-of-range kind is kept as given; EncodeScene3ds refuses it with a reason.
    p.chunk = kind >= 0 && kind <= 5 ? MapKindChunks[kind] : Chunk_Mat_TextureMap;
    p.map.kind = kind;
    p.map.fileName = fileName;
    p.map.amount = amount;
    return AddProperty(*this, std::move(p));
}

// Covers the faces present at the time of the call and replaces earlier material lists, so call it
// after the faces are in. The cast to word cannot lose an index in a mesh that gets written, as
// CheckMesh refuses more than 65535 faces.
void Mesh3ds::SetMaterial(const std::string& material)
{
    FaceMaterial3ds all;
    all.material = material;
    for (std::size_t i = 0; i < faces.size(); ++i) all.faces.push_back(static_cast<word>(i));
    faceMaterials.assign(1, all);
}

Mesh3ds& Scene3ds::AddMesh(const std::string& name)
{
    objects.push_back(Object3ds{name, Mesh3ds{}});
    // Refers to the mesh stored in the scene, not to a copy, so the caller fills it in place.
    return std::get<Mesh3ds>(objects.back().body);
}

Mesh3ds& Scene3ds::AddPath(const std::string& name, const std::vector<Vector3>& points)
{
    Mesh3ds& mesh = AddMesh(name);
    mesh.vertices = points;
    // A path is a mesh of points with no face chunk. Faces added to it later make CheckMesh refuse
    // the scene unless this is switched back on.
    mesh.writeFaces = false;
    return mesh;
}

Light3ds& Scene3ds::AddLight(const std::string& name)
{
    objects.push_back(Object3ds{name, Light3ds{}});
    return std::get<Light3ds>(objects.back().body);
}

Camera3ds& Scene3ds::AddCamera(const std::string& name)
{
    objects.push_back(Object3ds{name, Camera3ds{}});
    return std::get<Camera3ds>(objects.back().body);
}

Material3ds& Scene3ds::AddMaterial(const std::string& name)
{
    materials.push_back(Material3ds{name, {}});
    return materials.back();
}

bool EncodeScene3ds(const Scene3ds& scene, std::vector<byte>& out, std::string& error)
{
    // Nothing is written before the whole scene has passed, and out keeps its old contents on
    // failure.
    if (!CheckScene(scene, error)) return false;

    ChunkWriter w;
    w.Begin(Chunk_Main);
    w.Begin(Chunk_Version);
    w.Dword(3);
    w.End();

    w.Begin(Chunk_Edit);
    w.Begin(Chunk_MeshVersion);
    w.Dword(3);
    w.End();
    // Materials come before the objects, so a reader going from front to back knows them by the
    // time a face list names one.
    for (const Material3ds& m : scene.materials) WriteMaterial(w, m);
    w.Begin(Chunk_MasterScale);
    w.Float(scene.masterScale);
    w.End();
    if (scene.ambient) {
        w.Begin(Chunk_Edit_AmbientLight);
        WriteColor(w, *scene.ambient);
        w.End();
    }
    for (const Object3ds& o : scene.objects) {
        w.Begin(Chunk_Edit_Object);
        w.String(o.name);
        // The last branch takes whatever is neither mesh nor light for a camera. A new kind of
        // body needs its own branch, or std::get would throw there.
        if (const Mesh3ds* mesh = std::get_if<Mesh3ds>(&o.body))
            WriteMesh(w, *mesh);
        else if (const Light3ds* light = std::get_if<Light3ds>(&o.body))
            WriteLight(w, *light);
        else
            WriteCamera(w, std::get<Camera3ds>(o.body));
        w.End();
    }
    w.End();  // Chunk_Edit
    w.End();  // Chunk_Main

    out = w.Bytes();
    return true;
}

bool WriteScene3dsFile(const Scene3ds& scene, const std::string& path, std::string& error)
{
    std::vector<byte> bytes;
    // Encoding comes before the file is opened, so a refused scene neither creates a file nor
    // empties an existing one.
    if (!EncodeScene3ds(scene, bytes, error)) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot create " + path;
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The close is checked as well, because buffered bytes may reach the disk only then and a full
    // disk can show up this late. It runs even after a short write, so the handle is released.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
