/*
 * Checks meshes, grids and materials, first on their data alone with a null engine and then by
 * drawing on a recorded engine. The fixture's Prepare builds a fresh engine and a square over a
 * red frame and empties the call log; a test then sets maps and opacity, draws, and inspects the
 * pixels read back, the logged device calls or both. Prepare has to come first in each fixture
 * test, because engine and mesh are null until then. Red in a pixel therefore means that nothing
 * covered it or that blending let it through.
 */
#include "headers/3dari/mesh.h"

#include "headers/3dari/3dengine.h"
#include "tests/engine/recording_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace gfx;

namespace {

// The size has the same 4:3 shape as the square after its 1.3333 scale in x.
constexpr std::uint32_t kWidth = 160, kHeight = 120;

int Channel(std::uint32_t argb, int shift) { return int((argb >> shift) & 0xFF); }

// True when every colour channel is within `tolerance` of the expected pixel.
::testing::AssertionResult Near(std::uint32_t actual, std::uint32_t expected, int tolerance = 3)
{
    // Alpha at shift 24 is left out, so expected values can be written as plain 0xRRGGBB.
    for (int shift : {16, 8, 0})
        if (std::abs(Channel(actual, shift) - Channel(expected, shift)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "pixel 0x" << actual << ", expected 0x" << expected;
    return ::testing::AssertionSuccess();
}

// The loading screen's set-up: a 4 x 4 square scaled to 4:3 at 3.6 in front of the
// camera, which covers the whole picture under the start-up projection.
class MeshOnDevice : public ::testing::Test {
protected:
    void Prepare(dword stages)
    {
        // The number of texture stages is what the tests vary: the drawing code picks its passes
        // by it.
        made = MakeRecordedEngine(kWidth, kHeight, stages);
        ASSERT_TRUE(made.engine);
        engine = made.engine.get();
        mesh = std::make_unique<Mesh>(engine, 1);
        mesh->MakeGrid(4.0f, 0);
        mesh->Scale(1.3333f, 1.0f, 1.0f);
        mesh->material = Material(1.0f, 1.0f, 1.0f, 1.0f);
        Matrix4 view;
        view.SetTranslation(0.0f, 0.0f, 3.6f);
        engine->SetViewMatrix(view);
        // Depth test and lighting are off, so the unlit vertex colour and the maps alone decide
        // the pixels. Tests that need lighting switch it on after Prepare.
        engine->SetDepthTest(0);
        engine->SetLighting(0);
        engine->ClearColor(0xFFFF0000);  // red under everything
        // Clearing the log comes last so that it starts with the mesh's own work. Tests that read
        // calls[0] or count draws would otherwise see the set-up calls too.
        made.recorder->ClearCalls();
    }

    // A default-pool texture of one colour (or of a 2 x 2 pattern, top row first).
    Texture* Solid(std::vector<std::uint32_t> pixels, std::uint32_t side = 1)
    {
        // The pixels are given row by row and must number at least side * side, since the copy
        // loop reads that many.
        Texture* texture = nullptr;
        EXPECT_TRUE(Succeeded(engine->GetDevice()->CreateTexture(side, side, 1, 0, Format::A8R8G8B8, Pool::Default,
                                                                 &texture)));
        LockedRect lock{};
        EXPECT_TRUE(Succeeded(texture->LockRect(0, &lock)));
        // Rows lie lock.pitch bytes apart, which may be more than side * 4, so the row offset is
        // added in bytes before the cast to 32-bit pixels.
        for (std::uint32_t y = 0; y < side; ++y)
            for (std::uint32_t x = 0; x < side; ++x)
                reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lock.bits) + y * lock.pitch)[x] =
                    pixels[y * side + x];
        texture->UnlockRect(0);
        // The fixture keeps the pointer so that TearDown can release it after the test body, when
        // the mesh has finished drawing with it.
        owned.push_back(texture);
        return texture;
    }

    void TearDown() override
    {
        for (Texture* t : owned) t->Release();
    }

    std::uint32_t Pixel(const std::vector<std::uint32_t>& frame, float fx, float fy) const
    {
        // Positions are fractions of the picture: (0.25, 0.25) is row 30, column 40, index 30 *
        // 160 + 40 = 4840. Both must stay below 1, because fy = 1 would already point past the
        // last row.
        return frame[std::size_t(fy * kHeight) * kWidth + std::size_t(fx * kWidth)];
    }

    std::vector<std::uint32_t> DrawAndRead(const std::string& name)
    {
        mesh->Draw();
        // The picture is saved under the test's own name before it is read, so a failed pixel
        // check leaves something to look at.
        SaveFrame(*engine, name);
        return ReadFrame(*engine);
    }

    // Members are destroyed in reverse order, so the mesh goes before the engine it points to.
    RecordedEngine made;
    Engine* engine = nullptr;
    std::unique_ptr<Mesh> mesh;
    std::vector<Texture*> owned;
};

}  // namespace

