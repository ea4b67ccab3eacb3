#include "tools/makedata/scenes/tunnel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "demo/parts/tunnel_part.h"
#include "tools/makedata/data_file.h"
#include "tools/makedata/model.h"
#include "tools/makedata/noise.h"
#include "tools/makedata/picture_kit.h"
#include "tools/makedata/scene_kit.h"

namespace makedata {

namespace {

constexpr float Length = 12400.0f;  // along the middle line, units
constexpr float Step = 100.0f;      // between rings: a tenth of the torches' reach
constexpr float RibPitch = 200.0f;
constexpr float HalfWidth = 150.0f;
constexpr float WallHeight = 190.0f;
constexpr float Apex = 360.0f;
constexpr float LookAhead = 380.0f;

// The middle of the floor at distance s along the tunnel: a winding line sloping gently down.
Vector3 Middle(float s)
{
    const float x = 650.0f * std::sin(s / 1500.0f) + 260.0f * std::sin(s / 610.0f + 1.0f);
    return Vector3(x, -0.045f * s, s);
}

struct Frame {
    Vector3 origin, right, up;
};

Frame FrameAt(float s)
{
    const Vector3 p = Middle(s);
    Vector3 t = Middle(s + 5.0f) - Middle(s - 5.0f);
    t.y = 0.0f;
    t = t.Normalized();
    const Vector3 up(0, 1, 0);
    return {p, up.Cross(t).Normalized(), up};
}

// The cross-section, left floor corner round the vault to the right floor corner: (across, up).
std::vector<Vector2> WallProfile()
{
    std::vector<Vector2> pts;
    pts.push_back({-HalfWidth, 0});
    pts.push_back({-HalfWidth, WallHeight * 0.5f});
    pts.push_back({-HalfWidth, WallHeight});
    // Pointed vault: two arcs from the springing line meeting at the apex.
    const float h = Apex - WallHeight, w = HalfWidth;
    const float r = (w * w + h * h) / (2.0f * w), top = std::asin(std::min(1.0f, h / r));
    const int steps = 3;
    for (int i = 1; i <= steps; ++i) {
        const float a = top * float(i) / float(steps);
        pts.push_back({-w + r - r * std::cos(a), WallHeight + r * std::sin(a)});
    }
    for (int i = steps - 1; i >= 1; --i) {
        const float a = top * float(i) / float(steps);
        pts.push_back({w - r + r * std::cos(a), WallHeight + r * std::sin(a)});
    }
    pts.push_back({HalfWidth, WallHeight});
    pts.push_back({HalfWidth, WallHeight * 0.5f});
    pts.push_back({HalfWidth, 0});
    return pts;
}

// The tunnel changes its masonry twice, at a rib so the seam is hidden: cold grey brick by the way in, old
// green-stained ashlar in the middle, pale sandstone where it nears the light at its end.
constexpr float SectionLength = 4200.0f;
int SectionAt(float s) { return std::min(2, int(s / SectionLength)); }

// Rings of the profile along the tunnel, stitched facing its middle; with `sections`, each stretch of faces takes
// its section's material number.
Model Surface(const std::vector<Vector2>& profile, float uPerUnit, float vPerUnit, bool sections = false)
{
    Model m;
    const int rings = int(Length / Step) + 1;
    const int n = int(profile.size());
    std::vector<float> around{0.0f};
    for (int k = 1; k < n; ++k) around.push_back(around.back() + (profile[k] - profile[k - 1]).Length());
    for (int i = 0; i < rings; ++i) {
        const float s = float(i) * Step;
        const Frame f = FrameAt(s);
        for (int k = 0; k < n; ++k)
            m.AddVertex(f.origin + f.right * profile[k].x + f.up * profile[k].y,
                        Vector2(around[k] * uPerUnit, s * vPerUnit));
    }
    for (int i = 0; i + 1 < rings; ++i)
        for (int k = 0; k + 1 < n; ++k) {
            const int a = i * n + k, b = a + 1, c = a + n + 1, d = a + n;
            const Vector3 centre = FrameAt(float(i) * Step).origin + Vector3(0, Apex * 0.45f, 0);
            const Vector3 nrm = (m.vertices[b].position - m.vertices[a].position)
                                    .Cross(m.vertices[c].position - m.vertices[a].position);
            const int material = sections ? SectionAt((float(i) + 0.5f) * Step) : 0;
            if (nrm.Dot(centre - m.vertices[a].position) > 0.0f)
                m.AddQuad(a, b, c, d, material);
            else
                m.AddQuad(a, d, c, b, material);
        }
    return m;
}

Model Ribs()
{
    Model m;
    std::vector<Vector2> inner;
    for (const Vector2& p : WallProfile()) {
        // Pulled in toward the middle of the section so the rib stands proud of the wall.
        const Vector2 c(0.0f, WallHeight * 0.8f);
        Vector2 d = p - c;
        inner.push_back(c + d * ((d.Length() - 13.0f) / d.Length()));
    }
    inner.front().y = 0.0f;
    inner.back().y = 0.0f;
    const std::vector<Vector2> square = {{-14, -11}, {14, -11}, {14, 11}, {-14, 11}};
    for (float s = RibPitch; s < Length - 50.0f; s += RibPitch) {
        const Frame f = FrameAt(s);
        std::vector<Vector3> path;
        for (const Vector2& p : inner) path.push_back(f.origin + f.right * p.x + f.up * p.y);
        m.Append(Sweep(square, path, {}, false, false, 1.0f / 120.0f));
    }
    return m;
}

// Torches in iron brackets on alternate walls, one beside each light.
struct Torches {
    Model iron, flame;
    std::vector<Vector3> lights, aims;
};

Torches BuildTorches()
{
    Torches t;
    const int count = 8;
    for (int i = 0; i < count; ++i) {
        const float s = 900.0f + float(i) * (Length - 1500.0f) / float(count - 1);
        const Frame f = FrameAt(s);
        const float side = i % 2 == 0 ? -1.0f : 1.0f;
        const Vector3 at = f.origin + f.right * (side * (HalfWidth - 16.0f)) + f.up * 175.0f;
        Model stick = Cylinder(3.5f, 40.0f, 5, 1, true, true, 5.0f);
        t.iron.Append(stick, TranslationMatrix(at));
        Model bracket = Cylinder(2.0f, 18.0f, 4, 1, false, false);
        bracket.RotateZ(Pi * 0.5f);
        t.iron.Append(bracket, TranslationMatrix(at + f.right * (side * 8.0f) + Vector3(0, 16, 0)));
        Model flame = Sphere(1.0f, 6, 4);
        flame.Scale({6.0f, 15.0f, 6.0f});
        t.flame.Append(flame, TranslationMatrix(at + Vector3(0, 52, 0)));
        t.lights.push_back(f.origin + f.right * (side * 50.0f) + f.up * 285.0f);
        t.aims.push_back(f.origin + f.right * (side * 50.0f));
    }
    return t;
}

// Blind niches in the walls between the torches: a pointed opening into darkness framed in stone, with a sill;
// a candle burns in some of them.
struct Niches {
    Model frame, dark, wax, flame;
};

Niches BuildNiches()
{
    Niches n;
    Pcg rng(531);
    const float half = 34.0f, spring = 70.0f, apex = 125.0f, sill = 55.0f;
    // The opening's outline from the left foot over the apex: across, up.
    std::vector<Vector2> outline{{-half, 0.0f}, {-half, spring}};
    {
        const float h = apex - spring, r = (half * half + h * h) / (2.0f * half),
                    top = std::asin(std::min(1.0f, h / r));
        for (int i = 1; i <= 2; ++i) {
            const float a = top * float(i) / 2.0f;
            outline.push_back({-half + r - r * std::cos(a), spring + r * std::sin(a)});
        }
        outline.back().x = 0.0f;
        const float a = top * 0.5f;
        outline.push_back({half - r + r * std::cos(a), spring + r * std::sin(a)});
    }
    outline.push_back({half, spring});
    outline.push_back({half, 0.0f});
    int k = 0;
    for (float s = 500.0f; s < Length - 600.0f; s += 600.0f, ++k) {
        const Frame f = FrameAt(s);  // half-way between two ribs
        const float side = k % 2 == 0 ? 1.0f : -1.0f;
        const Vector3 forward = f.up.Cross(f.right) * side;  // along the wall, seen from the middle
        const Vector3 wall = f.origin + f.right * (side * (HalfWidth - 1.5f)) + f.up * sill;
        const Vector3 inward = f.right * -side;
        // The darkness: a fan from the opening's middle, facing the middle of the tunnel.
        const int centre = n.dark.AddVertex(wall + f.up * (spring * 0.6f));
        std::vector<int> rim;
        for (const Vector2& p : outline) rim.push_back(n.dark.AddVertex(wall + forward * p.x + f.up * p.y));
        for (size_t i = 0; i + 1 < rim.size(); ++i) {
            const Vector3 a = n.dark.vertices[centre].position, b = n.dark.vertices[rim[i]].position,
                          c = n.dark.vertices[rim[i + 1]].position;
            if ((b - a).Cross(c - a).Dot(inward) > 0.0f)
                n.dark.AddTriangle(centre, rim[i], rim[i + 1]);
            else
                n.dark.AddTriangle(centre, rim[i + 1], rim[i]);
        }
        // The stone frame round it and the sill under it, standing proud of the wall.
        std::vector<Vector3> path;
        for (const Vector2& p : outline)
            path.push_back(wall + forward * (p.x * 1.18f) + f.up * (p.y * 1.06f) + inward * 4.0f);
        n.frame.Append(Sweep({{-6, -6}, {6, -6}, {6, 6}, {-6, 6}}, path, {}, false, false, 1.0f / 60.0f));
        Model ledge = Box({half * 2.0f + 24.0f, 8.0f, 22.0f});
        BoxUv(ledge, 1.0f / 60.0f);
        ledge.Transform(FrameMatrix(forward, f.up, inward * -1.0f, wall + inward * 9.0f + f.up * -4.0f));
        n.frame.Append(ledge);
        if (k % 3 == 1) {
            const Vector3 at = wall + inward * 10.0f + forward * rng.Range(-12.0f, 12.0f);
            const float h = rng.Range(14.0f, 24.0f);
            n.wax.Append(Cylinder(3.0f, h, 6, 1, false, true), TranslationMatrix(at));
            Model flame = Sphere(1.0f, 6, 4);
            flame.Scale({2.2f, 6.0f, 2.2f});
            n.flame.Append(flame, TranslationMatrix(at + Vector3(0.0f, h + 5.0f, 0.0f)));
        }
    }
    return n;
}

// The far end: a barred gate in the end wall, cold light beyond it.
struct Gate {
    Model light, bars;
};

Gate BuildGate()
{
    Gate g;
    const Frame f = FrameAt(Length - 12.0f);
    const Vector3 t = (Middle(Length + 5.0f) - Middle(Length - 5.0f)).Normalized();
    const std::vector<Vector2> wall = WallProfile();
    // The glow fills the opening, a little inside the vault's outline.
    const int centre = g.light.AddVertex(f.origin + f.up * 150.0f, Vector2(0.5f, 0.55f));
    std::vector<int> rim;
    for (const Vector2& p : wall) {
        const Vector2 q(p.x * 0.9f, std::min(p.y, Apex - 8.0f) * 0.97f);
        rim.push_back(g.light.AddVertex(f.origin + f.right * q.x + f.up * q.y,
                                        Vector2(0.5f + q.x / (2.0f * HalfWidth), 1.0f - q.y / Apex)));
    }
    for (size_t i = 0; i < rim.size(); ++i) {  // round the whole outline, the floor edge too
        const int p = rim[i], q = rim[(i + 1) % rim.size()];
        const Vector3 a = g.light.vertices[centre].position, b = g.light.vertices[p].position,
                      c = g.light.vertices[q].position;
        if ((b - a).Cross(c - a).Dot(t) < 0.0f)
            g.light.AddTriangle(centre, p, q);
        else
            g.light.AddTriangle(centre, q, p);
    }
    // Bars and two cross bars against the light.
    for (int i = -3; i <= 3; ++i) {
        const float x = float(i) * 34.0f;
        const float h = Apex - 14.0f - std::fabs(x) * 0.9f;
        Model bar = Cylinder(3.0f, h, 4, 1, false, false);
        g.bars.Append(bar, TranslationMatrix(f.origin + f.right * x - t * 6.0f));
    }
    for (float y : {90.0f, 230.0f}) {
        Model rail = Box({HalfWidth * 1.8f, 6.0f, 6.0f});
        rail.Transform(FrameMatrix(f.right, f.up, t, f.origin + f.up * y - t * 6.0f));
        g.bars.Append(rail);
    }
    return g;
}

// Pictures.
Image WallBricks()
{
    BrickParams p;
    p.rows = 12;
    p.columns = 5;
    p.mortar = 0.08f;
    p.brick = Rgba(0.38f, 0.39f, 0.41f);
    p.mortarColor = Rgba(0.13f, 0.13f, 0.14f);
    p.variation = 0.3f;
    p.dirt = 0.5f;
    p.seed = 501;
    Image img = Bricks(256, 256, p);
    const Mask damp = NoiseField(256, 256, 4, 502);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            img.At(x, y) = Mix(img.At(x, y), Rgba(0.09f, 0.1f, 0.1f), 0.5f * SmoothStep(0.55f, 0.75f, damp.At(x, y)));
    return img;
}

// Big worn blocks streaked green where water runs down them.
Image DampAshlar()
{
    BrickParams p;
    p.rows = 6;
    p.columns = 3;
    p.mortar = 0.05f;
    p.brick = Rgba(0.33f, 0.37f, 0.33f);
    p.mortarColor = Rgba(0.1f, 0.12f, 0.1f);
    p.variation = 0.22f;
    p.dirt = 0.55f;
    p.seed = 541;
    Image img = Bricks(256, 256, p);
    const Mask streaks = NoiseField(256, 256, 16, 542);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const float k = SmoothStep(0.5f, 0.75f, streaks.At(x, (y / 8) % 256));
            img.At(x, y) = Mix(img.At(x, y), Rgba(0.16f, 0.24f, 0.14f), 0.6f * k);
        }
    return img;
}

// Pale sandstone courses, narrow and long.
Image Sandstone()
{
    BrickParams p;
    p.rows = 10;
    p.columns = 3;
    p.mortar = 0.06f;
    p.brick = Rgba(0.7f, 0.62f, 0.48f);
    p.mortarColor = Rgba(0.26f, 0.23f, 0.19f);
    p.variation = 0.2f;
    p.dirt = 0.4f;
    p.seed = 551;
    return Bricks(256, 256, p);
}

// Cold light seen through the gate: white in the middle of the opening, blue toward its edges.
Image Daylight()
{
    Image img(64, 64, Rgba(0.45f, 0.55f, 0.75f));
    RadialGradient(img, 32.0f, 36.0f, 40.0f, Rgba(1.0f, 1.0f, 0.97f), Rgba(0.45f, 0.55f, 0.75f));
    for (Rgba& p : img.Pixels()) p.a = 1.0f;
    return img;
}

Image FloorFlags()
{
    FlagstoneParams p;
    p.cells = 3;
    p.stone = Rgba(0.36f, 0.36f, 0.35f);
    p.joint = Rgba(0.06f, 0.05f, 0.04f);
    p.seed = 511;
    return Flagstones(256, 256, p);
}

Image TorchFlame()
{
    Image img(16, 32);
    for (int y = 0; y < 32; ++y) {
        const float v = float(y) / 31.0f;
        const Rgba c = Mix(Rgba(1.0f, 0.5f, 0.1f), Rgba(1.0f, 0.92f, 0.6f), 1.0f - std::fabs(v - 0.55f) * 1.8f);
        for (int x = 0; x < 16; ++x) img.At(x, y) = c;
    }
    return img;
}

}  // namespace

