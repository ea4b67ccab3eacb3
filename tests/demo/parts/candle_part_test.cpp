// CandlePart on the headless device with the part clock set by the test, over a small scene written by the test
// into a scratch copy of the show folder: a stretched ground, a light above it, boxes that cast shadows, a
// translucent bottle and a flame sprite whose frames encode their number in blue.
#include "tests/demo/parts/part_harness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "demo/parts/candle_part.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/lights.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/scene.h"
#include "platform/gfx/image_file.h"
#include "tools/makedata/scene3ds_writer.h"

namespace {

namespace fs = std::filesystem;

int Red(uint32_t argb) { return int(argb >> 16 & 0xFF); }
int Green(uint32_t argb) { return int(argb >> 8 & 0xFF); }
int Blue(uint32_t argb) { return int(argb & 0xFF); }
int Brightness(uint32_t argb) { return Red(argb) + Green(argb) + Blue(argb); }

// Closed shapes and flat grids in engine (Y-up) terms, every face turned away from the shape's centre.
struct Shape {
    std::vector<Vector3> points;
    std::vector<std::array<word, 3>> faces;
    std::vector<Vector2> uv;

    void Face(word a, word b, word c, const Vector3& outward)
    {
        const Vector3 n = Cross(points[b] - points[a], points[c] - points[a]);
        if (Dot(n, outward) < 0) std::swap(b, c);
        faces.push_back({a, b, c});
    }
    static Vector3 Cross(const Vector3& u, const Vector3& v)
    {
        return Vector3(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    }
    static float Dot(const Vector3& u, const Vector3& v) { return u.x * v.x + u.y * v.y + u.z * v.z; }
};

// Eight shared corners, twelve faces: every edge is used by exactly two faces.
Shape Box(const Vector3& centre, float side)
{
    Shape s;
    const float h = side * 0.5f;
    for (int i = 0; i < 8; ++i)
        s.points.push_back(centre + Vector3(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h));
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        Vector3 mid = (s.points[q[0]] + s.points[q[2]]) * 0.5f;
        s.Face(word(q[0]), word(q[1]), word(q[2]), mid - centre);
        s.Face(word(q[0]), word(q[2]), word(q[3]), mid - centre);
    }
    return s;
}

// A grid in the plane through `origin` spanned by `u` and `v` (cells by cells), facing `normal`; texture 0..1.
Shape Grid(const Vector3& origin, const Vector3& u, const Vector3& v, int cells, const Vector3& normal)
{
    Shape s;
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            s.points.push_back(origin + u * (float(i) / cells) + v * (float(j) / cells));
            s.uv.push_back(Vector2(float(i) / cells, float(j) / cells));
        }
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            word a = word(j * (cells + 1) + i), b = word(a + 1), c = word(a + cells + 2), d = word(a + cells + 1);
            s.Face(a, b, c, normal);
            s.Face(a, c, d, normal);
        }
    return s;
}

void AddShape(Scene3ds& scene, const std::string& name, const Shape& shape, const std::string& material)
{
    Mesh3ds& m = scene.AddMesh(name);
    for (const Vector3& p : shape.points) m.vertices.push_back(FileVector(p));
    for (const auto& f : shape.faces) m.faces.push_back(FileFace(f[0], f[1], f[2]));
    for (const Vector2& t : shape.uv) m.texCoords.push_back(FileTexCoord(t));
    m.SetMaterial(material);
}

// What the test scene holds, by name; a test leaves names out to see the part do without them.
const Vector3 LightAt(0.0f, 20.0f, 0.0f);
const Vector3 CandleAt(-12.0f, 3.0f, 0.0f);
const Vector3 HolderAt(12.0f, 3.0f, 0.0f);
const Vector3 FlameAt(0.0f, 22.0f, 0.0f);
const Vector3 BottleAt(-14.0f, 14.0f, 16.0f);

