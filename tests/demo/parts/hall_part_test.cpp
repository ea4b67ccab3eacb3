// HallPart drawn on the headless device over small scenes of its own names: the camera schedule and the spins,
// the title card's frames, the fade-in, the sphere's rest shape, the mirror in the floor discs, and the part's
// behaviour when its scene or some of its objects are missing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "demo/parts/hall_part.h"
#include "demo/parts/part_support.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/geometry.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/scene.h"
#include "platform/gfx/image_file.h"
#include "tests/demo/parts/part_harness.h"
#include "tests/demo/parts/small_scenes.h"

namespace {

using namespace small_scenes;

int Red(uint32_t argb) { return (argb >> 16) & 0xFF; }
int Green(uint32_t argb) { return (argb >> 8) & 0xFF; }
int Blue(uint32_t argb) { return argb & 0xFF; }

// The colour of title frame file k (1 to 8): every frame tells itself apart by its red and blue.
uint32_t TitleColour(int k) { return 0xFF000000u | uint32_t(k * 30) << 16 | uint32_t(240 - k * 25); }

class HallPartTest : public PartHarness {
protected:
    void SetUp() override
    {
        PartHarness::SetUp();
        if (!engine) return;
        UseScratchShowFolder();
        std::filesystem::create_directories("data/geometry");
        std::filesystem::create_directories("data/textures/Vestral");
        for (int k = 1; k <= 8; ++k) {
            std::vector<uint32_t> pixels(16 * 16, TitleColour(k));
            std::string reason;
            ASSERT_TRUE(gfx::WriteJpegFile("data/textures/Vestral/qz" + std::to_string(k) + ".jpg", pixels.data(),
                                           16, 16, 100, &reason))
                << reason;
        }
    }

    void Write(const Scene3ds& s)
    {
        std::string error;
        ASSERT_TRUE(WriteScene3dsFile(s, "data/geometry/scene2.3ds", error)) << error;
    }

    // Every object the part looks up, small: a bright back wall fills the first camera's view.
    Scene3ds FullScene()
    {
        Scene3ds s;
        AddMaterial(s, "white", Grey(1.0f), "", 1.0f);
        AddMaterial(s, "grey", Grey(0.5f));
        AddCamera(s, HallPart::CameraNames[0], {0, 50, -300}, {0, 50, 0}, 20.0f);
        AddCamera(s, HallPart::CameraNames[1], {300, 50, 0}, {0, 50, 0}, 20.0f);
        AddCamera(s, HallPart::CameraNames[2], {0, 50, 300}, {0, 50, 0}, 20.0f);
        AddCamera(s, HallPart::FreeCameraName, {0, 50, -100}, {0, 50, 0}, 20.0f);
        AddPath(s, HallPart::PositionPathNames[0], {{0, 50, -300}, {0, 60, -290}, {0, 70, -280}});
        AddPath(s, HallPart::TargetPathNames[0], {{0, 50, 0}, {0, 50, 10}});
        AddPath(s, HallPart::PositionPathNames[1], {{300, 50, 0}, {290, 50, 20}});
        AddPath(s, HallPart::PositionPathNames[2], {{0, 50, 300}, {20, 50, 290}});
        AddPath(s, HallPart::TargetPathNames[1], {{0, 50, 0}, {0, 40, 0}});
        AddWall(s, "BackWall", "white", -2000, 2000, -2000, 2000, 1000);
        for (int i = 0; i < 16; ++i) {
            const float x = -300.0f + 40.0f * i;
            AddWall(s, HallPart::FireStem + TwoDigits(i), "grey", x - 5, x + 5, 0, 20, 200, {x, 0, 200});
        }
        AddFloor(s, HallPart::ScrollFloorName, "grey", -100, 100, -100, 100, 1);
        AddWall(s, HallPart::TunnelLightNames[0], "white", -10, 10, 0, 10, 100);
        AddWall(s, HallPart::TunnelLightNames[1], "white", -10, 10, 0, 10, 110);
        AddWall(s, HallPart::LightRaysName, "white", -10, 10, 0, 100, 50);
        AddFloor(s, HallPart::FloorNames[0], "grey", -20, 20, -20, 20, 0.5f, {0, 0.5f, 0});
        AddFloor(s, HallPart::FloorNames[1], "grey", 40, 80, -20, 20, 0.5f, {60, 0.5f, 0});
        AddFloor(s, HallPart::FloorNames[2], "grey", -80, -40, -20, 20, 0.5f, {-60, 0.5f, 0});
        // An octahedron of radius 10 about its own centre, 30 units up.
        Mesh3ds& sphere = s.AddMesh(HallPart::SphereName);
        const Vector3 c(0, 30, 0);
        const Vector3 corners[6] = {{10, 0, 0}, {-10, 0, 0}, {0, 10, 0}, {0, -10, 0}, {0, 0, 10}, {0, 0, -10}};
        for (const Vector3& p : corners) sphere.vertices.push_back(FileVector(c + p));
        const word tris[8][3] = {{2, 4, 0}, {2, 0, 5}, {2, 5, 1}, {2, 1, 4}, {3, 0, 4}, {3, 5, 0}, {3, 1, 5}, {3, 4, 1}};
        for (const auto& t : tris) sphere.faces.push_back(FileFace(t[0], t[1], t[2]));
        sphere.SetMaterial("grey");
        sphere.frame = LocalFrame3ds{};
        sphere.frame->origin = FileVector(c);
        for (int i = 114; i <= 118; ++i) AddWall(s, "Box" + std::to_string(i), "grey", -5, 5, 0, 10, 150);
        return s;
    }

