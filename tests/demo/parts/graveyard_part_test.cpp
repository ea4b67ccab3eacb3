// The graveyard part over small scenes written by the tests: what its constructor looks up and sets, the wisps
// circling their loops, the light on the camera's look-at point, the fog that the scene and the trees get and the
// sky does not, the trees drawn without depth writes, the trails, and frames drawn with objects missing.
#include "demo/parts/graveyard_part.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/lights.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/particles.h"
#include "headers/3dari/path.h"
#include "headers/3dari/scene.h"
#include "platform/gfx/device.h"
#include "tests/demo/parts/part_harness.h"
#include "tools/makedata/scene3ds_writer.h"

namespace {

namespace fs = std::filesystem;

int Red(uint32_t argb) { return int((argb >> 16) & 0xFF); }
int Blue(uint32_t argb) { return int(argb & 0xFF); }

// The eye at part time 0 and the direction it looks: straight down +z.
const Vector3 Eye(0.0f, 100.0f, 0.0f);

// A square facing the eye (both windings, so culling never hides it), centred on `centre`, of half size `half`.
void AddSquare(Mesh3ds& mesh, const Vector3& centre, float half)
{
    const word base = word(mesh.vertices.size());
    const Vector3 corners[4] = {{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}};
    for (const Vector3& c : corners) mesh.vertices.push_back(FileVector(centre + c));
    mesh.faces.push_back(FileFace(base, word(base + 1), word(base + 2)));
    mesh.faces.push_back(FileFace(base, word(base + 2), word(base + 3)));
    mesh.faces.push_back(FileFace(base, word(base + 2), word(base + 1)));
    mesh.faces.push_back(FileFace(base, word(base + 3), word(base + 2)));
}

// A point on the line of sight at distance z, offset across the view by fractions of z.
Vector3 InView(float z, float across, float up) { return Vector3(across * z, Eye.y + up * z, z); }

// A material that shows only its own glow of `level` (no diffuse or ambient response), so a pixel of it is
// 255 x level times the fog factor.
void AddGlow(Scene3ds& scene, const std::string& name, float level)
{
    scene.AddMaterial(name)
        .Ambient({0, 0, 0})
        .Diffuse({0, 0, 0})
        .Specular({0, 0, 0})
        .SelfIllumination({level});
}

// Which squares the scene holds, where.
struct Layout {
    std::vector<std::pair<Vector3, float>> wall;   // on the draw list
    std::vector<std::pair<Vector3, float>> trees;
    std::vector<std::pair<Vector3, float>> dome;
    std::vector<std::pair<Vector3, float>> moon;
    float wallGlow = 1.0f, treeGlow = 1.0f, domeGlow = 1.0f, moonGlow = 1.0f;
};

// The graveyard test scene: a decoy camera first (the part must make "Camera02" active), "Camera02" with its two
// straight paths, three closed wisp loops whose control points are spaced unevenly (so even speed differs from
// the curve parameter), the four lights and the squares of the layout. `renamed` names objects written under
// another name, as if the file lacked them.
Scene3ds GraveyardScene(const Layout& layout, const std::set<std::string>& renamed = {})
{
    auto name = [&](const std::string& n) { return renamed.count(n) ? n + "_renamed" : n; };
    Scene3ds scene;
    AddGlow(scene, "wall", layout.wallGlow);
    AddGlow(scene, "trees", layout.treeGlow);
    AddGlow(scene, "dome", layout.domeGlow);
    AddGlow(scene, "moon", layout.moonGlow);

    Camera3ds& decoy = scene.AddCamera("Camera01");
    decoy.position = FileVector(Vector3(0, 100, -20000));
    decoy.target = FileVector(Vector3(0, 100, -30000));
    Camera3ds& camera = scene.AddCamera(name(GraveyardPart::FlightCameraName));
    camera.position = FileVector(Eye);
    camera.target = FileVector(Eye + Vector3(0, 0, 1000));

    std::vector<Vector3> flight, look;
    for (float z : {0.0f, 200.0f, 400.0f}) {
        flight.push_back(FileVector(Eye + Vector3(0, 0, z)));
        look.push_back(FileVector(Eye + Vector3(0, 0, 1000 + z)));
    }
    scene.AddPath(name(GraveyardPart::FlightPathName), flight);
    scene.AddPath(name(GraveyardPart::LookPathName), look);

    // Closed loops in front of the eye, each its own size: first point repeated last.
    for (int i = 0; i < 3; ++i) {
        const float s = 60.0f + 30.0f * float(i);
        const Vector3 c(-150.0f + 150.0f * float(i), 60.0f, 900.0f);
        std::vector<Vector3> loop;
        for (const Vector3& p : {Vector3(-s, 0, -s), Vector3(s * 0.3f, 0, -s), Vector3(s, 0, -s), Vector3(s, 0, s),
                                 Vector3(-s, 0, s), Vector3(-s, 0, -s)})
            loop.push_back(FileVector(c + p));
        scene.AddPath(name(GraveyardPart::WispPathNames[i]), loop);
    }
    for (const char* light : GraveyardPart::WispLightNames) {
        Light3ds& l = scene.AddLight(name(light));
        l.position = FileVector(Vector3(0, 3000, 3000));
        l.color = Color3ds{1.0f, 0.2f, 0.1f, ColorChunkKind::Float};
    }

    auto squares = [&](const std::string& object, const std::string& material,
                       const std::vector<std::pair<Vector3, float>>& list) {
        if (list.empty()) return;
        Mesh3ds& mesh = scene.AddMesh(name(object));
        for (const auto& [centre, half] : list) AddSquare(mesh, centre, half);
        mesh.SetMaterial(material);
    };
    squares("Wall", "wall", layout.wall);
    squares(GraveyardPart::TreesName, "trees", layout.trees);
    squares(GraveyardPart::StarDomeName, "dome", layout.dome);
    squares(GraveyardPart::MoonName, "moon", layout.moon);
    return scene;
}

class GraveyardPartTest : public PartHarness {
protected:
    // Start-up hands the engine to the scene loader before any part is built; so does every test here.
    void SetUp() override
    {
        PartHarness::SetUp();
    }

