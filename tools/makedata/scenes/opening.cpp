#include "tools/makedata/scenes/opening.h"

#include <cmath>
#include <vector>

#include "demo/parts/opening_part.h"
#include "tools/makedata/data_file.h"
#include "tools/makedata/lettering.h"
#include "tools/makedata/model.h"
#include "tools/makedata/picture_kit.h"
#include "tools/makedata/scene_kit.h"

namespace makedata {

namespace {

// Where things stand on the emblem's plane (z = 0), in world units; the camera sees about +-74 by +-55.
constexpr float CameraDistance = 200.0f;
constexpr float EmblemHalf = 32.0f;
constexpr float GlowHalf = 80.0f;
// The glow picture is black beyond this distance from its centre (the emblem's outer ring, blurred).
constexpr float GlowReach = 32.35f;

const Rgba Bone(0.95f, 0.9f, 0.82f);

// A flat regular polygon with an even number of `sides` on the plane z facing the camera (-z), its sides at least
// `reach` from the centre, the texture laid as on a FacingQuad of half size `pictureHalf` centred on it. It is cut
// into bands across, two triangles a band: few, wide triangles.
Model FacingPolygon(float reach, int sides, float z, float pictureHalf)
{
    Model m;
    auto vertex = [&](float x, float y) {
        return m.AddVertex({x, y, z},
                           Vector2((x + pictureHalf) / (2.0f * pictureHalf), (pictureHalf - y) / (2.0f * pictureHalf)));
    };
    // Corners at angles pi/sides + k 2pi/sides: pairs mirrored about the y axis, at sides/2 heights.
    const float radius = reach / std::cos(Pi / float(sides));
    std::vector<int> left, right;  // from the top down
    for (int k = 0; k < sides / 2; ++k) {
        const float a = Pi * 0.5f - Pi / float(sides) - 2.0f * Pi * float(k) / float(sides);
        const float x = radius * std::cos(a), y = radius * std::sin(a);
        right.push_back(vertex(x, y));
        left.push_back(vertex(-x, y));
    }
    // Each band between two heights: corners clockwise seen from the camera, like the quads.
    for (size_t k = 0; k + 1 < right.size(); ++k) m.AddQuad(left[k], right[k], right[k + 1], left[k + 1]);
    return m;
}

// A pointed (gothic) arch outline: two arcs meeting at the top, straight sides down to the base.
std::vector<Vector2> Ogive(float cx, float baseY, float halfWidth, float springY, float apexY, int steps)
{
    // Picture coordinates (y down): the apex is above the springing line. Each arc starts at its own side's
    // springing point with its centre on that line, and the radius makes the two arcs meet at the apex.
    std::vector<Vector2> pts;
    const float h = springY - apexY;
    const float r = (halfWidth * halfWidth + h * h) / (2.0f * halfWidth);
    pts.push_back({cx - halfWidth, baseY});
    for (int i = 0; i <= steps; ++i) {  // left arc, from the springing up to the apex
        const float top = std::asin(h / r);
        const float a = top * float(i) / float(steps);
        pts.push_back({cx - halfWidth + r - r * std::cos(a), springY - r * std::sin(a)});
    }
    for (int i = steps; i >= 0; --i) {  // right arc, down
        const float top = std::asin(h / r);
        const float a = top * float(i) / float(steps);
        pts.push_back({cx + halfWidth - r + r * std::cos(a), springY - r * std::sin(a)});
    }
    pts.push_back({cx + halfWidth, baseY});
    return pts;
}

// The emblem: a ringed sigil with an eight-pointed star, a pointed arch and a blackletter V, on black.
Image PaintEmblem(const Lettering& font, int size)
{
    Image img(size, size, Rgba(0, 0, 0));
    const float c = size * 0.5f, k = size / 512.0f;
    auto ring = [&](float r, float w) {
        const int n = 160;
        for (int i = 0; i < n; ++i) {
            const float a0 = 2 * Pi * i / n, a1 = 2 * Pi * (i + 1) / n;
            Line(img, c + r * std::cos(a0), c + r * std::sin(a0), c + r * std::cos(a1), c + r * std::sin(a1), w, Bone);
        }
    };
    ring(236 * k, 7 * k);
    ring(214 * k, 2.5f * k);
    // Sixteen small crosses between the rings.
    for (int i = 0; i < 16; ++i) {
        const float a = 2 * Pi * (i + 0.5f) / 16, r = 225 * k;
        const float x = c + r * std::cos(a), y = c + r * std::sin(a);
        Line(img, x - 5 * k, y, x + 5 * k, y, 2.5f * k, Bone);
        Line(img, x, y - 5 * k, x, y + 5 * k, 2.5f * k, Bone);
    }
    // Two squares turned against each other: an eight-pointed star touching the inner ring.
    for (int s = 0; s < 2; ++s) {
        for (int i = 0; i < 4; ++i) {
            const float a0 = Pi / 4 * s + Pi / 2 * i - Pi / 2, a1 = a0 + Pi / 2;
            const float r = 212 * k;
            Line(img, c + r * std::cos(a0), c + r * std::sin(a0), c + r * std::cos(a1), c + r * std::sin(a1), 3.5f * k,
                 Rgba(0.8f, 0.74f, 0.66f));
        }
    }
    // The arch: a filled ogive with a darker inner one, so it reads as a stone window frame.
    FillPolygon(img, Ogive(c, c + 130 * k, 92 * k, c - 20 * k, c - 170 * k, 24), Rgba(0.0f, 0.0f, 0.0f));
    FillPolygon(img, Ogive(c, c + 130 * k, 92 * k, c - 20 * k, c - 170 * k, 24), Rgba(0.9f, 0.85f, 0.78f));
    FillPolygon(img, Ogive(c, c + 118 * k, 78 * k, c - 22 * k, c - 150 * k, 24), Rgba(0.05f, 0.04f, 0.04f));
    // The monogram.
    Lettering& f = const_cast<Lettering&>(font);
    f.SetSize(int(210 * k), 1.0);
    Letter(img, f, "V", c, c - 12 * k, Bone, 6 * k, Rgba(0.6f, 0.5f, 0.45f));
    f.SetSize(int(44 * k), 1.0);
    Letter(img, f, "Rizor", c, c + 96 * k, Rgba(0.85f, 0.8f, 0.72f));
    return img;
}

// The emblem's glow for "VolumeLogo": the emblem small in the middle of a black square, blurred wide and dim,
// black at the border so the grown echoes show no edge.
Image PaintGlow(const Image& emblem, int size)
{
    Image img(size, size, Rgba(0, 0, 0));
    const float share = EmblemHalf / GlowHalf;  // the emblem's width in the square
    const float half = size * 0.5f, e = half * share;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float u = (x + 0.5f - (half - e)) / (2 * e), v = (y + 0.5f - (half - e)) / (2 * e);
            if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
            img.Set(x, y, emblem.Sample(u * emblem.Width(), v * emblem.Height()));
        }
    GaussianBlur(img, size / 110.0f);
    Glow(img, half, half, size * 0.1f, Rgba(0.6f, 0.55f, 0.5f), 0.25f);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float d = std::hypot(x + 0.5f - half, y + 0.5f - half) / half;
            const float fall = 1.0f - SmoothStep(0.55f, 0.98f, d);
            Rgba p = img.At(x, y) * (0.16f * fall);
            p.a = 1.0f;
            img.Set(x, y, p);
        }
    return img;
}

