// The tunnel part over small scenes written by the tests: the camera flight by length along both paths, the view
// kept from the file's first camera, and frames drawn with the scene or its objects missing.
#include "demo/parts/tunnel_part.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/path.h"
#include "headers/3dari/scene.h"
#include "tests/demo/parts/part_harness.h"
#include "tools/makedata/scene3ds_writer.h"

namespace {

namespace fs = std::filesystem;

// Eye path: three points spaced very unevenly (100 then 900 units), so half the length is far from half the curve
// parameter. Look-at path: the same shape 500 units further along z.
const std::vector<Vector3> EyePoints = {{0, 0, 0}, {100, 0, 0}, {1000, 0, 0}};
Vector3 LookOf(const Vector3& eye) { return eye + Vector3(0, 0, 500); }

// Where along a polyline through `samples` of a curve the point p lies, as a fraction of the polyline's length.
float FractionOfLength(Path& path, const Vector3& p)
{
    std::vector<Vector3> samples;
    const byte mode = path.ArcLengthMode();
    // Sampled densely by the curve parameter (arc-length mode off while sampling, then restored).
    path.SetArcLength(0);
    for (int i = 0; i <= 4000; ++i) samples.push_back(path.Evaluate(float(i) / 4000.0f));
    path.SetArcLength(mode);
    float total = 0, upToNearest = 0, nearest = 1e30f, running = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (i > 0) running += (samples[i] - samples[i - 1]).Length();
        const float d = (samples[i] - p).Length();
        if (d < nearest) {
            nearest = d;
            upToNearest = running;
        }
    }
    total = running;
    return upToNearest / total;
}

// "Camera02" with the two paths, a red square where the file's first camera looks, and the first camera: a decoy
// written before "Camera02" when `decoyFirst`. `renamed` names objects written under another name.
Scene3ds TunnelScene(bool decoyFirst, const std::set<std::string>& renamed = {})
{
    auto name = [&](const std::string& n) { return renamed.count(n) ? n + "_renamed" : n; };
    Scene3ds scene;
    scene.AddMaterial("red").Ambient({0, 0, 0}).Diffuse({0, 0, 0}).SelfIllumination({1.0f});
    auto addDecoy = [&] {
        Camera3ds& decoy = scene.AddCamera("Camera01");
        decoy.position = FileVector(Vector3(0, 5000, 0));
        decoy.target = FileVector(Vector3(0, 5000, 1000));
    };
    if (decoyFirst) addDecoy();
    Camera3ds& camera = scene.AddCamera(name(TunnelPart::FlightCameraName));
    camera.position = FileVector(Vector3(0, 0, -100));
    camera.target = FileVector(Vector3(0, 0, 0));
    if (!decoyFirst) addDecoy();

    std::vector<Vector3> eye, look;
    for (const Vector3& p : EyePoints) {
        eye.push_back(FileVector(p));
        look.push_back(FileVector(LookOf(p)));
    }
    scene.AddPath(name(TunnelPart::EyePathName), eye);
    scene.AddPath(name(TunnelPart::LookPathName), look);

    // In front of the decoy: a red square filling its view.
    Mesh3ds& square = scene.AddMesh("Square");
    for (const Vector3& c : {Vector3(-2000, 3000, 1000), Vector3(2000, 3000, 1000), Vector3(2000, 7000, 1000),
                             Vector3(-2000, 7000, 1000)})
        square.vertices.push_back(FileVector(c));
    square.faces = {FileFace(0, 1, 2), FileFace(0, 2, 3), FileFace(0, 2, 1), FileFace(0, 3, 2)};
    square.SetMaterial("red");
    return scene;
}

class TunnelPartTest : public PartHarness {
protected:
    // Start-up hands the engine to the scene loader before any part is built; so does every test here.
    void SetUp() override
    {
        PartHarness::SetUp();
    }

