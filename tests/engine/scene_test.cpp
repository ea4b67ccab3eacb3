// Scene: the container rules (slots, lists, lookups, active camera) and the renderer, whose
// call sequence is read through the recording wrapper and whose pictures (stencil shadows
// of a box on a plane, light markers) are drawn on the real headless device and checked.
#include "headers/3dari/scene.h"

#include "headers/3dari/3dengine.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/lights.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/path.h"
#include "tests/engine/recording_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kWidth = 200;
constexpr std::uint32_t kHeight = 150;

int R(std::uint32_t argb) { return int((argb >> 16) & 0xFF); }
int G(std::uint32_t argb) { return int((argb >> 8) & 0xFF); }
int B(std::uint32_t argb) { return int(argb & 0xFF); }

::testing::AssertionResult Near(std::uint32_t got, int r, int g, int b, int tolerance = 3)
{
    if (std::abs(R(got) - r) <= tolerance && std::abs(G(got) - g) <= tolerance && std::abs(B(got) - b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << R(got) << ", " << G(got) << ", " << B(got) << "), expected ("
                                         << r << ", " << g << ", " << b << ")";
}

// A box of side 2 standing on the origin (y from 0 to 2): eight shared corners so that the
// edges between its faces are shared, twelve faces wound clockwise seen from outside.
void MakeBox(Mesh& mesh)
{
    std::vector<Vertex> vertices(8);
    for (int i = 0; i < 8; ++i)
        vertices[i] = Vertex(Vector3((i & 1) ? 1.0f : -1.0f, (i & 2) ? 2.0f : 0.0f, (i & 4) ? 1.0f : -1.0f), 0, 0,
                             0xFFFFFFFFu);
    const int quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}};
    std::vector<Face> faces;
    const Vector3 centre(0.0f, 1.0f, 0.0f);
    for (const auto& q : quads) {
        for (const auto& tri : {std::array<int, 3>{q[0], q[1], q[2]}, std::array<int, 3>{q[0], q[2], q[3]}}) {
            Face face;
            const Vector3& p0 = vertices[tri[0]].position;
            const Vector3 n = (vertices[tri[1]].position - p0).Cross(vertices[tri[2]].position - p0);
            const bool outward = n.Dot(p0 - centre) > 0.0f;
            face.indices[0] = word(tri[0]);
            face.indices[1] = word(outward ? tri[1] : tri[2]);
            face.indices[2] = word(outward ? tri[2] : tri[1]);
            faces.push_back(face);
        }
    }
    mesh.Geometry()->SetGeometry(vertices.data(), faces.data(), 8, dword(faces.size()));
    mesh.Geometry()->RecomputeNormals();
}

// A 20 x 20 floor in the plane y = 0, facing up.
void MakeFloor(Mesh& mesh)
{
    mesh.MakeGrid(20.0f, 7);
    mesh.Rotate(std::numbers::pi_v<float> / 2.0f, 0.0f, 0.0f);
}

// Where a world point lands on the screen through the scene's own view and projection.
struct Pixel {
    std::uint32_t x, y;
};
Pixel Project(const Camera& camera, const Vector3& world)
{
    Matrix4 projection;
    float zNear = 0, zFar = 0;
    camera.GetNearFar(zNear, zFar);
    PerspectiveMatrix(projection, camera.fov, SceneAspect, zNear, zFar);
    Vector4 p(world.x, world.y, world.z, 1.0f);
    p.Transform(LookAtMatrix(camera.GetPosition(), camera.GetTarget(), camera.GetUp()));
    p.Transform(projection);
    const float x = (p.x / p.w + 1.0f) * 0.5f * kWidth;
    const float y = (1.0f - p.y / p.w) * 0.5f * kHeight;
    return {std::uint32_t(x), std::uint32_t(y)};
}

