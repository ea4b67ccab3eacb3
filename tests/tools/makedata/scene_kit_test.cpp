// The scene kit: a scene built in Y-up terms comes back from our loader with the same counts,
// positions, texture coordinates, facing, frames, path points and cameras, and lib3ds reads the
// same objects; malformed scenes are refused before anything is written.
#include "tools/makedata/scene_kit.h"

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
#include <lib3ds/mesh.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

namespace makedata {
namespace {

namespace fs = std::filesystem;


// Checks the axes one at a time, so a failure shows which component is off. The checks are
// non-fatal: a bad point is recorded and the calling loop goes on to the next one. The default
// tolerance leaves room for float rounding in the frame transforms.
void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Loaded vertices are held in the mesh's own frame, so comparing them with world-space input needs
// the mesh's world matrix. TransformPoint changes its vector in place, hence the copy: the loaded
// vertex stays as it was for later checks.
Vector3 WorldOf(const Mesh& mesh, const Vertex& v)
{
    Vector3 p = v.position;
    p.TransformPoint(mesh.WorldMatrix());
    return p;
}

// The loader keeps its engine, texture path and normals setting outside the fixture, so SetUp has
// to set them before Load runs. The fixture owns the engine, the temporary folder and at most one
// loaded scene.
class SceneKitRoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("vorn_scene_kit_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        engine = HeadlessEngine();
        // A fatal failure here makes gtest skip the test body but still run TearDown, which copes
        // because loaded is still null.
        ASSERT_NE(engine, nullptr) << "no headless GL device";
        SetLoaderEngine(engine.get());
        SetTexturePath((folder / "textures").string() + "/");
        SetWriteNormals(0);
    }
    void TearDown() override
    {
        // The scene goes first, while the loader still has its engine; the engine object itself is
        // destroyed later, with the fixture. A null scene means the test failed before anything
        // was loaded.
        if (loaded) DeleteLoadedScene(loaded);
        SetLoaderEngine(nullptr);
        fs::remove_all(folder);
    }
    // Writes the scene to disk and reads it back through the real loader. Failures are recorded
    // without stopping, so callers must check the result for null before using it. Call it once
    // per test: loaded holds a single scene, and TearDown deletes just that one.
    Scene* Load(const SceneBuilder& b)
    {
        std::string error;
        EXPECT_TRUE(b.Write(folder.string(), error)) << error;
        EXPECT_TRUE(LoadScene((folder / b.RelativePath()).string(), &loaded)) << LastLoadError();
        return loaded;
    }