// A column of Latin, one word a row, rows evenly spaced so the column tiles in v. The column's quad shows the
// picture about 1.4 times narrower than tall, so the letters are drawn that much wider.
Image PaintLatin(Lettering& font, int width, int height, int offset)
{
    static const char* words[] = {"Dies",    "irae", "solvet",  "saeclum",  "Lux",   "in",     "tenebris", "lucet",
                                  "Memento", "mori", "Requiem", "aeternam", "Ignis", "noctis", "Umbra",    "vitae"};
    Image img(width, height, Rgba(0, 0, 0));
    const int rows = 8;
    const float pitch = float(height) / rows;
    font.SetSize(int(pitch * 0.56f), 1.4);
    for (int i = 0; i < rows; ++i) {
        const char* word = words[(i + offset) % 16];
        const Rgba ink = (i + offset) % 4 == 0 ? Rgba(0.75f, 0.2f, 0.15f) : Rgba(0.62f, 0.58f, 0.52f);
        Letter(img, font, word, width * 0.5f, (i + 0.5f) * pitch, ink);
    }
    return img;
}

// Fine ornament: twin rules with a chain of lozenges and dots between them, period 32 pixels along u.
Image PaintLines(int width, int height, const Rgba& ink)
{
    Image img(width, height, Rgba(0, 0, 0));
    const float h = float(height), mid = h * 0.5f;
    Line(img, -4, h * 0.12f, width + 4, h * 0.12f, 1.5f, ink);
    Line(img, -4, h * 0.88f, width + 4, h * 0.88f, 1.5f, ink);
    const int period = 32;
    for (int x0 = 0; x0 < width; x0 += period) {
        const float cx = x0 + period * 0.5f;
        const std::vector<Vector2> lozenge = {
            {cx - 11, mid}, {cx, mid - h * 0.3f}, {cx + 11, mid}, {cx, mid + h * 0.3f}};
        FillPolygon(img, lozenge, ink);
        FillPolygon(img, {{cx - 6, mid}, {cx, mid - h * 0.16f}, {cx + 6, mid}, {cx, mid + h * 0.16f}}, Rgba(0, 0, 0));
        SoftDisc(img, float(x0), mid, 2.2f, ink, 1.0f);
    }
    return img;
}