Scene3ds CandleScene(const std::vector<std::string>& leaveOut = {})
{
    auto keep = [&](const std::string& name) {
        return std::find(leaveOut.begin(), leaveOut.end(), name) == leaveOut.end();
    };
    Scene3ds scene;
    scene.AddMaterial("grey").Ambient({0.5f, 0.5f, 0.5f}).Diffuse({0.8f, 0.8f, 0.8f});
    scene.AddMaterial("glass").Ambient({0.2f, 0.4f, 0.3f}).Diffuse({0.4f, 0.9f, 0.6f}).Transparency({0.5f});
    scene.AddMaterial("sprite").Ambient({1, 1, 1}).Diffuse({1, 1, 1});

    Camera3ds& camera = scene.AddCamera("Camera01");
    camera.position = FileVector(Vector3(0.0f, 25.0f, -45.0f));
    camera.target = FileVector(Vector3(0.0f, 8.0f, 0.0f));
    camera.lens = 30.0f;

    // The ground is stored a ninth of its width: the part stretches it.
    if (keep(CandlePart::GroundName))
        AddShape(scene, CandlePart::GroundName,
                 Grid(Vector3(-5.0f, 0.0f, -30.0f), Vector3(10.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 60.0f), 12,
                      Vector3(0.0f, 1.0f, 0.0f)),
                 "grey");
    if (keep(CandlePart::LightName)) {
        Light3ds& light = scene.AddLight(CandlePart::LightName);
        light.position = FileVector(LightAt);
    }
    if (keep(CandlePart::CandleName)) AddShape(scene, CandlePart::CandleName, Box(CandleAt, 6.0f), "grey");
    if (keep(CandlePart::StillCasterNames[0])) AddShape(scene, CandlePart::StillCasterNames[0], Box(HolderAt, 6.0f), "grey");
    if (keep(CandlePart::StillCasterNames[1])) AddShape(scene, CandlePart::StillCasterNames[1], Box(Vector3(0.0f, 2.0f, 22.0f), 4.0f), "grey");
    if (keep(CandlePart::StillCasterNames[2])) AddShape(scene, CandlePart::StillCasterNames[2], Box(Vector3(22.0f, 2.0f, 22.0f), 4.0f), "grey");
    if (keep(CandlePart::BottleName)) AddShape(scene, CandlePart::BottleName, Box(BottleAt, 4.0f), "glass");
    if (keep(CandlePart::FlameName))
        AddShape(scene, CandlePart::FlameName,
                 Grid(FlameAt + Vector3(-2.0f, 2.0f, 0.0f), Vector3(4.0f, 0.0f, 0.0f), Vector3(0.0f, -4.0f, 0.0f), 1,
                      Vector3(0.0f, 0.0f, -1.0f)),
                 "sprite");
    return scene;
}

// Flame frame k is flat blue 20 + 4k on black red and green.
int FlameBlue(int k) { return 20 + 4 * k; }

class CandlePartTest : public PartHarness {
protected:
    void SetUp() override
    {
        PartHarness::SetUp();
        if (IsSkipped()) return;
        UseScratchShowFolder();
    }
    void TearDown() override
    {
        SetLoaderEngine(nullptr);
        PartHarness::TearDown();
    }

    void WriteScene(const Scene3ds& scene)
    {
        fs::create_directories("data/geometry");
        std::string error;
        ASSERT_TRUE(WriteScene3dsFile(scene, CandlePart::SceneFile, error)) << error;
    }
    void WriteFlameFrames()
    {
        fs::create_directories("data/textures/flame");
        std::vector<uint32_t> pixels(16 * 16);
        for (int k = 0; k < FlameFrameCount; ++k) {
            std::fill(pixels.begin(), pixels.end(), 0xFF000000u | uint32_t(FlameBlue(k)));
            std::string name = "data/textures/flame/flame" + std::string(k < 10 ? "0" : "") + std::to_string(k) + ".jpg";
            ASSERT_TRUE(gfx::WriteJpegFile(name, pixels.data(), 16, 16, 100, nullptr));
        }
    }
    CandlePart* BuildCandle(const std::vector<std::string>& leaveOut = {})
    {
        WriteScene(CandleScene(leaveOut));
        WriteFlameFrames();
        return BuildAsInShow<CandlePart>();
    }

    // Where a world point lands on the screen under the view and projection of the last frame.
    std::pair<int, int> ScreenOf(const Vector3& p)
    {
        const Matrix4 m = engine->GetViewMatrix() * engine->GetProjectionMatrix();
        float c[4];
        for (int j = 0; j < 4; ++j) c[j] = p.x * m.m[0][j] + p.y * m.m[1][j] + p.z * m.m[2][j] + m.m[3][j];
        return {int((c[0] / c[3] + 1.0f) * 0.5f * float(width)), int((1.0f - c[1] / c[3]) * 0.5f * float(height))};
    }
    uint32_t PixelOf(const Vector3& p)
    {
        auto [x, y] = ScreenOf(p);
        return Pixel(x, y);
    }
};