TEST(Mesh, WorldMatrixScalesFirstAndTranslatesAfter)
{
    // The matrices need no device, so a null engine is enough here. The point goes (1,0,0) ->
    // (2,0,0) by the scale and then to (3,0,0) by the position.
    Mesh mesh(nullptr, 1);
    mesh.Scale(2, 2, 2);
    mesh.SetPosition(1, 0, 0);
    Vector3 p(1, 0, 0);
    p.TransformPoint(mesh.WorldMatrix());
    EXPECT_EQ(p, Vector3(3, 0, 0));

    // The post-transform comes after the translation: a quarter turn about z moves it.
    mesh.RotatePost(0, 0, 1.5707964f);
    p = Vector3(1, 0, 0);
    p.TransformPoint(mesh.WorldMatrix());
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    // The quarter turn takes (3,0,0) to (0,3,0). Had it been applied before the translation, the
    // result would have been (1,2,0).
    EXPECT_NEAR(p.y, 3.0f, 1e-6f);
    mesh.ResetScale();
    mesh.Translate(1, 0, 0);
    // Translate adds to the position set earlier, 1 + 1 = 2, and the post-transform stays out of
    // this matrix.
    EXPECT_EQ(mesh.Translation().m[3][0], 2.0f);
}

TEST(Mesh, BuildGridVerticesFacesAndCoordinates)
{
    auto grid = BuildGrid(nullptr, 4.0f, 0, 1);
    ASSERT_EQ(grid->VertexCount(0), 4u);
    ASSERT_EQ(grid->FaceCount(0), 2u);
    const Vertex* v = grid->GetVertices(0);
    // The corners lie at half the size, 4 / 2 = 2, and run from the top row down, so v grows as y
    // falls.
    const Vector3 positions[4] = {{-2, 2, 0}, {2, 2, 0}, {-2, -2, 0}, {2, -2, 0}};
    const float coords[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].position, positions[i]) << i;
        // Each texture coordinate set of a vertex gets the same values, so a map shows the same
        // picture whichever set it uses.
        for (const Vector2& t : v[i].texCoords) {
            EXPECT_EQ(t.x, coords[i][0]);
            EXPECT_EQ(t.y, coords[i][1]);
        }
        // The normal points to -z, back at the camera, since the fixture's view matrix moves the
        // square to z = 3.6.
        EXPECT_EQ(v[i].normal, Vector3(0, 0, -1));
        // White with alpha 0. Whether this alpha or the texture factor is used decides if an
        // untextured blended square can be seen at all.
        EXPECT_EQ(v[i].diffuse, 0x00FFFFFFu);
    }
    const Face* f = grid->GetFaces(0);
    // Both triangles share the diagonal 0-3 and run clockwise seen from the -z side. Reversing one
    // of them would make the two halves face opposite ways.
    EXPECT_EQ((std::vector<int>{f[0].indices[0], f[0].indices[1], f[0].indices[2]}), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ((std::vector<int>{f[1].indices[0], f[1].indices[1], f[1].indices[2]}), (std::vector<int>{0, 3, 2}));

    // With n subdivisions a side has n + 2 vertices and n + 1 cells: 1 gives 3 * 3 = 9 vertices
    // and 2 * 2 * 2 = 8 faces. Each of the three slots has the full grid.
    auto nine = BuildGrid(nullptr, 1.0f, 1, 3);
    EXPECT_EQ(nine->SlotCount(), 3);
    EXPECT_EQ(nine->VertexCount(0), 9u);
    EXPECT_EQ(nine->FaceCount(2), 8u);
    EXPECT_EQ(nine->GetFaces(0)[2].indices[0], 1);  // second cell starts at vertex 1
    EXPECT_EQ(nine->GetFaces(0)[4].indices[0], 3);  // third cell at vertex 3 (the next row)

    // MakeGrid keeps the mesh's slot count.
    Mesh mesh(nullptr, 2);
    mesh.MakeGrid(2.0f, 3);
    EXPECT_EQ(mesh.Geometry()->SlotCount(), 2);
    EXPECT_EQ(mesh.Geometry()->VertexCount(1), 25u);
}

