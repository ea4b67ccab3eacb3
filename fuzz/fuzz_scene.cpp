// The scene loader on arbitrary bytes, with an engine: a scene is made (and then freed with
// everything in it) or the file is refused with a reason; no normals cache is written.
#include "fuzz/fuzz_support.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/geometry.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/scene.h"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetLoaderEngine(&fuzz::HeadlessEngine());
    SetTexturePath(fuzz::ScratchFolder() + "textures/");  // no such folder: maps stay empty
    SetWriteNormals(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::WriteInput("scene.3ds", data, size);
    Scene* scene = nullptr;
    if (LoadScene(path, &scene)) {
        if (scene == nullptr || !LastLoadError().empty()) __builtin_trap();
        // Every face of every mesh names a vertex of its mesh.
        for (const Mesh* mesh : scene->Meshes()) {
            const GeometryBuffer* g = mesh->Geometry();
            for (dword f = 0; f < g->FaceCount(0); ++f)
                for (word index : g->GetFaces(0)[f].indices)
                    if (index >= g->VertexCount(0)) __builtin_trap();
        }
        DeleteLoadedScene(scene);
    } else if (scene != nullptr || LastLoadError().empty()) {
        __builtin_trap();
    }
    return 0;
}
