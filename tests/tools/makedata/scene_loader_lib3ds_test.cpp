// The engine's scene loader and lib3ds, an independent reader, read the same files from
// the 3DS writer: they agree on the meshes (names, vertex and face counts, paths being
// meshes without faces to lib3ds), the material each mesh uses with its texture names,
// the lights and the cameras.
#include "tools/makedata/scene3ds_writer.h"

#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/lights.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/path.h"
#include "headers/3dari/scene.h"
#include "platform/gfx/device.h"
#include "tests/tools/makedata/headless_engine.h"

#include <gtest/gtest.h>

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;


// A grid mesh of (cols + 1) x (rows + 1) vertices and 2 cols rows faces at height z.
void Grid(Mesh3ds& mesh, int cols, int rows, float z)
{
    // Vertices go in row by row, so the one at column c of row r has index r * (cols + 1) + c,
    // which the face loop relies on.
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c) mesh.vertices.push_back(Vector3(float(c), float(r), z));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // With cols = 3, the cell at r = 1, c = 2 has a = 6, b = 7, d = 10 and e = 11. Indices
            // are 16-bit, so the grid must stay within 65536 vertices.
            const word a = word(r * (cols + 1) + c), b = word(a + 1), d = word(a + cols + 1), e = word(d + 1);
            // Both triangles share the diagonal from a to e and wind the same way, so they face
            // the same side.
            mesh.faces.push_back(Face3ds{a, b, e});
            mesh.faces.push_back(Face3ds{a, e, d});
        }
}

// Lib3ds's map of each of our map kinds 0 to 5.
const Lib3dsTextureMap& Lib3dsMap(const Lib3dsMaterial& m, int kind)
{
    // Callers must keep kind within 0 to 5, as any other value also yields the reflection map. The
    // reference points into m and lasts no longer than the lib3ds file.
    switch (kind) {
    case 0: return m.texture1_map;
    case 1: return m.texture2_map;
    case 2: return m.opacity_map;
    case 3: return m.self_illum_map;
    case 4: return m.bump_map;
    default: return m.reflection_map;
    }
}

TEST(SceneLoaderAndLib3ds, AgreeOnTheSameFile)
{
    Scene3ds scene;
    scene.AddMaterial("stone").Map(0, "walls/stone.jpg").Map(4, "walls/stone_bump.jpg", {0.4f});
    // Stone uses map kinds 0 and 4 and glass uses 1, 2, 3 and 5, so all six are covered. Plain has
    // none, which checks that both readers report unused maps alike.
    scene.AddMaterial("glass").Transparency({0.5f}).Map(1, "glass2.jpg").Map(2, "alpha.jpg").Map(3, "glow.jpg").Map(
        5, "env.jpg");
    scene.AddMaterial("plain").Diffuse({0.2f, 0.4f, 0.6f});
    const char* materials[] = {"stone", "glass", "plain"};
    for (int i = 0; i < 5; ++i) {
        Mesh3ds& mesh = scene.AddMesh("Mesh" + std::to_string(i));
        // Sizes grow with i: Mesh4 has 31 by 6 cells, so 32 * 7 = 224 vertices and 2 * 31 * 6 =
        // 372 faces.
        Grid(mesh, 3 + i * 7, 2 + i, float(i));
        mesh.SetMaterial(materials[i % 3]);
        // One mesh gets a quarter turn about z and an offset, so agreement is also tested with a
        // frame that isn't the default.
        if (i == 2) mesh.frame = LocalFrame3ds{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {5, 5, 5}};
    }
    scene.AddPath("CamPath", {Vector3(0, 0, 0), Vector3(10, 0, 5), Vector3(20, 5, 5), Vector3(30, 0, 0)});
    scene.AddLight("Omni01").position = Vector3(0, 0, 50);
    scene.AddLight("Spot01").spot = Spot3ds{Vector3(0, 0, 0), 30.0f, 60.0f};
    scene.AddCamera("Camera01").position = Vector3(0, -40, 10);

    const fs::path folder = fs::temp_directory_path() / ("vorn_loader_lib3ds_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "agree.3ds").string();
    std::string error;
    ASSERT_TRUE(WriteScene3dsFile(scene, path, error)) << error;

    const std::unique_ptr<Engine> engine = HeadlessEngine();
    ASSERT_NE(engine, nullptr) << "no headless GL device";
    SetLoaderEngine(engine.get());
    SetTexturePath((folder / "textures").string() + "/");
    SetWriteNormals(0);
    Scene* ours = nullptr;
    ASSERT_TRUE(LoadScene(path, &ours)) << LastLoadError();

    std::unique_ptr<Lib3dsFile, decltype(&lib3ds_file_free)> theirs(lib3ds_file_load(path.c_str()),
                                                                   &lib3ds_file_free);
    ASSERT_NE(theirs, nullptr);

    int lib3dsMeshes = 0;
    // Walks what lib3ds found and looks up each entry by name in our scene; the total after the
    // loop catches anything that only our loader has.
    for (Lib3dsMesh* read = theirs->meshes; read; read = read->next) {
        ++lib3dsMeshes;
        SCOPED_TRACE(read->name);
        // A path has no faces, so it must be handled before the code below reads faceL[0].
        if (read->faces == 0) {
            const Path* path3ds = ours->FindPath(read->name);
            ASSERT_NE(path3ds, nullptr);
            EXPECT_EQ(unsigned(path3ds->PointCount()), read->points);
            continue;
        }
        const Mesh* mesh = ours->FindMesh(read->name);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->Geometry()->VertexCount(0), read->points);
        EXPECT_EQ(mesh->Geometry()->FaceCount(0), read->faces);
        // Grid meshes carry a single material, so the first face speaks for the whole mesh.
        EXPECT_EQ(mesh->material.name, read->faceL[0].material);
        Lib3dsMaterial* material = lib3ds_file_material_by_name(theirs.get(), read->faceL[0].material);
        ASSERT_NE(material, nullptr);
        const LoadedMaterial* entry = FindMaterialByName(mesh->material.name);
        ASSERT_NE(entry, nullptr);
        for (int kind = 0; kind < 6; ++kind) EXPECT_EQ(entry->mapFiles[kind], Lib3dsMap(*material, kind).name);
        // The two readers use opposite scales: glass, with transparency 0.5, must have opacity 1 -
        // 0.5 = 0.5.
        EXPECT_NEAR(mesh->material.opacity, 1.0f - material->transparency, 1e-6f);
    }
    // Five meshes and one path make six entries in lib3ds's list.
    EXPECT_EQ(lib3dsMeshes, int(ours->Meshes().size() + ours->Paths().size()));

    int lib3dsLights = 0;
    for (Lib3dsLight* light = theirs->lights; light; light = light->next, ++lib3dsLights) {
        const Light* read = ours->FindLight(light->name);
        ASSERT_NE(read, nullptr) << light->name;
        EXPECT_EQ(read->GetType(), light->spot_light ? LightType_Spot : LightType_Point);
    }
    // The fixed count proves that the loop ran: with an empty light list its checks would pass
    // unnoticed.
    EXPECT_EQ(lib3dsLights, 2);
    ASSERT_NE(theirs->cameras, nullptr);
    EXPECT_NE(ours->FindCamera(theirs->cameras->name), nullptr);
    EXPECT_EQ(ours->Cameras().size(), 1u);

    // The scene is deleted while the loader's engine is still set; the engine itself lives until
    // the test returns.
    DeleteLoadedScene(ours);
    SetLoaderEngine(nullptr);
    fs::remove_all(folder);
}

}  // namespace