TEST(Material, ConstructorsAndSetters)
{
    Material m;
    EXPECT_EQ(m.specular.a, 0.0f);
    EXPECT_EQ(m.opacity, 1.0f);
    // The power also drives the specular switch: a positive value turns it on and 0 turns it off
    // again.
    m.SetPower(0.5f);
    EXPECT_EQ(m.specularEnabled, 1);
    m.SetPower(0.0f);
    EXPECT_EQ(m.specularEnabled, 0);
    m.SetEmissiveColor(0.2f, 0.3f, 0.4f);
    EXPECT_EQ(m.emissive.a, 1.0f);
    // The pointer is made up and must never be followed. The loop below shows that an unknown kind
    // is dropped instead of being written to some slot.
    m.SetMap(reinterpret_cast<Texture*>(0x10), 9);  // no such kind: ignored
    for (Texture* t : m.maps) EXPECT_EQ(t, nullptr);

    const Material c(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(c.diffuse.g, 0.2f);
    EXPECT_EQ(c.ambient.a, 0.4f);
    EXPECT_EQ(c.emissive.r, 0.0f);
    // The record takes diffuse from the constructor, but specular is white with power 0, values
    // that the constructor was not given.
    const MaterialRecord r = c.Record();
    EXPECT_EQ(r.diffuse.b, 0.3f);
    EXPECT_EQ(r.specular.r, 1.0f);
    EXPECT_EQ(r.power, 0.0f);
}

TEST_F(MeshOnDevice, TexturedSquareShowsTheTextureOverTheWholePicture)
{
    Prepare(8);
    mesh->material.SetMap(engine->GetTextureManager()->Load("STOCKTEX_CHESSBOARD"), Map_Texture);
    const auto frame = DrawAndRead("mesh_textured");
    // The probes sit in the middle of the four squares, well away from the edges between black and
    // white.
    EXPECT_TRUE(Near(Pixel(frame, 0.25f, 0.25f), 0xFFFFFF));  // top-left square white
    EXPECT_TRUE(Near(Pixel(frame, 0.75f, 0.25f), 0x000000));
    EXPECT_TRUE(Near(Pixel(frame, 0.25f, 0.75f), 0x000000));
    EXPECT_TRUE(Near(Pixel(frame, 0.75f, 0.75f), 0xFFFFFF));
    EXPECT_TRUE(Near(Pixel(frame, 0.01f, 0.99f), 0x000000));  // no red left at the corners
    EXPECT_EQ(made.recorder->CallsNamed("DrawIndexedPrimitive").size(), 1u);
}

TEST_F(MeshOnDevice, TranslucentMaterialBlendsAndTurnsDepthWritesOffForTheDraw)
{
    Prepare(8);
    mesh->material.SetMap(engine->GetTextureManager()->Load("STOCKTEX_CHESSBOARD"), Map_Texture);
    mesh->material.opacity = 0.5f;
    const auto frame = DrawAndRead("mesh_translucent");
    // Half of the texture over the red frame: alpha = texture alpha x 127/255.
    EXPECT_TRUE(Near(Pixel(frame, 0.25f, 0.25f), 0xFF7F7F));
    EXPECT_TRUE(Near(Pixel(frame, 0.75f, 0.25f), 0x800000));

    const auto& calls = made.recorder->Calls();
    // Gives the index of the first matching call, or calls.size() when there is none, so a missing
    // call fails the order checks below instead of passing.
    auto find = [&](const RecordedCall& c) {
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == c) return i;
        return calls.size();
    };
    const std::size_t off = find({"SetRenderState", {RenderState::ZWriteEnable, 0}, {}});
    const std::size_t factor = find({"SetRenderState", {RenderState::TextureFactor, 0x7F7F7F7F}, {}});
    std::size_t draw = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].name == "DrawIndexedPrimitive") draw = i;
    std::size_t on = calls.size();
    // The search starts at the draw, so an earlier call that turned depth writes on cannot count.
    // If nothing was drawn the loop does not run and on stays at calls.size().
    for (std::size_t i = draw; i < calls.size(); ++i)
        if (calls[i] == RecordedCall{"SetRenderState", {RenderState::ZWriteEnable, 1}, {}}) on = i;
    EXPECT_LT(off, draw) << ToString(calls);
    EXPECT_LT(factor, draw);
    EXPECT_LT(draw, on);
    // Without this check a missing restore would pass, since draw < on also holds when on is
    // calls.size(). Depth writes left off would carry over to whatever is drawn next.
    EXPECT_LT(on, calls.size());
}