    fs::path folder;
    std::unique_ptr<Engine> engine;
    Scene* loaded = nullptr;
};

TEST_F(SceneKitRoundTrip, MeshesComeBackWhereTheyWereModelled)
{
    SceneBuilder b("kit");
    b.AddMaterial(MaterialSpec("stone"));
    MaterialSpec gold("gold", {0.8f, 0.6f, 0.2f});
    gold.Shiny({1, 1, 1}, 40);
    b.AddMaterial(gold);
    // The box is centred on (10, 2, -3) and 4 high, so it stands on y = 0, and the pivot given
    // below, (10, 0, -3), lies at the middle of its base.
    const Model box = Box(Vector3(2, 4, 6)).Translate(Vector3(10, 2, -3));
    b.AddMesh("Block", box, {"stone"}, MeshFrame::At(Vector3(10, 0, -3)));
    // Modelled about its own origin, turned a quarter about y and placed at (0, 5, 0).
    MeshFrame turned{Vector3(0, 5, 0), Vector3(0, 0, -1), Vector3(0, 1, 0), Vector3(1, 0, 0)};
    Model arm = Box(Vector3(4, 1, 1)).Translate(Vector3(2, 0, 0));
    // AddLocalMesh takes vertices already expressed in the frame, whereas AddMesh above takes
    // world positions and has the frame's origin subtracted.
    b.AddLocalMesh("Arm", arm, {"gold"}, turned);
    Scene* scene = Load(b);
    ASSERT_NE(scene, nullptr);

    const Mesh* block = scene->FindMesh("Block");
    ASSERT_NE(block, nullptr);
    // Fatal, because the loops below index the loaded arrays by the model's counts. They also rely
    // on vertices keeping their order, since entry i is compared with entry i.
    ASSERT_EQ(block->Geometry()->VertexCount(0), dword(box.VertexCount()));
    ASSERT_EQ(block->Geometry()->FaceCount(0), dword(box.FaceCount()));
    const Vertex* v = block->Geometry()->GetVertices(0);
    for (int i = 0; i < box.VertexCount(); ++i) {
        ExpectNear(WorldOf(*block, v[i]), box.vertices[size_t(i)].position);
        // The pivot: local positions are world minus the frame's origin.
        ExpectNear(v[i].position, box.vertices[size_t(i)].position - Vector3(10, 0, -3));
        EXPECT_NEAR(v[i].texCoords[0].x, box.vertices[size_t(i)].uv.x, 1e-6f);
        EXPECT_NEAR(v[i].texCoords[0].y, box.vertices[size_t(i)].uv.y, 1e-6f);
    }
    // Faces keep their corners' order, so the loader's normals point out of the box.
    for (dword f = 0; f < block->Geometry()->FaceCount(0); ++f) {
        const ModelFace& mf = box.faces[f];
        const Face& lf = block->Geometry()->GetFaces(0)[f];
        EXPECT_EQ(lf.indices[0], mf.a);
        EXPECT_EQ(lf.indices[1], mf.b);
        EXPECT_EQ(lf.indices[2], mf.c);
    }
    // The box's centre in local terms is (10, 2, -3) minus the pivot, which is (0, 2, 0). A normal
    // that points outward has a positive dot product with the offset from that centre; reversed
    // winding would turn the sign.
    for (dword i = 0; i < block->Geometry()->VertexCount(0); ++i)
        EXPECT_GT(v[i].normal.Dot(v[i].position - Vector3(0, 2, 0)), 0.0f) << i;
    EXPECT_EQ(block->material.name, "stone");

    const Mesh* armMesh = scene->FindMesh("Arm");
    ASSERT_NE(armMesh, nullptr);
    const Vertex* av = armMesh->Geometry()->GetVertices(0);
    Model world;
    // The expected world positions come from the frame's axes and origin, not from the loaded
    // mesh. The arm's far end at local (4, 0, 0) lands at (0, 5, 0) + 4 * (0, 0, -1) = (0, 5, -4).
    world.Append(arm, FrameMatrix(turned.xAxis, turned.yAxis, turned.zAxis, turned.origin));
    for (int i = 0; i < arm.VertexCount(); ++i) {
        ExpectNear(av[i].position, arm.vertices[size_t(i)].position);  // back in its own frame
        ExpectNear(WorldOf(*armMesh, av[i]), world.vertices[size_t(i)].position);
    }
    EXPECT_EQ(armMesh->material.name, "gold");
    EXPECT_EQ(armMesh->material.power, 40.0f);
}

TEST_F(SceneKitRoundTrip, CamerasLightsAndPathsInYUpTerms)
{
    SceneBuilder b("rig");
    // Kept in a variable because the same samples are compared with both the loader's path and
    // lib3ds's points.
    const std::vector<Vector3> points = SampleCurve({{0, 1, 0}, {10, 2, 5}, {20, 8, -5}, {5, 3, -10}}, 4, true);
    b.AddPath("CamPath", points);
    b.AddCamera("Camera01", Vector3(1, 2, -30), Vector3(0, 5, 0), 35.0f);
    b.AddCameraFov("Wide", Vector3(0, 10, 0), Vector3(0, 0, 10), 1.2f);
    b.AddOmni("Torch", Vector3(3, 4, 5), {1.0f, 0.5f, 0.25f}, 2.0f);
    b.AddSpot("Beam", Vector3(0, 20, 0), Vector3(0, 0, 5), {1, 1, 1}, 30.0f, 45.0f);
    b.SetAmbient({0.1f, 0.05f, 0.05f});
    Scene* scene = Load(b);
    ASSERT_NE(scene, nullptr);

    const Path* path = scene->FindPath("CamPath");
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path->PointCount(), int(points.size()));
    for (size_t i = 0; i < points.size(); ++i) ExpectNear(path->Points()[i], points[i]);

