#include "demo/parts/opening_part.h"

#include <algorithm>
#include <cmath>

#include "demo/parts/part_support.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/lights.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/scene.h"

namespace {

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

    // 1. The key light shines along +z, into the picture: faces turned to the camera are lit.
    keyLight = new DirectionalLight(Vector3(0.0f, 0.0f, 1.0f));
    keyLight->SetIntensity(1.5f);
    if (scene) scene->AddLight(keyLight);

    // 2-4. The logo pieces are drawn by the part; the strips stay on the draw list; "Plane01" is never drawn.
    logoTop = TakeMesh(scene, LogoTopName);
    logoBottom = TakeMesh(scene, LogoBottomName);
    volumeLogo = TakeMesh(scene, VolumeLogoName);
    latin1 = FindMesh(scene, LatinNames[0]);
    latin2 = FindMesh(scene, LatinNames[1]);
    lines1 = FindMesh(scene, LinesNames[0]);
    lines2 = FindMesh(scene, LinesNames[1]);
    title1 = FindMesh(scene, TitleNames[0]);
    title2 = FindMesh(scene, TitleNames[1]);
    plane = TakeMesh(scene, BackdropName);

    // 5. Never set back: the hall's scrolling floor relies on it.
    if (engine) engine->SetTextureTransformFlags(0, gfx::TextureTransform::Count2);
}

OpeningPart::~OpeningPart()
{
    DeleteLoadedScene(scene);
    delete keyLight;
}

int OpeningPart::EchoCount(float t)
{
    if (!(t > 5.0f)) return 0;
    return std::min(MaxEchoes, int((t - 5.0f) * 30.0f));
}

float OpeningPart::FadeOpacity(float t) { return std::max(0.0f, (t - 9.0f) * 0.5f); }

void OpeningPart::Redden(ColorRGBA& diffuse, float t)
{
    if (!(t > 2.5f)) return;
    const float d = (t - 2.5f) * 0.005f;
    diffuse.r = std::min(0.5f, diffuse.r + d);
    diffuse.g = std::max(0.0f, diffuse.g - d);
    diffuse.b = std::max(0.0f, diffuse.b - d);
}

void OpeningPart::Render()
{
    const dword ms = PartMs(ElapsedMs());
    const float t = PartSeconds(ms);
    Engine& e = *engine;
    using namespace gfx;

    // 1. The strips scroll their textures.
    Scroll(latin1, 0.0f, 0.25f * t);
    Scroll(latin2, 0.0f, 0.5f * t);
    Scroll(lines1, 2.0f * t, 0.0f);
    Scroll(lines2, 0.5f * t, 0.0f);
    Scroll(title1, t, 0.0f);
    Scroll(title2, t * 0.33333334f, 0.0f);

    // 2.
    e.ClearColor(0);
    e.ClearDepthStencil(1.0f, 0);
    e.SetDepthTest(0);
    RenderScene(scene);

    // 3. Additive: the texture times the lit colour, added to the frame.
    e.SetAlphaBlending(1);
    e.SetColorOp(0, TextureOp::Modulate, TextureArg::Current, TextureArg::Texture);
    e.SetAlphaOp(0, TextureOp::Modulate, TextureArg::Current, TextureArg::Texture);
    e.SetBlendFactors(Blend::One, Blend::One);

    // 4. The halves start 40 units above and below their place and meet at 0.8 s.
    const float s = std::max(0.0f, 0.8f - t);
    if (logoTop) logoTop->SetPosition(0.0f, 50.0f * s, 0.0f);
    if (logoBottom) logoBottom->SetPosition(0.0f, -50.0f * s, 0.0f);

    // 5. Once a frame, so the pace follows the frame rate.
    if (logoTop) Redden(logoTop->material.diffuse, t);

    // 6. Both halves with the top half's material and texture.
    if (logoTop) {
        e.SetMaterial(logoTop->material.Record());
        e.SetTexture(0, logoTop->material.maps[Map_Texture]);
    }
    BareDraw(engine, logoTop);
    BareDraw(engine, logoBottom);

    // 7. Echoes: each further one drifts along (a, b) and is 20 per cent larger.
    lastEchoCount = 0;
    if (t > 5.0f && volumeLogo) {
        e.SetTexture(0, volumeLogo->material.maps[Map_Texture]);
        const float a = 4.0f * std::sin(0.5f * t);
        const float b = 1.5f * std::sin(t);
        const int n = EchoCount(t);
        for (int i = 0; i < n; ++i) {
            Matrix4 shift;
            shift.SetTranslation(0.5f * float(i) * a, 0.5f * float(i) * b, 0.0f);
            Matrix4 grow;
            const float k = 1.0f + 0.2f * float(i);
            grow.SetScale(k, k, k);
            e.SetWorldMatrix(volumeLogo->WorldMatrix() * shift * grow, 0);
            volumeLogo->DrawGeometry();
        }
        lastEchoCount = n;
    }

    // 8. Black of opacity f over the logo: a material without maps blends with source alpha.
    if (volumeLogo) {
        const float f = FadeOpacity(t);
        const Material kept = volumeLogo->material;
        volumeLogo->material = Material(0.0f, 0.0f, 0.0f, f);
        FullDraw(volumeLogo);
        volumeLogo->material = kept;
    }

    // 9.
    e.SetDepthTest(1);
    e.SetAlphaBlending(0);
}