TEST_F(MeshOnDevice, SecondTextureIsAddedOnlyWithFourStages)
{
    for (dword stages : {8u, 4u, 2u}) {
        // A new engine for each stage count keeps state and calls of the previous round out of the
        // result.
        Prepare(stages);
        mesh->material.SetMap(Solid({0xFF404040}), Map_Texture);
        mesh->material.SetMap(Solid({0xFF008000}), Map_SecondTexture);
        const auto frame = DrawAndRead("mesh_second_texture_" + std::to_string(stages) + "_stages");
        // The second texture is added per channel: 0x40 + 0x80 = 0xC0 in green. With two stages it
        // is left out and the first texture stays as it is.
        const std::uint32_t expected = stages >= 4 ? 0x40C040 : 0x404040;
        EXPECT_TRUE(Near(Pixel(frame, 0.5f, 0.5f), expected)) << stages << " stages";
        const bool stage1 = !made.recorder->CallsNamed("SetTexture").empty() &&
                            [&] {
                                for (const auto& c : made.recorder->CallsNamed("SetTexture"))
                                    if (c.args == std::vector<std::uint32_t>{1, 1}) return true;
                                return false;
                            }();
        // The pixel alone could come out right by another route, so the binding on stage 1 is
        // checked in the log as well.
        EXPECT_EQ(stage1, stages >= 4) << stages << " stages";
    }
}

TEST_F(MeshOnDevice, LightMapMultipliesTheFrameInASecondDraw)
{
    Prepare(8);
    mesh->material.SetMap(engine->GetTextureManager()->Load("STOCKTEX_CHESSBOARD"), Map_Texture);
    mesh->material.SetMap(Solid({0xFF806040}), Map_SelfIllumination);
    const auto frame = DrawAndRead("mesh_light_map");
    EXPECT_TRUE(Near(Pixel(frame, 0.25f, 0.25f), 0x806040));  // white times the map
    EXPECT_TRUE(Near(Pixel(frame, 0.75f, 0.25f), 0x000000));  // black stays black
    // The first draw lays down the texture, and the second multiplies the frame by the light map.
    EXPECT_EQ(made.recorder->CallsNamed("DrawIndexedPrimitive").size(), 2u);
    // Blending must be off again when the mesh is done. The log is read after the frame was saved
    // and read back, so this also needs those two steps to add no calls of their own.
    EXPECT_EQ(made.recorder->Calls().back(), (RecordedCall{"SetRenderState", {RenderState::AlphaBlendEnable, 0}, {}}));

    // A light map alone multiplies whatever the frame holds: the red clear.
    Prepare(8);
    mesh->material.SetMap(Solid({0xFF808080}), Map_SelfIllumination);
    // With no base texture there is a single draw and the blend state comes from the caller.
    // DestColor with Zero gives source * frame: 0x808080 times red is 0x800000.
    engine->SetAlphaBlending(1);
    engine->SetBlendFactors(Blend::DestColor, Blend::Zero);
    const auto alone = DrawAndRead("mesh_light_map_alone");
    EXPECT_TRUE(Near(Pixel(alone, 0.5f, 0.5f), 0x800000));
    EXPECT_EQ(made.recorder->CallsNamed("DrawIndexedPrimitive").size(), 1u);
}