bool WriteTunnelScene(const std::string& outDir, std::string& error)
{
    const std::vector<PictureFile> pictures = {
        {"textures/tunnel/bricks.jpg", WallBricks()},
        {"textures/tunnel/floor.jpg", FloorFlags()},
        {"textures/tunnel/rib.jpg", Stone(256, 256, 521, Rgba(0.46f, 0.46f, 0.45f), 0.5f)},
        {"textures/tunnel/ashlar.jpg", DampAshlar()},
        {"textures/tunnel/sandstone.jpg", Sandstone()},
        {"textures/tunnel/daylight.jpg", Daylight()},
        {"textures/tunnel/flame.jpg", TorchFlame()},
    };
    if (!WritePictures(pictures, outDir, error)) return false;

    SceneBuilder b(SceneName(TunnelPart::SceneFile));
    // A cold ambient for the stone between the torches' warm pools.
    b.SetAmbient({0.17f, 0.19f, 0.25f});
    b.AddMaterial(MaterialSpec("Bricks", {0.9f, 0.88f, 0.85f}).Texture("tunnel/bricks.jpg"));
    // Each section tints the cold light between the torches its own way, so the change reads in the dark too.
    b.AddMaterial(
        MaterialSpec("Ashlar", {0.85f, 0.95f, 0.85f}).Ambient({0.6f, 0.85f, 0.66f}).Texture("tunnel/ashlar.jpg"));
    b.AddMaterial(
        MaterialSpec("Sandstone", {1.0f, 0.92f, 0.8f}).Ambient({0.88f, 0.8f, 0.66f}).Texture("tunnel/sandstone.jpg"));
    b.AddMaterial(MaterialSpec("NicheDark", {0.02f, 0.02f, 0.025f}));
    b.AddMaterial(MaterialSpec("Wax", {0.8f, 0.76f, 0.66f}));
    b.AddMaterial(MaterialSpec("Daylight", {1, 1, 1}).Glowing(1.0f).Texture("tunnel/daylight.jpg"));
    b.AddMaterial(MaterialSpec("Flags", {0.9f, 0.88f, 0.85f}).Texture("tunnel/floor.jpg"));
    b.AddMaterial(MaterialSpec("RibStone", {0.95f, 0.92f, 0.88f}).Texture("tunnel/rib.jpg"));
    b.AddMaterial(MaterialSpec("TorchIron", {0.15f, 0.14f, 0.14f}));
    b.AddMaterial(MaterialSpec("TorchFlame", {1, 1, 1}).Glowing(1.0f).Texture("tunnel/flame.jpg"));

    // Eye and look-at paths along the middle: the look-at point a few metres ahead of the eye.
    std::vector<Vector3> eye, look;
    for (float s = 0.0f; s <= Length - LookAhead - 300.0f; s += 400.0f) {
        eye.push_back(Middle(s) + Vector3(0, 175, 0));
        look.push_back(Middle(s + LookAhead) + Vector3(0, 160, 0));
    }
    b.AddCamera(TunnelPart::FlightCameraName, eye.front(), look.front(), 24.0f);

    const std::vector<Vector2> wall = WallProfile();
    // One mesh per section: a mesh draws with one material.
    const Model vault = Surface(wall, 1.0f / 220.0f, 1.0f / 220.0f, true);
    b.AddMesh("Vault", vault.WithMaterial(0), {"Bricks"});
    b.AddMesh("VaultAshlar", vault.WithMaterial(1).SetMaterial(0), {"Ashlar"});
    b.AddMesh("VaultSandstone", vault.WithMaterial(2).SetMaterial(0), {"Sandstone"});
    std::vector<Vector2> floor;
    for (int k = 0; k <= 3; ++k) floor.push_back({HalfWidth - 2.0f * HalfWidth * float(k) / 3.0f, 0.0f});
    b.AddMesh("Floor", Surface(floor, 1.0f / 300.0f, 1.0f / 300.0f), {"Flags"});
    b.AddMesh("Ribs", Ribs(), {"RibStone"});
    // The far end is bricked up.
    {
        const Frame f = FrameAt(Length);
        Model end;
        std::vector<Vector2> outline = wall;
        Model cap = Extrude(outline, 20.0f);
        const Vector3 t = Middle(Length + 5.0f) - Middle(Length - 5.0f);
        end.Append(cap, FrameMatrix(f.right, f.up, t.Normalized(), f.origin));
        b.AddMesh("EndWall", end, {"Bricks"});
    }
    Gate gate = BuildGate();
    b.AddMesh("GateLight", gate.light, {"Daylight"});
    b.AddMesh("GateBars", gate.bars, {"TorchIron"});
    Torches torches = BuildTorches();
    b.AddMesh("Torches", torches.iron, {"TorchIron"});
    b.AddMesh("TorchFlames", torches.flame, {"TorchFlame"});
    Niches niches = BuildNiches();
    b.AddMesh("Niches", niches.frame, {"RibStone"});
    b.AddMesh("NicheDark", niches.dark, {"NicheDark"});
    b.AddMesh("NicheCandles", niches.wax, {"Wax"});
    b.AddMesh("NicheFlames", niches.flame, {"TorchFlame"});

    b.AddPath(TunnelPart::EyePathName, eye);
    b.AddPath(TunnelPart::LookPathName, look);
    for (size_t i = 0; i < torches.lights.size(); ++i)
        // A cone of almost half the sphere from high over the torch, straight down: brightest under the torch and
        // fading along the tunnel, a warm pool round each torch and the cold stone between them.
        b.AddSpot("Torch" + std::to_string(i + 1), torches.lights[i], torches.aims[i], {0.95f, 0.56f, 0.25f}, 150.0f,
                  560.0f, 1.4f);
    return b.Write(outDir, error);
}

}  // namespace makedata
