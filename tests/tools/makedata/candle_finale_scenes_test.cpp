// The candle's and the finale's generated scenes, read back by our loader and by lib3ds: every name the parts
// look up is there with its kind, the shadow casters are closed, the light sits in the flame above the candle,
// and lib3ds counts the same meshes, vertices and faces.
#include "tools/makedata/scenes/candle.h"
#include "tools/makedata/scenes/finale.h"

#include "tools/makedata/data_file.h"

#include "demo/parts/candle_part.h"
#include "demo/parts/finale_part.h"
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
#include <lib3ds/mesh.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

namespace fs = std::filesystem;


struct Bounds3 {
    Vector3 min{1e30f, 1e30f, 1e30f};
    Vector3 max{-1e30f, -1e30f, -1e30f};
};

// Writes one scene with its writer into a private folder and loads it with our loader; lib3ds reads the same file.
class GeneratedSceneTest : public testing::Test {
protected:
    void Load(bool (*writer)(const std::string&, std::string&), const std::string& name)
    {
        folder = fs::temp_directory_path() / ("vorn_scene_" + name + "_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        std::string error;
        ASSERT_TRUE(writer(folder.string(), error)) << error;
        path = (folder / "geometry" / (name + ".3ds")).string();
        engine = HeadlessEngine();
        if (!engine) GTEST_SKIP() << "no headless GL device";
        SetLoaderEngine(engine.get());
        SetTexturePath((folder / "textures").string() + "/");
        SetWriteNormals(0);
        ASSERT_TRUE(LoadScene(path, &scene)) << LastLoadError();
    }
    void TearDown() override
    {
        if (scene) DeleteLoadedScene(scene);
        SetLoaderEngine(nullptr);
        if (!folder.empty()) fs::remove_all(folder);
    }

    // Every texture a material of the scene names was written beside it.
    void ExpectEveryTextureWritten()
    {
        for (const Mesh* mesh : scene->Meshes()) {
            const LoadedMaterial* entry = FindMaterialByName(mesh->material.name);
            ASSERT_NE(entry, nullptr) << mesh->name;
            for (const std::string& file : entry->mapFiles)
                if (!file.empty()) EXPECT_TRUE(fs::exists(folder / "textures" / file)) << file;
        }
    }

    // lib3ds finds the same meshes and paths with the same vertex and face counts.
    void ExpectLib3dsAgrees()
    {
        std::unique_ptr<Lib3dsFile, decltype(&lib3ds_file_free)> theirs(lib3ds_file_load(path.c_str()),
                                                                       &lib3ds_file_free);
        ASSERT_NE(theirs, nullptr);
        int count = 0;
        for (Lib3dsMesh* read = theirs->meshes; read; read = read->next, ++count) {
            SCOPED_TRACE(read->name);
            if (read->faces == 0) {
                const Path* p = scene->FindPath(read->name);
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(unsigned(p->PointCount()), read->points);
                continue;
            }
            Mesh* mesh = scene->FindMesh(read->name);
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(mesh->Geometry()->VertexCount(0), read->points);
            EXPECT_EQ(mesh->Geometry()->FaceCount(0), read->faces);
        }
        EXPECT_EQ(count, int(scene->Meshes().size() + scene->Paths().size()));
        ASSERT_NE(theirs->cameras, nullptr);
        EXPECT_EQ(std::string(theirs->cameras->name), "Camera01");
    }

    // Closed by vertex numbers and consistently wound: every directed edge of a face is met once in the other
    // direction by exactly one other face.
    static void ExpectClosed(Mesh* mesh)
    {
        ASSERT_NE(mesh, nullptr);
        const GeometryBuffer* g = mesh->Geometry();
        std::map<std::pair<word, word>, int> directed;
        const Face* faces = g->GetFaces(0);
        for (dword f = 0; f < g->FaceCount(0); ++f)
            for (int k = 0; k < 3; ++k) ++directed[{faces[f].indices[k], faces[f].indices[(k + 1) % 3]}];
        int open = 0, repeated = 0;
        for (const auto& [edge, n] : directed) {
            if (n > 1) ++repeated;
            const auto back = directed.find({edge.second, edge.first});
            if (back == directed.end() || back->second != 1) ++open;
        }
        EXPECT_GT(g->FaceCount(0), 0u) << mesh->name;
        EXPECT_EQ(open, 0) << mesh->name;
        EXPECT_EQ(repeated, 0) << mesh->name;
    }

    static Bounds3 BoundsOf(Mesh* mesh)
    {
        Bounds3 b;
        const GeometryBuffer* g = mesh->Geometry();
        const Vertex* v = g->GetVertices(0);
        const Matrix4 world = mesh->WorldMatrix();
        for (dword i = 0; i < g->VertexCount(0); ++i) {
            Vector3 p = v[i].position;
            p.TransformPoint(world);
            b.min = Vector3(std::min(b.min.x, p.x), std::min(b.min.y, p.y), std::min(b.min.z, p.z));
            b.max = Vector3(std::max(b.max.x, p.x), std::max(b.max.y, p.y), std::max(b.max.z, p.z));
        }
        return b;
    }
    fs::path folder;
    std::string path;
    std::unique_ptr<Engine> engine;
    Scene* scene = nullptr;
};

TEST_F(GeneratedSceneTest, CandleSceneHoldsWhatThePartLooksUp)
{
    Load(makedata::WriteCandleScene, makedata::SceneName(CandlePart::SceneFile));
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->ActiveCamera(), nullptr);
    EXPECT_EQ(scene->ActiveCamera()->name, "Camera01");
    for (const char* name : {CandlePart::GroundName, CandlePart::FlameName, CandlePart::BottleName, CandlePart::CandleName})
        EXPECT_NE(scene->FindMesh(name), nullptr) << name;
    for (const char* name : CandlePart::StillCasterNames) EXPECT_NE(scene->FindMesh(name), nullptr) << name;
    Light* light = scene->FindLight(CandlePart::LightName);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetType(), LightType_Point);

    ExpectClosed(scene->FindMesh(CandlePart::CandleName));
    for (const char* name : CandlePart::StillCasterNames)
        if (std::string(name) != CandlePart::GroundName) ExpectClosed(scene->FindMesh(name));

    // The light is in the flame: inside the sprite's rectangle, above the candle's top and its wick.
    const Vector3 at = light->GetPosition();
    const Bounds3 flame = BoundsOf(scene->FindMesh(CandlePart::FlameName));
    EXPECT_GT(at.x, flame.min.x);
    EXPECT_LT(at.x, flame.max.x);
    EXPECT_GT(at.y, flame.min.y);
    EXPECT_LT(at.y, flame.max.y);
    EXPECT_GT(at.y, BoundsOf(scene->FindMesh(CandlePart::CandleName)).max.y);
    // The table is stored a ninth of its width and lies at height 0, centred on x = 0 where the part stretches it.
    const Bounds3 table = BoundsOf(scene->FindMesh(CandlePart::GroundName));
    EXPECT_NEAR(table.min.y, 0.0f, 1e-4f);
    EXPECT_NEAR(table.max.y, 0.0f, 1e-4f);
    EXPECT_NEAR(table.min.x, -table.max.x, 1e-3f);
    EXPECT_LT(table.max.x * CandlePart::GroundStretch, 40.0f);
    EXPECT_GT(table.max.x * CandlePart::GroundStretch, 25.0f);
    // The glass carafe is translucent.
    EXPECT_LT(scene->FindMesh(CandlePart::BottleName)->material.opacity, 0.5f);

    ExpectEveryTextureWritten();
    ExpectLib3dsAgrees();
}

