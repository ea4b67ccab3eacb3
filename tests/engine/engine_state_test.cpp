// The engine's call sequences, read from a recording wrapper around the real headless
// device, and the initial state seen in pixels.
#include "headers/3dari/3dengine.h"
#include "tests/engine/recording_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace gfx;

namespace {

// Builds the entry the recorder is expected to hold for one render state call. Tests list such
// entries in order and compare the whole list with the recorded one, so a missing, extra or
// reordered call fails as surely as a wrong value.
RecordedCall RS(std::uint32_t state, std::uint32_t value) { return {"SetRenderState", {state, value}, {}}; }
RecordedCall TSS(std::uint32_t stage, std::uint32_t type, std::uint32_t value)
{
    return {"SetTextureStageState", {stage, type, value}, {}};
}
// Names only which matrix slot was set. The matrix field stays empty, so tests that care about the
// entries read them from the recorded call separately.
RecordedCall Transform(std::uint32_t number) { return {"SetTransform", {number}, {}}; }

// The state calls (render states, stage states, transforms) recorded since the last clear.
std::vector<RecordedCall> StateCalls(const RecordingDevice& device)
{
    // Order is kept while other calls, such as clears and draws, are dropped, so the result can be
    // compared as a sequence.
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : device.Calls())
        if (c.name == "SetRenderState" || c.name == "SetTextureStageState" || c.name == "SetTransform")
            out.push_back(c);
    return out;
}

class EngineState : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Start-up already sends many state calls. They are cleared at the end of SetUp so that
        // each test's expected list begins with its own first call.
        made = MakeRecordedEngine(64, 48);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // null engine.
        ASSERT_TRUE(made.engine);
        engine = made.engine.get();
        device = made.recorder;
        device->ClearCalls();
    }

    // Holds the engine for the length of a test. The two raw pointers below are shortcuts into it
    // and must not be used after it is gone.
    RecordedEngine made;
    Engine* engine = nullptr;
    RecordingDevice* device = nullptr;
};

}  // namespace

TEST_F(EngineState, InitialStateIsSentInItsOrder)
{
    // The fixture's own start-up recording has been cleared by now, so a second engine is made to
    // see those calls.
    auto fresh = MakeRecordedEngine(32, 32);
    ASSERT_TRUE(fresh.engine);
    std::vector<RecordedCall> expected = {
        RS(RenderState::LocalViewer, 1),
        RS(RenderState::CullMode, 0),  // SetCulling(1) before any winding is stored
        RS(RenderState::CullMode, CullMode::CCW),
        RS(RenderState::Lighting, 1),
        RS(RenderState::ColorVertex, 0),
        RS(RenderState::Ambient, 0xFF000000),
    };
    // Mip filter 0 goes to all eight stages before the min, mag and mip triples go out stage by
    // stage. That makes 8 + 24 = 32 stage calls between the ambient colour and the first
    // transform.
    for (std::uint32_t s = 0; s < 8; ++s) expected.push_back(TSS(s, TextureStageState::MipFilter, 0));
    for (std::uint32_t s = 0; s < 8; ++s) {
        expected.push_back(TSS(s, TextureStageState::MinFilter, TextureFilter::Linear));
        expected.push_back(TSS(s, TextureStageState::MagFilter, TextureFilter::Linear));
        expected.push_back(TSS(s, TextureStageState::MipFilter, TextureFilter::Point));
    }
    expected.push_back(Transform(TransformType::World0));
    expected.push_back(RS(RenderState::SpecularEnable, 1));
    expected.push_back(Transform(TransformType::Projection));
    const std::vector<RecordedCall> calls = StateCalls(*fresh.recorder);
    EXPECT_EQ(calls, expected) << ToString(calls);

    const Engine& e = *fresh.engine;
    EXPECT_EQ(e.GetPrimitiveType(), PrimitiveType::TriangleList);
    EXPECT_EQ(e.GetCullMode(), CullMode::CCW);
    EXPECT_EQ(e.CullingEnabled(), 1);
    EXPECT_EQ(e.Mipmapping(), 1);
    EXPECT_EQ(e.MipFilter(), TextureFilter::Point);
    EXPECT_EQ(e.Billboard(), 0);
    Matrix4 projection;
    // The angle is 45 degrees and the aspect 4:3, although this engine was made at 32 by 32: the
    // start-up projection does not follow the size of the frame.
    PerspectiveMatrix(projection, 0.7853982f, 1.3333334f, 1.0f, 10000.0f);
    const Matrix4 identity;
    for (int i = 0; i < 16; ++i) {
        // The projection is the last state call. World matrix 0 is third from the end, because the
        // specular render state sits between the two; a call added after them shifts both
        // positions.
        EXPECT_NEAR(calls.back().matrix.at(i), projection.Data()[i], 1e-6f) << i;
        EXPECT_EQ(calls[calls.size() - 3].matrix.at(i), identity.Data()[i]) << i;
    }
}