// An engine on a headless GL device wrapped in the recording device.
class SceneOnDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        made = MakeRecordedEngine(kWidth, kHeight);
        ASSERT_NE(made.engine, nullptr);
        engine = made.engine.get();
        recording = made.recorder;
        recording->ClearCalls();
    }

    void Clear()
    {
        engine->ClearColor(0xFF000000u);
        engine->ClearDepthStencil(1.0f, 0);
    }

    // The frame as ARGB pixels, top row first; also written to frames/<name>.png.
    std::vector<std::uint32_t> Frame(const std::string& name)
    {
        std::filesystem::create_directories("frames");
        SaveFrame(*engine, "frames/" + name);
        std::uint32_t w = 0;
        std::vector<std::uint32_t> pixels = ReadFrame(*engine, &w);
        EXPECT_EQ(w, kWidth);
        EXPECT_EQ(pixels.size(), std::size_t(kWidth) * kHeight);
        return pixels;
    }
    static std::uint32_t At(const std::vector<std::uint32_t>& p, Pixel at) { return p[std::size_t(at.y) * kWidth + at.x]; }

    // Index of the first recorded call at or after `from` that matches, or the call count.
    std::size_t FindCall(const RecordedCall& call, std::size_t from = 0) const
    {
        const auto& calls = recording->Calls();
        for (std::size_t i = from; i < calls.size(); ++i)
            if (calls[i] == call) return i;
        return calls.size();
    }
    std::size_t CountCalls(const std::string& name) const { return recording->CallsNamed(name).size(); }

    RecordedEngine made;
    Engine* engine = nullptr;              // made.engine
    RecordingDevice* recording = nullptr;  // owned by the engine
};

// The box on the floor seen from above and in front, lit by a point light up and to the
// right; only the box casts shadows. Ambient 0.2 grey.
struct BoxOnFloor {
    explicit BoxOnFloor(Engine* engine)
        : scene(engine), box(engine), floor(engine), light(Vector3(4.0f, 8.0f, 2.0f), 1000.0f, 1.0f, 0.0f, 0.0f)
    {
        MakeBox(box);
        MakeFloor(floor);
        box.name = "Box01";
        floor.name = "Plane01";
        box.SetCastsShadows(1);
        light.SetCastsShadows(1);
        light.name = "Omni01";
        camera.Place(Vector3(0.0f, 8.0f, -12.0f), Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
        scene.AddMesh(&floor);
        scene.AddMesh(&box);
        scene.AddLight(&light);
        scene.AddCamera(&camera);
        scene.SetAmbient(0.2f, 0.2f, 0.2f, 1.0f);
    }

    Scene scene;
    Mesh box;
    Mesh floor;
    OmniLight light;
    Camera camera;
};

}  // namespace

// ---- Container ----------------------------------------------------------------------------

