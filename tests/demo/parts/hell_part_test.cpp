// The hell part on the headless device with a virtual clock, over a small scene written here: the path camera,
// the credit windows with their cameras, pictures and overlay, the pool's ripple and normals, the boxes and tubes
// back where they were after every frame, the pool light put back, and frames without scene objects.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "demo/parts/hell_part.h"
#include "demo/parts/part_support.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/geometry.h"
#include "headers/3dari/lights.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/path.h"
#include "headers/3dari/scene.h"
#include "platform/gfx/image_file.h"
#include "tests/demo/parts/part_harness.h"
#include "tools/makedata/scene3ds_writer.h"

namespace {

namespace fs = std::filesystem;

// A box of half size h centred on c (engine terms), its pivot at c.
void AddBox(Scene3ds& scene, const std::string& name, const Vector3& c, float h, const std::string& material)
{
    Mesh3ds& mesh = scene.AddMesh(name);
    for (int i = 0; i < 8; ++i) {
        const Vector3 corner(c.x + (i & 1 ? h : -h), c.y + (i & 2 ? h : -h), c.z + (i & 4 ? h : -h));
        mesh.vertices.push_back(FileVector(corner));
    }
    const word quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        mesh.faces.push_back(FileFace(q[0], q[1], q[2]));
        mesh.faces.push_back(FileFace(q[0], q[2], q[3]));
    }
    LocalFrame3ds frame;
    frame.origin = FileVector(c);
    mesh.frame = frame;
    mesh.SetMaterial(material);
}

// A flat square grid of n x n cells of side `cell` in the plane y = 0, centred on c, its pivot at c.
void AddPool(Scene3ds& scene, const Vector3& c, int n, float cell)
{
    Mesh3ds& mesh = scene.AddMesh(HellPart::BloodName);
    const float half = 0.5f * float(n) * cell;
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            mesh.vertices.push_back(FileVector(Vector3(c.x - half + float(i) * cell, c.y, c.z - half + float(j) * cell)));
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const word a = word(j * (n + 1) + i), b = word(a + 1), d = word(a + n + 1), e = word(d + 1);
            mesh.faces.push_back(FileFace(a, d, e));
            mesh.faces.push_back(FileFace(a, e, b));
        }
    LocalFrame3ds frame;
    frame.origin = FileVector(c);
    mesh.frame = frame;
    mesh.SetMaterial("red");
}

struct SceneOptions {
    std::vector<std::string> leaveOut;  // names not written
    bool Has(const std::string& name) const
    {
        for (const auto& n : leaveOut)
            if (n == name) return false;
        return true;
    }
};

// Every name the part looks up. The objects sit off to the side (x around 60), the cameras look along +z past
// them, so the middle of every frame is black unless the credit overlay adds a picture there.
Scene3ds HellTestScene(const SceneOptions& options)
{
    Scene3ds scene;
    scene.ambient = Color3ds{0.2f, 0.2f, 0.2f};
    scene.AddMaterial("red").Diffuse({0.8f, 0.1f, 0.1f});
    scene.AddMaterial("grey").Diffuse({0.5f, 0.5f, 0.5f});

    Camera3ds& first = scene.AddCamera("Camera01");
    first.position = FileVector(Vector3(0.0f, 10.0f, -100.0f));
    first.target = FileVector(Vector3(0.0f, 10.0f, 100.0f));
    if (options.Has(HellPart::CloseCameraNames[0])) {
        Camera3ds& c = scene.AddCamera(HellPart::CloseCameraNames[0]);
        c.position = FileVector(Vector3(0.0f, 50.0f, -100.0f));
        c.target = FileVector(Vector3(0.0f, 50.0f, 100.0f));
    }
    if (options.Has(HellPart::CloseCameraNames[1])) {
        Camera3ds& c = scene.AddCamera(HellPart::CloseCameraNames[1]);
        c.position = FileVector(Vector3(0.0f, -50.0f, -100.0f));
        c.target = FileVector(Vector3(0.0f, -50.0f, 100.0f));
    }
    if (options.Has(HellPart::CamPathName)) {
        scene.AddPath(HellPart::CamPathName, {FileVector(Vector3(0.0f, 10.0f, -100.0f)), FileVector(Vector3(10.0f, 20.0f, -90.0f)),
                                  FileVector(Vector3(-10.0f, 30.0f, -80.0f)), FileVector(Vector3(0.0f, 40.0f, -70.0f))});
    }
    if (options.Has(HellPart::PoolLightName)) {
        Light3ds& spot = scene.AddLight(HellPart::PoolLightName);
        spot.position = FileVector(Vector3(60.0f, 40.0f, 0.0f));
        spot.spot = Spot3ds{FileVector(Vector3(60.0f, 0.0f, 0.0f)), 60.0f, 90.0f};
        spot.multiplier = 0.5f;
    }
    if (options.Has(HellPart::FillLightName)) {
        Light3ds& omni = scene.AddLight(HellPart::FillLightName);
        omni.position = FileVector(Vector3(60.0f, 20.0f, -20.0f));
    }
    for (int i = 1; i <= 5; ++i) {
        const std::string box = "Box" + TwoDigits(i), tube = "Tube" + TwoDigits(i), helper = "b" + std::to_string(i);
        if (options.Has(box)) AddBox(scene, box, Vector3(60.0f + 8.0f * float(i), 0.0f, 10.0f), 2.0f, "grey");
        if (options.Has(tube)) AddBox(scene, tube, Vector3(60.0f + 8.0f * float(i), 10.0f, 10.0f), 2.0f, "grey");
        if (options.Has(helper)) AddBox(scene, helper, Vector3(60.0f + 8.0f * float(i), -10.0f, 10.0f), 2.0f, "grey");
    }
    if (options.Has(HellPart::BloodName)) AddPool(scene, Vector3(60.0f, -20.0f, 0.0f), 40, 0.25f);
    return scene;
}

