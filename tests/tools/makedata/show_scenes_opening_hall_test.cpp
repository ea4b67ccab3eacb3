// The opening's and the hall's generated scenes read back by our loader and by lib3ds: every name the parts
// look up is there as the kind they expect, with the properties the parts rely on (the first camera and the
// emblem's facing, the view-filling glow square, the hall's mirror-ready pivots, the crossed flame quads).
#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/lights.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/path.h"
#include "headers/3dari/scene.h"
#include "platform/gfx/device.h"
#include "tools/makedata/scenes/hall.h"
#include "tools/makedata/scenes/opening.h"
#include "tests/tools/makedata/headless_engine.h"

#include <gtest/gtest.h>

#include <lib3ds/file.h>
#include <lib3ds/mesh.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;


class OpeningAndHallScenes : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = fs::temp_directory_path() / ("vorn_opening_hall_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        std::string error;
        written = makedata::WriteOpeningScene(folder.string(), error) && makedata::WriteHallScene(folder.string(), error);
        writeError = error;
        engine = HeadlessEngine().release();
    }
    static void TearDownTestSuite() { fs::remove_all(folder); }

    Scene* Load(const std::string& name)
    {
        EXPECT_TRUE(written) << writeError;
        if (!engine) return nullptr;
        SetLoaderEngine(engine);
        SetTexturePath((folder / "textures").string() + "/");
        SetWriteNormals(0);
        Scene* scene = nullptr;
        EXPECT_TRUE(LoadScene((folder / "geometry" / (name + ".3ds")).string(), &scene)) << LastLoadError();
        return scene;
    }

    // lib3ds reads the same meshes (and paths, as meshes without faces) with the same counts.
    void ExpectLib3dsAgrees(const std::string& name, Scene* ours)
    {
        const std::string path = (folder / "geometry" / (name + ".3ds")).string();
        std::unique_ptr<Lib3dsFile, decltype(&lib3ds_file_free)> theirs(lib3ds_file_load(path.c_str()),
                                                                       &lib3ds_file_free);
        ASSERT_NE(theirs, nullptr);
        int count = 0;
        for (Lib3dsMesh* read = theirs->meshes; read; read = read->next, ++count) {
            SCOPED_TRACE(read->name);
            if (read->faces == 0) {
                ASSERT_NE(ours->FindPath(read->name), nullptr);
                EXPECT_EQ(unsigned(ours->FindPath(read->name)->PointCount()), read->points);
                continue;
            }
            const Mesh* mesh = ours->FindMesh(read->name);
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(mesh->Geometry()->VertexCount(0), read->points);
            EXPECT_EQ(mesh->Geometry()->FaceCount(0), read->faces);
        }
        EXPECT_EQ(count, int(ours->Meshes().size() + ours->Paths().size()));
    }

    static fs::path folder;
    static bool written;
    static std::string writeError;
    static Engine* engine;  // kept to the end of the process, like the show's
};

fs::path OpeningAndHallScenes::folder;
bool OpeningAndHallScenes::written = false;
std::string OpeningAndHallScenes::writeError;
Engine* OpeningAndHallScenes::engine = nullptr;

TEST_F(OpeningAndHallScenes, OpeningHasEveryNameFacingItsCameraAndAGlowSquareThatFillsTheView)
{
    Scene* scene = Load("begin");
    ASSERT_NE(scene, nullptr);
    ASSERT_FALSE(scene->Cameras().empty());
    Camera* camera = scene->Cameras().front();
    const Vector3 view = (camera->GetTarget() - camera->GetPosition()).Normalized();
    EXPECT_GT(view.z, 0.999f) << "the first camera looks along +z";

    for (const char* name : {"LogoT", "LogoB", "VolumeLogo", "Latin1", "Latin2", "Lines1", "Lines2", "VornText1",
                             "VornText2", "Plane01"}) {
        SCOPED_TRACE(name);
        Mesh* mesh = scene->FindMesh(name);
        ASSERT_NE(mesh, nullptr);
        if (std::string(name) == "Plane01") continue;
        EXPECT_NE(mesh->material.maps[Map_Texture], nullptr) << "its picture loads";
        // Lit by a light along +z: every face turned to the camera.
        const GeometryBuffer* g = mesh->Geometry();
        for (dword i = 0; i < g->VertexCount(0); ++i) EXPECT_LT(g->GetVertices(0)[i].normal.z, -0.99f);
    }
    // The emblem starts grey, so it can redden.
    const ColorRGBA& d = scene->FindMesh("LogoT")->material.diffuse;
    EXPECT_FLOAT_EQ(d.r, d.g);
    EXPECT_FLOAT_EQ(d.g, d.b);
    EXPECT_LE(d.r, 0.5f);

    // The glow square on the emblem's plane reaches past the view's edges at its distance.
    Mesh* glow = scene->FindMesh("VolumeLogo");
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    const Matrix4 world = glow->WorldMatrix();
    for (dword i = 0; i < glow->Geometry()->VertexCount(0); ++i) {
        Vector3 p = glow->Geometry()->GetVertices(0)[i].position;
        p.TransformPoint(world);
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x), minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    const float distance = -camera->GetPosition().z;
    const float halfHeight = distance * std::tan(camera->fov * 0.5f);
    const float halfWidth = distance * std::tan(camera->fov * 1.33333325f * 0.5f);
    EXPECT_LT(maxY - minY, 4 * halfHeight) << "not absurdly large either";
    EXPECT_GE(std::min(-minY, maxY), halfHeight);
    EXPECT_GE(std::min(-minX, maxX), halfWidth);
    ExpectLib3dsAgrees("begin", scene);
}