TEST_F(GeneratedSceneTest, DemonSceneHoldsWhatTheFinaleLooksUp)
{
    Load(makedata::WriteFinaleScene, makedata::SceneName(FinalePart::SceneFile));
    ASSERT_NE(scene, nullptr);
    Camera* camera = scene->FindCamera(FinalePart::CameraName);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(scene->ActiveCamera(), camera);
    Path* line = scene->FindPath(FinalePart::PathName);
    ASSERT_NE(line, nullptr);
    EXPECT_GE(line->PointCount(), 2);
    // The move starts where the camera stands and ends closer to what it looks at.
    const Vector3 start = line->Evaluate(0.0f), end = line->Evaluate(1.0f);
    EXPECT_LT((start - camera->GetPosition()).Length(), 0.01f);
    EXPECT_LT((end - camera->GetTarget()).Length(), 0.6f * (start - camera->GetTarget()).Length());
    // Lit from below: the brightest light is below the eyes.
    Light* fire = scene->FindLight("Omni01");
    ASSERT_NE(fire, nullptr);
    EXPECT_LT(fire->GetPosition().y, camera->GetTarget().y - 10.0f);
    // The figure is closed, and small enough for the frame budget.
    dword faces = 0;
    for (Mesh* mesh : scene->Meshes()) {
        ExpectClosed(mesh);
        faces += mesh->Geometry()->FaceCount(0);
    }
    EXPECT_LT(faces, 16000u);

    ExpectEveryTextureWritten();
    ExpectLib3dsAgrees();
}

}  // namespace