    // Where a world point lands in the last frame's picture, through the engine's view and projection.
    void Project(const Vector3& p, int* x, int* y)
    {
        Vector4 v(p.x, p.y, p.z, 1.0f);
        v.Transform(engine->GetViewMatrix() * engine->GetProjectionMatrix());
        *x = int((v.x / v.w + 1.0f) * 0.5f * float(width));
        *y = int((1.0f - v.y / v.w) * 0.5f * float(height));
    }
};

TEST_F(HallPartTest, CamerasTakeTurnsOnTheirSchedule)
{
    Write(FullScene());
    auto* part = BuildAsInShow<HallPart>();
    ASSERT_NE(part->GetScene(), nullptr);
    struct Case {
        dword ms;
        int camera;
    } cases[] = {{0, 0}, {20000, 0}, {39989, 0}, {39990, 1}, {39995, 1}, {40000, 1}, {44999, 1},
                 {45000, 2}, {60000, 2}, {74999, 2}, {75000, 2}, {80000, 2}};
    for (const Case& c : cases) {
        RenderAt(part, c.ms);
        EXPECT_EQ(part->GetScene()->ActiveCamera(), part->GetCamera(c.camera)) << c.ms;
    }
    // Each flies its own path inside its span: the first ends where its path ends.
    RenderAt(part, 39999);
    const Vector3 end = part->GetCamera(0)->GetPosition();
    EXPECT_NEAR(end.y, 70.0f, 0.5f);
    RenderAt(part, 60000);
    EXPECT_EQ(part->GetCamera(0)->GetPosition(), end) << "outside its span a camera stays";
}

TEST_F(HallPartTest, SpinsOrbitTheFreeCameraFromItsKeptPlaceEveryFrame)
{
    Write(FullScene());
    auto* part = BuildAsInShow<HallPart>();
    Camera* free = part->FreeCamera();
    ASSERT_NE(free, nullptr);
    // Dollied back to twice its distance by the constructor.
    EXPECT_NEAR(free->GetPosition().z, -200.0f, 1e-3f);
    const Vector3 kept = free->GetPosition();

    for (int repeat = 0; repeat < 2; ++repeat) {  // the same frame twice: the orbit does not accumulate
        RenderAt(part, 17500);
        EXPECT_EQ(part->GetScene()->ActiveCamera(), free);
        Vector3 expected = kept - free->GetTarget();
        Matrix4 turn;
        turn.Rotate(0.0f, -17.5f, 0.0f);
        expected.TransformPoint(turn);
        expected += free->GetTarget();
        const Matrix4 view = LookAtMatrix(expected, free->GetTarget(), free->GetUp());
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(engine->GetViewMatrix().m[r][c], view.m[r][c], 1e-3f);
        EXPECT_EQ(free->GetPosition(), kept) << "put back after the frame";
    }
    RenderAt(part, 18000);
    EXPECT_EQ(part->GetScene()->ActiveCamera(), part->GetCamera(0));
    RenderAt(part, 22500);
    EXPECT_EQ(part->GetScene()->ActiveCamera(), free);
}

TEST_F(HallPartTest, TitleCardCyclesItsEightFramesEvery64Ms)
{
    // Only the cameras: the card's own colours show (drawn additively over black).
    Scene3ds cameras = FullScene();
    std::erase_if(cameras.objects, [](const Object3ds& o) { return std::holds_alternative<Mesh3ds>(o.body); });
    Write(cameras);
    auto* part = BuildAsInShow<HallPart>();
    // The card lies across the middle; the fade has cleared by 2 s. Frame numbers as files qz1 to qz8.
    struct Case {
        dword ms;
        int file;
    } cases[] = {{2048, 1}, {2111, 1}, {2112, 2}, {2500, 8}, {2560, 1}, {5990, 6}};
    for (const Case& c : cases) {
        RenderAt(part, c.ms);
        const uint32_t p = Pixel(width / 2, height / 2);
        EXPECT_NEAR(Red(p), Red(TitleColour(c.file)), 6) << c.ms;
        EXPECT_NEAR(Blue(p), Blue(TitleColour(c.file)), 6) << c.ms;
    }
    RenderAt(part, 6000);
    EXPECT_EQ(Pixel(width / 2, height / 2) & 0xFFFFFF, 0u) << "no card from 6 s";
}

TEST_F(HallPartTest, PictureFadesInBetweenOneAndTwoSeconds)
{
    Write(FullScene());
    auto* part = BuildAsInShow<HallPart>();
    // Above the card: only the white wall and the fade.
    RenderAt(part, 3000);
    const int clear = Green(Pixel(width / 2, 10));
    EXPECT_GT(clear, 200);
    struct Case {
        dword ms;
        float seen;  // fraction of the clear picture
    } cases[] = {{0, 0.0f}, {1000, 0.0f}, {1500, 0.5f}, {2000, 1.0f}};
    for (const Case& c : cases) {
        RenderAt(part, c.ms);
        EXPECT_NEAR(Green(Pixel(width / 2, 10)), clear * c.seen, 3) << c.ms;
    }
}

TEST_F(HallPartTest, SphereRipplesFromItsRestShapeEveryFrame)
{
    Write(FullScene());
    auto* part = BuildAsInShow<HallPart>();
    Mesh* sphere = part->Sphere();
    ASSERT_NE(sphere, nullptr);
    ASSERT_NE(part->SphereRest(), nullptr);
    GeometryBuffer* rest = part->SphereRest()->Geometry();
    ASSERT_EQ(rest->VertexCount(0), 6u);
    EXPECT_NEAR(rest->GetVertices(0)[0].position.x, 10.0f, 1e-4f);
    // Dressed by the part: rust, a reflection map slot, a coppery highlight.
    EXPECT_FLOAT_EQ(sphere->material.power, 90.0f);
    EXPECT_EQ(sphere->material.specularEnabled, 1);

    for (dword ms : {3100u, 700u, 12345u, 700u}) {
        RenderAt(part, ms);
        const float t = float(ms) * 0.001f;
        const GeometryBuffer* g = sphere->Geometry();
        ASSERT_EQ(g->VertexCount(0), 6u);
        for (dword i = 0; i < 6; ++i) {
            const Vector3 p = rest->GetVertices(0)[i].position;
            const Vector3 n = p * (1.0f / p.Length());
            const Vector3 want = p * (1.0f + HallPart::Ripple(n, t));
            const Vector3 got = g->GetVertices(0)[i].position;
            EXPECT_NEAR(got.x, want.x, 1e-4f) << ms << " vertex " << i;
            EXPECT_NEAR(got.y, want.y, 1e-4f) << ms << " vertex " << i;
            EXPECT_NEAR(got.z, want.z, 1e-4f) << ms << " vertex " << i;
        }
    }
    // The rest copy itself is never touched.
    EXPECT_NEAR(rest->GetVertices(0)[0].position.x, 10.0f, 1e-4f);
}

TEST_F(HallPartTest, FloorDiscsMirrorTheDrawListFaintlyAndOnlyInsideThem)
{
    // A red wall on the floor behind a grey disc, seen from above: its mirror image shows in the disc.
    Scene3ds s;
    s.ambient = Grey(1.0f);  // no lights: every surface shows its ambient colour
    AddMaterial(s, "red", Color3ds{1, 0, 0, ColorChunkKind::Float});
    AddMaterial(s, "grey", Grey(0.5f));
    AddMaterial(s, "dark", Grey(0.1f));
    AddCamera(s, HallPart::CameraNames[0], {0, 120, -150}, {0, 0, 50}, 30.0f);
    AddFloor(s, "Ground", "dark", -300, 300, -300, 300, 0);
    AddWall(s, "RedWall", "red", -20, 20, 0, 80, 100, {0, 0, 100});
    AddFloor(s, HallPart::FloorNames[0], "grey", -60, 60, 0, 90, 0.5f, {0, 0.5f, 45});
    Write(s);
    auto* part = BuildAsInShow<HallPart>();
    RenderAt(part, 7000);
    SavePng("hall_mirror");
    int x, y;
    Project({0, 0.5f, 36.7f}, &x, &y);  // where the ray to the mirrored wall crosses the disc
    const uint32_t mirrored = Pixel(x, y);
    Project({45, 0.5f, 36.7f}, &x, &y);  // beside it: nothing mirrored there
    const uint32_t plain = Pixel(x, y);
    EXPECT_NEAR(Red(plain), Green(plain), 2);
    EXPECT_GT(Red(mirrored), Red(plain) + 30);
    EXPECT_LT(Green(mirrored), Green(plain) - 20) << "a quarter of the wall over three quarters of the disc";
    Project({0, 0, -60}, &x, &y);  // the ground in front of the disc reflects nothing
    EXPECT_NEAR(Red(Pixel(x, y)), Green(Pixel(x, y)), 2);
    // The draw list is left as it was: the wall is not left upside down.
    EXPECT_FLOAT_EQ(part->GetScene()->FindMesh("RedWall")->WorldMatrix().m[1][1], 1.0f);
}

TEST_F(HallPartTest, BoxesAreDrawnFlatShaded)
{
    // A block face lit from near its top left corner: Gouraud shading would run from bright to dark across it;
    // flat shading gives every triangle the colour of its first corner (the top left, for both triangles).
    Scene3ds s;
    AddMaterial(s, "stone", Grey(0.8f));
    AddCamera(s, HallPart::CameraNames[0], {0, 50, -200}, {0, 50, 0}, 30.0f);
    AddWall(s, HallPart::BoxNames[0], "stone", -50, 50, 0, 100, 0, {0, 0, 0});
    Light3ds& light = s.AddLight("Torch");
    light.position = FileVector(Vector3(-50, 100, -10));
    Write(s);
    auto* part = BuildAsInShow<HallPart>();
    RenderAt(part, 7000);
    SavePng("hall_flat_box");
    int x0, y0, x1, y1;
    Project({-45, 95, 0}, &x0, &y0);
    Project({45, 5, 0}, &x1, &y1);
    EXPECT_GT(Green(Pixel(x0, y0)), 40);
    EXPECT_NEAR(Green(Pixel(x0, y0)), Green(Pixel(x1, y1)), 1);
    uint32_t shade = 0;
    engine->GetDevice()->GetRenderState(gfx::RenderState::ShadeMode, &shade);
    EXPECT_EQ(shade, gfx::ShadeMode::Gouraud) << "Gouraud again after the boxes";
}

TEST_F(HallPartTest, WithoutItsSceneFileTheTitleAndFadeStillShow)
{
    std::filesystem::remove("data/geometry/scene2.3ds");
    auto* part = BuildAsInShow<HallPart>();
    EXPECT_EQ(part->GetScene(), nullptr);
    RenderAt(part, 500);
    EXPECT_EQ(Pixel(width / 2, height / 2) & 0xFFFFFF, 0u);
    RenderAt(part, 3000);
    EXPECT_GT(Red(Pixel(width / 2, height / 2)), 0) << "the card needs no scene object";
    for (dword ms : {17500u, 22500u, 40000u, 70000u}) {
        RenderAt(part, ms);
        EXPECT_EQ(Pixel(width / 2, height / 2) & 0xFFFFFF, 0u) << ms;
    }
}

TEST_F(HallPartTest, WithObjectsMissingTheRestIsStillDrawn)
{
    Scene3ds s = FullScene();
    for (Object3ds& o : s.objects)
        if (o.name == std::string(HallPart::FireStem) + "00" || o.name == HallPart::SphereName || o.name == HallPart::FloorNames[0] || o.name == HallPart::CameraNames[1] ||
            o.name == HallPart::FreeCameraName || o.name == HallPart::TunnelLightNames[0] || o.name == HallPart::PositionPathNames[2])
            o.name += "x";
    Write(s);
    auto* part = BuildAsInShow<HallPart>();
    EXPECT_EQ(part->Fire(0), nullptr);
    EXPECT_NE(part->Fire(1), nullptr);
    EXPECT_EQ(part->Sphere(), nullptr);
    for (dword ms : {0u, 3000u, 17500u, 22500u, 39995u, 42000u, 50000u, 74000u}) RenderAt(part, ms);
    RenderAt(part, 30000);
    RenderAt(part, 39995);  // no "Camera02": the first camera stays
    EXPECT_EQ(part->GetScene()->ActiveCamera(), part->GetCamera(0));
    RenderAt(part, 3000);
    EXPECT_GT(Green(Pixel(width / 2, 10)), 200) << "the scene is drawn";
}

}  // namespace