// Picture `number` of card `card`: a flat colour that tells the 28 apart, green growing with the card and red
// with the number.
uint32_t CreditColour(int card, int number) { return 0xFF000000u | uint32_t(number * 36) << 16 | uint32_t(40 + card * 60) << 8; }

class HellPartTest : public PartHarness {
protected:
    void SetUp() override
    {
        PartHarness::SetUp();
    }
    void WriteData(const SceneOptions& options)
    {
        if (ScratchFolder().empty()) UseScratchShowFolder();
        fs::create_directories("data/geometry");
        std::string error;
        ASSERT_TRUE(WriteScene3dsFile(HellTestScene(options), "data/geometry/hell.3ds", error)) << error;
        fs::remove("data/geometry/hell.3ds.normals");
        fs::create_directories("data/textures/credits");
        for (int card = 0; card < HellPart::CreditCardCount; ++card)
            for (int number = 1; number <= HellPart::CreditFrames; ++number) {
                gfx::Image picture;
                picture.width = 64;
                picture.height = 16;
                picture.pixels.assign(64 * 16, CreditColour(card, number));
                const std::string file = "data/textures/credits/" + std::string(HellPart::CreditCardName(card)) +
                                         std::to_string(number) + ".jpg";
                ASSERT_TRUE(gfx::WriteJpegFile(file, picture, 95, nullptr)) << file;
            }
    }
    HellPart* Part(const SceneOptions& options = {})
    {
        WriteData(options);
        return BuildAsInShow<HellPart>();
    }
    static int Channel(uint32_t argb, int shift) { return int(argb >> shift & 0xFF); }
};

// Near enough for a flat JPEG colour drawn additively onto black.
void ExpectColourNear(uint32_t got, uint32_t want, const std::string& where)
{
    for (int shift : {16, 8, 0})
        EXPECT_NEAR(int(got >> shift & 0xFF), int(want >> shift & 0xFF), 4) << where << " channel " << shift;
}

struct CreditCase {
    dword ms;
    int card;    // -1: no credit window
    int number;  // the picture shown, 1 to 7
    int camera;  // 0 "Camera02", 1 "Camera03"
};

