#include "tools/makedata/scenes/candle.h"

#include <cmath>
#include <vector>

#include "demo/parts/candle_part.h"
#include "tools/makedata/data_file.h"
#include "tools/makedata/lettering.h"
#include "tools/makedata/model.h"
#include "tools/makedata/picture_kit.h"
#include "tools/makedata/scene_kit.h"

namespace makedata {

namespace {

// Where things stand (world units, Y up). The table top is y = 0, the wall the plane z = WallZ facing -z.
constexpr float WallZ = 14.0f;
constexpr float CandleBase = 0.6f;  // the candle stands in the dish's socket
constexpr float CandleHeight = 9.0f;
constexpr float CandleRadius = 0.85f;
const Vector3 FlameLight(0.0f, 11.4f, 0.0f);  // the light sits in the brightest part of the flame
const Vector3 GobletAt(-4.5f, 0.0f, 8.0f);
const Vector3 WineAt(5.0f, 0.0f, 7.0f);
const Vector3 CarafeAt(-10.0f, 0.0f, -3.0f);
// The table: 60 wide once stretched, from a little in front of the view to the wall.
constexpr float TableWidth = 60.0f;
constexpr float TableFront = -10.0f;

// Lathe profiles are (radius, height); a profile from the axis at the bottom to the axis at the top closes the
// solid, and welding joins the seam and the poles, so every edge is shared by two faces.
Model ClosedLathe(const std::vector<Vector2>& profile, int segments)
{
    Model m = Lathe(profile, segments, false);
    // The texture seam faces the wall.
    m.RotateY(-0.5f * Pi);
    return m.Welded();
}

// Texture around a standing shape: u 0.5 faces the camera (-z) and grows to the right, the seam faces the
// wall; v from 0 at `top` down `vPerUnit` a unit.
Model& FrontUv(Model& m, float top, float vPerUnit)
{
    for (ModelVertex& v : m.vertices) {
        const float u = 0.5f + std::atan2(v.position.x, -v.position.z) / (2.0f * Pi);
        v.uv = Vector2(u, (top - v.position.y) * vPerUnit);
    }
    return m;
}

Model CandleModel()
{
    const float h = CandleHeight, r = CandleRadius;
    Model m = ClosedLathe({{0.0f, 0.0f},
                           {r, 0.0f},
                           {r, h * 0.55f},
                           {r * 0.98f, h * 0.93f},
                           {r * 0.93f, h * 0.985f},
                           {r * 0.7f, h},
                           {r * 0.35f, h * 0.975f},
                           {0.0f, h * 0.97f}},
                          20);
    FrontUv(m, h, 1.0f / h);
    return m.Translate(Vector3(0.0f, CandleBase, 0.0f));
}

Model DishModel()
{
    Model m = ClosedLathe({{0.0f, 0.0f},
                           {3.2f, 0.0f},
                           {4.3f, 0.45f},
                           {4.6f, 1.05f},
                           {4.35f, 1.1f},
                           {3.7f, 0.6f},
                           {1.35f, 0.5f},
                           {1.15f, 1.9f},
                           {0.95f, 1.95f},
                           {0.9f, 0.9f},
                           {0.0f, 0.85f}},
                          22);
    PlanarUv(m, Vector3(1.0f / 9.2f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f / 9.2f), Vector2(0.5f, 0.5f));
    return m;
}

Model GobletModel()
{
    Model m = ClosedLathe({{0.0f, 0.0f},
                           {1.8f, 0.0f},
                           {1.75f, 0.3f},
                           {0.55f, 0.7f},
                           {0.38f, 1.6f},
                           {0.38f, 3.4f},
                           {0.7f, 4.1f},
                           {1.6f, 4.9f},
                           {2.0f, 6.9f},
                           {2.1f, 9.0f},
                           {1.9f, 9.05f},
                           {0.0f, 8.5f}},
                          20);
    FrontUv(m, 9.0f, 1.0f / 9.0f);
    return m.Translate(GobletAt);
}

Model WineBottleModel()
{
    Model m = ClosedLathe({{0.0f, 0.0f},
                           {2.1f, 0.0f},
                           {2.2f, 0.35f},
                           {2.2f, 9.6f},
                           {2.0f, 10.9f},
                           {1.3f, 12.0f},
                           {0.78f, 12.9f},
                           {0.72f, 15.6f},
                           {0.9f, 15.8f},
                           {0.9f, 16.5f},
                           {0.0f, 16.5f}},
                          20);
    FrontUv(m, 16.5f, 1.0f / 16.5f);
    return m.Translate(WineAt);
}

Model CarafeModel()
{
    Model m = ClosedLathe({{0.0f, 0.0f},
                           {1.5f, 0.0f},
                           {2.3f, 1.2f},
                           {2.55f, 3.2f},
                           {2.1f, 5.4f},
                           {0.95f, 7.4f},
                           {0.75f, 9.8f},
                           {1.05f, 10.5f},
                           {0.0f, 10.4f}},
                          18);
    return m.Translate(CarafeAt);
}

Model WickModel()
{
    Model m = Cylinder(0.09f, 0.7f, 6, 1, false, true);
    return m.Translate(Vector3(0.0f, CandleBase + CandleHeight * 0.97f, 0.0f));
}

// The table top, a ninth of its width: cells about 2.5 units square once stretched.
Model TableModel()
{
    const float depth = WallZ - TableFront;
    Model m = Grid(TableWidth / CandlePart::GroundStretch, depth, 24, 10, Vector2(2.0f, 3.0f));
    return m.Translate(Vector3(0.0f, 0.0f, TableFront + depth * 0.5f));
}

// The wall: a grid of cells about 2.6 units, facing the room.
Model WallModel()
{
    Model m = Grid(52.0f, 30.0f, 20, 12, Vector2(3.0f, 2.0f));
    m.RotateX(-0.5f * Pi);  // up to -z
    return m.Translate(Vector3(0.0f, 15.0f, WallZ));
}

// ---- Pictures ----

Image WallPicture()
{
    BrickParams p;
    p.rows = 6;
    p.columns = 3;
    p.mortar = 0.07f;
    p.brick = Rgba(0.62f, 0.55f, 0.47f);
    p.mortarColor = Rgba(0.2f, 0.17f, 0.14f);
    p.variation = 0.3f;
    p.dirt = 0.45f;
    p.seed = 71;
    Image img = Bricks(256, 256, p);
    const Mask grain = NoiseField(256, 256, 16, 72);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) img.At(x, y) = img.At(x, y) * (0.75f + 0.4f * grain.At(x, y));
    return img;
}

Image TablePicture()
{
    // Planks along u (the table's length); four planks down the picture with dark joints.
    Image img = Wood(256, 256, 73, Rgba(0.5f, 0.32f, 0.18f), Rgba(0.24f, 0.13f, 0.06f), 10);
    for (int y = 0; y < 256; ++y) {
        const float inPlank = float(y % 64);
        const float joint = inPlank < 2.0f ? 0.35f : (inPlank < 4.0f ? 0.7f : 1.0f);
        const float plankShade = 0.85f + 0.1f * float((y / 64 * 7) % 3);
        for (int x = 0; x < 256; ++x) img.At(x, y) = img.At(x, y) * (joint * plankShade);
    }
    return img;
}

Image WaxPicture()
{
    // Ivory wax with runs of melted drips from the top (v = 0 is the top of the candle).
    Image img(128, 256, Rgba(0.92f, 0.86f, 0.7f));
    const Mask mottle = NoiseField(128, 256, 8, 74);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 128; ++x) {
            const float run =
                0.5f + 0.5f * std::sin(float(x) * 2.0f * Pi * 5.0f / 128.0f + 1.3f * std::sin(float(x) * 0.11f));
            const float length = 40.0f + 90.0f * run * run;
            const float drip = y < length ? 0.06f * (1.0f - float(y) / length) : 0.0f;
            const float k = 0.9f + 0.12f * mottle.At(x, y) + drip;
            img.At(x, y) = img.At(x, y) * k;
        }
    return img;
}

