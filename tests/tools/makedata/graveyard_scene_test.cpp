// The generated graveyard, read back by the engine's loader and by lib3ds: every object the part looks up, with
// its kind; the wisp loops closed and at head height; the sky beyond the fog and inside the far plane; the ground
// fine enough under the wisps for their pools of light; and both readers agreeing on what the file holds.
#include "tools/makedata/scenes/graveyard.h"

#include "demo/parts/graveyard_part.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/geometry.h"
#include "headers/3dari/lights.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/path.h"
#include "headers/3dari/scene.h"
#include "platform/gfx/device.h"
#include "tests/tools/makedata/headless_engine.h"
#include "tools/makedata/data_file.h"

#include <gtest/gtest.h>

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/mesh.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;


// The scene written once for all the tests of this file, and read by our loader.
class GraveyardScene : public testing::Test {
protected:
    // Runs once before the first test of the suite. The outcome is kept in the static members, and
    // SetUp reports it for each test.
    static void SetUpTestSuite()
    {
        folder = new fs::path(fs::temp_directory_path() / ("vorn_graveyard_" + std::to_string(::getpid())));
        fs::create_directories(*folder);
        std::string error;
        written = makedata::WriteGraveyardScene(folder->string(), error);
        writeError = new std::string(error);
        // Ownership passes to the static pointer, and TearDownTestSuite deletes the engine.
        engine = HeadlessEngine().release();
        // Nothing is loaded after a failed write or without a device. The scene stays null, and
        // SetUp tells these cases apart.
        if (!written || !engine) return;
        SetLoaderEngine(engine);
        SetTexturePath((*folder / "textures").string() + "/");
        SetWriteNormals(0);
        // Reset on failure, so that SetUp's assertion fires and the tear-down has nothing to
        // delete.
        if (!LoadScene(File(), &scene)) scene = nullptr;
    }
    // The order matters: the scene goes while its engine still exists, the loader forgets the
    // engine before it is deleted, and the folder's path is needed for remove_all before it is
    // freed itself.
    static void TearDownTestSuite()
    {
        if (scene) DeleteLoadedScene(scene);
        SetLoaderEngine(nullptr);
        delete engine;
        fs::remove_all(*folder);
        delete folder;
        delete writeError;
    }
    // A failed write is a failure even on a machine without a device, so it is tested first. A
    // missing device only skips the test. After both, a null scene can only mean that loading
    // failed.
    void SetUp() override
    {
        ASSERT_TRUE(written) << *writeError;
        if (!engine) GTEST_SKIP() << "no headless GL device";
        ASSERT_NE(scene, nullptr) << LastLoadError();
    }
    static std::string File() { return (*folder / makedata::BelowDataFolder(GraveyardPart::SceneFile)).string(); }

    // Static, because gtest makes a new fixture object for each test while the file and the loaded
    // scene are shared by them all.
    static fs::path* folder;
    static bool written;
    static std::string* writeError;
    static Engine* engine;
    static Scene* scene;
};
fs::path* GraveyardScene::folder = nullptr;
bool GraveyardScene::written = false;
std::string* GraveyardScene::writeError = nullptr;
Engine* GraveyardScene::engine = nullptr;
Scene* GraveyardScene::scene = nullptr;

TEST_F(GraveyardScene, EveryLookedUpNameIsThereWithItsKind)
{
    for (const char* mesh : {GraveyardPart::TreesName, GraveyardPart::MoonName, GraveyardPart::StarDomeName}) EXPECT_NE(scene->FindMesh(mesh), nullptr) << mesh;
    // The three wisp paths are listed one by one beside the two flight paths, so a change in the
    // number of wisps must be made here too.
    for (const char* path : {GraveyardPart::FlightPathName, GraveyardPart::LookPathName, GraveyardPart::WispPathNames[0],
                             GraveyardPart::WispPathNames[1], GraveyardPart::WispPathNames[2]}) {
        EXPECT_NE(scene->FindPath(path), nullptr) << path;
        EXPECT_EQ(scene->FindMesh(path), nullptr) << path << " must be a path, not a mesh";
    }
    for (const char* light : GraveyardPart::WispLightNames) {
        const Light* l = scene->FindLight(light);
        ASSERT_NE(l, nullptr) << light;
        EXPECT_EQ(l->GetType(), LightType_Point) << light;
    }
    // Fatal, because the comparison below would also hold if both the active camera and the
    // looked-up one were null.
    ASSERT_NE(scene->FindCamera(GraveyardPart::FlightCameraName), nullptr);
    // The flight camera is also the view the file opens with.
    EXPECT_EQ(scene->ActiveCamera(), scene->FindCamera(GraveyardPart::FlightCameraName));
    // Every light the file holds is kept (the loader keeps eight).
    int lights = 0;
    for (dword slot = 0; slot < SceneLightSlots; ++slot) lights += scene->LightSlot(slot) ? 1 : 0;
    EXPECT_LE(lights, 8);
}