    const Camera* cam = scene->FindCamera("Camera01");
    ASSERT_NE(cam, nullptr);
    ExpectNear(cam->GetPosition(), Vector3(1, 2, -30));
    ExpectNear(cam->GetTarget(), Vector3(0, 5, 0));
    // Camera01 was given a lens, so the expected angle goes through CameraFovForLens; Wide was
    // given its angle directly and must return it.
    EXPECT_NEAR(cam->fov, CameraFovForLens(35.0f), 1e-6f);
    ASSERT_NE(scene->FindCamera("Wide"), nullptr);
    EXPECT_NEAR(scene->FindCamera("Wide")->fov, 1.2f, 1e-5f);
    // Cameras come back in the order they were added, so the first one added is at the front.
    EXPECT_EQ(scene->Cameras().front()->name, "Camera01");

    const Light* torch = scene->FindLight("Torch");
    ASSERT_NE(torch, nullptr);
    EXPECT_EQ(torch->GetType(), LightType_Point);
    const Light* beam = scene->FindLight("Beam");
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(beam->GetType(), LightType_Spot);

    // lib3ds sees the same path as a face-less mesh, in the file's Z-up terms.
    std::unique_ptr<Lib3dsFile, decltype(&lib3ds_file_free)> theirs(
        lib3ds_file_load((folder / b.RelativePath()).string().c_str()), &lib3ds_file_free);
    // The deleter frees the lib3ds file even when a fatal check leaves the test early.
    ASSERT_NE(theirs, nullptr);
    Lib3dsMesh* p3 = lib3ds_file_mesh_by_name(theirs.get(), "CamPath");
    ASSERT_NE(p3, nullptr);
    EXPECT_EQ(p3->faces, 0u);
    ASSERT_EQ(p3->points, points.size());
    // The file swaps the last two axes: its y holds our z, and its z holds our y.
    EXPECT_NEAR(p3->pointL[1].pos[1], points[1].z, 1e-4f);
    EXPECT_NEAR(p3->pointL[1].pos[2], points[1].y, 1e-4f);
    Lib3dsCamera* c3 = lib3ds_file_camera_by_name(theirs.get(), "Camera01");
    ASSERT_NE(c3, nullptr);
    // Camera01's position (1, 2, -30) is stored as (1, -30, 2), so index 2 holds the height 2. Its
    // target (0, 5, 0) becomes (0, 0, 5), which leaves 0 at index 1.
    EXPECT_NEAR(c3->position[2], 2.0f, 1e-5f);
    EXPECT_NEAR(c3->target[1], 0.0f, 1e-5f);
}