// Beaten metal: soft mottling and fine scratches, no cracks.
Image MetalPicture(const Rgba& colour, uint32_t seed)
{
    Image img(128, 128, colour);
    const Mask mottle = NoiseField(128, 128, 4, int(seed));
    const Mask fine = NoiseField(128, 128, 32, int(seed) + 1);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            img.At(x, y) = img.At(x, y) * (0.7f + 0.35f * mottle.At(x, y) + 0.15f * fine.At(x, y));
    return img;
}

Image WineBottlePicture(Lettering& font)
{
    // Dark green glass around, a parchment label from about a fifth to half of the height (v from the top).
    Image img(256, 256, Rgba(0.06f, 0.14f, 0.08f));
    const Mask streak = NoiseField(256, 256, 8, 75);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) img.At(x, y) = img.At(x, y) * (0.8f + 0.5f * streak.At(x, y));
    const int top = 120, bottom = 200;
    const Mask paper = NoiseField(256, 256, 16, 76);
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < 256; ++x) {
            const float edge = std::min(float(y - top), float(bottom - 1 - y)) < 3.0f ? 0.7f : 1.0f;
            img.At(x, y) = Rgba(0.78f, 0.68f, 0.48f) * ((0.85f + 0.25f * paper.At(x, y)) * edge);
        }
    font.SetSize(30, 0.9);
    Letter(img, font, "Sanguis", 128.0f, 160.0f, Rgba(0.35f, 0.04f, 0.03f));
    return img;
}