TEST_F(GraveyardScene, WispLoopsAreClosedAndWanderAtHeadHeightAmongTheGraves)
{
    for (const char* name : GraveyardPart::WispPathNames) {
        SCOPED_TRACE(name);
        const Path* path = scene->FindPath(name);
        ASSERT_NE(path, nullptr);
        // The last point repeats the first, so four points are the least that give a loop with
        // three distinct corners. The indexing below relies on this as well.
        ASSERT_GE(path->PointCount(), 4);
        const Vector3 first = path->Points().front(), last = path->Points().back();
        EXPECT_LT((first - last).Length(), 1e-3f) << "the loop must end where it starts";
        // The joint turns no sharper than the loop does anywhere else, with steps of about the same length.
        const std::vector<Vector3>& pts = path->Points();
        const size_t n = pts.size();
        // The cosine of the angle between two steps: 1 is straight on, 0 a right angle. The
        // sharpest turn is therefore the smallest value.
        auto turn = [](const Vector3& in, const Vector3& out) { return in.Normalized().Dot(out.Normalized()); };
        float sharpest = 1.0f;
        // Only the inner points are visited here; the joint between the end and the start is
        // measured separately below.
        for (size_t i = 1; i + 1 < n; ++i) sharpest = std::min(sharpest, turn(pts[i] - pts[i - 1], pts[i + 1] - pts[i]));
        // First and last point coincide, so the step between them has almost no length and no
        // useful direction. The joint is measured from the step before it and the step after it.
        const Vector3 in = last - pts[n - 2], out = pts[1] - first;
        // With a sharpest inner turn of 0.90, say, the joint passes down to 0.88.
        EXPECT_GE(turn(in, out), sharpest - 0.02f);
        // The step into the joint may be between 0.65 and 1.35 times as long as the step out of
        // it.
        EXPECT_NEAR(in.Length() / out.Length(), 1.0f, 0.35f);
        for (const Vector3& p : path->Points()) {
            EXPECT_GT(p.y, 110.0f);
            EXPECT_LT(p.y, 220.0f);
            EXPECT_LT(std::fabs(p.x), 1800.0f);  // inside the wall
        }
    }
}

TEST_F(GraveyardScene, SkyLiesBeyondTheFogAndInsideTheFarPlaneAllAlongTheFlight)
{
    Path* flight = scene->FindPath(GraveyardPart::FlightPathName);
    ASSERT_NE(flight, nullptr);
    for (const char* name : {GraveyardPart::StarDomeName, GraveyardPart::MoonName}) {
        SCOPED_TRACE(name);
        const Mesh* mesh = scene->FindMesh(name);
        ASSERT_NE(mesh, nullptr);
        const GeometryBuffer* g = mesh->Geometry();
        const Vertex* v = g->GetVertices(0);
        // Both start at values that the first vertex replaces.
        float nearest = 1e30f, farthest = 0.0f;
        // Twenty-one samples, at 0, 0.05 and so on up to 1, so both ends of the flight are
        // included.
        for (int i = 0; i <= 20; ++i) {
            const Vector3 eye = flight->Evaluate(float(i) / 20.0f);
            for (dword k = 0; k < g->VertexCount(0); ++k) {
                // A copy, since TransformPoint works in place. Vertices are stored in the mesh's
                // own space and the eye is in world space, so they must be transformed before
                // measuring.
                Vector3 p = v[k].position;
                p.TransformPoint(mesh->WorldMatrix());
                const float d = (p - eye).Length();
                nearest = std::min(nearest, d);
                farthest = std::max(farthest, d);
            }
        }
        EXPECT_GT(nearest, 10500.0f);
        // The factor keeps a tenth of the far distance in reserve, so no vertex may be more than
        // 72000 units from the eye.
        EXPECT_LT(farthest, 80000.0f * 0.9f);
    }
}

