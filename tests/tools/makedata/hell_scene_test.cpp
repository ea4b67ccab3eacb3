// The generated hell scene as the hell part and an independent reader (lib3ds) see it: every name the part looks
// up with its kind, the path camera first, room for the blocks to circle and bob, rings that spin about their
// pivots, a fine pool centred on its own pivot, and the same counts through lib3ds. And the credit cards: lettered,
// animated, on black.
#include <gtest/gtest.h>

#include <lib3ds/camera.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/mesh.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>

#include "demo/parts/hell_part.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/lights.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/path.h"
#include "headers/3dari/scene.h"
#include "platform/gfx/device.h"
#include "tools/makedata/data_file.h"
#include "tools/makedata/lettering.h"
#include "tools/makedata/scenes/hell.h"
#include "tests/tools/makedata/headless_engine.h"

namespace {

namespace fs = std::filesystem;
using namespace makedata;


// The scene file written once for the whole suite, read by both readers.
class HellSceneTest : public testing::Test {
protected:
    // Only the file is shared by the suite. Each test loads a scene of its own in SetUp, so a
    // change one test makes to its scene cannot reach the next.
    static void SetUpTestSuite()
    {
        folder = fs::temp_directory_path() / ("vorn_hell_scene_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        std::string error;
        written = BuildHellScene().Write(folder.string(), error);
        writeError = error;
    }
    static void TearDownTestSuite() { fs::remove_all(folder); }

    // The write is checked before the device, so a broken writer fails even where the engine tests
    // are skipped. The loader's settings must be in place before LoadScene.
    void SetUp() override
    {
        ASSERT_TRUE(written) << writeError;
        engine = HeadlessEngine();
        if (!engine) GTEST_SKIP() << "no headless GL device";
        SetLoaderEngine(engine.get());
        SetTexturePath((folder / "textures").string() + "/");
        SetWriteNormals(0);
        ASSERT_TRUE(LoadScene((folder / makedata::BelowDataFolder(HellPart::SceneFile)).string(), &scene)) << LastLoadError();
    }
    // gtest also calls this after SetUp failed or skipped, so the scene may be null. The scene is
    // deleted and the loader's pointer cleared while the engine is still alive; the engine itself
    // goes with the fixture object.
    void TearDown() override
    {
        if (scene) DeleteLoadedScene(scene);
        SetLoaderEngine(nullptr);
    }

    static inline fs::path folder;
    static inline bool written = false;
    static inline std::string writeError;
    std::unique_ptr<Engine> engine;
    Scene* scene = nullptr;
};

TEST_F(HellSceneTest, EveryNameThePartLooksUpHasItsKind)
{
    // Fatal, because the next line takes the front of this list.
    ASSERT_FALSE(scene->Cameras().empty());
    EXPECT_EQ(scene->ActiveCamera(), scene->Cameras().front());
    EXPECT_EQ(scene->ActiveCamera()->name, "Camera01") << "the file's first camera is the path camera";
    const Path* camPath = scene->FindPath(HellPart::CamPathName);
    ASSERT_NE(camPath, nullptr);
    EXPECT_GE(camPath->PointCount(), 4);
    EXPECT_EQ(scene->ActiveCamera()->GetPosition(), camPath->Points().front()) << "the flight starts where it stands";
    for (const char* name : HellPart::CloseCameraNames) EXPECT_NE(scene->FindCamera(name), nullptr) << name;

    struct LightCase {
        const char* name;
        dword type;
        dword slot;
    } lights[] = {{HellPart::PoolLightName, LightType_Spot, 0}, {HellPart::FillLightName, LightType_Point, 1}};
    // Finding a light by name is not enough here: the pool's spot must also sit in slot 0 and the
    // fill light in slot 1.
    for (const LightCase& l : lights) {
        const Light* light = scene->FindLight(l.name);
        ASSERT_NE(light, nullptr) << l.name;
        EXPECT_EQ(light->GetType(), l.type) << l.name;
        EXPECT_EQ(scene->LightSlot(l.slot), light) << l.name;
    }
    // Box and tube names carry a zero before the number, helper names do not: number 3 gives 03
    // for the first two and 3 for the last. One loop serves all three kinds, so there must be a
    // tube and a helper for each box.
    for (int i = 1; i <= HellPart::BoxCount; ++i)
        for (const std::string& name : {HellPart::BoxStem + ("0" + std::to_string(i)), HellPart::TubeStem + ("0" + std::to_string(i)),
                                        HellPart::HelperStem + std::to_string(i)})
            EXPECT_NE(scene->FindMesh(name.c_str()), nullptr) << name;
    EXPECT_NE(scene->FindMesh(HellPart::BloodName), nullptr);
}

TEST_F(HellSceneTest, BlocksHaveRoomToCircleAndBobBetweenFloorAndCeiling)
{
    // Each block is checked against the part of floor and ceiling it can pass over. Its pivot
    // gives the radius of its circle, its vertices give its reach, and only floor and cave
    // vertices near that circle are compared.
    const Mesh* cave = scene->FindMesh("Cave");
    const Mesh* floor = scene->FindMesh("Floor");
    ASSERT_NE(cave, nullptr);
    ASSERT_NE(floor, nullptr);
    // The floor's highest point and the ceiling's lowest point within the blocks' orbit band.
    for (int i = 1; i <= HellPart::BoxCount; ++i) {
        const Mesh* box = scene->FindMesh((HellPart::BoxStem + ("0" + std::to_string(i))).c_str());
        ASSERT_NE(box, nullptr);
        // The fourth row of the matrix holds the offset, so these three elements are the block's
        // pivot.
        const Matrix4& t = box->Translation();
        const Vector3 pivot(t.m[3][0], t.m[3][1], t.m[3][2]);
        // The blocks circle round the vertical axis through the origin, so the height plays no
        // part in the radius.
        const float orbit = std::sqrt(pivot.x * pivot.x + pivot.z * pivot.z);
        // The block's reach from its pivot, whatever way it is turned.
        float reach = 0.0f;
        const GeometryBuffer* g = box->Geometry();
        // Vertices are relative to the pivot, so the greatest length is the radius of a sphere
        // that holds the block in any rotation.
        for (dword v = 0; v < g->VertexCount(0); ++v) reach = std::max(reach, g->GetVertices(0)[v].position.Length());
        float floorTop = -1e9f, ceilingBottom = 1e9f;
        // Collects the highest floor point or the lowest ceiling point in a ring-shaped band. With
        // an orbit of 150 and a reach of 30, for example, it looks at vertices between 108 and 192
        // units from the axis.
        auto band = [&](const Mesh* mesh, bool isFloor) {
            const GeometryBuffer* mg = mesh->Geometry();
            const Matrix4 world = mesh->WorldMatrix();
            for (dword v = 0; v < mg->VertexCount(0); ++v) {
                // Copied because TransformPoint changes its object, and the mesh must stay as
                // loaded.
                Vector3 p = mg->GetVertices(0)[v].position;
                p.TransformPoint(world);
                const float r = std::sqrt(p.x * p.x + p.z * p.z);
                if (std::fabs(r - orbit) > reach + 12.0f) continue;
                // Of the cave only vertices above a height of 20 count as ceiling; its lower ones
                // would otherwise pull the ceiling down to the ground.
                if (isFloor) floorTop = std::max(floorTop, p.y);
                else if (p.y > 20.0f) ceilingBottom = std::min(ceilingBottom, p.y);
            }
        };
        band(floor, true);
        band(cave, false);
        SCOPED_TRACE(box->name);
        // The worst case adds the lowest point of the bob to the block's full reach. A pivot at
        // 100 with a reach of 30 must find the floor below 16 and the ceiling above 184.
        EXPECT_GT(pivot.y - 54.0f - reach, floorTop) << "clears the floor at the bottom of its bob";
        EXPECT_LT(pivot.y + 54.0f + reach, ceilingBottom) << "clears the ceiling at the top";
        EXPECT_GT(orbit, 40.0f) << "circles round the pool and the rings";
    }
}

TEST_F(HellSceneTest, RingsAreLoadedUnturnedSoThePartSpinsThemAboutTheirPivots)
{
    for (int i = 1; i <= HellPart::TubeCount; ++i) {
        const Mesh* tube = scene->FindMesh((HellPart::TubeStem + ("0" + std::to_string(i))).c_str());
        ASSERT_NE(tube, nullptr);
        // The default matrix is the unturned reference. All sixteen elements are compared, so a
        // rotation about any axis baked into the file would show.
        const Matrix4 identity;
        for (int k = 0; k < 16; ++k) EXPECT_NEAR(tube->Rotation().Data()[k], identity.Data()[k], 1e-6f) << tube->name;
    }
}

TEST_F(HellSceneTest, PoolIsAFineFlatDiscCentredOnItsPivot)
{
    // The vertices are checked in the mesh's own space, since the disc must be centred on its
    // pivot wherever the pool stands in the cave.
    const Mesh* blood = scene->FindMesh(HellPart::BloodName);
    ASSERT_NE(blood, nullptr);
    const GeometryBuffer* g = blood->Geometry();
    const Vertex* v = g->GetVertices(0);
    int centres = 0;
    float rim = 0.0f;
    for (dword i = 0; i < g->VertexCount(0); ++i) {
        const float r = std::sqrt(v[i].position.x * v[i].position.x + v[i].position.z * v[i].position.z);
        rim = std::max(rim, r);
        // Counted and not just noted, so that a doubled centre vertex fails as well as a missing
        // one. The comparison is exact: a vertex that is merely close to the centre does not
        // count.
        centres += r == 0.0f;
        EXPECT_EQ(v[i].position.y, 0.0f);
    }
    EXPECT_EQ(centres, 1) << "one vertex on the ripple's centre";
    EXPECT_NEAR(rim, makedata::BloodRadius, 1e-3f);
    float longest = 0.0f;
    const Face* f = g->GetFaces(0);
    for (dword i = 0; i < g->FaceCount(0); ++i)
        for (int k = 0; k < 3; ++k) {
            // The remainder closes the triangle: the edges run from corner 0 to 1, 1 to 2 and 2 to
            // 0. An edge shared by two faces is measured twice, which does not change the maximum.
            const Vector3 a = v[f[i].indices[k]].position, b = v[f[i].indices[(k + 1) % 3]].position;
            const float edge = (a - b).Length();
            longest = std::max(longest, edge);
        }
    EXPECT_LE(longest, makedata::BloodCell);
    // Every face up, so the spot above lights it, and the faces tile the disc without overlap: their areas add
    // up to the area of the polygon of the outer ring.
    float area = 0.0f;
    for (dword i = 0; i < g->FaceCount(0); ++i) {
        const Vector3 a = v[f[i].indices[0]].position, b = v[f[i].indices[1]].position, c = v[f[i].indices[2]].position;
        // In a flat disc the cross product is vertical, so its y part gives both facts: the sign
        // tells which way the face looks, and half the value is its area. Corners (0,0,0), (0,0,1)
        // and (1,0,0) give 1, a face looking up with area 0.5.
        const float up = (b - a).Cross(c - a).y;
        EXPECT_GT(up, 0.0f) << "face " << i << " faces away from the light above";
        area += 0.5f * up;
    }
    // Overlapping faces would make the sum too large and gaps too small. One percent of slack is
    // needed because a polygon is smaller than its circle: a rim of 36 even steps, for example,
    // falls about 0.5 percent short.
    EXPECT_NEAR(area, 3.14159265f * makedata::BloodRadius * makedata::BloodRadius, 0.01f * area);
}

TEST_F(HellSceneTest, Lib3dsReadsTheSameObjects)
{
    const std::string path = (folder / makedata::BelowDataFolder(HellPart::SceneFile)).string();
    std::unique_ptr<Lib3dsFile, decltype(&lib3ds_file_free)> theirs(lib3ds_file_load(path.c_str()), &lib3ds_file_free);
    ASSERT_NE(theirs, nullptr);
    int meshes = 0, paths = 0;
    for (Lib3dsMesh* read = theirs->meshes; read; read = read->next) {
        SCOPED_TRACE(read->name);
        // A path is a mesh without faces to lib3ds, while our loader keeps paths in a list of
        // their own.
        if (read->faces == 0) {
            ++paths;
            const Path* ours = scene->FindPath(read->name);
            ASSERT_NE(ours, nullptr);
            EXPECT_EQ(unsigned(ours->PointCount()), read->points);
            continue;
        }
        ++meshes;
        const Mesh* ours = scene->FindMesh(read->name);
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(ours->Geometry()->VertexCount(0), read->points);
        EXPECT_EQ(ours->Geometry()->FaceCount(0), read->faces);
    }
    // Together with the lookups in the loop, equal counts mean that neither reader has an object
    // the other lacks.
    EXPECT_EQ(meshes, int(scene->Meshes().size()));
    EXPECT_EQ(paths, int(scene->Paths().size()));
    int lights = 0;
    for (Lib3dsLight* light = theirs->lights; light; light = light->next, ++lights) {
        const Light* ours = scene->FindLight(light->name);
        ASSERT_NE(ours, nullptr) << light->name;
        // lib3ds has one light type with a spot flag; our loader must have turned that flag into
        // the matching kind.
        EXPECT_EQ(ours->GetType(), light->spot_light ? LightType_Spot : LightType_Point) << light->name;
    }
    int occupied = 0;
    // Lights are kept in fixed slots that may be empty, so the occupied ones are counted.
    for (dword slot = 0; slot < SceneLightSlots; ++slot) occupied += scene->LightSlot(slot) != nullptr;
    EXPECT_EQ(lights, occupied);
    // A set, so a camera name used twice counts once and the size no longer matches our list of
    // cameras at the end.
    std::set<std::string> cameras;
    for (Lib3dsCamera* camera = theirs->cameras; camera; camera = camera->next) cameras.insert(camera->name);
    ASSERT_NE(theirs->cameras, nullptr);
    EXPECT_STREQ(theirs->cameras->name, "Camera01") << "lib3ds sees the same first camera";
    EXPECT_EQ(cameras.size(), scene->Cameras().size());
}

// The credit cards, painted without the file round trip: letters lit in the middle, black round the edges (the
// part adds them to the frame), and seven frames that differ.
TEST(HellCreditCards, LetteredOnBlackAndAnimated)
{
    const FontChoice font = FindBlackletterFont();
    // Without a font there is nothing to paint with, so the test is skipped. A font that was found
    // but does not open is a failure.
    if (font.path.empty()) GTEST_SKIP() << "no font";
    Lettering lettering;
    std::string error;
    ASSERT_TRUE(lettering.Open(font.path, error)) << error;
    // The mean of the three channels, so full white is 1 and a pure red is a third.
    auto brightness = [](const Rgba& c) { return (c.r + c.g + c.b) / 3.0f; };
    for (int card = 0; card < 4; ++card) {
        SCOPED_TRACE(CreditRole(card));
        // All frames of a card are kept, because each is compared with its neighbour further down.
        Image frames[HellPart::CreditFrames];
        for (int f = 0; f < HellPart::CreditFrames; ++f) frames[f] = PaintCreditCard(lettering, card, f);
        const Image& first = frames[0];
        ASSERT_EQ(first.Width(), CreditCardWidth);
        ASSERT_EQ(first.Height(), CreditCardHeight);
        // Lit letters in the middle third, black along the borders.
        int lit = 0, borderLit = 0;
        for (int y = 0; y < first.Height(); ++y)
            for (int x = 0; x < first.Width(); ++x) {
                const float b = brightness(first.At(x, y));
                // The border is eight columns wide at the sides and three rows high at top and
                // bottom.
                const bool border = x < 8 || x >= first.Width() - 8 || y < 3 || y >= first.Height() - 3;
                // Two thresholds keep the checks apart: a border pixel may glow up to 0.1, while
                // only pixels above 0.8 count as lettering. The middle third is taken across the
                // width, over all rows inside the border.
                if (border) borderLit += b > 0.1f;
                else if (x > first.Width() / 3 && x < 2 * first.Width() / 3) lit += b > 0.8f;
            }
        EXPECT_GT(lit, 500) << "bright lettering in the middle";
        EXPECT_EQ(borderLit, 0) << "black at the edges";
        // Each frame differs from the one before: the flames move.
        for (int f = 0; f < HellPart::CreditFrames; ++f) {
            const Image& a = frames[f];
            // The remainder pairs the last frame with the first, so the step where the loop starts
            // again is checked like the others.
            const Image& b = frames[(f + 1) % HellPart::CreditFrames];
            double change = 0.0;
            for (int y = 0; y < a.Height(); ++y)
                for (int x = 0; x < a.Width(); ++x) change += std::fabs(brightness(a.At(x, y)) - brightness(b.At(x, y)));
            // The sum is divided by the number of pixels, so the limit does not depend on the
            // card's size. If 2 percent of the pixels change by 0.5, the mean is 0.01 and passes.
            // Frames are reported from 1, as in the file names.
            EXPECT_GT(change / (a.Width() * a.Height()), 0.005) << "frame " << f + 1 << " to the next";
        }
    }
}

}  // namespace