TEST_F(CandlePartTest, ConstructorSetsUpTheSceneTheLightAndTheDrawList)
{
    CandlePart* part = BuildCandle();
    Scene* scene = part->GetScene();
    ASSERT_NE(scene, nullptr);
    const auto& meshes = scene->Meshes();
    auto onList = [&](Mesh* m) { return std::find(meshes.begin(), meshes.end(), m) != meshes.end(); };

    ASSERT_NE(part->Ground(), nullptr);
    EXPECT_TRUE(onList(part->Ground()));
    EXPECT_FLOAT_EQ(part->Ground()->WorldMatrix().m[0][0], 9.0f);
    EXPECT_FLOAT_EQ(part->Ground()->WorldMatrix().m[1][1], 1.0f);
    ASSERT_NE(part->Flame(), nullptr);
    EXPECT_FALSE(onList(part->Flame()));
    ASSERT_NE(part->Bottle(), nullptr);
    EXPECT_FALSE(onList(part->Bottle()));

    EXPECT_EQ(scene->Shadows(), 1);
    Light* light = part->CandleLight();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->CastsShadows(), 1);
    EXPECT_FLOAT_EQ(light->GetIntensity(), 0.5f);
    EXPECT_FLOAT_EQ(light->GetAttenuation(0), 0.0f);
    EXPECT_FLOAT_EQ(light->GetAttenuation(1), 0.1f);
    EXPECT_FLOAT_EQ(light->GetAttenuation(2), 0.0f);
    EXPECT_FLOAT_EQ(part->LightRest().x, LightAt.x);
    EXPECT_FLOAT_EQ(part->LightRest().y, LightAt.y);
    EXPECT_FLOAT_EQ(part->LightRest().z, LightAt.z);

    const ColorRGBA& ambient = scene->Ambient();
    EXPECT_FLOAT_EQ(ambient.r, 0.58f);
    EXPECT_FLOAT_EQ(ambient.g, 0.3f);
    EXPECT_FLOAT_EQ(ambient.b, 0.3f);
    EXPECT_FLOAT_EQ(ambient.a, 1.0f);

    // The candle's volume is left to the scene (every frame); the other four are built here, one for the light.
    EXPECT_EQ(scene->FindMesh(CandlePart::CandleName)->CastsShadows(), 1);
    EXPECT_EQ(scene->FindMesh(CandlePart::CandleName)->ShadowVolumeCount(), 0u);
    for (const char* name : CandlePart::StillCasterNames) {
        Mesh* m = scene->FindMesh(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->CastsShadows(), 0) << name;
        EXPECT_EQ(m->ShadowVolumeCount(), 1u) << name;
    }
    // A box lit from above and to one side: the top and the side facing the light are lit, and the six edges
    // around the two make the silhouette, six vertices each.
    EXPECT_EQ(scene->FindMesh(CandlePart::StillCasterNames[0])->ShadowVolume(0)->VertexCount(0), 36u);
    // The ground faces the light: nothing of it looks away, so its volume is empty.
    EXPECT_EQ(scene->FindMesh(CandlePart::GroundName)->ShadowVolume(0)->VertexCount(0), 0u);

    for (int k : {0, 1, 51}) EXPECT_NE(part->FlameTexture(k), nullptr) << k;
    // This scene never writes a normals cache, and the switch is on again for the scenes after it.
    EXPECT_FALSE(fs::exists(std::string(CandlePart::SceneFile) + ".normals"));
    EXPECT_EQ(TheSceneLoader().writeNormals, 1);
}

