#include "tools/makedata/scenes/finale.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "demo/parts/finale_part.h"
#include "tools/makedata/data_file.h"
#include "tools/makedata/model.h"
#include "tools/makedata/model_sdf.h"
#include "tools/makedata/noise.h"
#include "tools/makedata/picture_kit.h"
#include "tools/makedata/scene_kit.h"

namespace makedata {

namespace {

// The face looks toward -z; the head's centre is about 20 units up.
const Vector3 HeadCentre(0.0f, 20.0f, 0.0f);
const Vector3 LookAt(0.0f, 20.5f, 0.0f);

// Body: head, brow, cheeks, jaw, neck, shoulders and chest, cut flat at y = 0.
float BodyDistance(const Vector3& p)
{
    // The skull, a little longer front to back and narrower than tall.
    const Vector3 q((p.x - HeadCentre.x) / 0.9f, (p.y - HeadCentre.y) / 1.05f, (p.z - HeadCentre.z) / 1.1f);
    float d = (q.Length() - 5.0f) * 0.9f;
    d = SmoothUnion(d, SdCapsule(p, Vector3(-3.3f, 21.6f, -4.0f), Vector3(3.3f, 21.6f, -4.0f), 1.25f, 1.25f), 1.2f);
    d = SmoothUnion(d, SdCapsule(p, Vector3(0.0f, 21.3f, -4.3f), Vector3(0.0f, 18.0f, -5.2f), 0.9f, 1.1f), 0.8f);
    for (float side : {-1.0f, 1.0f}) d = SmoothUnion(d, SdSphere(p, Vector3(3.0f * side, 18.6f, -3.0f), 1.7f), 1.0f);
    d = SmoothUnion(d, SdCapsule(p, Vector3(0.0f, 18.0f, -1.0f), Vector3(0.0f, 14.8f, -3.6f), 3.3f, 2.2f), 1.5f);
    // Eye sockets and the mouth's cut.
    for (float side : {-1.0f, 1.0f}) d = Subtract(d, SdSphere(p, Vector3(1.9f * side, 20.1f, -4.9f), 1.15f));
    // A wide mouth turned up at the corners, and the nostrils.
    d = Subtract(d, SdCapsule(p, Vector3(-1.2f, 15.8f, -5.2f), Vector3(1.2f, 15.8f, -5.2f), 0.4f, 0.4f));
    for (float side : {-1.0f, 1.0f}) {
        d = Subtract(d,
                     SdCapsule(p, Vector3(1.2f * side, 15.8f, -5.2f), Vector3(2.5f * side, 16.6f, -4.4f), 0.4f, 0.25f));
        d = Subtract(d, SdSphere(p, Vector3(0.45f * side, 17.9f, -6.1f), 0.3f));
    }
    // Neck, shoulders, chest.
    d = SmoothUnion(d, SdCapsule(p, Vector3(0.0f, 11.0f, 0.3f), Vector3(0.0f, 17.0f, 0.0f), 2.9f, 2.6f), 2.0f);
    d = SmoothUnion(d, SdCapsule(p, Vector3(-9.0f, 9.8f, 1.0f), Vector3(9.0f, 9.8f, 1.0f), 3.3f, 3.3f), 2.5f);
    d = SmoothUnion(d, SdSphere(p, Vector3(0.0f, 5.0f, 0.5f), 7.0f), 3.0f);
    for (float side : {-1.0f, 1.0f}) d = SmoothUnion(d, SdSphere(p, Vector3(10.0f * side, 9.4f, 1.0f), 3.0f), 2.5f);
    return Intersect(d, -p.y);
}

// The horns' centre line on one side (side = -1 left, 1 right), from the temple outward, up and back.
std::vector<Vector3> HornLine(float side)
{
    const std::vector<Vector3> knots = {{3.2f * side, 23.2f, 0.4f}, {6.0f * side, 25.0f, 1.6f},
                                        {8.4f * side, 27.6f, 3.8f}, {9.4f * side, 31.0f, 5.0f},
                                        {8.8f * side, 34.0f, 3.6f}, {7.4f * side, 36.0f, 1.4f}};
    return SampleCurve(knots, 4, false);
}

float Noise3(const Vector3& p, float frequency, int seed)
{
    return Perlin(p.x * frequency, p.y * frequency, 256, 256, seed, p.z * frequency);
}

// ---- Pictures ----

// Cracked, leathery red skin.
Image SkinPicture()
{
    Image img = Stone(256, 256, 81, Rgba(0.75f, 0.24f, 0.14f), 0.6f);
    const Mask mottle = NoiseField(256, 256, 8, 82);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) img.At(x, y) = img.At(x, y) * (0.75f + 0.45f * mottle.At(x, y));
    return img;
}

// Dark horn with growth rings along it (v runs along the horn).
Image HornPicture()
{
    Image img(64, 256, Rgba(0.36f, 0.3f, 0.24f));
    const Mask grain = NoiseField(64, 256, 8, 83);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 64; ++x) {
            const float ring = 0.8f + 0.2f * std::sin(float(y) * 2.0f * Pi * 24.0f / 256.0f);
            img.At(x, y) = img.At(x, y) * (ring * (0.7f + 0.5f * grain.At(x, y)));
        }
    return img;
}