TEST_F(HellPartTest, CreditWindowsShowTheirPictureFromTheirCameraAndNothingOutside)
{
    HellPart* part = Part();
    ASSERT_NE(part->GetScene(), nullptr) << "the test scene loads";
    const CreditCase cases[] = {
        {17999, -1, 0, 0}, {18000, 0, 4, 0}, {18200, 0, 1, 0}, {18250, 0, 2, 0}, {21999, 0, 6, 0},
        {22000, -1, 0, 0}, {23000, -1, 0, 0}, {24000, 1, 5, 1}, {27950, 1, 7, 1}, {28000, -1, 0, 0},
        {30000, 2, 6, 0},  {33999, 2, 1, 0},  {34000, -1, 0, 0}, {36000, 3, 7, 1}, {39999, 3, 2, 1},
    };
    for (const CreditCase& c : cases) {
        const std::string at = "at " + std::to_string(c.ms) + " ms";
        RenderAt(part, c.ms);
        const uint32_t middle = Pixel(160, 120);
        if (c.card < 0) {
            EXPECT_EQ(part->GetScene()->ActiveCamera(), part->PathCamera()) << at;
            EXPECT_EQ(middle & 0xFFFFFF, 0u) << at << ": no overlay";
            continue;
        }
        EXPECT_EQ(HellPart::CreditWindowAt(PartSeconds(c.ms)), c.card) << at;
        EXPECT_EQ(HellPart::CreditPictureAt(PartSeconds(c.ms)), c.number) << at;
        EXPECT_EQ(part->GetScene()->ActiveCamera(), part->CloseCamera(c.camera)) << at;
        gfx::Texture* picture = part->CreditPicture(c.card, c.number);
        ASSERT_NE(picture, nullptr) << at;
        EXPECT_EQ(part->TitleCard()->material.maps[Map_Texture], picture) << at;
        ExpectColourNear(middle, CreditColour(c.card, c.number), at);
    }
}

TEST_F(HellPartTest, CreditOverlayCoversTheMiddleThroughItsOwnProjectionAndPutsTheSceneProjectionBack)
{
    HellPart* part = Part();
    ASSERT_NE(part->GetScene(), nullptr) << "the test scene loads";
    RenderAt(part, 18000);
    SavePng("hell_overlay");
    // The card is 1.7 by 0.51 units two units ahead under a 45-degree projection: the middle half of the width
    // and a fifth of the height, whatever camera the scene is seen from.
    const uint32_t colour = CreditColour(0, 4);
    for (auto [x, y] : {std::pair{160, 120}, {90, 120}, {230, 120}, {160, 100}, {160, 140}})
        ExpectColourNear(Pixel(x, y), colour, "inside at " + std::to_string(x) + "," + std::to_string(y));
    for (auto [x, y] : {std::pair{60, 120}, {260, 120}, {160, 80}, {160, 160}})
        EXPECT_EQ(Pixel(x, y) & 0xFFFFFF, 0u) << "outside at " << x << "," << y;

    // The next frame of the scene is drawn with the scene camera's projection, not the card's.
    Camera* camera = part->GetScene()->ActiveCamera();
    ASSERT_NE(camera, nullptr);
    float zNear = 0.0f, zFar = 0.0f;
    camera->GetNearFar(zNear, zFar);
    EXPECT_EQ(zNear, 1.0f);
    EXPECT_EQ(zFar, 100000.0f);
    Matrix4 sceneProjection;
    PerspectiveMatrix(sceneProjection, camera->fov, SceneAspect, zNear, zFar);
    const Matrix4& kept = engine->GetProjectionMatrix();
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(kept.Data()[i], sceneProjection.Data()[i]) << i;
}

TEST_F(HellPartTest, PathCameraRunsAlongCamPathForThirtySecondsThenHolds)
{
    HellPart* part = Part();
    ASSERT_NE(part->GetScene(), nullptr) << "the test scene loads";
    Path* path = FindPath(part->GetScene(), HellPart::CamPathName);
    ASSERT_NE(path, nullptr);
    ASSERT_NE(part->PathCamera(), nullptr);
    EXPECT_EQ(part->PathCamera()->name, "Camera01") << "the file's first camera";
    const Vector3 target = part->PathCamera()->GetTarget();
    struct Case {
        dword ms;
        float u;
    } cases[] = {{0, 0.0f}, {7500, 0.25f}, {23000, 23.0f / 30.0f}, {29999, 29999.0f / 30000.0f}, {30000, 1.0f},
                 {35000, 1.0f}};
    for (const Case& c : cases) {
        RenderAt(part, c.ms);
        const Vector3 want = path->Evaluate(c.u), got = part->PathCamera()->GetPosition();
        EXPECT_NEAR(got.x, want.x, 1e-3f) << c.ms;
        EXPECT_NEAR(got.y, want.y, 1e-3f) << c.ms;
        EXPECT_NEAR(got.z, want.z, 1e-3f) << c.ms;
        EXPECT_EQ(part->PathCamera()->GetTarget(), target) << "only the eye follows a path";
    }
    EXPECT_EQ(path->ArcLengthMode(), 0) << "plain spline parameter";
}