Image ParchmentPicture(Lettering& font)
{
    Image img(256, 256, Rgba(0.8f, 0.7f, 0.5f));
    const Mask stain = NoiseField(256, 256, 8, 77);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const float dx = (float(x) - 127.5f) / 128.0f, dy = (float(y) - 127.5f) / 128.0f;
            const float edge = 1.0f - 0.45f * std::pow(std::max(std::abs(dx), std::abs(dy)), 6.0f);
            img.At(x, y) = img.At(x, y) * ((0.75f + 0.35f * stain.At(x, y)) * edge);
        }
    const Rgba ink(0.12f, 0.05f, 0.04f);
    font.SetSize(44, 0.9);
    Letter(img, font, "Greetings", 128.0f, 48.0f, Rgba(0.45f, 0.05f, 0.03f));
    font.SetSize(22, 0.9);
    const char* lines[] = {"to all who keep", "a candle burning", "through the night"};
    for (int i = 0; i < 3; ++i) Letter(img, font, lines[i], 128.0f, 112.0f + 36.0f * float(i), ink);
    Line(img, 60.0f, 222.0f, 196.0f, 222.0f, 2.0f, Rgba(0.45f, 0.05f, 0.03f));
    return img;
}

}  // namespace

bool WriteCandleScene(const std::string& outDir, std::string& error)
{
    const FontChoice fontChoice = FindBlackletterFont();
    if (fontChoice.path.empty()) {
        error = "no font for the greets lettering";
        return false;
    }
    Lettering font;
    if (!font.Open(fontChoice.path, error)) return false;
    font.SetSize(40, 0.9);

    const std::vector<PictureFile> pictures = {
        {"textures/greets/wall.jpg", WallPicture()},
        {"textures/greets/table.jpg", TablePicture()},
        {"textures/greets/wax.jpg", WaxPicture()},
        {"textures/greets/brass.jpg", MetalPicture(Rgba(0.62f, 0.46f, 0.2f), 78)},
        {"textures/greets/pewter.jpg", MetalPicture(Rgba(0.5f, 0.5f, 0.52f), 79)},
        {"textures/greets/bottle.jpg", WineBottlePicture(font)},
        {"textures/greets/parchment.jpg", ParchmentPicture(font)},
    };
    if (!WritePictures(pictures, outDir, error)) return false;

    SceneBuilder scene(SceneName(CandlePart::SceneFile));
    scene.SetAmbient({0.1f, 0.05f, 0.05f});
    // Ambient colours are low: the part's ambient light is a strong red, and shadows keep only it.
    scene.AddMaterial(
        MaterialSpec("wall", {1.0f, 0.95f, 0.9f}).Texture("greets/wall.jpg").Ambient({0.22f, 0.22f, 0.22f}));
    scene.AddMaterial(MaterialSpec("table", {1.0f, 0.95f, 0.9f})
                          .Texture("greets/table.jpg")
                          .Ambient({0.35f, 0.35f, 0.35f})
                          .Shiny({0.5f, 0.4f, 0.3f}, 20, 0.4f));
    scene.AddMaterial(
        MaterialSpec("wax", {1.0f, 0.97f, 0.9f}).Texture("greets/wax.jpg").Ambient({0.4f, 0.4f, 0.4f}).Glowing(0.18f));
    scene.AddMaterial(MaterialSpec("wick", {0.05f, 0.04f, 0.03f}).Ambient({0.05f, 0.04f, 0.03f}));
    scene.AddMaterial(MaterialSpec("brass", {1.0f, 0.9f, 0.7f})
                          .Texture("greets/brass.jpg")
                          .Ambient({0.5f, 0.45f, 0.35f})
                          .Shiny({1.0f, 0.8f, 0.5f}, 60, 1.0f));
    scene.AddMaterial(MaterialSpec("pewter", {0.9f, 0.9f, 0.95f})
                          .Texture("greets/pewter.jpg")
                          .Ambient({0.4f, 0.4f, 0.4f})
                          .Shiny({0.9f, 0.85f, 0.8f}, 50, 0.8f));
    scene.AddMaterial(MaterialSpec("wine bottle", {1.0f, 1.0f, 1.0f})
                          .Texture("greets/bottle.jpg")
                          .Ambient({0.4f, 0.4f, 0.4f})
                          .Shiny({1.0f, 0.9f, 0.8f}, 80, 1.0f));
    scene.AddMaterial(MaterialSpec("glass", {0.75f, 0.8f, 0.78f})
                          .Ambient({0.3f, 0.3f, 0.3f})
                          .Shiny({1.0f, 0.95f, 0.85f}, 90, 1.0f)
                          .SeeThrough(0.7f));
    scene.AddMaterial(
        MaterialSpec("parchment", {1.0f, 0.95f, 0.85f}).Texture("greets/parchment.jpg").Ambient({0.3f, 0.3f, 0.3f}));
    scene.AddMaterial(MaterialSpec("flame", {1.0f, 1.0f, 1.0f}).Glowing(1.0f));

    // Seen from the front, a little above the flame; the wall fills the frame behind the candle.
    scene.AddCamera("Camera01", Vector3(0.0f, 12.5f, -25.0f), Vector3(0.0f, 8.0f, 4.0f), 34.0f);

    scene.AddMesh(CandlePart::GroundName, TableModel(), {"table"});
    scene.AddMesh("Wall", WallModel(), {"wall"});
    scene.AddMesh("Parchment", FacingQuad(-13.5f, -4.5f, 11.0f, 20.0f, WallZ - 0.05f), {"parchment"});
    scene.AddMesh(CandlePart::CandleName, CandleModel(), {"wax"});
    scene.AddMesh("Wick", WickModel(), {"wick"});
    scene.AddMesh(CandlePart::StillCasterNames[0], DishModel(), {"brass"});
    scene.AddMesh(CandlePart::StillCasterNames[1], GobletModel(), {"pewter"});
    scene.AddMesh(CandlePart::StillCasterNames[2], WineBottleModel(), {"wine bottle"});
    scene.AddMesh(CandlePart::BottleName, CarafeModel(), {"glass"});
    // The flame sprite: the middle of the fire pictures, narrow, standing on the wick. Its edges stay inside the
    // pictures: filtering across a wrapped edge would bring the bright root of the fire up over its tip.
    const float wickTop = CandleBase + CandleHeight * 0.97f + 0.2f;
    scene.AddMesh(CandlePart::FlameName,
                  FacingQuad(-1.0f, 1.0f, wickTop - 0.4f, wickTop + 3.8f, 0.0f, 0.15f, 0.85f, 0.02f, 0.98f), {"flame"});

    // A bright, warm light: the part sets its intensity to 0.5 and its falloff to 1 / (0.1 d).
    scene.AddOmni(CandlePart::LightName, FlameLight, {1.7f, 1.2f, 0.65f});

    return scene.Write(outDir, error);
}

}  // namespace makedata
