#include "demo/parts/opening_part.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "demo/parts/part_support.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/lights.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/scene.h"

namespace {

// The schedule, in seconds of part time, and the rates of every motion.
constexpr float SlideEndS = 0.8f;            // the logo halves meet
constexpr float SlideUnitsPerS = 50.0f;      // their speed until then: 40 units each in 0.8 s
constexpr float ReddenFromS = 2.5f;          // the logo starts to redden
constexpr float ReddenRate = 0.005f;         // colour step per frame, per second past ReddenFromS
constexpr float ReddestRed = 0.5f;           // red stops here; green and blue stop at 0
constexpr float EchoesFromS = 5.0f;          // the echoes start
constexpr float EchoesPerS = 30.0f;          // one more echo every 1/30 s
constexpr int MostEchoes = 10;
constexpr float EchoSpacing = 0.5f;          // the i-th echo sits i times this far along (a, b)
constexpr float EchoGrowth = 0.2f;           // and is this much larger per step
constexpr float EchoSwingA = 4.0f;           // a = 4 sin(t / 2)
constexpr float EchoSwingB = 1.5f;           // b = 1.5 sin(t)
constexpr float FadeFromS = 9.0f;            // black starts to cover the logo
constexpr float FadePerS = 0.5f;             // opaque 2 s later
constexpr float KeyLightIntensity = 1.5f;

// Texture scroll rates of the strips, in texture widths a second: (du, dv) per second of part time.
struct StripScroll {
    const char* mesh;
    float duPerS;
    float dvPerS;
};
constexpr StripScroll StripScrolls[] = {
    {"Latin1", 0.0f, 0.25f},   {"Latin2", 0.0f, 0.5f}, {"Lines1", 2.0f, 0.0f},
    {"Lines2", 0.5f, 0.0f},    {"VornText1", 1.0f, 0.0f}, {"VornText2", 0.33333334f, 0.0f},
};

// The strip's texture shifted by (du, dv), applied to stage 0 when the scene draws it.
void Scroll(Mesh* mesh, float du, float dv)
{
    if (!mesh) return;
    const Matrix4 m = ScrollMatrix(du, dv);
    mesh->SetTextureMatrix(m.Data());
}

}  // namespace

OpeningPart::OpeningPart(Engine* theEngine)
{
    engine = theEngine;
    scene = LoadPartScene(SceneFile);

    // The key light shines along +z, into the picture: faces turned to the camera are lit.
    keyLight = new DirectionalLight(Vector3(0.0f, 0.0f, 1.0f));
    keyLight->SetIntensity(KeyLightIntensity);
    if (scene) scene->AddLight(keyLight);

    // The logo pieces are drawn by the part; the strips stay on the draw list; "Plane01" is never drawn.
    logoTop = TakeMesh(scene, "LogoT");
    logoBottom = TakeMesh(scene, "LogoB");
    volumeLogo = TakeMesh(scene, "VolumeLogo");
    latin1 = FindMesh(scene, StripScrolls[0].mesh);
    latin2 = FindMesh(scene, StripScrolls[1].mesh);
    lines1 = FindMesh(scene, StripScrolls[2].mesh);
    lines2 = FindMesh(scene, StripScrolls[3].mesh);
    title1 = FindMesh(scene, StripScrolls[4].mesh);
    title2 = FindMesh(scene, StripScrolls[5].mesh);
    plane = TakeMesh(scene, "Plane01");
    if (logoTop) logoDiffuse = logoTop->material.diffuse;

    // Never set back: the hall's scrolling floor relies on it.
    if (engine) engine->SetTextureTransformFlags(0, gfx::TextureTransform::Count2);
}

OpeningPart::~OpeningPart()
{
    DeleteLoadedScene(scene);
    delete keyLight;
}

int OpeningPart::EchoCount(float t)
{
    if (!(t > EchoesFromS)) return 0;
    return std::min(MostEchoes, int((t - EchoesFromS) * EchoesPerS));
}

