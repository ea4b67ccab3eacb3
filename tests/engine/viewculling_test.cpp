// View culling: the test that decides whether a box can reach the picture, a table of boxes around one camera; the
// bounds a geometry buffer keeps across edits; and the engine's use of it (switch, billboard, margins, counts).
#include "headers/3dari/3dengine.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/geometry.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/viewculling.h"
#include "platform/gfx/view_culling_switch.h"
#include "tests/engine/recording_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// The eye at the origin looking along +z, y up (the identity view), the scene's projection with near 1 and far 100.
// That projection gives w = z + 1: at distance 10 the view reaches x = ±6.35 and y = ±4.56, and depth reaches w
// (the far end of the clip volume) at distance 199.
Matrix4 ViewProjection()
{
    Matrix4 projection;
    PerspectiveMatrix(projection, 0.7853982f, 1.33333325f, 1.0f, 100.0f);
    return LookAtMatrix(Vector3(0, 0, 0), Vector3(0, 0, 5), Vector3(0, 1, 0)) * projection;
}

// The margins the engine uses on a 640x480 target: a sixteenth of the view sideways, 1/1024 in depth.
ViewMargins SixteenthMargins()
{
    ViewMargins m;
    m.x = m.y = 1.0f / 16.0f;
    m.depth = 1.0f / 1024.0f;
    return m;
}

Bounds Box(const Vector3& centre, float half)
{
    Bounds b;
    b.Add(centre - Vector3(half, half, half));
    b.Add(centre + Vector3(half, half, half));
    return b;
}

Matrix4 Moved(float x, float y, float z)
{
    Matrix4 m;
    m.SetTranslation(x, y, z);
    return m;
}

struct Case {
    const char* what;
    Bounds box;          // in the object's space
    Matrix4 world;       // the object's world matrix
    float reach;         // clip units beyond the margins
    bool outside;        // expected
};

TEST(ViewCulling, BoxesAroundOneCamera)
{
    Matrix4 mirrored;
    mirrored.SetScale(1.0f, -1.0f, 1.0f);
    // Placed above the view, then turned upside down in the floor plane as the hall's reflections are: below it.
    const Matrix4 mirroredDown = Moved(0, 30, 10) * mirrored;
    Matrix4 identity;
    Bounds empty;
    Bounds notFinite = Box(Vector3(0, 0, -50), 1.0f);
    notFinite.Add(Vector3(std::numeric_limits<float>::quiet_NaN(), 0, 0));

    const Case cases[] = {
        {"inside, in front of the eye", Box(Vector3(0, 0, 10), 0.5f), identity, 0.0f, false},
        {"inside, placed by its world matrix", Box(Vector3(0, 0, 0), 0.5f), Moved(2, 1, 20), 0.0f, false},
        {"outside the left plane", Box(Vector3(-30, 0, 10), 0.5f), identity, 0.0f, true},
        {"outside the right plane", Box(Vector3(0, 0, 0), 0.5f), Moved(30, 0, 10), 0.0f, true},
        {"outside the bottom plane", Box(Vector3(0, -30, 10), 0.5f), identity, 0.0f, true},
        {"outside the top plane", Box(Vector3(0, 30, 10), 0.5f), identity, 0.0f, true},
        {"between the eye and the near plane", Box(Vector3(0, 0, 0.3f), 0.1f), identity, 0.0f, true},
        {"beyond the far end", Box(Vector3(0, 0, 300), 5.0f), identity, 0.0f, true},
        {"behind the eye, on the line of sight", Box(Vector3(0, 0, -10), 0.5f), identity, 0.0f, true},
        {"behind the eye and off to the side", Box(Vector3(40, -20, -10), 0.5f), identity, 0.0f, true},
        {"straddling the left plane", Box(Vector3(-6.35f, 0, 10), 0.5f), identity, 0.0f, false},
        {"straddling the top plane", Box(Vector3(0, 4.56f, 10), 0.5f), identity, 0.0f, false},
        {"straddling the near plane", Box(Vector3(0, 0, 1), 2.0f), identity, 0.0f, false},
        {"straddling the far end", Box(Vector3(0, 0, 199), 5.0f), identity, 0.0f, false},
        {"around the eye", Box(Vector3(0, 0, 0), 3.0f), identity, 0.0f, false},
        {"just outside the left plane but inside the margin", Box(Vector3(-7.3f, 0, 10), 0.5f), identity, 0.0f, false},
        {"outside by more than the margin", Box(Vector3(-8.0f, 0, 10), 0.5f), identity, 0.0f, true},
        {"outside by more than the margin, within reach", Box(Vector3(-8.0f, 0, 10), 0.5f), identity, 1.0f, false},
        {"placed above the view, mirrored below it", Box(Vector3(0, 0, 0), 0.5f), mirroredDown, 0.0f, true},
        {"in view, mirrored by its world matrix", Box(Vector3(0, -1, 10), 0.5f), mirrored, 0.0f, false},
        {"empty box", empty, identity, 0.0f, false},
        {"box with a point that is not finite", notFinite, identity, 0.0f, false},
    };
    const Matrix4 viewProjection = ViewProjection();
    for (const Case& c : cases) {
        ViewMargins margins = SixteenthMargins();
        margins.reach = c.reach;
        EXPECT_EQ(ViewVolume(c.world * viewProjection, margins).Outside(c.box), c.outside) << c.what;
    }
}