    // Writes the scene where the part loads it, in a scratch copy of the show's data (made at the first call).
    void WriteScene(const Scene3ds& scene)
    {
        if (ScratchFolder().empty()) UseScratchShowFolder();
        ASSERT_FALSE(ScratchFolder().empty());
        fs::create_directories("data/geometry");
        fs::remove("data/geometry/tree2.3ds.normals");
        std::string error;
        ASSERT_TRUE(WriteScene3dsFile(scene, "data/geometry/tree2.3ds", error)) << error;
    }

    GraveyardPart* BuildPart() { return BuildAsInShow<GraveyardPart>(); }

    // The pixel a world point is drawn at by the part's camera while it is at the start of its flight.
    std::pair<int, int> ScreenOf(const Camera& camera, const Vector3& p) const
    {
        const Vector3 v = p - Eye;
        const float k = std::tan(camera.fov * 0.5f);
        const float sx = v.x / (v.z * k * SceneAspect);
        const float sy = v.y / (v.z * k);
        return {int(std::lround((1.0f + sx) * 0.5f * float(width))),
                int(std::lround((1.0f - sy) * 0.5f * float(height)))};
    }

    int RedAt(const Camera& camera, const Vector3& p)
    {
        const auto [x, y] = ScreenOf(camera, p);
        return Red(Pixel(x, y));
    }
};

void ExpectNear(const Vector3& a, const Vector3& b, float eps, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

// ---- Construction ---------------------------------------------------------------------------------------------

TEST_F(GraveyardPartTest, ConstructorSetsUpLightsPathsCameraAndTakesItsMeshesOffTheDrawList)
{
    Layout layout;
    layout.wall = {{InView(3000, 0, 0), 100}};
    layout.trees = {{InView(3000, 0.2f, 0), 100}};
    layout.dome = {{InView(30000, 0, 0.1f), 1000}};
    layout.moon = {{InView(20000, 0.1f, 0.1f), 1000}};
    WriteScene(GraveyardScene(layout));
    GraveyardPart* part = BuildPart();
    Scene* scene = part->GetScene();
    ASSERT_NE(scene, nullptr);

    // The part's own meshes are off the list; the rest of the scene stays on it.
    const auto& meshes = scene->Meshes();
    for (Mesh* own : {part->Trees(), part->Moon(), part->StarDome()}) {
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(std::count(meshes.begin(), meshes.end(), own), 0) << own->name;
    }
    EXPECT_EQ(meshes.size(), 1u);

    // Wisp lights: the three movers' reach is cut to 250, the look-at light keeps the file's; all pale blue.
    for (int i = 0; i < GraveyardPart::TrailCount; ++i) {
        Light* light = part->WispLight(i);
        ASSERT_NE(light, nullptr) << i;
        EXPECT_FLOAT_EQ(light->GetRange(), i < 3 ? 250.0f : 1000.0f) << i;
        const ColorRGBA& c = light->GetColor();
        EXPECT_FLOAT_EQ(c.r, 0.6f);
        EXPECT_FLOAT_EQ(c.g, 0.6f);
        EXPECT_FLOAT_EQ(c.b, 0.9f);
    }

    // The flight camera is the view, with a far plane that reaches the sky.
    Camera* camera = part->FlightCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(scene->ActiveCamera(), camera);
    float zNear = 0, zFar = 0;
    camera->GetNearFar(zNear, zFar);
    EXPECT_FLOAT_EQ(zNear, 1.0f);
    EXPECT_FLOAT_EQ(zFar, 80000.0f);
    for (const char* path : {GraveyardPart::FlightPathName, GraveyardPart::LookPathName, GraveyardPart::WispPathNames[0], GraveyardPart::WispPathNames[1], GraveyardPart::WispPathNames[2]})
        EXPECT_EQ(scene->FindPath(path)->ArcLengthMode(), 1) << path;

    // Four trails set up alike: 4 sprites an update living 15 updates.
    for (int i = 0; i < GraveyardPart::TrailCount; ++i) {
        EXPECT_EQ(part->Trail(i)->EmitCount(), 4) << i;
        EXPECT_EQ(part->Trail(i)->Lifetime(), 15) << i;
        EXPECT_FLOAT_EQ(part->Trail(i)->PointSize(), 7.5f) << i;
    }
}

// ---- Motion ---------------------------------------------------------------------------------------------------

TEST_F(GraveyardPartTest, WispsCircleTheirLoopsWithTheirOwnPeriods)
{
    WriteScene(GraveyardScene(Layout{}));
    GraveyardPart* part = BuildPart();

    // At 8 s: wisp 1 has done exactly one lap of 8 s, wisp 2 one lap of 7 s and a seventh, wisp 3 0.8 of its 10 s.
    struct Case {
        dword ms;
        int wisp;
        float fraction;  // of the loop's length from its start
    };
    const Case cases[] = {
        {8000, 0, 0.0f}, {8000, 1, 1.0f / 7.0f}, {8000, 2, 0.8f},
        {4000, 0, 0.5f}, {10500, 1, 0.5f},      {25000, 2, 0.5f},
    };
    for (const Case& c : cases) {
        RenderAt(part, c.ms);
        Path* path = part->WispPath(c.wisp);
        ASSERT_NE(path, nullptr);
        const std::string what = "wisp " + std::to_string(c.wisp + 1) + " at " + std::to_string(c.ms) + " ms";
        const Vector3 expected = path->Evaluate(c.fraction);
        ExpectNear(part->WispMover(c.wisp)->GetPosition(), expected, 0.05f, what);
        // The light is where its mover is.
        ExpectNear(part->WispLight(c.wisp)->GetPosition(), expected, 0.05f, what + " (light)");
    }
    // Back at the start means the loop's first point (which is also its last).
    RenderAt(part, 8000);
    ExpectNear(part->WispMover(0)->GetPosition(), part->WispPath(0)->Points().front(), 0.01f, "lap");
}

TEST_F(GraveyardPartTest, WispsGoAtEvenSpeedAlongTheirLoops)
{
    WriteScene(GraveyardScene(Layout{}));
    GraveyardPart* part = BuildPart();
    // Distance covered per 100 ms along wisp 3 (period 10 s): even speed keeps it the same all the way round,
    // though the loop's control points are spaced unevenly.
    std::vector<float> steps;
    RenderAt(part, 0);
    Vector3 last = part->WispMover(2)->GetPosition();
    for (dword ms = 100; ms <= 10000; ms += 100) {
        RenderAt(part, ms);
        const Vector3 p = part->WispMover(2)->GetPosition();
        steps.push_back((p - last).Length());
        last = p;
    }
    const auto [lo, hi] = std::minmax_element(steps.begin(), steps.end());
    EXPECT_GT(*lo, 0.0f);
    EXPECT_LT(*hi / *lo, 1.2f) << "slowest " << *lo << ", fastest " << *hi;
}

TEST_F(GraveyardPartTest, LookAtLightRidesOnTheCameraTargetInEveryFrame)
{
    WriteScene(GraveyardScene(Layout{}));
    GraveyardPart* part = BuildPart();
    for (dword ms : {0u, 1u, 5000u, 19999u, 20000u, 39999u, 40000u, 45000u}) {
        RenderAt(part, ms);
        const Vector3 target = part->FlightCamera()->GetTarget();
        ExpectNear(part->WispLight(3)->GetPosition(), target, 1e-3f, std::to_string(ms) + " ms");
    }
    // The flight itself: the target goes once from the first to the last point of its path and stays there.
    RenderAt(part, 0);
    ExpectNear(part->FlightCamera()->GetTarget(), Eye + Vector3(0, 0, 1000), 0.01f, "start");
    RenderAt(part, 39999);
    EXPECT_NEAR(part->FlightCamera()->GetTarget().z, Eye.z + 1400.0f, 1.0f);
}

// ---- Fog and the sky ------------------------------------------------------------------------------------------

TEST_F(GraveyardPartTest, SceneAndTreesAreFoggedButTheSkyIsNotAtAnyDistance)
{
    // Left: a wall of the scene; right: a tree; up the middle: three pieces of the dome, beyond the fog's end at
    // growing distances up to near the far plane; upper right: the moon.
    Layout layout;
    const float near = 5255.0f;  // half-way into the fog
    layout.wall = {{InView(near, -0.2f, 0), 0.04f * near}};
    layout.trees = {{InView(near, 0.2f, 0), 0.04f * near}};
    for (float z : {11000.0f, 30000.0f, 75000.0f})
        layout.dome.push_back({InView(z, 0, z < 20000 ? 0.17f : z < 50000 ? 0.0f : -0.17f), 0.03f * z});
    layout.moon = {{InView(20000, 0.2f, 0.17f), 0.03f * 20000}};
    WriteScene(GraveyardScene(layout));
    GraveyardPart* part = BuildPart();
    RenderAt(part, 0);
    SavePng("graveyard_fog");
    const Camera& camera = *part->FlightCamera();

    const int half = int(255.0f * (10500.0f - near) / (10500.0f - 10.0f));
    EXPECT_NEAR(RedAt(camera, layout.wall[0].first), half, 4) << "wall";
    EXPECT_NEAR(RedAt(camera, layout.trees[0].first), half, 4) << "trees";
    for (const auto& [centre, size] : layout.dome) EXPECT_GE(RedAt(camera, centre), 252) << "dome at " << centre.z;
    EXPECT_GE(RedAt(camera, layout.moon[0].first), 252) << "moon";

    // Fog stays off after the frame; depth writes are back on.
    uint32_t fog = 1, zWrite = 0;
    engine->GetDevice()->GetRenderState(gfx::RenderState::FogEnable, &fog);
    engine->GetDevice()->GetRenderState(gfx::RenderState::ZWriteEnable, &zWrite);
    EXPECT_EQ(fog, 0u);
    EXPECT_EQ(zWrite, 1u);
}

TEST_F(GraveyardPartTest, TreesLeaveNoDepthSoTheSkyDrawnAfterThemCoversThem)
{
    // The moon far behind; in front of its left half a wall of the scene, in front of its right half a tree.
    Layout layout;
    layout.wallGlow = 0.3f;
    layout.treeGlow = 0.6f;
    layout.moon = {{InView(20000, 0, 0), 0.12f * 20000}};
    layout.wall = {{InView(1000, -0.06f, 0), 0.05f * 1000}};
    layout.trees = {{InView(1000, 0.06f, 0), 0.05f * 1000}};
    WriteScene(GraveyardScene(layout));
    GraveyardPart* part = BuildPart();
    RenderAt(part, 0);
    const Camera& camera = *part->FlightCamera();
    const float fog = (10500.0f - 1000.0f) / (10500.0f - 10.0f);
    EXPECT_NEAR(RedAt(camera, layout.wall[0].first), 255.0f * 0.3f * fog, 4) << "the wall hides the moon";
    EXPECT_GE(RedAt(camera, layout.trees[0].first), 252) << "the tree does not";
}

// ---- Trails ---------------------------------------------------------------------------------------------------

TEST_F(GraveyardPartTest, EachTrailHoldsAboutSixtySpritesAfterHalfASecond)
{
    WriteScene(GraveyardScene(Layout{}));
    GraveyardPart* part = BuildPart();
    // 60 frames a second: the trails step at most 30 times a second, 4 sprites a step, each living 15 steps.
    RenderAt(part, 0);
    RunTo(part, 500, 17);
    for (int i = 0; i < GraveyardPart::TrailCount; ++i) {
        const size_t n = part->Trail(i)->Particles().size();
        EXPECT_GE(n, 52u) << i;
        EXPECT_LE(n, 64u) << i;
    }
    // Each trail follows its light.
    for (int i = 0; i < GraveyardPart::TrailCount; ++i)
        ExpectNear(part->Trail(i)->Position(), part->WispLight(i)->GetPosition(), 1e-3f, "trail " + std::to_string(i));
}

TEST_F(GraveyardPartTest, TrailsGlowAroundTheWispsOnABlackFrame)
{
    WriteScene(GraveyardScene(Layout{}));
    GraveyardPart* part = BuildPart();
    RenderAt(part, 0);
    RunTo(part, 600, 17);
    SavePng("graveyard_trails");
    const Camera& camera = *part->FlightCamera();
    for (int i = 0; i < GraveyardPart::WispCount; ++i) {
        const auto [x, y] = ScreenOf(camera, part->WispLight(i)->GetPosition());
        int brightest = 0;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) brightest = std::max(brightest, Blue(Pixel(x + dx, y + dy)));
        EXPECT_GE(brightest, 60) << "wisp " << i + 1 << " at " << x << ", " << y;
    }
    // Far from every wisp the frame stays black.
    EXPECT_EQ(Pixel(2, 2) & 0xFFFFFFu, 0u);
}

// ---- Missing data ---------------------------------------------------------------------------------------------

TEST_F(GraveyardPartTest, WithoutItsSceneFileThePartOnlyClearsTheFrame)
{
    UseScratchShowFolder();
    fs::remove("data/geometry/tree2.3ds");
    GraveyardPart* part = BuildPart();
    EXPECT_EQ(part->GetScene(), nullptr);
    for (dword ms : {0u, 8000u, 39999u}) {
        RenderAt(part, ms);
        const std::vector<uint32_t> frame = Pixels();
        EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint32_t p) { return (p & 0xFFFFFFu) == 0; }));
    }
}