float OpeningPart::FadeOpacity(float t) { return std::max(0.0f, (t - FadeFromS) * FadePerS); }

void OpeningPart::Redden(ColorRGBA& diffuse, float t)
{
    if (!(t > ReddenFromS)) return;
    const float d = (t - ReddenFromS) * ReddenRate;
    diffuse.r = std::min(ReddestRed, diffuse.r + d);
    diffuse.g = std::max(0.0f, diffuse.g - d);
    diffuse.b = std::max(0.0f, diffuse.b - d);
}

void OpeningPart::Advance(dword ms)
{
    // Once a frame, so the pace follows the frame rate.
    if (logoTop) Redden(logoTop->material.diffuse, PartSeconds(ms));
}

void OpeningPart::Rewind()
{
    if (logoTop) logoTop->material.diffuse = logoDiffuse;
}

void OpeningPart::Draw(dword ms)
{
    const float t = PartSeconds(ms);
    Engine& e = *engine;
    using namespace gfx;

    Mesh* const strips[] = {latin1, latin2, lines1, lines2, title1, title2};
    for (size_t i = 0; i < std::size(strips); ++i) {
        const StripScroll& rate = StripScrolls[i];
        Scroll(strips[i], rate.duPerS * t, rate.dvPerS * t);
    }

    e.ClearColor(0);
    e.ClearDepthStencil(1.0f, 0);
    e.SetDepthTest(0);
    RenderScene(scene);

    // Additive: the texture times the lit colour, added to the frame.
    e.SetAlphaBlending(1);
    e.SetColorOp(0, TextureOp::Modulate, TextureArg::Current, TextureArg::Texture);
    e.SetAlphaOp(0, TextureOp::Modulate, TextureArg::Current, TextureArg::Texture);
    e.SetBlendFactors(Blend::One, Blend::One);

    // The halves start 40 units above and below their place and meet at 0.8 s.
    const float s = std::max(0.0f, SlideEndS - t);
    if (logoTop) logoTop->SetPosition(0.0f, SlideUnitsPerS * s, 0.0f);
    if (logoBottom) logoBottom->SetPosition(0.0f, -SlideUnitsPerS * s, 0.0f);

    // Both halves with the top half's (reddened) material and texture.
    if (logoTop) {
        e.SetMaterial(logoTop->material.Record());
        e.SetTexture(0, logoTop->material.maps[Map_Texture]);
    }
    BareDraw(engine, logoTop);
    BareDraw(engine, logoBottom);

    DrawEchoes(t);

    // Black of opacity f over the logo: a material without maps blends with source alpha.
    if (volumeLogo) {
        const float f = FadeOpacity(t);
        const Material kept = volumeLogo->material;
        volumeLogo->material = Material(0.0f, 0.0f, 0.0f, f);
        FullDraw(volumeLogo);
        volumeLogo->material = kept;
    }

    e.SetDepthTest(1);
    e.SetAlphaBlending(0);
}

void OpeningPart::DrawEchoes(float t)
{
    // Each further echo drifts along (a, b) and is 20 per cent larger; the material of the logo stays in force.
    lastEchoCount = 0;
    if (!(t > EchoesFromS) || !volumeLogo) return;
    Engine& e = *engine;
    e.SetTexture(0, volumeLogo->material.maps[Map_Texture]);
    const float a = EchoSwingA * std::sin(0.5f * t);
    const float b = EchoSwingB * std::sin(t);
    const int n = EchoCount(t);
    for (int i = 0; i < n; ++i) {
        Matrix4 shift;
        shift.SetTranslation(EchoSpacing * float(i) * a, EchoSpacing * float(i) * b, 0.0f);
        Matrix4 grow;
        const float k = 1.0f + EchoGrowth * float(i);
        grow.SetScale(k, k, k);
        e.SetWorldMatrix(volumeLogo->WorldMatrix() * shift * grow, 0);
        volumeLogo->DrawGeometry();
    }
    lastEchoCount = n;
}