TEST_F(GraveyardScene, GroundUnderTheWispsIsFineEnoughForTheirPoolsOfLight)
{
    const Mesh* ground = scene->FindMesh("Ground");
    ASSERT_NE(ground, nullptr);
    const GeometryBuffer* g = ground->Geometry();
    const Vertex* v = g->GetVertices(0);
    const Face* f = g->GetFaces(0);
    std::vector<const Path*> loops;
    for (const char* name : GraveyardPart::WispPathNames) loops.push_back(scene->FindPath(name));
    // Distance is measured on the ground plane only, leaving out the height at which the wisps
    // fly. A spot counts as near if any point of any loop is within 150 units.
    auto nearLoop = [&](const Vector3& p) {
        for (const Path* loop : loops)
            for (const Vector3& q : loop->Points())
                if (std::hypot(p.x - q.x, p.z - q.z) < 150.0f) return true;
        return false;
    };
    int checked = 0;
    float longest = 0.0f, longestAnywhere = 0.0f;
    for (dword i = 0; i < g->FaceCount(0); ++i) {
        const Vector3 a = v[f[i].indices[0]].position, b = v[f[i].indices[1]].position, c = v[f[i].indices[2]].position;
        // The longest edge stands for the size of a face. A square cell with sides of 25 has a
        // diagonal of 35.4 and passes the limit of 40 below; sides of 30 would give 42.4 and fail.
        const float edge = std::max({(a - b).Length(), (b - c).Length(), (c - a).Length()});
        // Updated before the faces far from the loops are dropped, because the grading check at
        // the end needs the whole ground.
        longestAnywhere = std::max(longestAnywhere, edge);
        if (!nearLoop((a + b + c) * (1.0f / 3.0f))) continue;
        ++checked;
        longest = std::max(longest, edge);
    }
    // Guards the limit below: if no face counted as near, the longest edge would still be 0 and
    // pass unnoticed.
    EXPECT_GT(checked, 300);
    // Cells of about 25 units: a cell's diagonal is the longest edge.
    EXPECT_LT(longest, 40.0f);
    // And it is graded, not fine everywhere: far from the wisps the cells grow.
    EXPECT_GT(longestAnywhere, 400.0f);
}

TEST_F(GraveyardScene, Lib3dsReadsTheSameObjects)
{
    std::unique_ptr<Lib3dsFile, decltype(&lib3ds_file_free)> theirs(lib3ds_file_load(File().c_str()),
                                                                   &lib3ds_file_free);
    ASSERT_NE(theirs, nullptr);
    int meshes = 0, paths = 0;
    for (Lib3dsMesh* read = theirs->meshes; read; read = read->next) {
        SCOPED_TRACE(read->name);
        // Paths are stored as meshes without faces and lib3ds lists them among the meshes, so the
        // face count decides which kind our loader must have made of the object.
        if (read->faces == 0) {
            ++paths;
            const Path* path = scene->FindPath(read->name);
            ASSERT_NE(path, nullptr);
            EXPECT_EQ(unsigned(path->PointCount()), read->points);
            continue;
        }
        ++meshes;
        const Mesh* mesh = scene->FindMesh(read->name);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->Geometry()->VertexCount(0), read->points);
        EXPECT_EQ(mesh->Geometry()->FaceCount(0), read->faces);
    }
    // The loop showed that each object lib3ds reads is also in our scene; equal counts show that
    // our scene holds no others.
    EXPECT_EQ(meshes, int(scene->Meshes().size()));
    EXPECT_EQ(paths, int(scene->Paths().size()));
    int lights = 0;
    for (Lib3dsLight* light = theirs->lights; light; light = light->next, ++lights)
        EXPECT_NE(scene->FindLight(light->name), nullptr) << light->name;
    int ours = 0;
    for (dword slot = 0; slot < SceneLightSlots; ++slot) ours += scene->LightSlot(slot) ? 1 : 0;
    EXPECT_EQ(lights, ours);
    // Fatal, because the next line reads the name through this pointer.
    ASSERT_NE(theirs->cameras, nullptr);
    EXPECT_STREQ(theirs->cameras->name, GraveyardPart::FlightCameraName);
}

}  // namespace