TEST_F(CandlePartTest, FlickerTakesFourDrawsOfTheSequenceInItsOrder)
{
    CandlePart* part = BuildCandle();
    Light* light = part->CandleLight();
    ASSERT_NE(light, nullptr);
    const Vector3 rest = part->LightRest();
    for (dword ms : {0u, 40u, 5000u}) {
        const RandomSequence before = TheRandomSequence();
        RenderAt(part, ms);
        RandomSequence after = TheRandomSequence();

        // The same four draws again, from the same point of the sequence: z, y, x, then the intensity.
        TheRandomSequence() = before;
        const float dz = Random(0.005f) - 0.0025f;
        const float dy = Random(0.005f) - 0.0025f;
        const float dx = Random(0.005f) - 0.0025f;
        const float intensity = 0.5f + Random(0.1f) - 0.05f;
        EXPECT_EQ(light->GetPosition().x, rest.x + dx) << ms;
        EXPECT_EQ(light->GetPosition().y, rest.y + dy) << ms;
        EXPECT_EQ(light->GetPosition().z, rest.z + dz) << ms;
        EXPECT_EQ(light->GetIntensity(), intensity) << ms;
        // Exactly four draws a frame: the sequence is where the frame left it.
        EXPECT_EQ(TheRandomSequence().Next(), after.Next()) << ms;
    }
}

TEST_F(CandlePartTest, LightStaysNearItsRestAndFlickersWithinItsBandOverManyFrames)
{
    CandlePart* part = BuildCandle();
    Light* light = part->CandleLight();
    ASSERT_NE(light, nullptr);
    const Vector3 rest = part->LightRest();
    float low = 1.0f, high = 0.0f, lowX = 1.0f, highX = -1.0f;
    for (dword frame = 0; frame < 400; ++frame) {
        RenderAt(part, frame * 30);
        const Vector3 p = light->GetPosition();
        EXPECT_LE(std::abs(p.x - rest.x), 0.0025f + 1e-6f);
        EXPECT_LE(std::abs(p.y - rest.y), 0.0025f + 2e-6f);
        EXPECT_LE(std::abs(p.z - rest.z), 0.0025f + 1e-6f);
        const float i = light->GetIntensity();
        EXPECT_GE(i, 0.45f - 1e-6f);
        EXPECT_LE(i, 0.55f + 1e-6f);
        low = std::min(low, i), high = std::max(high, i);
        lowX = std::min(lowX, p.x - rest.x), highX = std::max(highX, p.x - rest.x);
    }
    // It does flicker, over most of its band, and never drifts.
    EXPECT_GT(high - low, 0.09f);
    EXPECT_GT(highX - lowX, 0.004f);
}

TEST_F(CandlePartTest, FlameShowsTheFrameOfItsTime)
{
    CandlePart* part = BuildCandle();
    struct Case {
        dword ms;
        int frame;
    };
    for (const Case& c : {Case{0, 0}, Case{33, 0}, Case{34, 1}, Case{1000, 29}, Case{1734, 51}, Case{1735, 0},
                          Case{1769, 1}}) {
        EXPECT_EQ(CandlePart::FlameFrame(c.ms), c.frame) << c.ms;
        RenderAt(part, c.ms);
        // Drawn added to a black background: the pixel is the frame's own colour.
        const uint32_t p = PixelOf(FlameAt);
        EXPECT_NEAR(Blue(p), FlameBlue(c.frame), 3) << c.ms;
        EXPECT_LE(Red(p) + Green(p), 6) << c.ms;
    }
    SavePng("candle_part_test_scene");
}

TEST_F(CandlePartTest, ShadowedGroundKeepsOnlyTheAmbientLight)
{
    CandlePart* part = BuildCandle();
    RenderAt(part, 100);
    SavePng("candle_part_test_shadows");
    // Behind each box, seen from the light, the ground is shadowed; a point as far from the light in another
    // direction is lit.
    const uint32_t behindHolder = PixelOf(Vector3(18.0f, 0.0f, 0.0f));
    const uint32_t behindCandle = PixelOf(Vector3(-18.0f, 0.0f, 0.0f));
    const uint32_t lit = PixelOf(Vector3(0.0f, 0.0f, -18.0f));
    // Shadow: the scene's ambient times the ground's ambient (0.5) and nothing else.
    for (uint32_t p : {behindHolder, behindCandle}) {
        EXPECT_NEAR(Red(p), int(0.58f * 0.5f * 255), 3);
        EXPECT_NEAR(Green(p), int(0.3f * 0.5f * 255), 3);
        EXPECT_NEAR(Blue(p), int(0.3f * 0.5f * 255), 3);
    }
    EXPECT_GT(Green(lit), Green(behindHolder) + 10);
    EXPECT_GT(Blue(lit), Blue(behindHolder) + 10);
}