TEST_F(MeshOnDevice, ReflectionMapIsASphereMapOfTheCameraSpaceNormal)
{
    Prepare(8);
    // Lit black (no lights, black ambient, no emissive): only the reflection shows.
    engine->SetLighting(1);
    mesh->material = Material(0.0f, 0.0f, 0.0f, 1.0f);
    // Four quadrants: red, green / blue, white. Its texel centres sit at u, v = 0.25 and 0.75.
    mesh->material.SetMap(Solid({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}, 2), Map_Reflection);
    // Turn the square so that its normal (0, 0, -1) becomes (0.5, 0.5, -0.7071) in camera
    // space: u = 0.5 nx + 0.5 = 0.75, v = 0.5 - 0.5 ny = 0.25, the green texel.
    const Vector3 from(0, 0, -1), to(0.5f, 0.5f, -0.70710678f);
    // The cross product is perpendicular to both directions, which makes it the axis that turns
    // one into the other. It is normalised because the rotation expects a unit axis.
    const Vector3 axis = from.Cross(to).Normalized();
    Matrix4 turn;
    turn.SetRotationAxis(axis, std::acos(from.Dot(to)));
    Vector3 check = from;
    check.TransformPoint(turn);
    // If the first try misses the target, the angle is negated, so the test does not depend on
    // which way SetRotationAxis turns. The assertion below stops the test if neither sense fits.
    if ((check - to).Length() > 1e-3f) turn.SetRotationAxis(axis, -std::acos(from.Dot(to)));
    check = from;
    check.TransformPoint(turn);
    ASSERT_LT((check - to).Length(), 1e-3f);
    // The fixture's scale is larger in x than in y and would tilt the transformed normal away from
    // the chosen direction, so it has to go before the rotation is set.
    mesh->ResetScale();
    mesh->SetRotationMatrix(turn);

    const auto frame = DrawAndRead("mesh_reflection");
    EXPECT_TRUE(Near(Pixel(frame, 0.5f, 0.5f), 0x00FF00, 6));

    // Facing the camera the normal is (0, 0, -1): the middle of the map, all four mixed.
    Prepare(8);
    engine->SetLighting(1);
    mesh->material = Material(0.0f, 0.0f, 0.0f, 1.0f);
    mesh->material.SetMap(Solid({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}, 2), Map_Reflection);
    const auto facing = DrawAndRead("mesh_reflection_facing");
    // The lookup falls on u = v = 0.5, where the four texels meet. Each channel is full in two of
    // them, so the average is 510 / 4 = 127.5, about 0x7F.
    EXPECT_TRUE(Near(Pixel(facing, 0.5f, 0.5f), 0x7F7F7F, 6));
    EXPECT_TRUE(Near(Pixel(facing, 0.1f, 0.9f), 0x7F7F7F, 6));  // the same everywhere
}