TEST_F(HellPartTest, PoolRipplesOutwardAndItsNormalsFollowTheSurface)
{
    HellPart* part = Part();
    ASSERT_NE(part->GetScene(), nullptr) << "the test scene loads";
    Mesh* blood = part->Blood();
    ASSERT_NE(blood, nullptr);
    GeometryBuffer* geometry = blood->Geometry();
    const dword count = geometry->VertexCount(0);
    for (dword ms : {0u, 250u, 1000u, 12345u}) {
        RenderAt(part, ms);
        const float t = PartSeconds(ms);
        const Vertex* v = geometry->GetVertices(0);
        int centres = 0, checkedNormals = 0;
        for (dword i = 0; i < count; ++i) {
            const Vector3& p = v[i].position;
            const float r = std::sqrt(p.x * p.x + p.z * p.z);
            if (r == 0.0f) {
                ++centres;
                EXPECT_FLOAT_EQ(p.y, 1.5f * std::sin(-3.0f * t)) << "centre at " << ms;
                continue;
            }
            EXPECT_NEAR(p.y, std::sin(r - 3.0f * t) / r, 1e-5f) << "r " << r << " at " << ms;
            // On the +x axis away from the centre and the rim the surface slope is the derivative of
            // sin(r - 3t)/r; the grid's normals are within a few hundredths of it.
            if (std::fabs(p.z) < 1e-4f && p.x > 1.5f && p.x < 4.0f) {
                const float slope = std::cos(r - 3.0f * t) / r - std::sin(r - 3.0f * t) / (r * r);
                const Vector3 want = Vector3(-slope, 1.0f, 0.0f).Normalized();
                const Vector3& n = v[i].normal;
                EXPECT_NEAR(n.Length(), 1.0f, 1e-4f);
                EXPECT_GT(n.Dot(want), 0.998f) << "normal at x " << p.x << ", " << ms << " ms";
                ++checkedNormals;
            }
        }
        EXPECT_EQ(centres, 1);
        EXPECT_GT(checkedNormals, 5);
    }
}

TEST_F(HellPartTest, BoxesAndTubesDependOnTheMomentAloneAndBoxesKeepTheirMatrices)
{
    HellPart* part = Part();
    ASSERT_NE(part->GetScene(), nullptr) << "the test scene loads";
    struct Kept {
        Matrix4 translation, rotation, scale, post;
    } kept[HellPart::BoxCount];
    for (int i = 0; i < HellPart::BoxCount; ++i) {
        Mesh* box = part->Box(i);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetShadeMode(), 1u) << "flat";
        kept[i] = {box->Translation(), box->Rotation(), box->ScaleMatrix(), box->PostTransform()};
    }
    auto same = [](const Matrix4& a, const Matrix4& b) {
        for (int i = 0; i < 16; ++i)
            if (a.Data()[i] != b.Data()[i]) return false;
        return true;
    };
    // Tube rotations at 5 s, seen fresh and after a run of earlier and later frames.
    RenderAt(part, 5000);
    Matrix4 fresh[HellPart::TubeCount];
    for (int i = 0; i < HellPart::TubeCount; ++i) fresh[i] = part->Tube(i)->Rotation();
    for (dword ms : {1000u, 2000u, 9000u, 3000u, 5000u}) {
        RenderAt(part, ms);
        for (int i = 0; i < HellPart::BoxCount; ++i) {
            Mesh* box = part->Box(i);
            EXPECT_TRUE(same(box->Translation(), kept[i].translation)) << "box " << i << " at " << ms;
            EXPECT_TRUE(same(box->PostTransform(), kept[i].post)) << "box " << i << " at " << ms;
            EXPECT_TRUE(same(box->Rotation(), kept[i].rotation)) << "box " << i << " at " << ms;
            EXPECT_TRUE(same(box->ScaleMatrix(), kept[i].scale)) << "box " << i << " at " << ms;
        }
    }
    for (int i = 0; i < HellPart::TubeCount; ++i) EXPECT_TRUE(same(part->Tube(i)->Rotation(), fresh[i])) << i;
}