TEST(ViewCulling, PlanesFromMatricesThatAreNotFiniteCullNothing)
{
    Matrix4 broken = ViewProjection();
    broken.m[3][3] = std::numeric_limits<float>::infinity();
    broken.m[0][0] = std::numeric_limits<float>::quiet_NaN();
    for (const Vector3& at : {Vector3(0, 0, 10), Vector3(-30, 0, 10), Vector3(0, 0, -10)})
        EXPECT_FALSE(ViewVolume(broken, SixteenthMargins()).Outside(Box(at, 0.5f)));
}

// A deformed mesh: its box follows every edit of its vertices, so a part that moves them out of view or back into
// it is culled or drawn by where they are now.
TEST(ViewCulling, DeformedGeometryIsJudgedByItsVerticesAsTheyStandNow)
{
    GeometryBuffer geometry(1, nullptr);
    std::vector<Vertex> square = {Vertex(Vector3(-1, -1, 10), 0, 0, 0), Vertex(Vector3(1, -1, 10), 0, 0, 0),
                                  Vertex(Vector3(1, 1, 10), 0, 0, 0), Vertex(Vector3(-1, 1, 10), 0, 0, 0)};
    geometry.SetGeometry(square.data(), nullptr, 4, 0);
    const ViewVolume view(ViewProjection(), SixteenthMargins());
    EXPECT_FALSE(view.Outside(geometry.GetBounds()));
    EXPECT_EQ(geometry.GetBounds().maximum.x, 1.0f);

    // Pushed off to the right, as a ripple or a part's own motion might.
    Vertex* v = geometry.BeginEdit();
    for (int i = 0; i < 4; ++i) v[i].position.x += 60.0f;
    EXPECT_TRUE(view.Outside(geometry.GetBounds()));
    EXPECT_EQ(geometry.GetBounds().minimum.x, 59.0f);

    // One vertex pulled back into view stretches the box across the right plane: drawn again.
    v = geometry.BeginEdit();
    v[0].position = Vector3(0, 0, 10);
    EXPECT_FALSE(view.Outside(geometry.GetBounds()));

    // Normals recomputed after the edit do not move it; new geometry replaces it.
    geometry.RecomputeNormals();
    EXPECT_EQ(geometry.GetBounds().minimum.x, 0.0f);
    geometry.SetGeometry(nullptr, nullptr, 0, 0);
    EXPECT_TRUE(geometry.GetBounds().empty);
}

// The engine on a real device: the switch, billboard mode, the counts, and the margins of a small target.
class EngineCulling : public ::testing::Test {
protected:
    void SetUp() override
    {
        recorded = MakeRecordedEngine(64, 48);
        if (!recorded.engine) GTEST_SKIP() << "no headless device";
        engine = recorded.engine.get();
        Matrix4 projection;
        PerspectiveMatrix(projection, 0.7853982f, 1.33333325f, 1.0f, 100.0f);
        engine->SetProjectionMatrix(projection);
        engine->SetViewMatrix(Matrix4());
    }
    void TearDown() override { gfx::SetViewCullingEnabled(true); }

    RecordedEngine recorded;
    Engine* engine = nullptr;
};