TEST_F(EngineState, ColorAndAlphaOpsSendArgumentZeroOnlyWhenNonzero)
{
    engine->SetColorOp(1, TextureOp::Modulate, TextureArg::Texture, TextureArg::Current);
    // The fifth argument is sent last, as argument zero, after the operation and arguments one and
    // two. Stages 1 and 3 leave it out and record three calls, stages 2 and 4 record four.
    engine->SetColorOp(2, TextureOp::Lerp, TextureArg::Texture, TextureArg::Current, TextureArg::TFactor);
    engine->SetAlphaOp(3, TextureOp::SelectArg1, TextureArg::Diffuse, TextureArg::Texture);
    // The added bit keeps the argument nonzero whatever the value of Diffuse, so it must be sent,
    // and sent unmasked.
    engine->SetAlphaOp(4, TextureOp::Lerp, TextureArg::Texture, TextureArg::Current, TextureArg::Diffuse | 0x10);
    const std::vector<RecordedCall> expected = {
        TSS(1, TextureStageState::ColorOp, TextureOp::Modulate),
        TSS(1, TextureStageState::ColorArg1, TextureArg::Texture),
        TSS(1, TextureStageState::ColorArg2, TextureArg::Current),
        TSS(2, TextureStageState::ColorOp, TextureOp::Lerp),
        TSS(2, TextureStageState::ColorArg1, TextureArg::Texture),
        TSS(2, TextureStageState::ColorArg2, TextureArg::Current),
        TSS(2, TextureStageState::ColorArg0, TextureArg::TFactor),
        TSS(3, TextureStageState::AlphaOp, TextureOp::SelectArg1),
        TSS(3, TextureStageState::AlphaArg1, TextureArg::Diffuse),
        TSS(3, TextureStageState::AlphaArg2, TextureArg::Texture),
        TSS(4, TextureStageState::AlphaOp, TextureOp::Lerp),
        TSS(4, TextureStageState::AlphaArg1, TextureArg::Texture),
        TSS(4, TextureStageState::AlphaArg2, TextureArg::Current),
        TSS(4, TextureStageState::AlphaArg0, TextureArg::Diffuse | 0x10),
    };
    EXPECT_EQ(device->Calls(), expected) << ToString(device->Calls());
}

TEST_F(EngineState, FrontFaceIsStoredWhileCullingIsOff)
{
    engine->SetCulling(0);
    engine->SetFrontFace(Winding::CullCounterClockwise);  // stored, nothing sent
    // The getter reports the stored winding, not what the device has: the last value sent at this
    // point is None.
    EXPECT_EQ(engine->GetCullMode(), CullMode::CCW);
    // Switching culling on sends the winding stored while it was off, which is the second expected
    // call.
    engine->SetCulling(1);
    engine->SetFrontFace(Winding::CullClockwise);  // and any other value: cull clockwise, re-applied
    engine->SetFrontFace(9);
    EXPECT_EQ(engine->GetCullMode(), CullMode::CW);
    // Five setter calls give four entries, since the first SetFrontFace is silent. Clockwise
    // appears twice because setting the same winding again is not filtered out.
    const std::vector<RecordedCall> expected = {
        RS(RenderState::CullMode, CullMode::None),
        RS(RenderState::CullMode, CullMode::CCW),
        RS(RenderState::CullMode, CullMode::CW),
        RS(RenderState::CullMode, CullMode::CW),
    };
    EXPECT_EQ(device->Calls(), expected) << ToString(device->Calls());
}