TEST_F(MeshOnDevice, WithoutMapsTheLitColourIsDrawnAndOnlyBinMapsDrawNothing)
{
    Prepare(8);
    engine->SetLighting(1);
    engine->SetAmbient(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    mesh->material = Material(0.25f, 0.5f, 0.75f, 1.0f);  // ambient = diffuse, lit only by the ambient
    const auto frame = DrawAndRead("mesh_no_maps");
    // With white ambient light the material's own colour comes out: 0.25 * 255 = 63 = 0x3F, 0.5
    // gives 0x7F and 0.75 gives 0xBF.
    EXPECT_TRUE(Near(Pixel(frame, 0.5f, 0.5f), 0x3F7FBF));

    Prepare(8);
    mesh->material.SetMap(engine->GetTextureManager()->Load("STOCKTEX_GRID"), Map_Bump);
    const auto nothing = DrawAndRead("mesh_bump_only");
    EXPECT_TRUE(Near(Pixel(nothing, 0.5f, 0.5f), 0xFF0000));
    // The mesh must not submit anything for a bump map alone. An untouched red pixel would not
    // prove that, since an invisible square looks the same.
    EXPECT_TRUE(made.recorder->CallsNamed("DrawIndexedPrimitive").empty());
}

// The progress screen with a picture file that is missing: the map stays empty, and the
// unlit square (vertex colour white with alpha 0, blended) leaves the frame as it was.
TEST_F(MeshOnDevice, ProgressSquareWithAMissingPictureDrawsNothing)
{
    Prepare(8);
    mesh->material.SetMap(engine->GetTextureManager()->Load("no/such/loading0.jpg"), Map_Texture);
    const auto frame = DrawAndRead("mesh_progress_missing_picture");
    EXPECT_TRUE(Near(Pixel(frame, 0.5f, 0.5f), 0xFF0000));
    EXPECT_TRUE(Near(Pixel(frame, 0.1f, 0.1f), 0xFF0000));
    // The square is still submitted. It vanishes only because alpha 0 keeps the whole frame
    // colour, so drawing it opaque would cover the screen in white.
    EXPECT_EQ(made.recorder->CallsNamed("DrawIndexedPrimitive").size(), 1u);
}

TEST_F(MeshOnDevice, ApplyStateAndTheStageSettingsOfTheMultiStagePath)
{
    for (dword stages : {8u, 2u}) {
        Prepare(stages);
        // Element 8 is row 2, column 0, so the matrix shifts u by 0.25. That odd value makes it
        // easy to recognise in the logged transforms.
        const float scroll[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0.25f, 0, 1, 0, 0, 0, 0, 1};
        mesh->SetTextureMatrix(scroll);
        mesh->SetShadeMode(ShadeMode::Flat);
        mesh->material.SetPower(8.0f);
        mesh->material.SetMap(engine->GetTextureManager()->Load("STOCKTEX_GRID"), Map_Texture);
        mesh->material.SetMap(engine->GetTextureManager()->Load("STOCKTEX_BLOB"), Map_Reflection);
        mesh->Draw();
        const auto& calls = made.recorder->Calls();
        // This is a fatal check because the lines below index calls[0] to calls[5] directly.
        ASSERT_GE(calls.size(), 6u);
        // ApplyState: world matrix 0, material, specular, shaders, shade mode.
        EXPECT_EQ(calls[0].name, "SetTransform");
        EXPECT_EQ(calls[0].args[0], TransformType::World0);
        EXPECT_EQ(calls[1].name, "SetMaterial");
        EXPECT_EQ(calls[2], (RecordedCall{"SetRenderState", {RenderState::SpecularEnable, 1}, {}}));
        EXPECT_EQ(calls[3], (RecordedCall{"SetVertexShader", {0x1458}, {}}));
        EXPECT_EQ(calls[4], (RecordedCall{"SetPixelShader", {0}, {}}));
        EXPECT_EQ(calls[5], (RecordedCall{"SetRenderState", {RenderState::ShadeMode, ShadeMode::Flat}, {}}));

        // The reflection goes on stage 1 (no second texture): sphere-map matrix, two
        // coordinates, camera-space normals; stage 2 is disabled.
        std::vector<std::uint32_t> transforms;
        std::size_t draw = 0;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].name == "SetTransform") transforms.push_back(calls[i].args[0]);
            // Stores how many transforms were sent before the draw, not the index of the draw, so
            // the list can be split at that point. A value of 0 would mean no draw or no transform
            // ahead of it.
            if (calls[i].name == "DrawIndexedPrimitive") draw = transforms.size();
        }
        ASSERT_GT(draw, 0u);
        const std::vector<std::uint32_t> before(transforms.begin(), transforms.begin() + draw);
        EXPECT_EQ(before, (std::vector<std::uint32_t>{TransformType::World0, 16, 17}));
        const std::vector<std::uint32_t> after(transforms.begin() + draw, transforms.end());
        // After the draw the texture transforms are sent again. With eight stages a third one, 18,
        // is included, while the two-stage device gets only 16 and 17.
        EXPECT_EQ(after, stages >= 4 ? (std::vector<std::uint32_t>{16, 17, 18}) : (std::vector<std::uint32_t>{16, 17}));
        const auto sent = made.recorder->CallsNamed("SetTransform");
        // Entry 0 is the world matrix, so entries 1 and 2 are the texture matrices of stages 0 and
        // 1.
        EXPECT_EQ(sent[1].matrix[8], 0.25f);  // the mesh's texture matrix on stage 0
        EXPECT_EQ(sent[2].matrix[13], 0.5f);  // the sphere map's v offset on stage 1
        // Looks for a call anywhere in the log, because the order among the stage settings does
        // not matter here.
        auto has = [&](const RecordedCall& c) { return std::find(calls.begin(), calls.end(), c) != calls.end(); };
        EXPECT_TRUE(has(RecordedCall{"SetTextureStageState", {1, TextureStageState::TextureTransformFlags, 2}, {}}));
        EXPECT_TRUE(has(RecordedCall{"SetTextureStageState", {1, TextureStageState::TexCoordIndex, 0x10000}, {}}));
        EXPECT_TRUE(has(RecordedCall{"SetTextureStageState", {2, TextureStageState::ColorOp, TextureOp::Disable}, {}}));
        // The scroll had put 0.25 in this element. Left there, it would shift the texture of the
        // next thing drawn on stage 0.
        EXPECT_EQ(engine->GetTextureMatrix(0).m[2][0], 0.0f);  // reset to identity after the pass
    }
}

TEST_F(MeshOnDevice, TranslucentWithoutMapsTakesItsAlphaFromTheTextureFactor)
{
    Prepare(8);
    mesh->material.opacity = 0.5f;
    const auto frame = DrawAndRead("mesh_translucent_no_maps");
    // The vertex alpha is 0, so using it would leave plain red. The factor 127 / 255 gives
    // 0xFF7F7F, the same as a white texture at this opacity.
    EXPECT_TRUE(Near(Pixel(frame, 0.5f, 0.5f), 0xFF7F7F));  // half white over red
}
