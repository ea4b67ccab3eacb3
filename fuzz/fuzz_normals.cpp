// The normals-cache reader on arbitrary bytes, against one scene of three meshes: it takes
// the whole file or changes no normal at all.
#include "fuzz/fuzz_support.h"
#include "headers/3dari/geometry.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/normalscache.h"
#include "headers/3dari/scene.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct CacheScene {
    CacheScene() : scene(nullptr)
    {
        const char* names[] = {"Arch", "Bell", "Candle"};
        // The last mesh has no vertices, which tries the empty case; the loops below skip it, so
        // the marks cover 3 + 4 = 7 normals.
        const dword counts[] = {3, 4, 0};
        for (int m = 0; m < 3; ++m) {
            // Each mesh has its own allocation, so the address given to the scene stays valid when
            // the vector grows.
            meshes.push_back(std::make_unique<Mesh>(nullptr));
            Mesh& mesh = *meshes.back();
            mesh.name = names[m];
            std::vector<Vertex> vertices(counts[m]);
            mesh.Geometry()->SetGeometry(vertices.data(), nullptr, counts[m], 0);
            scene.AddMesh(&mesh);
        }
    }
    // Must run before each read, because an accepted file may leave its normals in the shared
    // scene.
    void Mark()
    {
        for (auto& mesh : meshes) {
            Vertex* v = mesh->Geometry()->BeginEdit();
            for (dword i = 0; i < mesh->Geometry()->VertexCount(0); ++i) v[i].normal = Vector3(-7.0f, -7.0f, -7.0f);
        }
    }
    bool AllMarked() const
    {
        for (const auto& mesh : meshes) {
            const Vertex* v = mesh->Geometry()->GetVertices(0);
            // Raw bytes are compared, so even a NaN counts as a change. They have to stay the
            // bytes of the value Mark writes.
            for (dword i = 0; i < mesh->Geometry()->VertexCount(0); ++i)
                if (std::memcmp(&v[i].normal, "\0\0\xe0\xc0\0\0\xe0\xc0\0\0\xe0\xc0", 12) != 0) return false;
        }
        return true;
    }
    std::vector<std::unique_ptr<Mesh>> meshes;
    Scene scene;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static CacheScene* cache = new CacheScene;  // kept for the whole run
    const std::string path = fuzz::WriteInput("scene.3ds.normals", data, size);
    cache->Mark();
    // The marks are checked only after a refusal; an accepted file may change them.
    if (!ReadNormalsCache(path, cache->scene) && !cache->AllMarked())
        __builtin_trap();  // a refused file touched a mesh
    return 0;
}
