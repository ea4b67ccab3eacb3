#include "tools/makedata/scenes/graveyard.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "demo/parts/graveyard_part.h"
#include "tools/makedata/data_file.h"
#include "tools/makedata/ground.h"
#include "tools/makedata/model.h"
#include "tools/makedata/noise.h"
#include "tools/makedata/plants.h"
#include "tools/makedata/scene_kit.h"

namespace makedata {

bool WriteGraveyardPictures(const std::string& outDir, std::string& error);

namespace {

// The walled ground: x from -FenceX to FenceX, z from FenceSouth to FenceNorth; the gate in the south wall.
constexpr float FenceX = 1800.0f;
constexpr float FenceSouth = -1800.0f;
constexpr float FenceNorth = 2200.0f;
constexpr float GateHalf = 140.0f;

// The crypt at the north end, its front facing the gate.
constexpr float CryptFront = 1550.0f;
constexpr float CryptHalfWidth = 260.0f;
constexpr float CryptDepth = 560.0f;
constexpr float CryptWall = 380.0f;

// A tenth of the wisp lights' reach: the cell size of surfaces a wisp can light.
constexpr float LitCell = GraveyardPart::WispRange / 10.0f;
constexpr float SkyRadius = 40000.0f;

// ---- Ground ------------------------------------------------------------------------------------------------------

// Gently uneven inside the wall, rising into low hills outside it.
float GroundHeight(float x, float z)
{
    float h = 7.0f * Perlin(x / 600.0f, z / 600.0f, 64, 64, 11);
    const float outside =
        std::max(std::fabs(x) - (FenceX + 150.0f), std::max(FenceSouth - 150.0f - z, z - FenceNorth - 150.0f));
    if (outside > 0.0f) {
        const float k = std::min(outside / 1100.0f, 1.0f);
        h += k * k * (3.0f - 2.0f * k) * (240.0f + 140.0f * Perlin(x / 900.0f, z / 900.0f, 64, 64, 12));
    }
    return h;
}

Vector3 OnGround(float x, float z, float above = 0.0f) { return Vector3(x, GroundHeight(x, z) + above, z); }

// The ground: cells of LitCell where a wisp's light can fall, growing with the distance from the wisps' loops, at
// most 100 units near the look-at point's path (the fourth light reaches 1000), 400 inside the wall and 1600 beyond.
Model BuildGround(const std::vector<std::vector<Vector3>>& wispLoops, const std::vector<Vector3>& lookPath)
{
    auto desired = [&](float x0, float z0, float size) {
        const float cx = x0 + size * 0.5f, cz = z0 + size * 0.5f, r = size * 0.7072f;
        float wisp = 1e30f;
        for (const auto& loop : wispLoops) wisp = std::min(wisp, DistanceToPolyline(loop, cx, cz));
        wisp -= r;
        // A wisp at head height lights the ground out to about 200 units from below it.
        float cell = wisp < 200.0f ? LitCell : LitCell + (wisp - 200.0f);
        if (DistanceToPolyline(lookPath, cx, cz) - r < 700.0f) cell = std::min(cell, 100.0f);
        const bool inside =
            std::fabs(cx) - r < FenceX + 200.0f && cz + r > FenceSouth - 200.0f && cz - r < FenceNorth + 200.0f;
        return std::min(cell, inside ? 400.0f : 1600.0f);
    };
    const AdaptiveGround ground(-3200.0f, -3200.0f, 6400.0f, LitCell, desired,
                                [](float x, float z) { return OnGround(x, z); });
    return ground.Build(350.0f);
}

// ---- Small modelling helpers ----------------------------------------------------------------------------------

int Cells(float length, float cell) { return CellsAtMost(length, cell); }

// A headstone's front picture on its front face only (0..1 across it), the stone texture elsewhere.
Model Headstone(float w, float h, float t)
{
    Model m = Block(w, h, t, LitCell, 1.0f / 120.0f);
    // The front face (the first panel) shows the whole epitaph picture.
    const int frontVerts = (Cells(w, LitCell) + 1) * (Cells(h, LitCell) + 1);
    for (int i = 0; i < frontVerts; ++i) {
        const Vector3& p = m.vertices[i].position;
        m.vertices[i].uv = Vector2(p.x / w + 0.5f, 1.0f - p.y / h);
    }
    return m;
}

Matrix4 Placement(const Vector3& at, float yaw, float tiltX, float tiltZ)
{
    Matrix4 m = RotationYMatrix(yaw);
    Matrix4 rx;
    rx.Rotate(tiltX, 0.0f, tiltZ);
    return rx * m * TranslationMatrix(at);
}

// ---- The graves ----------------------------------------------------------------------------------------------

struct Graves {
    Model headstones;  // slabs with epitaphs
    Model stone;       // crosses, caps, obelisks, ledgers
    Model wax;         // candles
    Model flames;      // their flames
};

void AddCandles(Graves& g, const Vector3& base, Pcg& rng)
{
    const int count = 2 + rng.Below(2);
    for (int i = 0; i < count; ++i) {
        const float h = rng.Range(10.0f, 22.0f);
        const Vector3 at = base + Vector3(rng.Range(-14.0f, 14.0f), 0.0f, rng.Range(-6.0f, 6.0f));
        Model candle = Cylinder(2.6f, h, 6, 1, false, true);
        g.wax.Append(candle, TranslationMatrix(at));
        Model flame = Sphere(1.0f, 6, 4);
        flame.Scale({1.8f, 4.5f, 1.8f});
        g.flames.Append(flame, TranslationMatrix(at + Vector3(0.0f, h + 4.0f, 0.0f)));
    }
}

void AddGrave(Graves& g, float x, float z, int kind, Pcg& rng, bool candles)
{
    const float yaw = rng.Range(-0.12f, 0.12f);
    const float tiltX = rng.Range(-0.08f, 0.1f), tiltZ = rng.Range(-0.07f, 0.07f);
    const Vector3 at = OnGround(x, z, -8.0f);
    const Matrix4 place = Placement(at, yaw, tiltX, tiltZ);
    const float w = rng.Range(52.0f, 70.0f);
    switch (kind) {
    case 0:    // round-topped headstone
    case 1: {  // pointed (gothic) headstone
        const float h = rng.Range(70.0f, 100.0f), t = 13.0f;
        g.headstones.Append(Headstone(w, h, t), place);
        Model top;
        if (kind == 0) {
            std::vector<Vector2> arc;
            for (int i = 0; i <= 10; ++i) {
                const float a = Pi * float(i) / 10.0f;
                arc.push_back({w * 0.5f * std::cos(a), w * 0.5f * std::sin(a)});
            }
            top = Extrude(arc, t);
            top.Translate({0.0f, h, -t * 0.5f});
        } else {
            top = Extrude(
                {{-w * 0.5f, 0}, {w * 0.5f, 0}, {w * 0.3f, w * 0.32f}, {0, w * 0.58f}, {-w * 0.3f, w * 0.32f}}, t);
            top.Translate({0.0f, h, -t * 0.5f});
        }
        BoxUv(top, 1.0f / 120.0f);
        g.stone.Append(top, place);
        break;
    }
    case 2:
    case 3: {  // a cross, the second kind ringed
        const float h = rng.Range(120.0f, 165.0f);
        Model cross = Block(15.0f, h, 13.0f, LitCell, 1.0f / 120.0f);
        Model arm = Block(w, 15.0f, 13.0f, LitCell, 1.0f / 120.0f);
        arm.Translate({0.0f, h * 0.68f, 0.0f});
        cross.Append(arm);
        if (kind == 3) {
            Model ring = Torus(w * 0.27f, 3.2f, 14, 4);
            ring.RotateX(Pi * 0.5f).Translate({0.0f, h * 0.68f + 7.5f, 0.0f});
            BoxUv(ring, 1.0f / 120.0f);
            cross.Append(ring);
        }
        Model foot = Block(40.0f, 18.0f, 30.0f, LitCell, 1.0f / 120.0f);
        cross.Append(foot);
        g.stone.Append(cross, place);
        break;
    }
    case 4: {  // obelisk on a plinth
        Model plinth = Block(62.0f, 40.0f, 62.0f, LitCell, 1.0f / 120.0f);
        Model shaft = Cylinder(26.0f, 170.0f, 4, 6, false, false, 17.0f);
        shaft.RotateY(Pi * 0.25f).Translate({0.0f, 40.0f, 0.0f});
        Model tip = Cone(17.0f, 26.0f, 4, 1, false);
        tip.RotateY(Pi * 0.25f).Translate({0.0f, 210.0f, 0.0f});
        BoxUv(shaft, 1.0f / 120.0f);
        BoxUv(tip, 1.0f / 120.0f);
        plinth.Append(shaft).Append(tip);
        g.stone.Append(plinth, place);
        break;
    }
    default: {  // a broken stump of a headstone
        const float h = rng.Range(30.0f, 45.0f);
        g.headstones.Append(Headstone(w, h, 13.0f), place);
        break;
    }
    }
    // A ledger slab over most graves, lying in front of the stone.
    if (kind != 4 && rng.Uniform() < 0.6f) {
        Model ledger = Block(w + 6.0f, 10.0f, 150.0f, LitCell * 1.6f, 1.0f / 120.0f);
        ledger.Translate({0.0f, 0.0f, -88.0f});
        g.stone.Append(ledger, Placement(OnGround(x, z, -4.0f), yaw, 0.0f, 0.0f));
    }
    if (candles) AddCandles(g, OnGround(x, z, 0.0f) + Vector3(0.0f, 4.0f, -40.0f), rng);
}

Graves BuildGraves()
{
    Graves g;
    Pcg rng(1867);
    const float rows[] = {-1320.0f, -880.0f, -440.0f, 0.0f, 440.0f, 880.0f};
    int n = 0;
    for (float z : rows)
        for (int side = -1; side <= 1; side += 2)
            for (int k = 0; k < 5; ++k) {
                const float x = side * (330.0f + 270.0f * float(k)) + rng.Range(-40.0f, 40.0f);
                const float zz = z + rng.Range(-50.0f, 50.0f);
                // Room for the trees and a gap here and there.
                if ((x < -850 && x > -1350 && zz > 700) || (x > 1000 && x < 1450 && zz > -500 && zz < -100)) continue;
                if (rng.Uniform() < 0.12f) continue;
                const int kinds[] = {0, 1, 0, 2, 1, 3, 0, 5, 2, 4, 1, 0};
                const int kind = kinds[((n * 7 + k * 3 + int(z)) % 12 + 12) % 12];  // rows before 0 give negative sums
                AddGrave(g, x, zz, kind, rng, n % 9 == 2);
                ++n;
            }
    return g;
}

// ---- The crypt -----------------------------------------------------------------------------------------------

struct Crypt {
    Model masonry;
    Model door;
    Model lampFrame;
    Model lampGlass;
};

Crypt BuildCrypt()
{
    Crypt c;
    const float base = GroundHeight(0.0f, CryptFront) - 10.0f;
    const float x = CryptHalfWidth, z0 = CryptFront, z1 = CryptFront + CryptDepth, top = base + CryptWall;
    const float uv = 1.0f / 260.0f;
    Model& m = c.masonry;
    // Walls: the front finely (the last wisp circles before it), the sides and back coarser.
    m.Append(PanelPerUnit({x, base, z0}, {-2 * x, 0, 0}, {0, CryptWall, 0}, 13, 10, {0, 0, -1}, uv));
    m.Append(PanelPerUnit({-x, base, z0}, {0, 0, CryptDepth}, {0, CryptWall, 0}, 6, 4, {-1, 0, 0}, uv));
    m.Append(PanelPerUnit({x, base, z0}, {0, 0, CryptDepth}, {0, CryptWall, 0}, 6, 4, {1, 0, 0}, uv));
    m.Append(PanelPerUnit({-x, base, z1}, {2 * x, 0, 0}, {0, CryptWall, 0}, 2, 2, {0, 0, 1}, uv));
    // Plinth and cornice bands.
    Model plinth = Block(2 * x + 30, 40, CryptDepth + 30, 60, uv);
    m.Append(plinth, TranslationMatrix({0, base, z0 + CryptDepth * 0.5f}));
    Model cornice = Block(2 * x + 36, 22, CryptDepth + 36, 60, uv);
    m.Append(cornice, TranslationMatrix({0, top, z0 + CryptDepth * 0.5f}));
    // The steep roof and its front gable.
    const float eave = top + 22, ridge = eave + 300, ox = x + 30, fz = z0 - 18, bz = z1 + 18;
    m.Append(PanelPerUnit({-ox, eave, fz}, {0, 0, bz - fz}, {ox, ridge - eave, 0}, 6, 5, {-1, 1, 0}, uv));
    m.Append(PanelPerUnit({ox, eave, fz}, {0, 0, bz - fz}, {-ox, ridge - eave, 0}, 6, 5, {1, 1, 0}, uv));
    m.Append(TrianglePanel({ox, eave, fz}, {-ox, eave, fz}, {0, ridge, fz}, 8, {0, 0, -1}, uv));
    m.Append(TrianglePanel({-ox, eave, bz}, {ox, eave, bz}, {0, ridge, bz}, 2, {0, 0, 1}, uv));
    // A stone cross on the gable.
    Model cross = Block(18, 110, 16, 40, uv);
    Model arm = Block(64, 18, 16, 40, uv);
    arm.Translate({0, 68, 0});
    cross.Append(arm);
    m.Append(cross, TranslationMatrix({0, ridge - 6, fz + 4}));
    // Pinnacles at the front corners.
    for (int side = -1; side <= 1; side += 2) {
        Model shaft = Block(56, CryptWall + 120, 56, 60, uv);
        Model spire = Cone(40, 150, 4, 2, false);
        spire.RotateY(Pi * 0.25f).Translate({0, CryptWall + 120, 0});
        BoxUv(spire, uv);
        shaft.Append(spire);
        m.Append(shaft, TranslationMatrix({side * (x + 20), base, z0 - 8}));
    }
    // The doorway: a pointed arch of moulded stone round an iron-bound door, three steps up to it.
    const std::vector<Vector3> arch = ArchCurve(95, 190, 300, 0, 8);
    Model moulding = Sweep(CircleProfile(11, 5), arch, {}, false, false, 1.0f / 100.0f);
    m.Append(moulding, TranslationMatrix({0, base + 40, z0 - 9}));
    std::vector<Vector2> outline;
    for (const Vector3& p : arch) outline.push_back({p.x, p.y});
    Model door = Extrude(outline, 6);
    PlanarUv(door, {1.0f / 190.0f, 0, 0}, {0, -1.0f / 300.0f, 0});
    c.door.Append(door, TranslationMatrix({0, base + 40, z0 - 6}));
    for (int s = 0; s < 3; ++s) {
        Model step = Block(300 - s * 40, 16, 70 - s * 16, 50, uv);
        m.Append(step, TranslationMatrix({0, base + 10 + s * 15, z0 - 40 + s * 12}));
    }
    // A lantern on an iron bracket beside the door.
    const Vector3 lamp(-170.0f, base + 270.0f, z0 - 34.0f);
    Model bracket = Block(6, 6, 34, 30, 0);
    c.lampFrame.Append(bracket, TranslationMatrix(lamp + Vector3(0, 26, 17)));
    Model cap = Cone(16, 16, 4, 1, true);
    cap.RotateY(Pi * 0.25f);
    c.lampFrame.Append(cap, TranslationMatrix(lamp + Vector3(0, 22, 0)));
    Model bottom = Block(20, 4, 20, 30, 0);
    c.lampFrame.Append(bottom, TranslationMatrix(lamp + Vector3(0, -4, 0)));
    Model glass = Cylinder(8, 22, 6, 1, false, false);
    c.lampGlass.Append(glass, TranslationMatrix(lamp));
    return c;
}

Vector3 CryptLampPosition()
{
    return Vector3(-170.0f, GroundHeight(0.0f, CryptFront) - 10.0f + 281.0f, CryptFront - 34.0f);
}

// ---- Fence and gate -----------------------------------------------------------------------------------------

struct Fence {
    Model iron;
    Model posts;
};

void AddBar(Model& m, const Vector3& foot, float h)
{
    // A three-sided bar with a spear tip: seen from any side.
    Model bar = Cylinder(2.2f, h, 3, 1, false, false);
    Model tip = Cone(4.5f, 16.0f, 3, 1, true);
    tip.Translate({0, h, 0});
    bar.Append(tip);
    m.Append(bar, TranslationMatrix(foot));
}

void AddFenceRun(Fence& f, const Vector3& a, const Vector3& b)
{
    const Vector3 d = b - a;
    const float len = std::sqrt(d.x * d.x + d.z * d.z);
    const int bars = std::max(1, int(len / 52.0f));
    for (int i = 1; i < bars; ++i) {
        const float t = float(i) / float(bars);
        const float x = a.x + d.x * t, z = a.z + d.z * t;
        AddBar(f.iron, OnGround(x, z, -6.0f), 150.0f);
    }
    // Two rails along the run, and a stone post at its start.
    const float yaw = std::atan2(d.x, d.z);
    for (float y : {28.0f, 128.0f}) {
        Model rail = Block(4.0f, 4.0f, len, 1e6f, 0.0f);
        const Vector3 mid = OnGround((a.x + b.x) * 0.5f, (a.z + b.z) * 0.5f, y);
        f.iron.Append(rail, RotationYMatrix(yaw) * TranslationMatrix(mid));
    }
    Model post = Block(34, 190, 34, 1e6f, 1.0f / 120.0f);
    Model cap = Cone(28, 22, 4, 1, true);
    cap.RotateY(Pi * 0.25f).Translate({0, 190, 0});
    BoxUv(cap, 1.0f / 120.0f);
    post.Append(cap);
    f.posts.Append(post, TranslationMatrix(OnGround(a.x, a.z, -10.0f)));
}

Fence BuildFence()
{
    Fence f;
    auto run = [&](float x0, float z0, float x1, float z1, float step) {
        const float len = std::sqrt((x1 - x0) * (x1 - x0) + (z1 - z0) * (z1 - z0));
        const int n = std::max(1, int(std::round(len / step)));
        for (int i = 0; i < n; ++i) {
            const float a = float(i) / float(n), b = float(i + 1) / float(n);
            AddFenceRun(f, {x0 + (x1 - x0) * a, 0, z0 + (z1 - z0) * a}, {x0 + (x1 - x0) * b, 0, z0 + (z1 - z0) * b});
        }
    };
    const float gx = GateHalf + 40.0f;
    run(-gx, FenceSouth, -FenceX, FenceSouth, 400.0f);
    run(-FenceX, FenceSouth, -FenceX, FenceNorth, 400.0f);
    run(-FenceX, FenceNorth, FenceX, FenceNorth, 400.0f);
    run(FenceX, FenceNorth, FenceX, FenceSouth, 400.0f);
    run(FenceX, FenceSouth, gx, FenceSouth, 400.0f);
    // Gate pillars, an iron arch with a cross over the way in, and the two gate wings swung open.
    for (int side = -1; side <= 1; side += 2) {
        Model pillar = Block(64, 270, 64, 45, 1.0f / 120.0f);
        Model cap = Cone(52, 60, 4, 1, true);
        cap.RotateY(Pi * 0.25f).Translate({0, 270, 0});
        Model ball = Sphere(14, 8, 5);
        ball.Translate({0, 336, 0});
        BoxUv(cap, 1.0f / 120.0f);
        BoxUv(ball, 1.0f / 120.0f);
        pillar.Append(cap).Append(ball);
        f.posts.Append(pillar, TranslationMatrix(OnGround(side * gx, FenceSouth, -10.0f)));
        // The wing hangs on the pillar and stands swung inward, 70 degrees from the wall.
        const Vector3 hinge(side * (gx - 34.0f), 0.0f, FenceSouth);
        const Vector3 swing(-side * std::cos(1.22f), 0.0f, std::sin(1.22f));
        for (int i = 0; i < 5; ++i) {
            const Vector3 p = hinge + swing * (16.0f + 26.0f * float(i));
            AddBar(f.iron, OnGround(p.x, p.z, -4.0f), 185.0f - 6.0f * float(i));
        }
    }
    std::vector<Vector3> arc;
    for (int i = 0; i <= 16; ++i) {
        const float a = Pi * float(i) / 16.0f;
        arc.push_back(OnGround(0.0f, FenceSouth, 0.0f) +
                      Vector3(-gx * std::cos(a), 300.0f + 90.0f * std::sin(a), 0.0f));
    }
    f.iron.Append(Sweep(CircleProfile(3.5f, 4), arc, {}, true, true));
    Model cross = Block(5, 70, 5, 1e6f, 0);
    Model arm = Block(36, 5, 5, 1e6f, 0);
    arm.Translate({0, 46, 0});
    cross.Append(arm);
    f.iron.Append(cross, TranslationMatrix(OnGround(0.0f, FenceSouth, 390.0f)));
    return f;
}

// ---- Sky --------------------------------------------------------------------------------------------------------

Vector3 MoonDirection() { return Vector3(-0.16f, 0.3f, 1.0f).Normalized(); }

// A square facing the centre of the sky at `dir`, `size` across, its texture the atlas cell `cell` of `cells`.
void SkySquare(Model& m, const Vector3& dir, float distance, float size, int cell, int cells)
{
    const Vector3 c = dir * distance;
    Vector3 side = Vector3(0, 1, 0).Cross(dir);
    if (side.Length() < 1e-3f) side = Vector3(1, 0, 0);
    side = side.Normalized();
    const Vector3 up = dir.Cross(side).Normalized();
    const float h = size * 0.5f, u0 = float(cell) / float(cells), u1 = float(cell + 1) / float(cells);
    const int a = m.AddVertex(c - side * h - up * h, {u0, 1.0f});
    const int b = m.AddVertex(c + side * h - up * h, {u1, 1.0f});
    const int cc = m.AddVertex(c + side * h + up * h, {u1, 0.0f});
    const int d = m.AddVertex(c - side * h + up * h, {u0, 0.0f});
    // Facing the centre (-dir).
    const Vector3 n =
        (m.vertices[b].position - m.vertices[a].position).Cross(m.vertices[cc].position - m.vertices[a].position);
    if (n.Dot(dir) < 0.0f)
        m.AddQuad(a, b, cc, d);
    else
        m.AddQuad(a, d, cc, b);
}

Model BuildStars()
{
    Model m;
    Pcg rng(4242);
    const Vector3 moon = MoonDirection();
    // The band of the galaxy: a great circle tilted across the sky.
    const Vector3 bandNormal = Vector3(0.55f, 0.45f, -0.7f).Normalized();
    int made = 0;
    for (int tries = 0; made < 750 && tries < 20000; ++tries) {
        Vector3 d(rng.Range(-1, 1), rng.Range(0.03f, 1.0f), rng.Range(-1, 1));
        if (d.Length() > 1.0f || d.Length() < 0.1f) continue;
        d = d.Normalized();
        if (d.y < 0.035f) continue;
        if (d.Dot(moon) > 0.994f) continue;  // washed out round the moon
        const float band = std::fabs(d.Dot(bandNormal));
        // Three in four stars fall near the band; the rest anywhere.
        if (made % 4 != 0 && band > 0.12f) continue;
        const float r = rng.Uniform();
        const int cell = r < 0.05f ? 0 : r < 0.2f ? 1 : r < 0.45f ? 2 : 3;
        const float size = (cell == 0   ? 170.0f
                            : cell == 1 ? 120.0f
                            : cell == 2 ? 95.0f
                                        : 80.0f) *
                           rng.Range(0.85f, 1.15f);
        SkySquare(m, d, SkyRadius, size, cell, 4);
        ++made;
    }
    return m;
}

Model BuildMoon()
{
    // One disc for the moon and its halo: the picture holds both on black.
    Model m = Disc(2600.0f, 32, 1);
    const Vector3 dir = MoonDirection();
    Vector3 side = Vector3(0, 1, 0).Cross(dir).Normalized();
    const Vector3 up = dir.Cross(side).Normalized();
    // The disc lies in XZ facing +y; turn it to face the centre (-dir), its picture upright.
    m.Transform(FrameMatrix(side * -1.0f, dir * -1.0f, up * -1.0f, dir * (SkyRadius * 0.92f)));
    return m;
}

// Low hills far round the graveyard, where the stars end.
Model BuildHills()
{
    Model m;
    const int n = 96;
    const float r = 9200.0f;
    std::vector<int> top, bottom;
    for (int i = 0; i <= n; ++i) {
        const float a = 2.0f * Pi * float(i % n) / float(n);
        const float h =
            420.0f + 330.0f * Perlin(float(i % n) / 12.0f, 0.5f, 8, 8, 21) + 160.0f * std::sin(a * 3.0f + 1.0f);
        const Vector3 p(std::cos(a) * r, 0.0f, 200.0f + std::sin(a) * r);
        top.push_back(m.AddVertex(p + Vector3(0, h, 0)));
        bottom.push_back(m.AddVertex(p + Vector3(0, -250, 0)));
    }
    for (int i = 0; i < n; ++i) {
        // Facing the centre.
        const Vector3 a = m.vertices[bottom[i]].position, b = m.vertices[bottom[i + 1]].position,
                      c = m.vertices[top[i + 1]].position;
        const Vector3 nrm = (b - a).Cross(c - a);
        const Vector3 inward = Vector3(0, 0, 200) - a;
        if (nrm.Dot(inward) > 0)
            m.AddQuad(bottom[i], bottom[i + 1], top[i + 1], top[i]);
        else
            m.AddQuad(bottom[i], top[i], top[i + 1], bottom[i + 1]);
    }
    return m;
}

// ---- Paths -------------------------------------------------------------------------------------------------------

// A closed loop at head height: a wobbly ellipse sampled evenly, its first point repeated last. Starting where the
// neighbours on both sides are equally spaced keeps the joint smooth.
std::vector<Vector3> WispLoop(const Vector3& centre, float rx, float rz, float turn, int seed)
{
    std::vector<Vector3> pts;
    const int n = 14;
    for (int i = 0; i < n; ++i) {
        const float a = 2.0f * Pi * float(i) / float(n);
        const float wobble = 1.0f + 0.22f * Perlin(float(i) * 4.0f / float(n), 0.3f, 4, 4, seed);
        const float x = std::cos(a) * rx * wobble, z = std::sin(a) * rz * wobble;
        const float px = centre.x + x * std::cos(turn) - z * std::sin(turn);
        const float pz = centre.z + x * std::sin(turn) + z * std::cos(turn);
        const float y = centre.y + 22.0f * std::sin(a * 2.0f + float(seed));
        pts.push_back(Vector3(px, GroundHeight(px, pz) + y, pz));
    }
    pts.push_back(pts.front());
    return pts;
}

std::vector<Vector3> FlightPath()
{
    return {
        OnGround(40, -2750, 165), OnGround(20, -2250, 168),  OnGround(0, -1800, 170),   OnGround(30, -1300, 170),
        OnGround(50, -800, 172),  OnGround(-40, -300, 175),  OnGround(-260, 220, 180),  OnGround(-560, 520, 185),
        OnGround(-700, 830, 185), OnGround(-560, 1040, 180), OnGround(-280, 1000, 175), OnGround(-50, 900, 170),
        OnGround(0, 870, 170),
    };
}

std::vector<Vector3> LookPath()
{
    return {
        OnGround(0, -1900, 150),  OnGround(0, -1400, 140),  OnGround(20, -900, 135),  OnGround(0, -400, 130),
        OnGround(-180, 120, 140), OnGround(-560, 560, 130), OnGround(-600, 800, 110), OnGround(-260, 1470, 200),
        OnGround(-80, 1475, 195), OnGround(0, 1470, 190),
    };
}

}  // namespace

std::vector<std::vector<Vector3>> GraveyardWispLoops()
{
    return {
        WispLoop({-200.0f, 155.0f, -820.0f}, 340.0f, 190.0f, 0.15f, 31),
        WispLoop({380.0f, 160.0f, 80.0f}, 290.0f, 230.0f, -0.3f, 32),
        WispLoop({-180.0f, 150.0f, 1180.0f}, 360.0f, 200.0f, 0.05f, 33),
    };
}

bool WriteGraveyardScene(const std::string& outDir, std::string& error)
{
    if (!WriteGraveyardPictures(outDir, error)) return false;

    SceneBuilder b(SceneName(GraveyardPart::SceneFile));
    b.SetAmbient({0.2f, 0.21f, 0.3f});
    b.AddMaterial(MaterialSpec("Earth", {0.8f, 0.82f, 0.84f}).Texture("graveyard/ground.jpg"));
    b.AddMaterial(MaterialSpec("Epitaph", {0.75f, 0.75f, 0.74f}).Texture("graveyard/headstone.jpg"));
    b.AddMaterial(MaterialSpec("Granite", {0.7f, 0.7f, 0.7f}).Texture("graveyard/stone.jpg"));
    b.AddMaterial(MaterialSpec("Masonry", {0.72f, 0.74f, 0.78f}).Texture("graveyard/crypt.jpg"));
    b.AddMaterial(MaterialSpec("Iron", {0.16f, 0.16f, 0.18f}).Shiny({0.5f, 0.5f, 0.6f}, 30, 0.6f));
    b.AddMaterial(MaterialSpec("DoorIron", {0.32f, 0.28f, 0.25f}).Texture("graveyard/door.jpg"));
    b.AddMaterial(MaterialSpec("Wax", {0.8f, 0.76f, 0.66f}));
    b.AddMaterial(MaterialSpec("Flame", {1.0f, 1.0f, 1.0f}).Glowing(1.0f).Texture("graveyard/flame.jpg"));
    b.AddMaterial(MaterialSpec("Bark", {0.5f, 0.47f, 0.45f}).Texture("graveyard/bark.jpg"));
    b.AddMaterial(MaterialSpec("Hills", {0.05f, 0.05f, 0.06f}));
    b.AddMaterial(MaterialSpec("Stars", {1.0f, 1.0f, 1.0f}).Glowing(1.0f).Texture("graveyard/stars.jpg"));
    b.AddMaterial(MaterialSpec("MoonFace", {1.0f, 1.0f, 1.0f}).Glowing(1.0f).Texture("graveyard/moon.jpg"));

    const std::vector<std::vector<Vector3>> loops = GraveyardWispLoops();
    const std::vector<Vector3> flight = FlightPath(), look = LookPath();

    // The file's first camera is the flight camera, placed where its flight begins.
    b.AddCameraFov(GraveyardPart::FlightCameraName, flight.front(), look.front(), 0.76f);

    b.AddMesh("Ground", BuildGround(loops, look), {"Earth"});
    Graves graves = BuildGraves();
    b.AddMesh("Headstones", graves.headstones, {"Epitaph"});
    b.AddMesh("Monuments", graves.stone, {"Granite"});
    b.AddMesh("Candles", graves.wax, {"Wax"});
    b.AddMesh("CandleFlames", graves.flames, {"Flame"});
    Crypt crypt = BuildCrypt();
    b.AddMesh("Crypt", crypt.masonry, {"Masonry"});
    b.AddMesh("CryptDoor", crypt.door, {"DoorIron"});
    b.AddMesh("Lantern", crypt.lampFrame, {"Iron"});
    b.AddMesh("LanternFlame", crypt.lampGlass, {"Flame"});
    Fence fence = BuildFence();
    b.AddMesh("Railings", fence.iron, {"Iron"});
    b.AddMesh("WallPosts", fence.posts, {"Masonry"});
    b.AddMesh("Hills", BuildHills(), {"Hills"});

    Model trees;
    trees.Append(DeadTree(OnGround(-1100.0f, 1180.0f), 900.0f, 7));
    trees.Append(DeadTree(OnGround(1230.0f, -300.0f), 760.0f, 19));
    trees.Append(DeadTree(OnGround(-1450.0f, -1250.0f), 680.0f, 5));
    trees.Append(DeadTree(OnGround(820.0f, 1500.0f), 820.0f, 13));
    trees.Append(DeadTree(OnGround(1500.0f, 1900.0f), 640.0f, 29));
    b.AddMesh(GraveyardPart::TreesName, trees, {"Bark"});
    b.AddMesh(GraveyardPart::StarDomeName, BuildStars(), {"Stars"});
    b.AddMesh(GraveyardPart::MoonName, BuildMoon(), {"MoonFace"});

    b.AddPath(GraveyardPart::FlightPathName, flight);
    b.AddPath(GraveyardPart::LookPathName, look);
    for (int i = 0; i < GraveyardPart::WispCount; ++i) b.AddPath(GraveyardPart::WispPathNames[i], loops[i]);

    const float* color = GraveyardPart::WispColor;
    const Rgb3 wisp{color[0], color[1], color[2]};
    for (int i = 0; i < GraveyardPart::WispCount; ++i)
        b.AddOmni(GraveyardPart::WispLightNames[i], loops[i].front(), wisp);
    b.AddOmni(GraveyardPart::WispLightNames[GraveyardPart::WispCount], look.front(), wisp);
    // The lantern's light falls in a cone on the wall below it, the door's near side and the steps, and leaves
    // the rest of the crypt to the cold night.
    // The light stands out from the lantern, so its cone meets the wall at an angle that shows.
    const Vector3 lamp = CryptLampPosition() + Vector3(40.0f, 20.0f, -130.0f);
    b.AddSpot("CryptLamp", lamp, CryptLampPosition() + Vector3(90.0f, -170.0f, 34.0f), {0.9f, 0.55f, 0.24f}, 150.0f,
              320.0f);
    // The scene fills all eight light slots: device lights above the scene's own stay as the previous scene
    // left them, and the hall's warm fires would otherwise glow on the crypt. These three add nothing.
    for (int i = 1; i <= 3; ++i) b.AddOmni("Dark" + std::to_string(i), {0.0f, -60000.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    return b.Write(outDir, error);
}

}  // namespace makedata