TEST_F(EngineState, TextureFilterPresetsAndMipmapping)
{
    // Mip-mapping is on after start-up, so it has to be switched off first. The calls this sends
    // are not under test and are cleared.
    engine->SetMipmapping(0, AllStages);
    device->ClearCalls();
    engine->SetTextureFilter(2, AllStages);  // linear filters, but no mip filter while mip-mapping is off
    engine->SetMipmapping(1, AllStages);     // now the stored linear mip filter
    std::vector<RecordedCall> expected;
    for (std::uint32_t s = 0; s < 8; ++s) {
        expected.push_back(TSS(s, TextureStageState::MinFilter, TextureFilter::Linear));
        expected.push_back(TSS(s, TextureStageState::MagFilter, TextureFilter::Linear));
        // The device gets None while the engine remembers Linear. The loop below expects that
        // remembered value once mip-mapping is back on.
        expected.push_back(TSS(s, TextureStageState::MipFilter, TextureFilter::None));
    }
    for (std::uint32_t s = 0; s < 8; ++s) expected.push_back(TSS(s, TextureStageState::MipFilter, TextureFilter::Linear));
    EXPECT_EQ(device->Calls(), expected) << ToString(device->Calls());

    // Expected filters for each preset: minMag goes to both the min and mag filter, mip to the mip
    // filter. Presets 0 to 3 select a pair, while 7 is passed on as its own value in all three
    // places.
    struct Preset {
        dword preset, minMag, mip;
    };
    // Mip-mapping was switched on again above, so the third call carries the preset's mip filter
    // and not None.
    for (const Preset p : {Preset{0, 1, 1}, Preset{1, 2, 1}, Preset{2, 2, 2}, Preset{3, 3, 2}, Preset{7, 7, 7}}) {
        device->ClearCalls();
        engine->SetTextureFilter(p.preset, 5);
        const std::vector<RecordedCall> one = {TSS(5, TextureStageState::MinFilter, p.minMag),
                                               TSS(5, TextureStageState::MagFilter, p.minMag),
                                               TSS(5, TextureStageState::MipFilter, p.mip)};
        EXPECT_EQ(device->Calls(), one) << "preset " << p.preset << "\n" << ToString(device->Calls());
        EXPECT_EQ(engine->MipFilter(), p.mip);
    }
}

TEST_F(EngineState, RenderStatesPassValuesInTheirOrder)
{
    // The arguments are fail, depth fail, pass, but the calls go out as pass, fail, depth fail.
    // Three different operations are used so that a swap would show.
    engine->SetStencilOps(StencilOp::Zero, StencilOp::Incr, StencilOp::Replace);
    engine->SetBlendFactors(Blend::DestColor, Blend::Zero);
    // The flags stand for red, green, blue and alpha; 1, 0, 1, 0 becomes the mask Red | Blue.
    engine->SetColorWrite(1, 0, 1, 0);
    // Channels are scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and so 0x7F, 0.25 gives
    // 63.75 and so 0x3F. Packed with alpha on top this is 0x7FFF7F3F.
    engine->SetAmbient(ColorRGBA(1.0f, 0.5f, 0.25f, 0.5f));
    engine->SetAlphaBlending(7);  // a flag travels as the byte's own value
    // Clear arguments are flags, colour, depth and stencil, with depth recorded as the bits of the
    // float. Each call fills in what it does not clear: depth 1.0 and stencil 0 here, colour 0 for
    // the two below.
    engine->ClearColor(0xFF102030);
    engine->ClearDepth(0.5f);
    engine->ClearDepthStencil(1.0f, 3);
    const std::vector<RecordedCall> expected = {
        RS(RenderState::StencilPass, StencilOp::Replace),
        RS(RenderState::StencilFail, StencilOp::Zero),
        RS(RenderState::StencilZFail, StencilOp::Incr),
        RS(RenderState::SrcBlend, Blend::DestColor),
        RS(RenderState::DestBlend, Blend::Zero),
        RS(RenderState::ColorWriteEnable, ColorWrite::Red | ColorWrite::Blue),
        RS(RenderState::Ambient, 0x7FFF7F3F),
        RS(RenderState::AlphaBlendEnable, 7),
        {"Clear", {ClearFlag::Target, 0xFF102030, FloatBits(1.0f), 0}, {}},
        {"Clear", {ClearFlag::ZBuffer, 0, FloatBits(0.5f), 0}, {}},
        {"Clear", {ClearFlag::ZBuffer | ClearFlag::Stencil, 0, FloatBits(1.0f), 3}, {}},
    };
    EXPECT_EQ(device->Calls(), expected) << ToString(device->Calls());
}