TEST_F(CandlePartTest, CandleVolumeIsRebuiltEachFrameAndTheOthersKeepTheOneBuiltAtLoad)
{
    CandlePart* part = BuildCandle();
    Scene* scene = part->GetScene();
    ASSERT_NE(scene, nullptr);
    RenderAt(part, 0);
    // The light there is faint (0.45 to 0.55 of a light 30 units away), about 20 steps over the shadow.
    // Both boxes move 12 units toward the back. A volume built at load moves with its mesh as it was, still cast
    // along the old direction from the light; the candle's, rebuilt, is cast along the new one. The two differ
    // at the ground beside each box's front edge: mirror images, so only the rebuilding tells them apart.
    scene->FindMesh(CandlePart::CandleName)->Translate(0.0f, 0.0f, 12.0f);
    scene->FindMesh(CandlePart::StillCasterNames[0])->Translate(0.0f, 0.0f, 12.0f);
    RenderAt(part, 40);
    SavePng("candle_part_test_moved");
    const int shade = int(0.3f * 0.5f * 255);
    EXPECT_GT(Green(PixelOf(Vector3(-20.0f, 0.0f, 9.0f))), shade + 10);
    EXPECT_NEAR(Green(PixelOf(Vector3(20.0f, 0.0f, 9.0f))), shade, 3);
    // The candle's shadow now falls behind it, along the new direction from the light.
    EXPECT_NEAR(Green(PixelOf(Vector3(-19.0f, 0.0f, 19.0f))), shade, 3);
}

TEST_F(CandlePartTest, GlassBottleIsDrawnOverTheSceneTranslucent)
{
    CandlePart* part = BuildCandle();
    RenderAt(part, 100);
    const uint32_t p = PixelOf(BottleAt + Vector3(0.0f, 0.0f, -2.0f));
    EXPECT_GT(Green(p), Red(p));
    EXPECT_GT(Green(p), 20);
    // Translucent over black: well below its own lit colour.
    EXPECT_LT(Green(p), 200);
}

TEST_F(CandlePartTest, RenderLeavesCullingOnBlendingOffAndTheFlameStages)
{
    CandlePart* part = BuildCandle();
    RenderAt(part, 100);
    EXPECT_EQ(engine->CullingEnabled(), 1);
    gfx::GraphicsDevice* device = engine->GetDevice();
    uint32_t value = 0;
    device->GetRenderState(gfx::RenderState::AlphaBlendEnable, &value);
    EXPECT_EQ(value, 0u);
    device->GetRenderState(gfx::RenderState::Lighting, &value);
    EXPECT_EQ(value, 1u);
    device->GetTextureStageState(0, gfx::TextureStageState::ColorOp, &value);
    EXPECT_EQ(value, uint32_t(gfx::TextureOp::SelectArg1));
}

// A piece missing from the scene, or the whole scene, or the flame frames: the part still draws its frame.
TEST_F(CandlePartTest, MissingPiecesAreSkipped)
{
    // First without the scene and the flame frames (before any part has loaded a frame: the texture manager
    // keeps what it loaded once for the whole run).
    fs::remove_all("data/textures/flame");
    fs::remove(CandlePart::SceneFile);
    auto* bare = BuildAsInShow<CandlePart>();
    EXPECT_EQ(bare->GetScene(), nullptr);
    EXPECT_EQ(bare->FlameTexture(0), nullptr);
    RenderAt(bare, 100);
    auto pixels = Pixels();
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p & 0xFFFFFF) == 0; }));

    for (const char* name : {CandlePart::GroundName, CandlePart::FlameName, CandlePart::BottleName, CandlePart::LightName,
                             CandlePart::CandleName, CandlePart::StillCasterNames[0], CandlePart::StillCasterNames[2]}) {
        SCOPED_TRACE(name);
        WriteScene(CandleScene({name}));
        auto* part = BuildAsInShow<CandlePart>();
        for (dword ms : {0u, 500u}) RenderAt(part, ms);
        pixels = Pixels();
        EXPECT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) { return (p & 0xFFFFFF) != 0; }));
    }
}

}  // namespace
