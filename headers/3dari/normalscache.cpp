#include "headers/3dari/normalscache.h"

#include "headers/3dari/binaryfile.h"
#include "headers/3dari/geometry.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/scene.h"

#include <cstdio>
#include <limits>
#include <vector>

namespace {

// The normals of one cache entry, held until the whole file has proved to fit.
struct CacheEntry {
    Mesh* mesh;         // the mesh the entry names
    std::size_t first;  // index of its first normal in the staged list
};

dword SlotZeroVertexCount(const Mesh& mesh)
{
    const GeometryBuffer* geometry = mesh.Geometry();
    return geometry != nullptr ? geometry->VertexCount(0) : 0;
}

}  // namespace

std::string NormalsCacheName(const std::string& sceneFileName)
{
    return sceneFileName + ".normals";
}

bool ReadNormalsCache(const std::string& cacheFileName, Scene& scene)
{
    const FileHandle file = OpenForReading(cacheFileName);
    if (file == InvalidFile)
        return false;
    FileReader& reader = TheFileReader();
    const int64_t size = FileSize(file);

    std::vector<CacheEntry> entries;
    std::vector<Vector3> normals;
    const dword count = ReadDword(file);
    bool fits = size >= 0 && size <= std::numeric_limits<dword>::max() && !reader.eof &&
                count == scene.Meshes().size();
    while (fits && reader.readPosition < size) {
        const std::string name = ReadString(file);
        const dword vertexCount = ReadDword(file);
        Mesh* mesh = scene.FindMesh(name.c_str());
        if (reader.eof || mesh == nullptr || vertexCount != SlotZeroVertexCount(*mesh)) {
            fits = false;
            break;
        }
        entries.push_back(CacheEntry{mesh, normals.size()});
        for (dword i = 0; i < vertexCount && !reader.eof; ++i)
            normals.push_back(ReadVector(file, false));
        fits = !reader.eof;  // a file that ends inside the list is cut short
    }
    CloseFile(file);
    // Fewer entries than the count would leave meshes without normals; entries beyond it
    // are taken like the others.
    if (!fits || entries.size() < count)
        return false;

    for (const CacheEntry& entry : entries) {
        Vertex* vertices = entry.mesh->Geometry()->BeginEdit();  // the next draw uploads them
        const dword n = SlotZeroVertexCount(*entry.mesh);
        for (dword i = 0; i < n; ++i)
            vertices[i].normal = normals[entry.first + i];
    }
    return true;
}

bool WriteNormalsCache(const std::string& cacheFileName, const Scene& scene)
{
    const std::string temporary = TemporaryNameBeside(cacheFileName);
    const FileHandle file = OpenFile(temporary.c_str(), FileAccess::Write, FileCreation::CreateAlways);
    if (file == InvalidFile)
        return false;

    bool written;
    {
        FileWriter writer(file);
        WriteDword(writer, static_cast<dword>(scene.Meshes().size()));
        for (const Mesh* mesh : scene.Meshes()) {
            WriteString(writer, mesh->name);
            const dword n = SlotZeroVertexCount(*mesh);
            WriteDword(writer, n);
            const Vertex* vertices = n > 0 ? mesh->Geometry()->GetVertices(0) : nullptr;
            for (dword i = 0; i < n; ++i) {
                WriteFloat(writer, vertices[i].normal.x);
                WriteFloat(writer, vertices[i].normal.y);
                WriteFloat(writer, vertices[i].normal.z);
            }
        }
        written = writer.Finish();
    }
    // On the disk before the rename, so the name never leads to a file still being written.
    written = FlushFile(file) && written;
    written = CloseFile(file) && written;
    if (!written || std::rename(temporary.c_str(), cacheFileName.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool SupplyNormals(const std::string& sceneFileName, Scene& scene, bool writeCache)
{
    const std::string cacheName = NormalsCacheName(sceneFileName);
    if (ReadNormalsCache(cacheName, scene))
        return true;
    for (Mesh* mesh : scene.Meshes())
        if (mesh->Geometry() != nullptr)
            mesh->Geometry()->RecomputeNormals();
    if (writeCache)
        WriteNormalsCache(cacheName, scene);
    return false;
}