TEST_F(EngineState, DrawsCountPrimitivesFromTheirCounts)
{
    std::vector<Vertex> vertices(7);
    const word indices[7] = {0, 1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(engine->DrawVertices(vertices.data(), 6));
    // Seven is not a multiple of three, yet the draw is accepted. Only the return values matter
    // here, as these calls are cleared before the comparison.
    EXPECT_TRUE(engine->DrawVertices(vertices.data(), 7));
    EXPECT_TRUE(engine->DrawIndexedVertices(vertices.data(), indices, 7, 7));

    VertexBuffer* vb = nullptr;
    ASSERT_TRUE(engine->CreateVertexBuffer(9, 0, &vb));
    EXPECT_EQ(vb->GetDesc().size, 9u * 68u);
    EXPECT_EQ(vb->GetDesc().fvf, 0x1458u);
    IndexBuffer* ib = nullptr;
    // Twelve bytes of 16-bit indices are 6 indices, which DrawBuffers must turn into 2 triangles
    // from the buffer's size alone.
    ASSERT_TRUE(Succeeded(engine->GetDevice()->CreateIndexBuffer(12, 0, IndexFormat::Index16, Pool::Default, &ib)));
    device->ClearCalls();
    EXPECT_TRUE(engine->DrawBuffers(vb, ib));
    // Without an index buffer the draw is refused before anything reaches the device, so the
    // expected list holds the calls of the first draw only.
    EXPECT_FALSE(engine->DrawBuffers(vb, nullptr));

    // The vertex count 9 also comes from the buffer, 612 bytes / 68. After the draw both bindings
    // are taken off again, indices first, so the engine leaves no buffer bound.
    const std::vector<RecordedCall> expected = {
        {"SetStreamSource", {0, 1, 68}, {}},
        {"SetIndices", {1, 0}, {}},
        {"DrawIndexedPrimitive", {PrimitiveType::TriangleList, 0, 9, 0, 2}, {}},
        {"SetIndices", {0, 0}, {}},
        {"SetStreamSource", {0, 0, 68}, {}},
    };
    EXPECT_EQ(device->Calls(), expected) << ToString(device->Calls());
    const auto up = device->CallsNamed("DrawPrimitiveUP");
    ASSERT_EQ(up.size(), 0u);  // cleared above; the draws before are checked through the counts below
    vb->Release();
    ib->Release();

    device->ClearCalls();
    engine->SetPrimitiveType(PrimitiveType::LineList);
    engine->DrawVertices(vertices.data(), 6);
    engine->DrawVertices(vertices.data(), 7);
    engine->DrawIndexedVertices(vertices.data(), indices, 7, 7);
    const std::vector<RecordedCall> memoryDraws = {
        {"DrawPrimitiveUP", {PrimitiveType::LineList, 2, 68}, {}},
        {"DrawPrimitiveUP", {PrimitiveType::LineList, 2, 68}, {}},
        {"DrawIndexedPrimitiveUP", {PrimitiveType::LineList, 0, 7, 2, IndexFormat::Index16, 68}, {}},
    };
    EXPECT_EQ(device->Calls(), memoryDraws) << ToString(device->Calls());
}

TEST_F(EngineState, BillboardSendsOnlyTheRecomputedWorldMatrixZero)
{
    // Scale 5 and a rotation are there to be lost: the billboard matrix must drop them and keep
    // only the translation.
    Matrix4 world0;
    world0.Scale(5, 5, 5);
    world0.Rotate(0.3f, 0.2f, 0.1f);
    world0.Translate(1, 2, 3);
    engine->SetWorldMatrix(world0, 0);
    engine->SetBillboard(1);
    device->ClearCalls();

    Matrix4 other;
    other.Translate(9, 9, 9);
    // With billboarding on, slot 3 is stored but not sent. The one transform that goes out is the
    // recomputed world matrix 0.
    engine->SetWorldMatrix(other, 3);
    EXPECT_EQ(engine->GetWorldMatrix(3).m[3][0], 9.0f);
    const auto sent = device->CallsNamed("SetTransform");
    ASSERT_EQ(sent.size(), 1u) << ToString(device->Calls());
    EXPECT_EQ(sent[0].args[0], TransformType::World0);

    // Views to face, level or looking down (the pitch is taken as an unsigned angle, so a
    // camera looking up sees the billboard tilted; see 3dengine.h): along +z, along +x,
    // down at 30 degrees along +x, and turned to either side of +z and behind.
    struct View {
        float yaw, pitch;
    };
    for (const View v : {View{0.0f, 0.0f}, View{1.5707964f, 0.0f}, View{1.5707964f, 0.5235988f},
                         View{-0.7f, 0.4f}, View{2.5f, 0.3f}, View{-2.0f, 0.0f}}) {
        Matrix4 cameraToWorld;
        // Builds the camera's orientation in the world, with pitch first and yaw second. The
        // engine takes the opposite mapping, hence the inverse below.
        cameraToWorld.Rotate(v.pitch, v.yaw, 0.0f);
        const Matrix4 view = cameraToWorld.Inverse();
        device->ClearCalls();
        engine->SetViewMatrix(view);
        const auto world = device->CallsNamed("SetTransform");
        ASSERT_EQ(world.size(), 2u);  // the view itself, then the recomputed world matrix 0
        EXPECT_EQ(world[0].args[0], TransformType::View);
        ASSERT_EQ(world[1].args[0], TransformType::World0);
        // Rows are stored one after another, so elements 12 to 14 are the translation and each
        // group m[4 * r] to m[4 * r + 2] is an axis. A leftover scale of 5 would give a squared
        // length of 25 instead of 1.
        const std::vector<float>& m = world[1].matrix;
        // Only the position of world matrix 0 is kept: no scale, translation (1, 2, 3).
        EXPECT_NEAR(m[12], 1.0f, 1e-5f);
        EXPECT_NEAR(m[13], 2.0f, 1e-5f);
        EXPECT_NEAR(m[14], 3.0f, 1e-5f);
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(m[4 * r] * m[4 * r] + m[4 * r + 1] * m[4 * r + 1] + m[4 * r + 2] * m[4 * r + 2], 1.0f, 1e-4f);
        // The billboard's facing axis (its local -z, the side a grid faces) lies along the
        // camera's forward axis.
        const Vector4 f = cameraToWorld.GetRow(2);
        // Both axes have unit length, so their dot product is the cosine of the angle between
        // them: 1 or -1 when parallel, but about 0.87 if they were 30 degrees apart. The absolute
        // value below accepts either direction.
        const float along = -(m[8] * f.x + m[9] * f.y + m[10] * f.z);
        EXPECT_NEAR(std::fabs(along), 1.0f, 1e-4f) << "yaw " << v.yaw << " pitch " << v.pitch;
    }

    device->ClearCalls();
    engine->SetBillboard(0);  // world matrix 0 as stored is sent again
    const auto restored = device->CallsNamed("SetTransform");
    ASSERT_EQ(restored.size(), 1u);
    // Compared exactly, scale and rotation included, which shows that billboarding never wrote
    // over the stored matrix.
    EXPECT_EQ(restored[0].matrix, std::vector<float>(world0.Data(), world0.Data() + 16));
}

TEST_F(EngineState, MatricesAreStoredAndSent)
{
    Matrix4 m;
    m.Translate(1, 2, 3);
    // Slots 7 and 255 are the highest allowed. They map to transform numbers 16 + 7 = 23 and 256 +
    // 255 = 511.
    engine->SetTextureMatrix(m, 7);
    engine->SetWorldMatrix(m, 255);
    engine->SetViewMatrix(m);
    engine->SetProjectionMatrix(m);
    const auto sent = device->CallsNamed("SetTransform");
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].args[0], 16u + 7u);
    EXPECT_EQ(sent[1].args[0], 256u + 255u);
    EXPECT_EQ(sent[2].args[0], TransformType::View);
    EXPECT_EQ(sent[3].args[0], TransformType::Projection);
    // Translation sits in the last row, so m[3][0] to m[3][2] hold 1, 2 and 3. Each getter is
    // checked on a different one of them.
    EXPECT_EQ(engine->GetTextureMatrix(7).m[3][2], 3.0f);
    EXPECT_EQ(engine->GetViewMatrix().m[3][1], 2.0f);
    EXPECT_EQ(engine->GetProjectionMatrix().m[3][0], 1.0f);
}

