// The hell scene: a domed cavern of scorched rock over a floor of lava-veined basalt. In its middle a pool of
// blood lies in a stone rim under a spot light; over it five burning rings hang one inside another and spin about
// different axes; around it five iron-bound blocks circle and bob. The path camera swings in from high above,
// round the cavern and down to the pool's edge, always looking at the space between the pool and the rings.
#include "tools/makedata/scenes/hell.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "demo/parts/hell_part.h"
#include "tools/makedata/data_file.h"
#include "tools/makedata/model.h"
#include "tools/makedata/noise.h"

namespace makedata {

namespace {

// Where things are, world units, Y up, the pool's centre at the origin.
constexpr float CaveRadius = 205.0f;          // the floor's edge, where the wall starts
const Vector3 RingCentre(0.0f, 50.0f, 0.0f);  // the rings' common pivot, the largest ring's reach over the pool
constexpr float RimWidth = 7.0f;              // the stone lip round the pool, from the blood's edge out
constexpr float BoxOrbit = 90.0f;             // distance of the blocks from the vertical axis through the pool
constexpr float BoxSize = 20.0f;

// The cavern wall's profile from the floor's edge up to the crown: (distance from the axis, height).
const std::vector<Vector2> WallProfile = {
    {200.0f, 6.0f},   {210.0f, 30.0f},  {212.0f, 55.0f}, {206.0f, 82.0f}, {194.0f, 108.0f}, {176.0f, 132.0f},
    {152.0f, 154.0f}, {122.0f, 172.0f}, {88.0f, 186.0f}, {52.0f, 196.0f}, {18.0f, 201.0f},  {0.0f, 202.0f},
};

// The height of the ceiling at distance r from the axis, from the wall's profile.
float CeilingAt(float r)
{
    for (size_t i = 1; i < WallProfile.size(); ++i) {
        const Vector2 a = WallProfile[i - 1], b = WallProfile[i];
        if (r <= a.x && r >= b.x) {
            const float t = (a.x - r) / (a.x - b.x);
            return a.y + (b.y - a.y) * t;
        }
    }
    return WallProfile.back().y;
}

// The floor's height: flat round the pool's rim, rolling further out, rising into the wall at the edge.
float FloorHeight(float x, float z)
{
    const float r = std::sqrt(x * x + z * z);
    const float roll = 5.0f * Fbm(x / 60.0f + 8.0f, z / 60.0f + 8.0f, 64, 64, 7, {3, 0.5f});
    // Under the pool the floor lies deeper than the ripple's lowest trough (1.5 at the centre).
    if (r < BloodRadius) return -2.5f;
    const float away = std::clamp((r - BloodRadius - RimWidth - 3.0f) / 40.0f, 0.0f, 1.0f);
    const float lip = std::clamp((r - 150.0f) / 55.0f, 0.0f, 1.0f);
    return -0.6f + away * (1.0f + roll) + 10.0f * lip * lip;
}

// A rock surface: every vertex pushed along the direction from `centre` (in x and z) by noise, scale `amount`.
void Roughen(Model& model, const Vector3& centre, float amount, float scale, int seed)
{
    for (ModelVertex& v : model.vertices) {
        Vector3 out(v.position.x - centre.x, 0.0f, v.position.z - centre.z);
        const float len = out.Length();
        if (len < 1e-3f) continue;
        out = out * (1.0f / len);
        const float angle = std::atan2(out.z, out.x);
        const float n = Fbm(angle / (2.0f * Pi) * 8.0f + 8.0f, v.position.y / scale + 8.0f, 8, 64, seed, {4, 0.5f});
        v.position += out * (amount * n);
    }
}

// Cavern wall and dome, seen from inside.
Model CaveShell()
{
    std::vector<Vector2> profile;  // the profile walked from the crown down, so the lathe faces the axis
    for (auto it = WallProfile.rbegin(); it != WallProfile.rend(); ++it) profile.push_back(*it);
    Model shell = Lathe(profile, 28);
    Roughen(shell, Vector3(), 16.0f, 40.0f, 11);
    shell.ScaleUv(Vector2(20.0f, 6.0f));
    return shell;
}

// The floor: a disc of rings out to the wall, its heights rolled by noise.
Model CaveFloor()
{
    Model floor = Disc(CaveRadius + 4.0f, 36, 9);
    for (ModelVertex& v : floor.vertices) v.position.y = FloorHeight(v.position.x, v.position.z);
    floor.ScaleUv(Vector2(4.0f, 4.0f));
    return floor;
}

// Stone teeth: stalactites from the ceiling and spires from the floor, each a jagged cone.
Model RockTeeth()
{
    Model teeth;
    Pcg random(1313);
    for (int i = 0; i < 14; ++i) {
        const float angle = 2.0f * Pi * (float(i) + random.Range(-0.3f, 0.3f)) / 14.0f;
        const float r = random.Range(70.0f, 175.0f);
        const float length = random.Range(25.0f, 60.0f);
        Model cone = Cone(random.Range(5.0f, 10.0f), length + 12.0f, 6, 2, false);
        Roughen(cone, Vector3(), 2.5f, 10.0f, 20 + i);
        // Upside down (a mirror in y keeps the facing), its base sunk in the ceiling.
        cone.Transform(ScaleMatrix(Vector3(1.0f, -1.0f, 1.0f)));
        const Vector3 at(r * std::cos(angle), CeilingAt(r) + 8.0f, r * std::sin(angle));
        teeth.Append(cone, TranslationMatrix(at));
    }
    for (int i = 0; i < 12; ++i) {
        const float angle = 2.0f * Pi * (float(i) + 0.5f + random.Range(-0.3f, 0.3f)) / 12.0f;
        const float r = random.Range(125.0f, 185.0f);
        const float height = random.Range(20.0f, 55.0f);
        Model spire = Cone(random.Range(6.0f, 12.0f), height, 6, 2, false);
        Roughen(spire, Vector3(), 2.5f, 10.0f, 40 + i);
        const Vector3 at(r * std::cos(angle), FloorHeight(r * std::cos(angle), r * std::sin(angle)) - 3.0f,
                         r * std::sin(angle));
        teeth.Append(spire, TranslationMatrix(at));
    }
    CylindricalUv(teeth, Vector3(), 24.0f, 1.0f / 40.0f);
    return teeth;
}

// Four columns of rock from floor to ceiling that frame the view.
Model RockColumns()
{
    Model columns;
    for (int i = 0; i < 4; ++i) {
        const float angle = 2.0f * Pi * (float(i) + 0.35f) / 4.0f;
        const float r = 178.0f;
        const Vector3 foot(r * std::cos(angle), -4.0f, r * std::sin(angle));
        const float top = CeilingAt(r) + 10.0f;
        // Thick at the foot and under the ceiling, waisted between, as stone drips and builds up.
        Model column = Lathe({{0.0f, 0.0f},
                              {24.0f, 0.0f},
                              {15.0f, 25.0f},
                              {11.0f, 0.5f * top},
                              {14.0f, 0.8f * top},
                              {26.0f, top},
                              {0.0f, top}},
                             10);
        Roughen(column, Vector3(), 5.0f, 18.0f, 60 + i);
        columns.Append(column, TranslationMatrix(foot));
    }
    CylindricalUv(columns, Vector3(), 30.0f, 1.0f / 40.0f);
    return columns;
}

// The raised stone lip round the pool. Both its walls reach down to the floor under the pool; the inner wall
// meets the blood just inside its edge, so the edge is hidden by the stone at every height of the ripple there.
Model PoolRim()
{
    const float r = BloodRadius;
    // Walked from the outside in, so the outer wall faces out, the top up and the inner wall the pool.
    Model rim = Lathe({{r + RimWidth, -3.0f},
                       {r + RimWidth - 0.8f, 1.0f},
                       {r + RimWidth - 2.4f, 1.9f},
                       {r + 1.6f, 1.8f},
                       {r + 0.2f, 1.0f},
                       {r - 0.8f, -3.0f}},
                      64);
    rim.ScaleUv(Vector2(6.0f, 1.0f));
    return rim;
}

// The pool: rings of vertices round one vertex exactly at the centre, as the ripple depends on the distance from
// the centre alone. Rings close together where the waves are high (near the centre), further apart outside;
// the number of vertices round a ring doubles as the rings widen, so no edge is longer than BloodCell.
Model BloodPool()
{
    Model pool;
    const auto uv = [](float x, float z) {
        return Vector2(0.5f + x / (2.0f * BloodRadius), 0.5f - z / (2.0f * BloodRadius));
    };
    std::vector<float> radii;
    // The first ring at 1: the ripple's height falls as 1/r, and a closer ring would stand as a spike.
    for (float r = 1.0f; r < BloodRadius - 1e-3f; r += r < 6.0f ? 0.35f : 0.8f) radii.push_back(r);
    radii.push_back(BloodRadius);

    // Faces up: corners turning so that (b - a) x (c - a) points along +y.
    const auto face = [&](int a, int b, int c) {
        const Vector3 pa = pool.vertices[a].position, pb = pool.vertices[b].position, pc = pool.vertices[c].position;
        if ((pb - pa).Cross(pc - pa).y > 0.0f)
            pool.AddTriangle(a, b, c);
        else
            pool.AddTriangle(a, c, b);
    };
    std::vector<int> inner = {pool.AddVertex(Vector3(), uv(0.0f, 0.0f))};
    int innerCount = 1;
    for (float r : radii) {
        int count = 12;
        while (2.0f * Pi * r / float(count) > 1.0f) count *= 2;  // with the rings 0.8 apart, edges under BloodCell
        std::vector<int> ring;
        for (int k = 0; k < count; ++k) {
            const float a = 2.0f * Pi * float(k) / float(count);
            const float x = r * std::cos(a), z = r * std::sin(a);
            ring.push_back(pool.AddVertex(Vector3(x, 0.0f, z), uv(x, z)));
        }
        if (innerCount == 1) {
            for (int k = 0; k < count; ++k) face(inner[0], ring[k], ring[(k + 1) % count]);
        } else {
            // Zip the two rings together by angle: each step advances the ring whose next vertex comes first.
            int i = 0, j = 0;
            while (i < innerCount || j < count) {
                const float nextInner = float(i + 1) / float(innerCount), nextOuter = float(j + 1) / float(count);
                if (j < count && (i >= innerCount || nextOuter <= nextInner)) {
                    face(inner[i % innerCount], ring[j], ring[(j + 1) % count]);
                    ++j;
                } else {
                    face(inner[i], ring[j % count], inner[(i + 1) % innerCount]);
                    ++i;
                }
            }
        }
        inner = ring;
        innerCount = count;
    }
    return pool;
}

// An iron-bound block, its pivot at its centre.
Model IronBlock() { return Box(Vector3(BoxSize, BoxSize, BoxSize)); }

// A burning ring about the Y axis through its pivot; the lettering runs round it `repeats` times.
Model BurningRing(float radius, float thickness, int repeats)
{
    Model ring = Torus(radius, thickness, 36, 6);
    ring.ScaleUv(Vector2(float(repeats), 1.0f));
    return ring;
}

// A frame turned by Euler angles about X, Y, Z, at `origin`.
MeshFrame TurnedFrame(const Vector3& origin, float ax, float ay, float az)
{
    Matrix4 m;
    m.SetRotation(ax, ay, az);
    MeshFrame f = MeshFrame::At(origin);
    f.xAxis = Vector3(m.m[0][0], m.m[0][1], m.m[0][2]);
    f.yAxis = Vector3(m.m[1][0], m.m[1][1], m.m[1][2]);
    f.zAxis = Vector3(m.m[2][0], m.m[2][1], m.m[2][2]);
    return f;
}

}  // namespace

SceneBuilder BuildHellScene()
{
    SceneBuilder scene(SceneName(HellPart::SceneFile));
    scene.SetAmbient({0.10f, 0.03f, 0.03f});

    scene.AddMaterial(MaterialSpec("cave rock", {0.85f, 0.6f, 0.55f}).Texture("hell/rock.jpg"));
    scene.AddMaterial(MaterialSpec("lava floor", {0.9f, 0.7f, 0.6f}).Texture("hell/lavafloor.jpg").Glowing(0.5f));
    scene.AddMaterial(MaterialSpec("rim stone", {0.9f, 0.75f, 0.7f}).Texture("hell/rim.jpg"));
    // The pool burns: it glows by itself, so it reads from across the cavern, and the spot's highlights run on
    // its ripples.
    scene.AddMaterial(MaterialSpec("blood", {1.0f, 1.0f, 1.0f})
                          .Texture("hell/blood.jpg")
                          .Ambient({0.6f, 0.2f, 0.2f})
                          .Shiny({1.0f, 0.8f, 0.6f}, 30, 1.0f)
                          .Glowing(0.6f));
    scene.AddMaterial(MaterialSpec("iron", {0.8f, 0.7f, 0.65f})
                          .Texture("hell/iron.jpg")
                          .Shiny({0.5f, 0.35f, 0.3f}, 20)
                          .Glowing(0.5f));
    scene.AddMaterial(
        MaterialSpec("burning ring", {1.0f, 0.8f, 0.7f}).Texture("hell/ring.jpg").Glowing(0.8f).SeeThrough(0.15f));
    scene.AddMaterial(MaterialSpec("helper", {0.2f, 0.8f, 0.2f}));

    // The path camera first: the part flies it along "CamPath" and keeps its target, between the pool and the
    // rings' pivot, with a lens wide enough to hold the whole of the rings from inside the blocks' orbit.
    // Seven legs of about 4.3 s each: down from high above the far side, round the cavern outside the blocks'
    // orbit, in under them while they are at the top of their bob (about 14 s), and low round the pool inside
    // their orbit, outside the rings' reach.
    const std::vector<Vector3> flight = {
        {-40.0f, 125.0f, -140.0f}, {60.0f, 100.0f, -125.0f}, {125.0f, 70.0f, -45.0f}, {98.0f, 58.0f, 48.0f},
        {40.0f, 32.0f, 50.0f},     {-40.0f, 24.0f, 50.0f},   {-63.0f, 20.0f, -12.0f}, {-38.0f, 28.0f, -50.0f},
    };
    const Vector3 lookAt(0.0f, 42.0f, 0.0f);
    scene.AddCamera("Camera01", flight.front(), lookAt, 22.0f);
    // The credits are read over these two: low across the pool up to the rings, and down on to the pool.
    scene.AddCamera(HellPart::CloseCameraNames[0], Vector3(-52.0f, 8.0f, -34.0f), Vector3(0.0f, 45.0f, 0.0f), 22.0f);
    scene.AddCamera(HellPart::CloseCameraNames[1], Vector3(58.0f, 60.0f, 66.0f), Vector3(0.0f, 28.0f, 0.0f), 22.0f);
    scene.AddPath(HellPart::CamPathName, flight);

    // Lights. The pool's spot first, so the scene sends it as device light 0 like the part does for the pool.
    scene.AddSpot(HellPart::PoolLightName, Vector3(0.0f, 110.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f), {1.0f, 0.82f, 0.7f},
                  60.0f, 110.0f, 0.5f);
    scene.AddOmni(HellPart::FillLightName, Vector3(0.0f, 30.0f, 0.0f),
                  {1.0f, 0.9f, 0.8f});  // the work light, kept dark
    scene.AddOmni("Omni02", Vector3(-120.0f, 10.0f, 60.0f), {1.0f, 0.25f, 0.05f}, 0.8f);
    scene.AddOmni("Omni03", Vector3(130.0f, 25.0f, -40.0f), {1.0f, 0.45f, 0.12f}, 0.6f);
    scene.AddOmni("Omni04", Vector3(0.0f, 190.0f, 0.0f), {0.35f, 0.08f, 0.12f});

    scene.AddMesh("Cave", CaveShell(), {"cave rock"});
    scene.AddMesh("Floor", CaveFloor(), {"lava floor"});
    scene.AddMesh("Teeth", RockTeeth(), {"cave rock"});
    scene.AddMesh("Columns", RockColumns(), {"cave rock"});
    scene.AddMesh("Rim", PoolRim(), {"rim stone"});

    // The blocks round the pool, each turned a little on its pivot; the part moves them up and down by 54 units
    // from these heights, so they clear the floor at the bottom and the ceiling at the top.
    const float heights[HellPart::BoxCount] = {76.0f, 86.0f, 80.0f, 92.0f, 83.0f};
    for (int i = 0; i < HellPart::BoxCount; ++i) {
        const float angle = 2.0f * Pi * float(i) / 5.0f + 0.5f;
        const Vector3 at(BoxOrbit * std::cos(angle), heights[i], BoxOrbit * std::sin(angle));
        const MeshFrame frame = TurnedFrame(at, 0.25f * float(i % 3) - 0.2f, angle, 0.15f * float(i % 2));
        scene.AddLocalMesh(HellPart::BoxStem + std::string("0") + std::to_string(i + 1), IronBlock(), {"iron"}, frame);
        // The helpers the part never draws: a marker under each block.
        scene.AddLocalMesh(HellPart::HelperStem + std::to_string(i + 1), Box(Vector3(2.0f, 2.0f, 2.0f)), {"helper"},
                           MeshFrame::At(Vector3(at.x, 1.0f, at.z)));
    }

    // The rings, one inside another on one pivot, with identity frames: the part's turns are about the pivot.
    const float radii[HellPart::TubeCount] = {13.0f, 16.5f, 20.0f, 23.5f, 27.0f};
    for (int i = 0; i < HellPart::TubeCount; ++i) {
        scene.AddLocalMesh(HellPart::TubeStem + std::string("0") + std::to_string(i + 1),
                           BurningRing(radii[i], 1.2f + 0.05f * float(i), 2 + i / 2), {"burning ring"},
                           MeshFrame::At(RingCentre));
    }

    scene.AddLocalMesh(HellPart::BloodName, BloodPool(), {"blood"}, MeshFrame::At(Vector3()));
    return scene;
}

bool WriteHellScene(const std::string& outDir, std::string& error)
{
    return BuildHellScene().Write(outDir, error) && WriteHellPictures(outDir, error);
}

}  // namespace makedata