TEST(SceneContainer, LookupsCompareWholeNamesExactly)
{
    Scene scene(nullptr);
    Mesh plane1(nullptr), plane2(nullptr), box(nullptr);
    plane1.name = "Plane01";
    plane2.name = "Plane01";
    box.name = "Box01";
    scene.AddMesh(&plane1);
    scene.AddMesh(&box);
    scene.AddMesh(&plane2);
    OmniLight omni, spot;
    omni.name = "Omni01";
    spot.name = "Spot01";
    scene.AddLight(&omni);
    scene.AddLight(&spot);
    Camera camera;
    camera.name = "Camera01";
    scene.AddCamera(&camera);
    SplinePath path;
    path.name = "Line01";
    scene.AddPath(&path);

    struct Case {
        const char* name;
        void* mesh;
        void* light;
        void* camera;
        void* path;
    };
    const Case cases[] = {
        {"Plane01", &plane1, nullptr, nullptr, nullptr},  // the first of two equal names
        {"Box01", &box, nullptr, nullptr, nullptr},
        {"plane01", nullptr, nullptr, nullptr, nullptr},  // case matters
        {"Plane0", nullptr, nullptr, nullptr, nullptr},   // no prefix matching
        {"Plane011", nullptr, nullptr, nullptr, nullptr},
        {"", nullptr, nullptr, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
        {"Spot01", nullptr, &spot, nullptr, nullptr},
        {"Omni01", nullptr, &omni, nullptr, nullptr},
        {"Camera01", nullptr, nullptr, &camera, nullptr},
        {"Line01", nullptr, nullptr, nullptr, &path},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(static_cast<void*>(scene.FindMesh(c.name)), c.mesh);
        EXPECT_EQ(static_cast<void*>(scene.FindLight(c.name)), c.light);
        EXPECT_EQ(static_cast<void*>(scene.FindCamera(c.name)), c.camera);
        EXPECT_EQ(static_cast<void*>(scene.FindPath(c.name)), c.path);
    }
}

TEST(SceneContainer, EightLightSlotsAndTheNinthIsDropped)
{
    Scene scene(nullptr);
    std::vector<std::unique_ptr<OmniLight>> lights;
    for (int i = 0; i < 9; ++i) {
        lights.push_back(std::make_unique<OmniLight>());
        lights.back()->name = "Omni0" + std::to_string(i + 1);
        scene.AddLight(lights.back().get());
    }
    for (dword slot = 0; slot < 8; ++slot) EXPECT_EQ(scene.LightSlot(slot), lights[slot].get());
    EXPECT_EQ(scene.LightSlot(8), nullptr);
    EXPECT_EQ(scene.FindLight("Omni08"), lights[7].get());
    EXPECT_EQ(scene.FindLight("Omni09"), nullptr);  // did not fit, cannot be found
}

TEST(SceneContainer, FirstCameraBecomesActive)
{
    Scene scene(nullptr);
    EXPECT_EQ(scene.ActiveCamera(), nullptr);
    Camera first, second;
    scene.AddCamera(&first);
    EXPECT_EQ(scene.ActiveCamera(), &first);
    scene.AddCamera(&second);
    EXPECT_EQ(scene.ActiveCamera(), &first);
    scene.SetActiveCamera(&second);
    EXPECT_EQ(scene.ActiveCamera(), &second);
    EXPECT_EQ(scene.Cameras().size(), 2u);
}

TEST(SceneContainer, RemoveMeshTakesOnlyTheFirstEntry)
{
    Scene scene(nullptr);
    Mesh a(nullptr), b(nullptr), stranger(nullptr);
    scene.AddMesh(&a);
    scene.AddMesh(&b);
    scene.AddMesh(&a);
    scene.RemoveMesh(&a);
    EXPECT_EQ(scene.Meshes(), (std::list<Mesh*>{&b, &a}));
    scene.RemoveMesh(&stranger);
    EXPECT_EQ(scene.Meshes(), (std::list<Mesh*>{&b, &a}));
    scene.RemoveMesh(&a);
    scene.RemoveMesh(&b);
    EXPECT_TRUE(scene.Meshes().empty());
    scene.RemoveMesh(&b);  // on an empty list: nothing
    EXPECT_TRUE(scene.Meshes().empty());
}

TEST(SceneContainer, InitialValues)
{
    Scene scene(nullptr);
    EXPECT_EQ(scene.Shadows(), 0);
    EXPECT_EQ(scene.LightMarkers(), 0);
    EXPECT_EQ(scene.LightMarkerSize(), 10.0f);
    const ColorRGBA& ambient = scene.Ambient();
    EXPECT_EQ(ambient.r, 0.0f);
    EXPECT_EQ(ambient.a, 1.0f);
    scene.SetAmbient(2.0f, -1.0f, 0.5f, 1.0f);  // stored unchanged
    EXPECT_EQ(scene.Ambient().r, 2.0f);
    EXPECT_EQ(scene.Ambient().g, -1.0f);
    // The scene's aspect is one float step below the engine's 1.3333334.
    EXPECT_EQ(SceneAspect, std::nextafter(1.3333334f, 0.0f));
}

// ---- Call sequences -------------------------------------------------------------------------

TEST_F(SceneOnDevice, ApplyLightsPacksSlotsAndDisablesTheNextDeviceLight)
{
    Scene scene(engine);
    OmniLight a, b;
    SpotLight c;
    scene.AddLight(&a);
    scene.AddLight(&b);
    scene.AddLight(&c);
    // A device light above the scene's lights keeps its state.
    engine->GetDevice()->LightEnable(5, true);
    recording->ClearCalls();
    scene.ApplyLights();
    const std::vector<RecordedCall> expected = {
        {"SetLight", {0, 1}, {}},     {"LightEnable", {0, 1}, {}}, {"SetLight", {1, 1}, {}},
        {"LightEnable", {1, 1}, {}},  {"SetLight", {2, 2}, {}},    {"LightEnable", {2, 1}, {}},
        {"LightEnable", {3, 0}, {}},
    };
    EXPECT_EQ(recording->Calls(), expected) << ToString(recording->Calls());

    // Nine added: device lights 0 to 7, and the "next" one, 8, is disabled.
    Scene full(engine);
    std::vector<std::unique_ptr<OmniLight>> lights;
    for (int i = 0; i < 9; ++i) {
        lights.push_back(std::make_unique<OmniLight>());
        full.AddLight(lights.back().get());
    }
    recording->ClearCalls();
    full.ApplyLights();
    const auto enables = recording->CallsNamed("LightEnable");
    ASSERT_EQ(enables.size(), 9u);
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(enables[i].args, (std::vector<std::uint32_t>{i, 1}));
    EXPECT_EQ(enables[8].args, (std::vector<std::uint32_t>{8, 0}));
}

TEST_F(SceneOnDevice, RenderWithoutCameraSetsOnlyTheAmbient)
{
    Scene scene(engine);
    Mesh mesh(engine);
    MakeBox(mesh);
    OmniLight light;
    scene.AddMesh(&mesh);
    scene.AddLight(&light);
    scene.SetAmbient(1.0f, 0.5f, 0.0f, 1.0f);
    scene.SetShadows(1);
    recording->ClearCalls();
    scene.Render();
    const std::vector<RecordedCall> expected = {{"SetRenderState", {gfx::RenderState::Ambient, 0xFFFF7F00u}, {}}};
    EXPECT_EQ(recording->Calls(), expected) << ToString(recording->Calls());
}

TEST_F(SceneOnDevice, RenderSendsTheCameraViewAndProjection)
{
    Scene scene(engine);
    Camera camera;
    camera.Place(Vector3(1.0f, 2.0f, -3.0f), Vector3(0.0f, 0.5f, 4.0f), Vector3(0.0f, 1.0f, 0.0f));
    camera.fov = 0.9f;
    camera.SetNearFar(2.0f, 500.0f);
    scene.AddCamera(&camera);
    scene.Render();

    const auto transforms = recording->CallsNamed("SetTransform");
    ASSERT_EQ(transforms.size(), 2u) << ToString(recording->Calls());
    EXPECT_EQ(transforms[0].args[0], gfx::TransformType::View);
    const Matrix4 view = LookAtMatrix(camera.GetPosition(), camera.GetTarget(), camera.GetUp());
    EXPECT_EQ(transforms[0].matrix, std::vector<float>(view.Data(), view.Data() + 16));
    EXPECT_EQ(transforms[1].args[0], gfx::TransformType::Projection);
    Matrix4 projection;
    PerspectiveMatrix(projection, 0.9f, 1.33333325f, 2.0f, 500.0f);
    EXPECT_EQ(transforms[1].matrix, std::vector<float>(projection.Data(), projection.Data() + 16));
    // No lights: only the "next" device light 0 is disabled.
    EXPECT_EQ(recording->CallsNamed("LightEnable"), (std::vector<RecordedCall>{{"LightEnable", {0, 0}, {}}}));
}

TEST_F(SceneOnDevice, ShadowPassCountsOnlyTheFirstLightsVolumes)
{
    BoxOnFloor world(engine);
    OmniLight second(Vector3(-4.0f, 8.0f, 2.0f), 1000.0f, 1.0f, 0.0f, 0.0f);
    second.SetCastsShadows(1);
    world.scene.AddLight(&second);
    world.scene.SetShadows(1);
    Clear();
    recording->ClearCalls();
    world.scene.Render();

    // One volume per shadow-casting light, for the casting mesh only.
    EXPECT_EQ(world.box.ShadowVolumeCount(), 2u);
    EXPECT_EQ(world.floor.ShadowVolumeCount(), 0u);
    const GeometryBuffer* volume = world.box.ShadowVolume(0);
    ASSERT_NE(volume, nullptr);
    ASSERT_GT(volume->VertexCount(0), 0u);

    using namespace gfx;
    const std::uint32_t primitives = volume->VertexCount(0) / 3;
    const std::size_t first = FindCall({"DrawPrimitiveUP", {PrimitiveType::TriangleList, primitives, 68}, {}});
    const std::size_t second_ = FindCall({"DrawPrimitiveUP", {PrimitiveType::TriangleList, primitives, 68}, {}}, first + 1);
    ASSERT_LT(second_, recording->Calls().size()) << ToString(recording->Calls());
    EXPECT_EQ(CountCalls("DrawPrimitiveUP"), 2u);  // volume 1 is never drawn

    // Ambient pass (two meshes) before the first count, lit pass after the second.
    std::size_t meshDrawsBefore = 0, meshDrawsAfter = 0;
    for (std::size_t i = 0; i < recording->Calls().size(); ++i)
        if (recording->Calls()[i].name == "DrawIndexedPrimitive") (i < first ? meshDrawsBefore : meshDrawsAfter)++;
    EXPECT_EQ(meshDrawsBefore, 2u);
    EXPECT_EQ(meshDrawsAfter, 2u);

    // Before the first count: colour and depth writes off, stencil on, always, incrementing.
    for (const RecordedCall& state :
         {RecordedCall{"SetRenderState", {RenderState::ZWriteEnable, 0}, {}},
          RecordedCall{"SetRenderState", {RenderState::ColorWriteEnable, 0}, {}},
          RecordedCall{"SetRenderState", {RenderState::StencilEnable, 1}, {}},
          RecordedCall{"SetRenderState", {RenderState::StencilFunc, Compare::Always}, {}},
          RecordedCall{"SetRenderState", {RenderState::StencilPass, StencilOp::Incr}, {}}})
        EXPECT_LT(FindCall(state), first) << ToString(state);
    // Between the counts: the other winding culled, decrementing.
    for (const RecordedCall& state : {RecordedCall{"SetRenderState", {RenderState::CullMode, CullMode::CW}, {}},
                                      RecordedCall{"SetRenderState", {RenderState::StencilPass, StencilOp::Decr}, {}}}) {
        const std::size_t at = FindCall(state, first);
        EXPECT_LT(at, second_) << ToString(state);
    }
    // After the counts: the initial winding, writes on, only stencil 0 passes; at the end
    // of the frame the stencil test is off again.
    for (const RecordedCall& state :
         {RecordedCall{"SetRenderState", {RenderState::CullMode, CullMode::CCW}, {}},
          RecordedCall{"SetRenderState", {RenderState::StencilFunc, Compare::Equal}, {}},
          RecordedCall{"SetRenderState", {RenderState::StencilRef, 0}, {}},
          RecordedCall{"SetRenderState", {RenderState::StencilPass, StencilOp::Keep}, {}},
          RecordedCall{"SetRenderState", {RenderState::ColorWriteEnable, ColorWrite::All}, {}},
          RecordedCall{"SetRenderState", {RenderState::ZWriteEnable, 1}, {}}})
        EXPECT_LT(FindCall(state, second_), recording->Calls().size()) << ToString(state);
    const auto& calls = recording->Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], (RecordedCall{"SetRenderState", {RenderState::StencilEnable, 0}, {}}));
    EXPECT_EQ(calls.back(), (RecordedCall{"SetRenderState", {RenderState::StencilFunc, Compare::Always}, {}}));

    // The ambient pass runs with device lights 0 to 7 off.
    for (std::uint32_t i = 0; i < 8; ++i)
        EXPECT_LT(FindCall({"LightEnable", {i, 0}, {}}), first) << "device light " << i;
}