TEST_F(HellPartTest, EachTubeSpinsAboutItsOwnAxis)
{
    HellPart* part = Part();
    ASSERT_NE(part->GetScene(), nullptr) << "the test scene loads";
    const float quarterPi = 0.7853982f;
    struct Case {
        int tube;
        Vector3 axis;      // a direction of the tube's own frame that the spin keeps
        Vector3 across;    // one across it, which the spin turns
        Vector3 tilt;      // Euler angles of the fixed tilt before the spin
    } cases[] = {
        {0, {1, 0, 0}, {0, 0, 1}, {0, 0, 0}},          // about X
        {1, {0, 0, 1}, {1, 0, 0}, {0, 0, 0}},          // about Z
        {2, {1, 0, 0}, {0, 0, 1}, {0, 0, quarterPi}},  // tilted about Z, spun about its own tilted X
        {3, {0, 0, 1}, {1, 0, 0}, {quarterPi, 0, 0}},  // tilted about X, spun about its own tilted Z
    };
    for (dword ms : {0u, 1000u, 2500u, 6000u}) {
        RenderAt(part, ms);
        const float spin = 0.5f * PartSeconds(ms);  // below pi at these moments
        for (const Case& k : cases) {
            SCOPED_TRACE("tube " + std::to_string(k.tube) + " at " + std::to_string(ms) + " ms");
            const Matrix4& rotation = part->Tube(k.tube)->Rotation();
            Matrix4 tilt;
            tilt.SetRotation(k.tilt.x, k.tilt.y, k.tilt.z);
            Vector3 kept = k.axis, tilted = k.axis;
            kept.TransformPoint(rotation);
            tilted.TransformPoint(tilt);
            EXPECT_NEAR(kept.x, tilted.x, 1e-5f);
            EXPECT_NEAR(kept.y, tilted.y, 1e-5f);
            EXPECT_NEAR(kept.z, tilted.z, 1e-5f);
            Vector3 turned = k.across, unturned = k.across;
            turned.TransformPoint(rotation);
            unturned.TransformPoint(tilt);
            EXPECT_NEAR(std::acos(Clamp(turned.Dot(unturned), -1.0f, 1.0f)), spin, 1e-3f);
        }
        // The fifth turns about X and then about Z by the same angle.
        Matrix4 want;
        want.SetRotation(spin, 0.0f, spin);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(part->Tube(4)->Rotation().Data()[i], want.Data()[i], 1e-6f) << ms;
    }
}

TEST_F(HellPartTest, LightsAndDrawListAfterConstructionAndAFrame)
{
    HellPart* part = Part();
    ASSERT_NE(part->GetScene(), nullptr) << "the test scene loads";
    Scene* scene = part->GetScene();
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(part->FillLight(), nullptr);
    EXPECT_EQ(part->FillLight()->GetIntensity(), 0.0f);
    RenderAt(part, 1000);
    Light* spot = FindLight(scene, HellPart::PoolLightName);
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->GetRange(), 100.0f) << "put back after the pool";
    EXPECT_EQ(spot->GetIntensity(), 0.5f);
    EXPECT_EQ(part->FillLight()->GetIntensity(), 0.0f);
    // The part draws its boxes, tubes and pool itself and never the helpers: none stays on the draw list.
    for (const Mesh* mesh : scene->Meshes()) ADD_FAILURE() << mesh->name << " left on the draw list";
}

TEST_F(HellPartTest, MissingSceneOrObjectsStillGiveFramesAndTheCredits)
{
    struct Case {
        const char* what;
        SceneOptions options;
        bool removeScene;
    } cases[] = {
        {"no scene file", {}, true},
        {"objects renamed away", {{HellPart::CamPathName, HellPart::CloseCameraNames[0], HellPart::PoolLightName, HellPart::FillLightName,
           HellPart::BoxStem + std::string("03"), HellPart::TubeStem + std::string("05"), HellPart::BloodName,
           HellPart::HelperStem + std::string("2")}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteData(c.options);
        if (c.removeScene) fs::remove("data/geometry/hell.3ds");
        HellPart* part = BuildAsInShow<HellPart>();
        for (dword ms : {0u, 18000u, 24000u, 31000u, 38000u}) RenderAt(part, ms);
        // The credits need no scene object: they are over the middle of the frame at 18 s.
        RenderAt(part, 18000);
        ExpectColourNear(Pixel(160, 120), CreditColour(0, 4), c.what);
        if (!c.removeScene) {
            EXPECT_EQ(part->GetScene()->ActiveCamera(), part->PathCamera()) << "no Camera02: the path camera stays";
        }
    }
}

}  // namespace