// Embers: orange-yellow, hotter in streaks.
Image EyePicture()
{
    Image img(64, 64);
    const Mask flicker = NoiseField(64, 64, 4, 86);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            img.At(x, y) = Mix(Rgba(1.0f, 0.45f, 0.05f), Rgba(1.0f, 0.95f, 0.55f), flicker.At(x, y));
    return img;
}

}  // namespace

bool WriteFinaleScene(const std::string& outDir, std::string& error)
{
    const std::vector<PictureFile> pictures = {
        {"textures/demon/skin.jpg", SkinPicture()},
        {"textures/demon/horn.jpg", HornPicture()},
        {"textures/demon/eye.jpg", EyePicture()},
    };
    if (!WritePictures(pictures, outDir, error)) return false;

    // The head, where the eye lingers, in finer cells than the shoulders; each is closed with a flat cut inside
    // the neck, and the head stands a hair proud of the body where the two overlap.
    Bounds headBox;
    headBox.min = Vector3(-7.5f, 12.0f, -7.5f);
    headBox.max = Vector3(7.5f, 27.0f, 6.5f);
    headBox.empty = false;
    Model head =
        Polygonize([](const Vector3& p) { return Intersect(BodyDistance(p) - 0.04f, 13.0f - p.y); }, headBox, 0.8f, 3);
    Bounds bodyBox;
    bodyBox.min = Vector3(-14.5f, -0.5f, -7.5f);
    bodyBox.max = Vector3(14.5f, 15.5f, 8.0f);
    bodyBox.empty = false;
    Model body =
        Polygonize([](const Vector3& p) { return Intersect(BodyDistance(p), p.y - 14.5f); }, bodyBox, 1.35f, 3);
    // Wrinkles and knots of the skin, and the texture wrapped around the head.
    for (Model* m : {&head, &body}) {
        Displace(*m, [](const Vector3& p) { return 0.22f * Noise3(p, 0.45f, 84) + 0.08f * Noise3(p, 1.3f, 85); });
        SphericalUv(*m, HeadCentre);
        m->ScaleUv(Vector2(3.0f, 3.0f));
    }

    // The horns: a circle swept along each centre line, tapering to a point.
    Model horns;
    for (float side : {-1.0f, 1.0f}) {
        const std::vector<Vector3> line = HornLine(side);
        std::vector<float> scales;
        for (size_t i = 0; i < line.size(); ++i) {
            const float along = float(i) / float(line.size() - 1);
            scales.push_back(1.9f * std::pow(1.0f - along, 0.8f) + 0.02f);
        }
        horns.Append(Sweep(CircleProfile(1.0f, 12), line, scales, true, true, 1.0f / 16.0f));
    }

    Model eyes;
    for (float side : {-1.0f, 1.0f})
        eyes.Append(Sphere(0.5f, 10, 6), TranslationMatrix(Vector3(1.9f * side, 20.0f, -4.45f)));

    SceneBuilder scene(SceneName(FinalePart::SceneFile));
    scene.SetAmbient({0.04f, 0.01f, 0.01f});
    scene.AddMaterial(MaterialSpec("skin", {0.95f, 0.85f, 0.8f})
                          .Texture("demon/skin.jpg")
                          .Ambient({0.3f, 0.2f, 0.2f})
                          .Shiny({0.9f, 0.5f, 0.3f}, 30, 0.6f));
    scene.AddMaterial(MaterialSpec("horn", {0.95f, 0.9f, 0.85f})
                          .Texture("demon/horn.jpg")
                          .Ambient({0.3f, 0.3f, 0.3f})
                          .Shiny({1.0f, 0.8f, 0.6f}, 50, 0.8f));
    scene.AddMaterial(MaterialSpec("ember eyes", {1.0f, 1.0f, 1.0f}).Texture("demon/eye.jpg").Glowing(0.9f));

    // The first camera: it starts back, below the face and pushes in and up toward it along "Line01".
    scene.AddCamera(FinalePart::CameraName, Vector3(0.0f, 14.0f, -62.0f), LookAt, 35.0f);
    scene.AddPath(FinalePart::PathName,
                  {Vector3(0.0f, 14.0f, -62.0f), Vector3(-1.5f, 15.5f, -50.0f), Vector3(-2.0f, 17.0f, -40.0f),
                   Vector3(-1.2f, 18.5f, -32.0f), Vector3(0.0f, 19.5f, -26.0f)});

    scene.AddMesh("Demon", head, {"skin"});
    scene.AddMesh("Shoulders", body, {"skin"});
    // Welded shut along their seams: their pictures do not change around them.
    scene.AddMesh("Horns", horns.Welded(), {"horn"});
    scene.AddMesh("Eyes", eyes.Welded(), {"ember eyes"});

    // Lit from below and in front, as by a fire at its feet; a faint light behind outlines the horns.
    scene.AddOmni("Omni01", Vector3(0.0f, 5.0f, -12.0f), {1.0f, 0.42f, 0.12f}, 2.4f);
    scene.AddOmni("Omni02", Vector3(0.0f, 46.0f, 12.0f), {0.5f, 0.14f, 0.12f}, 1.0f);

    return scene.Write(outDir, error);
}

}  // namespace makedata