TEST_F(SceneKitRoundTrip, Lib3dsAgreesOnMeshesAndFaceMaterials)
{
    SceneBuilder b("agree");
    b.AddMaterial(MaterialSpec("a"));
    b.AddMaterial(MaterialSpec("b"));
    Model merged;
    // Material numbers index the name list passed to AddMesh, so 0 is "a" and 1 is "b". The
    // cylinder is appended first, and the face check at the end depends on that order.
    merged.Append(Cylinder(1, 2, 12, 2).SetMaterial(0));
    merged.Append(Sphere(1, 12, 6).SetMaterial(1), TranslationMatrix(Vector3(0, 3, 0)));
    b.AddMesh("Pillar", merged, {"a", "b"});
    b.AddMesh("Floor", Grid(10, 10, 10, 10), {"b"});
    const SceneBuilder::Counts counts = b.Count();
    EXPECT_EQ(counts.meshes, 2);
    // The 10 by 10 cell grid adds 10 * 10 * 2 = 200 faces and 11 * 11 = 121 vertices.
    EXPECT_EQ(counts.faces, merged.FaceCount() + 200);
    EXPECT_EQ(counts.vertices, merged.VertexCount() + 121);
    Scene* scene = Load(b);
    ASSERT_NE(scene, nullptr);
    // The engine draws the whole mesh with material 0.
    EXPECT_EQ(scene->FindMesh("Pillar")->material.name, "a");

    std::unique_ptr<Lib3dsFile, decltype(&lib3ds_file_free)> theirs(
        lib3ds_file_load((folder / b.RelativePath()).string().c_str()), &lib3ds_file_free);
    ASSERT_NE(theirs, nullptr);
    for (const char* name : {"Pillar", "Floor"}) {
        SCOPED_TRACE(name);
        Lib3dsMesh* m3 = lib3ds_file_mesh_by_name(theirs.get(), name);
        ASSERT_NE(m3, nullptr);
        const Mesh* ours = scene->FindMesh(name);
        EXPECT_EQ(m3->points, ours->Geometry()->VertexCount(0));
        EXPECT_EQ(m3->faces, ours->Geometry()->FaceCount(0));
        // There is one texture coordinate for each vertex.
        EXPECT_EQ(m3->texels, m3->points);
    }
    Lib3dsMesh* pillar = lib3ds_file_mesh_by_name(theirs.get(), "Pillar");
    const int cylinderFaces = Cylinder(1, 2, 12, 2).FaceCount();
    // Faces keep their order in the file, so those numbered below the cylinder's face count carry
    // "a" and the sphere's faces after them carry "b".
    for (unsigned f = 0; f < pillar->faces; ++f)
        EXPECT_STREQ(pillar->faceL[f].material, int(f) < cylinderFaces ? "a" : "b") << f;
}

// Each row builds one faulty scene and gives a piece of the message it must produce. Encode works
// in memory, so neither the fixture's engine nor its folder is needed.
TEST(SceneKitChecks, RefusesScenesAPartCouldNotUse)
{
    const struct {
        const char* what;
        std::function<void(SceneBuilder&)> build;
        const char* says;
    } cases[] = {
        {"two objects of one name",
         [](SceneBuilder& b) {
             b.AddMaterial(MaterialSpec("m"));
             b.AddMesh("Thing", Box(Vector3(1, 1, 1)), {"m"});
             // A light clashing with a mesh shows that names must be unique across kinds of
             // object, not just among meshes.
             b.AddOmni("Thing", Vector3(), {1, 1, 1});
         },
         "two objects are named \"Thing\""},
        {"an unknown material",
         [](SceneBuilder& b) { b.AddMesh("Thing", Box(Vector3(1, 1, 1)), {"nowhere"}); }, "\"nowhere\""},
        {"a material number without a name",
         [](SceneBuilder& b) {
             b.AddMaterial(MaterialSpec("m"));
             // With a single name in the list, 0 is the one valid material number.
             b.AddMesh("Thing", Box(Vector3(1, 1, 1)).SetMaterial(2), {"m"});
         },
         "material number 2"},
        {"too many vertices",
         [](SceneBuilder& b) {
             b.AddMaterial(MaterialSpec("m"));
             // 300 by 300 cells need 301 * 301 = 90601 vertices, more than the limit of 65535.
             b.AddMesh("Big", Grid(1, 1, 300, 300), {"m"});
         },
         "at most 65535"},
        {"a path of one point", [](SceneBuilder& b) { b.AddPath("P", {Vector3()}); }, "fewer than two points"},
        {"an empty mesh",
         [](SceneBuilder& b) {
             b.AddMaterial(MaterialSpec("m"));
             b.AddMesh("None", Model(), {"m"});
         },
         "no faces"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SceneBuilder b("bad");
        c.build(b);
        std::vector<byte> bytes;
        std::string error;
        EXPECT_FALSE(b.Encode(bytes, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // The message must also name the scene's relative path, which is derived from the
        // builder's name "bad", so that the failing scene can be found.
        EXPECT_NE(error.find("geometry/bad.3ds"), std::string::npos) << error;
        // A refused scene leaves no partial output behind.
        EXPECT_TRUE(bytes.empty());
    }
}

}  // namespace
}  // namespace makedata