    void WriteScene(const Scene3ds& scene)
    {
        if (ScratchFolder().empty()) UseScratchShowFolder();
        ASSERT_FALSE(ScratchFolder().empty());
        fs::create_directories("data/geometry");
        fs::remove("data/geometry/tunnel.3ds.normals");
        std::string error;
        ASSERT_TRUE(WriteScene3dsFile(scene, "data/geometry/tunnel.3ds", error)) << error;
    }
    TunnelPart* BuildPart() { return BuildAsInShow<TunnelPart>(); }
};

void ExpectNear(const Vector3& a, const Vector3& b, float eps, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

TEST_F(TunnelPartTest, CameraFliesAlongBothPathsByLength)
{
    WriteScene(TunnelScene(false));
    TunnelPart* part = BuildPart();
    Camera* camera = part->FlightCamera();
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(part->EyePath(), nullptr);
    ASSERT_NE(part->LookPath(), nullptr);

    RenderAt(part, 0);
    ExpectNear(camera->GetPosition(), EyePoints.front(), 0.01f, "eye at 0 ms");
    ExpectNear(camera->GetTarget(), LookOf(EyePoints.front()), 0.01f, "look-at at 0 ms");

    // Fractions of the flight are fractions of each path's length.
    for (dword ms : {7500u, 15000u, 22500u}) {
        RenderAt(part, ms);
        const float expected = float(ms) / 30000.0f;
        EXPECT_NEAR(FractionOfLength(*part->EyePath(), camera->GetPosition()), expected, 0.01f) << ms;
        EXPECT_NEAR(FractionOfLength(*part->LookPath(), camera->GetTarget()), expected, 0.01f) << ms;
    }
    // Half-way by length on this path is near x = 500, far from its middle control point at x = 100.
    RenderAt(part, 15000);
    EXPECT_NEAR(camera->GetPosition().x, 500.0f, 25.0f);
}

TEST_F(TunnelPartTest, AfterTheSpanTheCameraStaysWhereItEnded)
{
    WriteScene(TunnelScene(false));
    TunnelPart* part = BuildPart();
    RenderAt(part, 29999);
    const Vector3 eye = part->FlightCamera()->GetPosition();
    const Vector3 look = part->FlightCamera()->GetTarget();
    ExpectNear(eye, EyePoints.back(), 0.5f, "end of the eye path");
    for (dword ms : {30000u, 31000u, 60000u}) {
        RenderAt(part, ms);
        ExpectNear(part->FlightCamera()->GetPosition(), eye, 0.0f, std::to_string(ms));
        ExpectNear(part->FlightCamera()->GetTarget(), look, 0.0f, std::to_string(ms));
    }
}

TEST_F(TunnelPartTest, TheViewIsThatOfTheFilesFirstCamera)
{
    // With another camera first in the file, the frame shows what that camera sees, while "Camera02" moves.
    WriteScene(TunnelScene(true));
    TunnelPart* part = BuildPart();
    for (dword ms : {0u, 15000u}) {
        RenderAt(part, ms);
        EXPECT_GE((Pixel(width / 2, height / 2) >> 16) & 0xFF, 250u) << ms;
    }
    EXPECT_NEAR(part->FlightCamera()->GetPosition().x, 500.0f, 25.0f);
}

TEST_F(TunnelPartTest, MissingSceneOrObjectsStillDraw)
{
    UseScratchShowFolder();
    fs::remove("data/geometry/tunnel.3ds");
    TunnelPart* bare = BuildPart();
    EXPECT_EQ(bare->GetScene(), nullptr);
    RenderAt(bare, 15000);
    const std::vector<uint32_t> frame = Pixels();
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](uint32_t p) { return (p & 0xFFFFFFu) == 0; }));

    for (const char* missing : {TunnelPart::FlightCameraName, TunnelPart::EyePathName, TunnelPart::LookPathName}) {
        SCOPED_TRACE(missing);
        WriteScene(TunnelScene(true, {missing}));
        TunnelPart* part = BuildPart();
        for (dword ms : {0u, 15000u, 30000u}) {
            RenderAt(part, ms);
            EXPECT_GE((Pixel(width / 2, height / 2) >> 16) & 0xFF, 250u) << ms;
        }
    }
}

}  // namespace