TEST_F(GraveyardPartTest, AnyLookedUpObjectMissingStillDrawsTheRest)
{
    Layout layout;
    layout.wall = {{InView(2000, -0.2f, 0), 0.04f * 2000}};
    layout.trees = {{InView(2000, 0.2f, 0), 0.04f * 2000}};
    layout.dome = {{InView(30000, 0, 0.15f), 0.03f * 30000}};
    layout.moon = {{InView(20000, 0.2f, 0.15f), 0.03f * 20000}};
    const char* names[] = {GraveyardPart::FlightCameraName, GraveyardPart::FlightPathName,  GraveyardPart::LookPathName,   GraveyardPart::WispPathNames[0],
                           GraveyardPart::WispPathNames[1], GraveyardPart::WispPathNames[2], GraveyardPart::WispLightNames[0], GraveyardPart::WispLightNames[1],
                           GraveyardPart::WispLightNames[2], GraveyardPart::WispLightNames[3], GraveyardPart::TreesName,       GraveyardPart::MoonName,
                           GraveyardPart::StarDomeName};
    for (const char* missing : names) {
        SCOPED_TRACE(missing);
        WriteScene(GraveyardScene(layout, {missing}));
        GraveyardPart* part = BuildPart();
        ASSERT_NE(part->GetScene(), nullptr);
        for (dword ms : {0u, 8000u, 39999u}) RenderAt(part, ms);
        RunTo(part, 40100, 500);

        // The rest of the frame is drawn; the lights that are there still trail.
        const std::string name = missing;
        const bool sameView =
            name != GraveyardPart::FlightCameraName && name != GraveyardPart::FlightPathName && name != GraveyardPart::LookPathName;
        RenderAt(part, 0);
        if (sameView) {
            const Camera& camera = *part->FlightCamera();
            EXPECT_GT(RedAt(camera, layout.wall[0].first), 100);
            EXPECT_GT(RedAt(camera, layout.trees[0].first), 100);
            // A sky object under another name is an ordinary mesh of the scene: fogged out beyond the fog's end.
            if (name != GraveyardPart::StarDomeName) {
                EXPECT_GE(RedAt(camera, layout.dome[0].first), 200);
            }
            if (name != GraveyardPart::MoonName) {
                EXPECT_GE(RedAt(camera, layout.moon[0].first), 200);
            }
        }
        for (int i = 0; i < GraveyardPart::TrailCount; ++i) {
            const bool hasLight = part->WispLight(i) != nullptr;
            EXPECT_EQ(hasLight, std::string(names[6 + i]) != name);
            EXPECT_EQ(part->Trail(i)->Particles().empty(), !hasLight) << i;
        }
    }
}

}  // namespace
