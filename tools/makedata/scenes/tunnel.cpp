#include "tools/makedata/scenes/tunnel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "tools/makedata/model.h"
#include "tools/makedata/noise.h"
#include "tools/makedata/picture_kit.h"
#include "tools/makedata/scene_kit.h"

namespace makedata {

namespace {

constexpr float Pi = 3.14159265f;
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

// Rings of the profile along the tunnel, stitched facing its middle.
Model Surface(const std::vector<Vector2>& profile, float uPerUnit, float vPerUnit)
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
            m.AddVertex(f.origin + f.right * profile[k].x + f.up * profile[k].y, Vector2(around[k] * uPerUnit, s * vPerUnit));
    }
    for (int i = 0; i + 1 < rings; ++i)
        for (int k = 0; k + 1 < n; ++k) {
            const int a = i * n + k, b = a + 1, c = a + n + 1, d = a + n;
            const Vector3 centre = FrameAt(float(i) * Step).origin + Vector3(0, Apex * 0.45f, 0);
            const Vector3 nrm = (m.vertices[b].position - m.vertices[a].position)
                                    .Cross(m.vertices[c].position - m.vertices[a].position);
            if (nrm.Dot(centre - m.vertices[a].position) > 0.0f)
                m.AddQuad(a, b, c, d);
            else
                m.AddQuad(a, d, c, b);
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
    std::vector<Vector3> lights;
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
        t.lights.push_back(f.origin + f.right * (side * 70.0f) + f.up * 230.0f);
    }
    return t;
}

// Pictures.
Image WallBricks()
{
    BrickParams p;
    p.rows = 12;
    p.columns = 5;
    p.mortar = 0.08f;
    p.brick = Rgba(0.42f, 0.33f, 0.26f);
    p.mortarColor = Rgba(0.16f, 0.14f, 0.12f);
    p.variation = 0.3f;
    p.dirt = 0.5f;
    p.seed = 501;
    Image img = Bricks(256, 256, p);
    const Mask damp = NoiseField(256, 256, 4, 502);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            img.At(x, y) = Mix(img.At(x, y), Rgba(0.1f, 0.11f, 0.09f), 0.5f * SmoothStep(0.55f, 0.75f, damp.At(x, y)));
    return img;
}

Image FloorFlags()
{
    FlagstoneParams p;
    p.cells = 3;
    p.stone = Rgba(0.4f, 0.37f, 0.33f);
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
    if (!WriteJpeg(WallBricks(), outDir, "textures/tunnel/bricks.jpg", error) ||
        !WriteJpeg(FloorFlags(), outDir, "textures/tunnel/floor.jpg", error) ||
        !WriteJpeg(Stone(256, 256, 521, Rgba(0.5f, 0.47f, 0.43f), 0.5f), outDir, "textures/tunnel/rib.jpg", error) ||
        !WriteJpeg(TorchFlame(), outDir, "textures/tunnel/flame.jpg", error))
        return false;

    SceneBuilder b("tunnel");
    b.SetAmbient({0.05f, 0.045f, 0.05f});
    b.AddMaterial(MaterialSpec("Bricks", {0.9f, 0.88f, 0.85f}).Texture("tunnel/bricks.jpg"));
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
    b.AddCamera("Camera02", eye.front(), look.front(), 24.0f);

    const std::vector<Vector2> wall = WallProfile();
    b.AddMesh("Vault", Surface(wall, 1.0f / 220.0f, 1.0f / 220.0f), {"Bricks"});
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
    Torches torches = BuildTorches();
    b.AddMesh("Torches", torches.iron, {"TorchIron"});
    b.AddMesh("TorchFlames", torches.flame, {"TorchFlame"});

    b.AddPath("Line01", eye);
    b.AddPath("Line02", look);
    for (size_t i = 0; i < torches.lights.size(); ++i)
        b.AddOmni("Torch" + std::to_string(i + 1), torches.lights[i], {0.62f, 0.42f, 0.22f});
    return b.Write(outDir, error);
}

}  // namespace makedata