TEST_F(EngineCulling, SwitchBillboardAndCounts)
{
    const Bounds behind = Box(Vector3(0, 0, -10), 0.5f);
    const Bounds ahead = Box(Vector3(0, 0, 10), 0.5f);
    engine->SetWorldMatrix(Matrix4(), 0);
    EXPECT_TRUE(engine->OutsideView(behind, CullKind::Mesh));
    EXPECT_FALSE(engine->OutsideView(ahead, CullKind::Mesh));
    // World matrix 0 as set, or the one given.
    engine->SetWorldMatrix(Moved(0, 0, 20), 0);
    EXPECT_FALSE(engine->OutsideView(behind, CullKind::ShadowVolume));
    EXPECT_TRUE(engine->OutsideView(ahead, Moved(0, 0, -20), CullKind::ParticleSystem));
    // The view counts as last set.
    Camera turned;
    turned.Place(Vector3(0, 0, 0), Vector3(0, 0, -5), Vector3(0, 1, 0));
    turned.UpdateViewMatrix();
    engine->SetViewMatrix(turned.ViewMatrix());
    engine->SetWorldMatrix(Matrix4(), 0);
    EXPECT_FALSE(engine->OutsideView(behind, CullKind::Mesh));
    EXPECT_TRUE(engine->OutsideView(ahead, CullKind::Mesh));

    engine->SetBillboard(1);
    EXPECT_FALSE(engine->OutsideView(ahead, CullKind::Mesh));
    engine->SetBillboard(0);
    gfx::SetViewCullingEnabled(false);
    EXPECT_FALSE(engine->OutsideView(ahead, CullKind::Mesh));
    gfx::SetViewCullingEnabled(true);

    const CullCounts& counts = engine->CullingCounts();
    EXPECT_EQ(counts.asked[dword(CullKind::Mesh)], 6u);
    EXPECT_EQ(counts.culled[dword(CullKind::Mesh)], 2u);
    EXPECT_EQ(counts.asked[dword(CullKind::ShadowVolume)], 1u);
    EXPECT_EQ(counts.culled[dword(CullKind::ShadowVolume)], 0u);
    EXPECT_EQ(counts.culled[dword(CullKind::ParticleSystem)], 1u);
}

TEST_F(EngineCulling, MarginsGrowToFourPixelsOnASmallTarget)
{
    // On a 64-pixel-wide target 4 pixels are an eighth of the half-width, more than a sixteenth: a box 10 per cent
    // beyond the side plane is kept, one 20 per cent beyond it is not.
    engine->SetWorldMatrix(Matrix4(), 0);
    const float edge = 11.0f * 0.57735f;  // the view's half-width at distance 10 (w = 11)
    EXPECT_FALSE(engine->OutsideView(Box(Vector3(-edge * 1.10f - 0.01f, 0, 10), 0.0f), CullKind::Mesh));
    EXPECT_TRUE(engine->OutsideView(Box(Vector3(-edge * 1.20f - 0.01f, 0, 10), 0.0f), CullKind::Mesh));
}

// A mesh outside the view sends every state its draw sets and no draw; in view it sends the same and the draw.
TEST_F(EngineCulling, MeshOutsideTheViewSetsItsStatesAndSendsNoDraw)
{
    Mesh mesh(engine, 1);
    mesh.MakeGrid(2.0f, 0);
    mesh.material.opacity = 0.5f;  // translucent: depth writes off and on around the draw
    auto drawAt = [&](float z) {
        mesh.SetPosition(0, 0, z);
        recorded.recorder->ClearCalls();
        mesh.Draw();
        std::vector<RecordedCall> states, draws;
        for (const RecordedCall& call : recorded.recorder->Calls())
            (call.name.rfind("Draw", 0) == 0 || call.name == "SetStreamSource" || call.name == "SetIndices" ? draws
                                                                                                          : states)
                .push_back(call);
        return std::make_pair(states, draws);
    };
    const auto [statesIn, drawsIn] = drawAt(10.0f);
    const auto [statesOut, drawsOut] = drawAt(-10.0f);
    EXPECT_EQ(drawsIn.size(), 5u) << ToString(drawsIn);  // bind, bind, draw, unbind, unbind
    EXPECT_TRUE(drawsOut.empty()) << ToString(drawsOut);
    // The world matrices differ by the position only; every other state is the same, in the same order.
    ASSERT_EQ(statesIn.size(), statesOut.size());
    for (size_t i = 0; i < statesIn.size(); ++i) {
        if (statesIn[i].name == "SetTransform") continue;
        EXPECT_EQ(statesIn[i], statesOut[i]) << i;
    }

    recorded.recorder->ClearCalls();
    mesh.DrawGeometry();
    EXPECT_TRUE(recorded.recorder->Calls().empty()) << ToString(recorded.recorder->Calls());
}

}  // namespace
