#include "tools/makedata/scenes/hall.h"

#include <cmath>
#include <string>
#include <vector>

#include "demo/parts/hall_part.h"
#include "tools/makedata/data_file.h"
#include "tools/makedata/model.h"
#include "tools/makedata/scene_kit.h"
#include "tools/makedata/scenes/hall_pictures.h"

namespace makedata {

namespace {

// The nave: x -400..400, z -1200..1200, walls 900 high, the vault's crown at 1300.
constexpr float HalfWidth = 400.0f;
constexpr float HalfLength = 1200.0f;
constexpr float WallHeight = 900.0f;
constexpr float CrownHeight = 1300.0f;
constexpr float Cell = 100.0f;  // a tenth of a fire light's reach: pools of light show per vertex
constexpr float ColumnX = 300.0f;
constexpr float BrazierX = 190.0f;
constexpr float FlameBase = 112.0f;  // top of a brazier's bowl
const Vector3 AltarCentre(0.0f, 0.0f, 850.0f);
const Vector3 SphereCentre(0.0f, 290.0f, 850.0f);
const Vector3 RoseWindow(0.0f, 1020.0f, 1195.0f);
const Vector3 ShaftFoot(0.0f, 0.0f, 560.0f);

int Cells(float length) { return CellsAbout(length, Cell); }

// The pointed vault over the nave: two arcs from the wall tops meeting at the crown, seen from below.
Model Vault()
{
    Model m;
    const int across = 8, along = 12;
    const float h = CrownHeight - WallHeight;
    const float r = (HalfWidth * HalfWidth + h * h) / (2.0f * HalfWidth);
    const float top = std::asin(h / r);
    std::vector<Vector3> arc;  // from the left wall top over the crown to the right wall top
    for (int i = 0; i <= across; ++i) {
        const float s = float(i) / across;
        if (s <= 0.5f) {
            const float a = top * s * 2.0f;
            arc.push_back({-HalfWidth + r - r * std::cos(a), WallHeight + r * std::sin(a), 0.0f});
        } else {
            const float a = top * (1.0f - s) * 2.0f;
            arc.push_back({HalfWidth - r + r * std::cos(a), WallHeight + r * std::sin(a), 0.0f});
        }
    }
    for (int j = 0; j <= along; ++j)
        for (int i = 0; i <= across; ++i) {
            Vector3 p = arc[i];
            p.z = -HalfLength + 2.0f * HalfLength * j / along;
            m.AddVertex(p, {float(i) / across * 2.0f, float(j) / along * 6.0f});
        }
    for (int j = 0; j < along; ++j)
        for (int i = 0; i < across; ++i) {
            const int a = j * (across + 1) + i, b = a + 1, c = a + across + 2, d = a + across + 1;
            m.AddQuad(a, d, c, b);  // facing down into the nave
        }
    return m;
}

// A column: square plinth, shaft of six sides, a flared capital; base on the floor at (x, z).
Model Column(float x, float z)
{
    Model m;
    Model plinth = Box({96, 60, 96});
    plinth.Translate({0, 30, 0});
    BoxUv(plinth, 1.0f / 100.0f);
    Model shaft = Cylinder(34, WallHeight - 140, 6, 3, false, false);
    shaft.Translate({0, 60, 0});
    CylindricalUv(shaft, Vector3(), 1.0f, 1.0f / 200.0f);
    Model capital = Lathe({{34, 0}, {50, 40}, {62, 60}, {62, 80}}, 6, true);
    capital.Translate({0, WallHeight - 80, 0});
    CylindricalUv(capital, Vector3(), 1.0f, 1.0f / 80.0f);
    m.Append(plinth).Append(shaft).Append(capital);
    m.Translate({x, 0, z});
    return m;
}

// A brazier: a foot, a thin stem and a wide bowl, its rim at FlameBase.
Model Brazier(float x, float z)
{
    Model m =
        Lathe({{0, 0}, {34, 0}, {30, 10}, {9, 22}, {7, 84}, {16, 92}, {40, 100}, {46, FlameBase}, {0, FlameBase - 4}},
              6, false);
    CylindricalUv(m, Vector3(), 1.0f, 1.0f / 60.0f);
    m.Translate({x, 0, z});
    return m;
}

// A flame sprite: two crossed upright quads, seen from every side.
Model CrossedQuads(float width, float height)
{
    Model m;
    for (int k = 0; k < 2; ++k) {
        const Vector3 across = k == 0 ? Vector3(width * 0.5f, 0, 0) : Vector3(0, 0, width * 0.5f);
        const int a = m.AddVertex(Vector3(0, height, 0) - across, {0, 0});
        const int b = m.AddVertex(Vector3(0, height, 0) + across, {1, 0});
        const int c = m.AddVertex(across, {1, 1});
        const int d = m.AddVertex(Vector3() - across, {0, 1});
        m.AddQuad(a, b, c, d);
    }
    return m;
}

// A level quad at height y, facing up, centred on (x, z).
Model FloorQuad(float x, float z, float sizeX, float sizeZ, float y)
{
    return PanelRepeated({x - sizeX * 0.5f, y, z + sizeZ * 0.5f}, {sizeX, 0, 0}, {0, 0, -sizeZ}, 1, 1, {0, 1, 0}, 1, 1);
}

}  // namespace

bool WriteHallScene(const std::string& outDir, std::string& error)
{
    if (!WriteHallPictures(outDir, error)) return false;

    SceneBuilder scene(SceneName(HallPart::SceneFile));
    scene.SetAmbient({0.07f, 0.075f, 0.11f});  // night: a little blue where no fire reaches

    auto material = [&](const char* name, Rgb3 diffuse, const char* texture, float selfIllumination = 0.0f,
                        float transparency = 0.0f) {
        MaterialSpec m;
        m.name = name;
        m.diffuse = diffuse;
        m.texture = texture;
        m.selfIllumination = selfIllumination;
        m.transparency = transparency;
        scene.AddMaterial(m);
    };
    material("Flagstones", {0.62f, 0.58f, 0.54f}, "hall/flagstones.jpg");
    material("Ashlar", {0.55f, 0.52f, 0.5f}, "hall/ashlar.jpg");
    material("ColumnStone", {0.66f, 0.62f, 0.58f}, "hall/column.jpg");
    material("VaultStone", {0.5f, 0.48f, 0.46f}, "hall/ashlar.jpg");
    material("Lancet", {0.7f, 0.75f, 0.9f}, "hall/lancet.jpg", 0.75f);
    material("Rose", {0.7f, 0.75f, 0.9f}, "hall/rose.jpg", 0.8f);
    material("Iron", {0.45f, 0.4f, 0.36f}, "hall/iron.jpg");
    material("Flame", {1.0f, 1.0f, 1.0f}, "flame/flame00.jpg");
    material("Mist", {0.55f, 0.55f, 0.6f}, "hall/mist.jpg", 0.0f, 0.62f);
    material("Moonlight", {1.0f, 1.0f, 1.0f}, "hall/tracery_rose.jpg", 1.0f);
    material("MoonlightLancet", {1.0f, 1.0f, 1.0f}, "hall/tracery_lancet.jpg", 1.0f);
    material("Rays", {0.8f, 0.85f, 1.0f}, "hall/rays.jpg");
    material("Mosaic1", {0.75f, 0.72f, 0.68f}, "hall/mosaic1.jpg");
    material("Mosaic2", {0.75f, 0.72f, 0.68f}, "hall/mosaic2.jpg");
    material("RustSphere", {0.5f, 0.5f, 0.5f}, "rusty01.jpg");
    material("AltarStone", {0.6f, 0.56f, 0.52f}, "hall/altar.jpg");

    // ---- Cameras first: "Camera01" is the scene's first camera. ----
    // The part's fade-in square (3 units across, one unit in front of the eye, where w = 2) must hide this camera's
    // whole view: that needs tan(horizontal half-angle) <= 0.75, a lens of 27.7 mm or longer. 28 mm covers it with
    // 1.7 % to spare and keeps the nave, the fires and the title in the shot.
    scene.AddCamera(HallPart::CameraNames[0], {0, 230, -1150}, {0, 190, -600}, 28.0f);
    scene.AddCamera(HallPart::CameraNames[1], {-120, 150, 300}, SphereCentre, 28.0f);
    scene.AddCamera(HallPart::CameraNames[2], {250, 120, 980}, SphereCentre, 24.0f);
    // Half its orbit radius from the sphere (the part doubles the distance), on the apse side: the spins turn it
    // by about 1.4 and 3.6 radians, which keeps it inside the nave.
    scene.AddCamera(HallPart::FreeCameraName, SphereCentre + Vector3(0, 40, 150), SphereCentre, 24.0f);

    // ---- The hall on the draw list: pivots at the origin, on the floor plane, frames unrotated. ----
    const Vector3 up(0, 1, 0);
    scene.AddMesh("Floor",
                  PanelRepeated({-HalfWidth, 0, HalfLength}, {2 * HalfWidth, 0, 0}, {0, 0, -2 * HalfLength},
                                Cells(2 * HalfWidth), Cells(2 * HalfLength), up, 4, 12),
                  {"Flagstones"});
    Model walls;
    walls.Append(PanelRepeated({-HalfWidth, 0, -HalfLength}, {0, 0, 2 * HalfLength}, {0, WallHeight, 0},
                               Cells(2 * HalfLength), Cells(WallHeight), {1, 0, 0}, 12, 4.5f));
    walls.Append(PanelRepeated({HalfWidth, 0, -HalfLength}, {0, 0, 2 * HalfLength}, {0, WallHeight, 0},
                               Cells(2 * HalfLength), Cells(WallHeight), {-1, 0, 0}, 12, 4.5f));
    walls.Append(PanelRepeated({-HalfWidth, 0, HalfLength}, {2 * HalfWidth, 0, 0}, {0, WallHeight, 0},
                               Cells(2 * HalfWidth), Cells(WallHeight), {0, 0, -1}, 4, 4.5f));
    walls.Append(PanelRepeated({-HalfWidth, 0, -HalfLength}, {2 * HalfWidth, 0, 0}, {0, WallHeight, 0},
                               Cells(2 * HalfWidth), Cells(WallHeight), {0, 0, 1}, 4, 4.5f));
    // The gables above the end walls, up to the vault's crown, coarse: the fires hardly reach them.
    for (float z : {-HalfLength, HalfLength}) {
        Model gable;
        const int a = gable.AddVertex({-HalfWidth, WallHeight, z}, {0, 1});
        const int b = gable.AddVertex({HalfWidth, WallHeight, z}, {4, 1});
        const int c = gable.AddVertex({0, CrownHeight, z}, {2, -1});
        if (z > 0)
            gable.AddTriangle(a, c, b);
        else
            gable.AddTriangle(a, b, c);
        walls.Append(gable);
    }
    scene.AddMesh("Walls", walls, {"Ashlar"});
    scene.AddMesh("Vault", Vault(), {"VaultStone"});

    Model columns;
    for (int side = -1; side <= 1; side += 2)
        for (int k = 0; k < 7; ++k) columns.Append(Column(side * ColumnX, -900.0f + 300.0f * k));
    scene.AddMesh("Columns", columns, {"ColumnStone"});

    // Lancet windows between the columns, a hand's breadth off the walls; the rose window over the apse.
    Model lancets;
    for (int side = -1; side <= 1; side += 2)
        for (int k = 0; k < 6; ++k) {
            const float z = -750.0f + 300.0f * k;
            const float x = side * (HalfWidth - 2.0f);
            lancets.Append(PanelRepeated({x, 330, z + side * 70.0f}, {0, 0, -side * 140.0f}, {0, 480, 0}, 1, 1,
                                         {-float(side), 0, 0}, 1, 1));
        }
    scene.AddMesh("Lancets", lancets, {"Lancet"});
    scene.AddMesh("RoseWindow",
                  PanelRepeated(RoseWindow + Vector3(170, -170, -3), {-340, 0, 0}, {0, 340, 0}, 1, 1, {0, 0, -1}, 1, 1),
                  {"Rose"});

    // Braziers down the nave, between the columns, and their fires; the lights sit in every other one.
    Model braziers;
    std::vector<Vector3> firePlaces;
    for (int k = 0; k < 8; ++k)
        for (int side = -1; side <= 1; side += 2) {
            const Vector3 p(side * BrazierX, 0, -1050.0f + 300.0f * k);
            braziers.Append(Brazier(p.x, p.z));
            firePlaces.push_back(p);
        }
    scene.AddMesh("Braziers", braziers, {"Iron"});

    // ---- The part's own meshes (off the draw list). ----
    for (int i = 0; i < HallPart::FireCount; ++i) {
        const Vector3 base = firePlaces[i] + Vector3(0, FlameBase - 12, 0);
        Model flame = CrossedQuads(74, 120);
        flame.Translate(base);
        scene.AddMesh(HallPart::FireStem + std::string(i < 10 ? "0" : "") + std::to_string(i), flame, {"Flame"},
                      MeshFrame::At(base));
    }
    for (int k = 0; k < 8; ++k) {
        const Vector3 p = firePlaces[2 * k + (k % 2)] + Vector3(0, 165, 0);
        scene.AddOmni("FireLight" + std::to_string(k), p, {1.0f, 0.5f, 0.2f}, 0.72f);
    }

    // The mist over the floor, the moonlight's tracery where the shaft falls and under a lancet.
    scene.AddMesh(HallPart::ScrollFloorName,
                  PanelRepeated({-HalfWidth, 10, HalfLength}, {2 * HalfWidth, 0, 0}, {0, 0, -2 * HalfLength},
                                Cells(2 * HalfWidth), Cells(2 * HalfLength), up, 2, 6),
                  {"Mist"});
    scene.AddMesh(HallPart::TunnelLightNames[0], FloorQuad(ShaftFoot.x, ShaftFoot.z, 420, 420, 2), {"Moonlight"});
    scene.AddMesh(HallPart::TunnelLightNames[1], FloorQuad(-250, -450, 180, 420, 2), {"MoonlightLancet"});

    // The shaft: a widening tube from the rose window down to the floor, its own y axis along it, so the part's
    // shells narrow about the shaft's axis.
    {
        const Vector3 axis = (RoseWindow - ShaftFoot).Normalized();
        const float length = (RoseWindow - ShaftFoot).Length();
        const Vector3 xAxis(1, 0, 0);
        const Vector3 zAxis = Cross(xAxis, axis).Normalized();
        Model shaft = Cylinder(175, length, 14, 1, false, false, 150);
        CylindricalUv(shaft, Vector3(), 3.0f, 1.0f / length);
        MeshFrame frame;
        frame.origin = ShaftFoot;
        frame.xAxis = xAxis;
        frame.yAxis = axis;
        frame.zAxis = zAxis;
        scene.AddLocalMesh(HallPart::LightRaysName, shaft, {"Rays"}, frame);
    }

    // Mosaic discs down the middle of the nave, turning about their centres.
    const float discZ[3] = {-820.0f, -260.0f, 250.0f};
    const char* discMaterial[3] = {"Mosaic1", "Mosaic2", "Mosaic1"};
    for (int i = 0; i < HallPart::FloorCount; ++i) {
        Model disc = Disc(165, 16, 2);
        const Vector3 centre(0, 1.0f, discZ[i]);
        scene.AddLocalMesh(HallPart::FloorNames[i], disc, {discMaterial[i]}, MeshFrame::At(centre));
    }

    // The sphere, modelled about its centre: the part's ripple pushes each vertex along its own direction.
    {
        Model sphere = Sphere(70, 18, 12);
        SphericalUv(sphere, Vector3());
        scene.AddLocalMesh(HallPart::SphereName, sphere, {"RustSphere"}, MeshFrame::At(SphereCentre));
    }

    // The stone blocks: the altar, its step, two tombs and a coffer by the entrance.
    struct Block {
        const char* name;
        Vector3 size, base;
        int cells;
    } blocks[] = {
        {HallPart::BoxNames[0], {260, 110, 120}, AltarCentre, 2},
        {HallPart::BoxNames[1], {340, 24, 210}, AltarCentre + Vector3(0, 0, -20), 2},
        {HallPart::BoxNames[2], {90, 80, 220}, {-300, 0, 660}, 2},
        {HallPart::BoxNames[3], {90, 80, 220}, {300, 0, 660}, 2},
        {HallPart::BoxNames[4], {160, 70, 90}, {0, 0, -1080}, 1},
    };
    for (const Block& b : blocks) {
        Model box = Box(b.size, b.cells, 1, b.cells);
        box.Translate(b.base + Vector3(0, b.size.y * 0.5f, 0));
        BoxUv(box, 1.0f / 120.0f);
        scene.AddMesh(b.name, box, {"AltarStone"}, MeshFrame::At(b.base));
    }

    // ---- Paths: the camera flights, smooth through their points. ----
    scene.AddPath(HallPart::PositionPathNames[0],
                  {{0, 230, -1150}, {-120, 200, -760}, {110, 170, -300}, {-60, 190, 120}, {0, 230, 420}});
    scene.AddPath(HallPart::TargetPathNames[0],
                  {{0, 190, -600}, {0, 140, -150}, {40, 120, 250}, {0, 200, 650}, SphereCentre});
    // Across the nave before the altar, between the rows of braziers and clear of their fires.
    scene.AddPath(HallPart::PositionPathNames[1], {{-120, 150, 300}, {-40, 130, 330}, {40, 130, 330}, {120, 150, 300}});
    scene.AddPath(HallPart::PositionPathNames[2],
                  {{250, 120, 980}, {320, 420, 420}, {120, 760, -150}, {-150, 620, -700}, {-60, 300, -1100}});
    scene.AddPath(HallPart::TargetPathNames[1],
                  {SphereCentre, {0, 60, 250}, {0, 0, -260}, {0, 60, -820}, {0, 200, -200}});
    return scene.Write(outDir, error);
}

}  // namespace makedata