// The title repeated along a band, with a faint red glow, tiling in u.
Image PaintTitleBand(Lettering& font, int width, int height)
{
    Image img(width, height, Rgba(0, 0, 0));
    font.SetSize(int(height * 0.7f), 1.0);
    Image glow(width, height, Rgba(0, 0, 0));
    LetterTiled(glow, font, "The Vorn Rizor", height * 0.5f, height * 1.2f, Rgba(0.7f, 0.08f, 0.04f));
    GaussianBlur(glow, height * 0.08f, Edge::Wrap);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) img.Set(x, y, glow.At(x, y));
    LetterTiled(img, font, "The Vorn Rizor", height * 0.5f, height * 1.2f, Rgba(0.92f, 0.86f, 0.76f));
    return img;
}

}  // namespace

bool WriteOpeningScene(const std::string& outDir, std::string& error)
{
    const FontChoice choice = FindBlackletterFont();
    Lettering font;
    if (choice.path.empty() || !font.Open(choice.path, error)) {
        if (error.empty()) error = "no font for the opening's lettering";
        return false;
    }

    // ---- Pictures ----
    const Image emblem = PaintEmblem(font, 512);
    const std::vector<PictureFile> pictures = {
        {"textures/opening/emblem.jpg", emblem},
        {"textures/opening/emblem_glow.jpg", PaintGlow(emblem, 256)},
        {"textures/opening/latin1.jpg", PaintLatin(font, 256, 512, 0)},
        {"textures/opening/latin2.jpg", PaintLatin(font, 256, 512, 8)},
        {"textures/opening/lines1.jpg", PaintLines(512, 32, Rgba(0.72f, 0.6f, 0.42f))},
        {"textures/opening/lines2.jpg", PaintLines(512, 32, Rgba(0.6f, 0.22f, 0.16f))},
        {"textures/opening/vorntext.jpg", PaintTitleBand(font, 1024, 64)},
    };
    if (!WritePictures(pictures, outDir, error, 92)) return false;

    // ---- Scene ----
    SceneBuilder scene(SceneName(OpeningPart::SceneFile));
    scene.SetAmbient({0.0f, 0.0f, 0.0f});
    auto material = [&](const char* name, float grey, const char* texture) {
        MaterialSpec m;
        m.name = name;
        m.diffuse = {grey, grey, grey};
        m.ambient = {0.0f, 0.0f, 0.0f};
        m.texture = texture;
        scene.AddMaterial(m);
    };
    material("Emblem", 0.45f, "opening/emblem.jpg");  // grey, so that the part can redden it
    material("EmblemGlow", 0.45f, "opening/emblem_glow.jpg");
    material("Latin1", 0.6f, "opening/latin1.jpg");
    material("Latin2", 0.6f, "opening/latin2.jpg");
    material("Lines1", 0.6f, "opening/lines1.jpg");
    material("Lines2", 0.6f, "opening/lines2.jpg");
    material("VornText", 0.62f, "opening/vorntext.jpg");
    material("Backdrop", 0.0f, "");

    // The camera first: the scene's first camera is the one it draws from.
    scene.AddCamera("Camera01", {0.0f, 0.0f, -CameraDistance}, {0.0f, 0.0f, 0.0f}, 50.0f);

    // Latin columns at the sides (one tile down each), ornament rules and title bands above and below.
    scene.AddMesh(OpeningPart::LatinNames[0], FacingQuad(-74, -46, -39, 39, 0, 0, 1, 0, 1),
                  std::vector<std::string>{"Latin1"});
    scene.AddMesh(OpeningPart::LatinNames[1], FacingQuad(46, 74, -39, 39, 0, 0, 1, 0, 1),
                  std::vector<std::string>{"Latin2"});
    scene.AddMesh(OpeningPart::LinesNames[0], FacingQuad(-74, 74, 41, 44, 0, 0, 3, 0, 1),
                  std::vector<std::string>{"Lines1"});
    scene.AddMesh(OpeningPart::LinesNames[1], FacingQuad(-74, 74, -44, -41, 0, 0, 3, 0, 1),
                  std::vector<std::string>{"Lines2"});
    scene.AddMesh(OpeningPart::TitleNames[0], FacingQuad(-74, 74, 46, 54, 0, 0, 1.2f, 0, 1),
                  std::vector<std::string>{"VornText"});
    scene.AddMesh(OpeningPart::TitleNames[1], FacingQuad(-74, 74, -54, -46, 0, 0.37f, 1.57f, 0, 1),
                  std::vector<std::string>{"VornText"});

    // The emblem's halves share one picture: each shows its own half of it.
    scene.AddMesh(OpeningPart::LogoTopName, FacingQuad(-EmblemHalf, EmblemHalf, 0, EmblemHalf, 0, 0, 1, 0, 0.5f),
                  std::vector<std::string>{"Emblem"});
    scene.AddMesh(OpeningPart::LogoBottomName, FacingQuad(-EmblemHalf, EmblemHalf, -EmblemHalf, 0, 0, 0, 1, 0.5f, 1),
                  std::vector<std::string>{"Emblem"});
    // The glow's echoes are drawn up to OpeningPart::MaxEchoes times, grown to nearly three times this size, so its mesh covers only
    // where the glow picture is not black: each echo then fills about as many pixels as it lights.
    scene.AddMesh(OpeningPart::VolumeLogoName, FacingPolygon(GlowReach, 48, 0, GlowHalf),
                  std::vector<std::string>{"EmblemGlow"});
    scene.AddMesh(OpeningPart::BackdropName, FacingQuad(-300, 300, -300, 300, 400, 0, 1, 0, 1),
                  std::vector<std::string>{"Backdrop"});
    return scene.Write(outDir, error);
}

}  // namespace makedata