// ---- Pictures -------------------------------------------------------------------------------

TEST_F(SceneOnDevice, StencilShadowOfABoxOnAFloor)
{
    BoxOnFloor world(engine);
    // Points on the floor: in the box's shadow (the light at (4, 8, 2) throws the top face
    // onto x -2.67..0, z -2..0.67), and well away from it.
    const Pixel shadowed = Project(world.camera, Vector3(-2.0f, 0.0f, -1.5f));
    const Pixel lit = Project(world.camera, Vector3(3.0f, 0.0f, -3.0f));
    const Pixel boxTop = Project(world.camera, Vector3(0.0f, 2.0f, 0.0f));

    Clear();
    world.scene.Render();
    const auto plain = Frame("scene_box_no_shadows");

    world.scene.SetShadows(1);
    Clear();
    world.scene.Render();
    const auto shadows = Frame("scene_box_shadows");

    // The ambient pass alone: white materials under 0.2 grey ambient.
    EXPECT_TRUE(Near(At(shadows, shadowed), 51, 51, 51)) << "shadowed floor keeps the ambient pass";
    EXPECT_GT(R(At(plain, shadowed)), 51 + 40) << "without shadows the same floor point is lit";
    // Outside the volume the lit pass wins, exactly as without shadows.
    EXPECT_GT(R(At(shadows, lit)), 51 + 40);
    EXPECT_TRUE(Near(At(shadows, lit), R(At(plain, lit)), G(At(plain, lit)), B(At(plain, lit))));
    EXPECT_TRUE(Near(At(shadows, boxTop), R(At(plain, boxTop)), G(At(plain, boxTop)), B(At(plain, boxTop))));

    // The floor on the light's side of the box stays lit.
    const Pixel mirrored = Project(world.camera, Vector3(2.0f, 0.0f, -1.5f));
    EXPECT_GT(R(At(shadows, mirrored)), 51 + 40);
    EXPECT_TRUE(Near(At(shadows, mirrored), R(At(plain, mirrored)), G(At(plain, mirrored)), B(At(plain, mirrored))));

    // Every pixel the shadow changes (the floor behind the box and the box's own faces
    // turned from the light) is at the ambient level.
    int darkened = 0;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const std::uint32_t a = plain[y * kWidth + x], b = shadows[y * kWidth + x];
            if (R(a) - R(b) > 20) {
                ++darkened;
                EXPECT_TRUE(Near(b, 51, 51, 51)) << "at " << x << ", " << y;
            }
        }
    }
    EXPECT_GT(darkened, 200);
}

