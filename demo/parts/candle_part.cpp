#include "demo/parts/candle_part.h"

#include <string>

#include "demo/parts/part_support.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/lights.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/scene.h"

using namespace gfx;

namespace {

// The meshes whose shadow volumes are built once, for the light where it stands at load time.
constexpr const char* StillCasters[] = {"Cylinder01", "Cylinder02", "Bottle01", "Plane01"};

constexpr float GroundStretch = 9.0f;   // the ground plane is widened nine times along x
const ColorRGBA SceneAmbient(0.58f, 0.3f, 0.3f, 1.0f);
// Attenuation (constant, linear, quadratic) of the candle light.
constexpr float LightAttenuation[3] = {0.0f, 0.1f, 0.0f};

}  // namespace

CandlePart::CandlePart(Engine* engine_)
{
    engine = engine_;
    if (engine) {
        engine->ClearColor(0);
        engine->ClearDepthStencil(1.0f, 0);
    }

    // This scene keeps no normals cache: its face normals are computed at every load, and the shadow volumes are
    // found from them.
    scene = LoadPartScene(SceneFile, 0);
    SetWriteNormals(1);

    ground = FindMesh(scene, "Plane01");
    for (int i = 0; i < FlameFrameCount; ++i)
        flameFrames[i] = LoadTexture(engine, "data/textures/flame/flame" + TwoDigits(i) + ".jpg");
    flame = TakeMesh(scene, "Plane02");
    if (ground) ground->Scale(GroundStretch, 1.0f, 1.0f);
    bottle = TakeMesh(scene, "Bottle");

    candleLight = FindLight(scene, "Omni01");
    if (scene) scene->SetShadows(1);
    if (candleLight) candleLight->SetCastsShadows(1);

    if (Mesh* candle = FindMesh(scene, "Candle")) candle->SetCastsShadows(1);
    if (candleLight) {
        Light* const lights[] = {candleLight};
        for (const char* name : StillCasters)
            if (Mesh* mesh = FindMesh(scene, name)) mesh->BuildShadowVolumes(lights, 1);
    }

    if (scene) scene->SetAmbient(SceneAmbient.r, SceneAmbient.g, SceneAmbient.b, SceneAmbient.a);

    if (candleLight) {
        lightRest = candleLight->GetPosition();
        candleLight->SetIntensity(RestIntensity);
        candleLight->SetAttenuation(LightAttenuation[0], LightAttenuation[1], LightAttenuation[2]);
    }
}

CandlePart::~CandlePart() { DeleteLoadedScene(scene); }

int CandlePart::FlameFrame(dword ms) { return int(float(ms) * FlameFramesPerMs) % FlameFrameCount; }

void CandlePart::Advance(dword)
{
    // The flicker: three draws for the offset (z first, then y, then x), then one for the intensity. Drawn every
    // frame, light or not, so the shared sequence moves on by four draws a frame.
    const float dz = Random(Jitter) - Jitter * 0.5f;
    const float dy = Random(Jitter) - Jitter * 0.5f;
    const float dx = Random(Jitter) - Jitter * 0.5f;
    if (candleLight) candleLight->SetPosition(Vector3(lightRest.x + dx, lightRest.y + dy, lightRest.z + dz));
    const float intensity = RestIntensity + Random(IntensityJitter) - IntensityJitter * 0.5f;
    if (candleLight) candleLight->SetIntensity(intensity);
}

void CandlePart::Rewind()
{
    if (candleLight) {
        candleLight->SetPosition(lightRest);
        candleLight->SetIntensity(RestIntensity);
    }
}

void CandlePart::Draw(dword ms)
{
    engine->ClearColor(0);
    engine->ClearDepthStencil(1.0f, 0);
    RenderScene(scene);
    FullDraw(bottle);
    DrawFlame(ms);
}

void CandlePart::DrawFlame(dword ms)
{
    // The flame sprite, added to the frame: black in its frames adds nothing.
    engine->SetLighting(0);
    const int k = FlameFrame(ms);
    engine->SetAlphaBlending(1);
    engine->SetCulling(0);
    engine->SetBlendFactors(Blend::One, Blend::One);
    engine->SetColorOp(0, TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Current);
    engine->SetAlphaOp(0, TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Current);
    engine->SetMaterial(Material(1.0f, 1.0f, 1.0f, 1.0f).Record());
    engine->SetTexCoordIndex(0, 0);
    engine->SetTexture(1, nullptr);
    engine->SetTexture(0, flameFrames[k]);
    BareDraw(engine, flame);

    engine->SetCulling(1);
    engine->SetAlphaBlending(0);
    engine->SetLighting(1);
}