TEST(EngineAssertions, BlendIndexAndTextureStageOutOfRange)
{
    // In this style GoogleTest starts the test program anew for each death check, so the abort
    // happens in a child process and the checks after it still run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Engine engine;  // no device: the assertions come before any device call
    // 256 and 8 are the first values out of range. The line number is matched as any digits, so
    // edits to the engine source do not break the test, but the file path must match.
    EXPECT_DEATH(engine.SetWorldMatrix(Matrix4(), 256), "Assertion failed: BlendIndex < 256, file headers/3dari/3dengine.cpp, line [0-9]+");
    EXPECT_DEATH(engine.SetTextureMatrix(Matrix4(), 8), "Assertion failed: TextureStage < 8, file headers/3dari/3dengine.cpp");
}

TEST(PerspectiveMatrix, EntriesOfTheStartUpProjection)
{
    Matrix4 p;
    p.m[0][1] = 5.0f;  // overwritten: the fill starts from the identity
    PerspectiveMatrix(p, 0.7853982f, 1.3333334f, 1.0f, 10000.0f);
    // The square root of 3 is the cotangent of 30 degrees, half of 45 * 4/3 = 60: the aspect
    // multiplies the angle, not the cotangent. The vertical entry below is the cotangent of 22.5
    // degrees.
    EXPECT_NEAR(p.m[0][0], std::sqrt(3.0f), 1e-4f);
    EXPECT_NEAR(p.m[1][1], 1.0f + std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(p.m[2][2], 10000.0f / 9999.0f, 1e-6f);
    EXPECT_EQ(p.m[2][3], 1.0f);
    EXPECT_NEAR(p.m[3][2], -10000.0f / 9999.0f, 1e-6f);
    // With this 1 kept from the identity and m[2][3] also 1, w is z + 1. Depth is 0 at z = 1 and
    // 10000 / 10001 at z = 10000. The pixel test below divides by z + 1 for the same reason.
    EXPECT_EQ(p.m[3][3], 1.0f);
    EXPECT_EQ(p.m[0][1], 0.0f);
}

// The initial state in pixels: with lighting off, a clockwise triangle in front of the
// camera is drawn in its vertex colour and a counter-clockwise one is culled.
TEST_F(EngineState, InitialStateDrawsClockwiseAndCullsCounterClockwise)
{
    // Start-up has lighting on, vertex colours off and a black ambient, so the red of the vertices
    // would not reach the frame otherwise.
    engine->SetLighting(0);
    engine->ClearColor(0xFF000000);
    engine->ClearDepth(1.0f);
    const dword red = 0xFFFF0000, green = 0xFF00FF00;
    const Vertex triangles[6] = {
        // left half, clockwise on screen: drawn
        Vertex(Vector3(-3, -1, 5), 0, 0, red), Vertex(Vector3(-3, 1, 5), 0, 0, red), Vertex(Vector3(-1, -1, 5), 0, 0, red),
        // right half, counter-clockwise on screen: culled
        Vertex(Vector3(1, -1, 5), 0, 0, green), Vertex(Vector3(3, -1, 5), 0, 0, green), Vertex(Vector3(1, 1, 5), 0, 0, green),
    };
    ASSERT_TRUE(engine->DrawVertices(triangles, 6));
    std::uint32_t width = 0;
    const auto frame = ReadFrame(*engine, &width);
    SaveFrame(*engine, "engine_initial_state");
    const std::uint32_t height = std::uint32_t(frame.size()) / width;
    // Projected x of (-2.33, -0.33, 5) is -2.33 * sqrt(3) / 6 of the half width.
    auto at = [&](float x, float y, float z) {
        // Repeats the projection by hand to find a pixel. On a 64 by 48 frame, x = -2.4 at z = 5
        // gives -0.693, then 0.154 of the width, so column 9; y = -0.5 gives row 28.
        const float sx = (x * std::sqrt(3.0f) / (z + 1.0f) * 0.5f + 0.5f) * float(width);
        const float sy = (0.5f - y * (1.0f + std::sqrt(2.0f)) / (z + 1.0f) * 0.5f) * float(height);
        return frame[std::size_t(sy) * width + std::size_t(sx)];
    };
    EXPECT_EQ(at(-2.4f, -0.5f, 5) & 0xFFFFFF, 0xFF0000u);
    // This point lies inside the green triangle, so black here means the triangle was culled and
    // not merely missed. The mask drops the top byte, which is not part of the colour.
    EXPECT_EQ(at(1.6f, -0.5f, 5) & 0xFFFFFF, 0u);
    EXPECT_EQ(frame[0] & 0xFFFFFF, 0u);
}

TEST_F(EngineState, RenderToTextureAndBack)
{
    Texture* target = nullptr;
    ASSERT_TRUE(Succeeded(engine->GetDevice()->CreateTexture(16, 16, 1, UsageRenderTarget, Format::X8R8G8B8,
                                                             Pool::Default, &target)));
    // The frame gets its own colour before the switch, so a green clear that leaked into it would
    // show up as a change from blue.
    engine->ClearColor(0xFF0000FF);
    engine->RenderToTexture(target);
    engine->ClearColor(0xFF00FF00);  // goes to the texture only
    engine->RestoreRenderTarget();
    const auto targets = device->CallsNamed("SetRenderTarget");
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].args, (std::vector<std::uint32_t>{1, 0}));  // no depth surface while on the texture
    EXPECT_EQ(targets[1].args, (std::vector<std::uint32_t>{1, 1}));
    const auto frame = ReadFrame(*engine);
    EXPECT_EQ(frame[0] & 0xFFFFFF, 0x0000FFu);

    // The texture holds the green clear: drawn over the frame it shows green.
    engine->SetLighting(0);
    // This test never clears the depth buffer, so the depth test is switched off to keep old depth
    // values from hiding the quad.
    engine->SetDepthTest(0);
    engine->SetTexture(0, target);
    // Selecting the texture alone keeps the white vertex colour out of the result, and disabling
    // stage 1 ends the blending there, so the pixel is the texel itself.
    engine->SetColorOp(0, TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Current);
    engine->SetAlphaOp(0, TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Current);
    engine->DisableStage(1);
    // At z = 5 the corners project to about 2.6 and 3.6 times the half width and half height, so
    // the quad covers the whole frame. Both triangles are clockwise, as the culling from start-up
    // demands.
    const Vertex quad[6] = {
        Vertex(Vector3(-9, 9, 5), 0, 0, ~0u), Vertex(Vector3(9, 9, 5), 1, 0, ~0u), Vertex(Vector3(9, -9, 5), 1, 1, ~0u),
        Vertex(Vector3(-9, 9, 5), 0, 0, ~0u), Vertex(Vector3(9, -9, 5), 1, 1, ~0u), Vertex(Vector3(-9, -9, 5), 0, 1, ~0u),
    };
    ASSERT_TRUE(engine->DrawVertices(quad, 6));
    const auto drawn = ReadFrame(*engine);
    // Half of 64 * 48 is the start of row 24, and 32 more is the middle column. A frame of another
    // width would need another offset.
    EXPECT_EQ(drawn[drawn.size() / 2 + 32] & 0xFFFFFF, 0x00FF00u);
    // Takes the texture off the stage before the test gives up its own reference to it.
    engine->SetTexture(0, nullptr);
    target->Release();
}