TEST_F(SceneOnDevice, ShadowsWithoutCastingLightsLeaveEveryPixelLit)
{
    BoxOnFloor world(engine);
    world.light.SetCastsShadows(0);
    Clear();
    world.scene.Render();
    const auto plain = Frame("scene_box_plain");

    world.scene.SetShadows(1);
    Clear();
    recording->ClearCalls();
    world.scene.Render();
    const auto shadowsOn = Frame("scene_box_no_casting_light");
    EXPECT_EQ(world.box.ShadowVolumeCount(), 0u);
    EXPECT_EQ(CountCalls("DrawPrimitiveUP"), 0u);
    EXPECT_EQ(CountCalls("DrawIndexedPrimitive"), 4u);  // ambient pass and lit pass, two meshes each

    int differing = 0;
    for (std::size_t i = 0; i < plain.size(); ++i)
        if (std::abs(R(plain[i]) - R(shadowsOn[i])) > 2 || std::abs(B(plain[i]) - B(shadowsOn[i])) > 2) ++differing;
    EXPECT_EQ(differing, 0);
}

TEST_F(SceneOnDevice, LightMarkersGlowAtTheLights)
{
    Scene scene(engine);
    Camera camera;  // at the origin looking along +z
    scene.AddCamera(&camera);
    OmniLight red(Vector3(-3.0f, 0.0f, 10.0f), 1000.0f, 1.0f, 0.0f, 0.0f);
    red.SetColor(ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f));
    OmniLight blue(Vector3(3.0f, 0.0f, 10.0f), 1000.0f, 1.0f, 0.0f, 0.0f);
    blue.SetColor(ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));
    scene.AddLight(&red);
    scene.AddLight(&blue);
    const Pixel redAt = Project(camera, red.GetPosition());
    const Pixel blueAt = Project(camera, blue.GetPosition());
    const Pixel middle = Project(camera, Vector3(0.0f, 0.0f, 10.0f));

    Clear();
    scene.Render();
    const auto without = Frame("scene_markers_off");
    EXPECT_TRUE(Near(At(without, redAt), 0, 0, 0));

    scene.SetLightMarkers(1);
    scene.SetLightMarkerSize(2.0f);
    Clear();
    scene.Render();
    const auto with = Frame("scene_markers_on");
    EXPECT_GT(R(At(with, redAt)), 128);
    EXPECT_LT(B(At(with, redAt)), 8);
    EXPECT_GT(B(At(with, blueAt)), 128);
    EXPECT_LT(R(At(with, blueAt)), 8);
    EXPECT_TRUE(Near(At(with, middle), 0, 0, 0));  // between the two squares of side 2
}