TEST_F(OpeningAndHallScenes, HallHasEveryNameAsItsKindAndMirrorReadyPivots)
{
    Scene* scene = Load("scene2");
    ASSERT_NE(scene, nullptr);
    for (const char* name : {"Camera01", "Camera02", "Camera03", "FreeCam"}) EXPECT_NE(scene->FindCamera(name), nullptr) << name;
    EXPECT_EQ(scene->Cameras().front(), scene->FindCamera("Camera01"));
    for (const char* name : {"cpath01", "cpath02", "cpath03", "ctarget01", "ctarget03"}) {
        ASSERT_NE(scene->FindPath(name), nullptr) << name;
        EXPECT_GE(scene->FindPath(name)->PointCount(), 3) << name;
        EXPECT_EQ(scene->FindMesh(name), nullptr) << name;
    }
    std::set<std::string> partMeshes = {"Plane02", "TunnelLigh", "TunnelLig0", "LightRays", "floor1", "floor2",
                                        "floor3",  "DefSphere",  "Box114",     "Box115",    "Box116", "Box117",
                                        "Box118"};
    for (int i = 0; i < 16; ++i) partMeshes.insert("Fire" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    for (const std::string& name : partMeshes) {
        Mesh* mesh = scene->FindMesh(name.c_str());
        ASSERT_NE(mesh, nullptr) << name;
        EXPECT_NE(mesh->material.maps[Map_Texture], nullptr) << name << ": its picture loads";
    }
    // Flames: two upright quads crossed at right angles.
    for (int i = 0; i < 16; ++i) {
        const std::string name = "Fire" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        const GeometryBuffer* g = scene->FindMesh(name.c_str())->Geometry();
        ASSERT_EQ(g->FaceCount(0), 4u) << name;
        const Vector3 n0 = g->GetFaces(0)[0].normal.Normalized(), n1 = g->GetFaces(0)[2].normal.Normalized();
        EXPECT_NEAR(n0.y, 0.0f, 1e-4f) << name;
        EXPECT_NEAR(Dot(n0, n1), 0.0f, 1e-4f) << name;
    }
    // Every mesh the scene draws (and the part mirrors) pivots on the floor plane in an unrotated frame.
    int drawn = 0;
    for (Mesh* mesh : scene->Meshes()) {
        if (partMeshes.count(mesh->name)) continue;
        ++drawn;
        SCOPED_TRACE(mesh->name);
        EXPECT_FLOAT_EQ(mesh->WorldMatrix().m[3][1], 0.0f);
        const Matrix4& r = mesh->Rotation();
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col) EXPECT_FLOAT_EQ(r.m[row][col], row == col ? 1.0f : 0.0f);
    }
    EXPECT_GE(drawn, 4) << "floor, walls, columns, braziers at least";
    // Up to eight fire lights, all omni lights.
    int lights = 0;
    for (dword slot = 0; slot < SceneLightSlots; ++slot)
        if (Light* light = scene->LightSlot(slot)) {
            ++lights;
            EXPECT_EQ(light->GetType(), LightType_Point);
        }
    EXPECT_GE(lights, 4);
    // The sphere is modelled about its pivot: the part's ripple pushes vertices along their own directions.
    const GeometryBuffer* sphere = scene->FindMesh("DefSphere")->Geometry();
    for (dword i = 0; i < sphere->VertexCount(0); ++i) EXPECT_NEAR(sphere->GetVertices(0)[i].position.Length(), 70.0f, 0.01f);
    ExpectLib3dsAgrees("scene2", scene);
}

}  // namespace
