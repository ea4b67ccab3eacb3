#include "demo/parts/graveyard_part.h"

#include "demo/parts/part_support.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/lights.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/particles.h"
#include "headers/3dari/path.h"
#include "headers/3dari/scene.h"
#include "platform/gfx/device.h"

namespace {

// Every trail is set up alike: short-lived sprites thrown out in all directions at unit speed, slowed quickly and
// sinking, pale blue fading to deep blue, added onto the frame.
void ConfigureTrail(ParticleSystem& trail, gfx::Texture* texture)
{
    trail.SetGravity(0.8f);
    trail.SetDamping(0.06f);
    trail.SetStartColor(0.7f, 0.8f, 1.0f);
    trail.SetEndColor(0.2f, 0.2f, 0.5f);
    trail.SetPointSize(7.5f);
    trail.SetLifetime(15);
    trail.SetSpread(0.2f);
    trail.SetEmitCount(4.0f);
    trail.SetSpriteTexture(texture);
    trail.SetDirection(Vector3(0.0f, 0.0f, 0.0f));
    trail.SetAngularJitter(0.39269909f);  // π/8
    trail.SetBlend(gfx::Blend::One, gfx::Blend::One);
    trail.SetSphereRadius(1.0f);
}

}  // namespace

GraveyardPart::GraveyardPart(Engine* engine_)
{
    engine = engine_;

    // The sprites and the trails come first: they need no scene.
    wispTexture = LoadTexture(engine, WispTextureFile);
    for (ParticleSystem*& trail : trails) {
        trail = new ParticleSystem(engine);
        ConfigureTrail(*trail, wispTexture);
    }

    scene = LoadPartScene(SceneFile);

    trees = TakeMesh(scene, TreesName);

    for (int i = 0; i < WispCount; ++i) {
        wispMovers[i] = new Camera();
        wispPaths[i] = FindArcLengthPath(scene, WispPathNames[i]);
        wispMovers[i]->SetPaths(wispPaths[i], nullptr, 0, WispPeriodMs[i]);
    }

    for (int i = 0; i < TrailCount; ++i) {
        wispLights[i] = FindLight(scene, WispLightNames[i]);
        if (!wispLights[i]) continue;
        if (i < WispCount) wispLights[i]->SetRange(WispRange);
        wispLights[i]->SetColor(ColorRGBA(WispColor[0], WispColor[1], WispColor[2], 1.0f));
    }

    flightPath = FindArcLengthPath(scene, FlightPathName);
    lookPath = FindArcLengthPath(scene, LookPathName);

    flightCamera = FindCamera(scene, FlightCameraName);
    if (flightCamera) {
        flightCamera->SetNearFar(1.0f, 80000.0f);
        flightCamera->SetPaths(flightPath, lookPath, 0, FlightMs);
        scene->SetActiveCamera(flightCamera);
    }

    moon = TakeMesh(scene, MoonName);
    starDome = TakeMesh(scene, StarDomeName);
}

GraveyardPart::~GraveyardPart()
{
    for (ParticleSystem* trail : trails) delete trail;
    for (Camera* mover : wispMovers) delete mover;
    DeleteLoadedScene(scene);
}

void GraveyardPart::Render()
{
    const dword ms = PartMs(ElapsedMs());
    const float t = PartSeconds(ms);
    gfx::GraphicsDevice* device = engine->GetDevice();

    // 1. Black linear fog from just in front of the eye to the edge of the graveyard.
    device->SetRenderState(gfx::RenderState::FogEnable, 1);
    device->SetRenderState(gfx::RenderState::FogVertexMode, gfx::FogMode::Linear);
    device->SetRenderState(gfx::RenderState::FogColor, FogColor);
    device->SetRenderState(gfx::RenderState::FogStart, gfx::FloatBits(FogStart));
    device->SetRenderState(gfx::RenderState::FogEnd, gfx::FloatBits(FogEnd));

    // 2. One pass of the flight, no loop.
    if (flightCamera) flightCamera->FollowPaths(ms, 0);

    // 3. The wisps go round and round their loops; each light follows its mover.
    for (int i = 0; i < WispCount; ++i) {
        wispMovers[i]->FollowPaths(ms, 1);
        if (wispLights[i]) wispLights[i]->SetPosition(wispMovers[i]->GetPosition());
    }

    // 4. The fourth light lights whatever the camera looks at.
    if (wispLights[3] && flightCamera) wispLights[3]->SetPosition(flightCamera->GetTarget());

    // 5.
    engine->ClearColor(0);
    engine->ClearDepthStencil(1.0f, 0);
    RenderScene(scene);

    // 6. Bare branches over the graves: their overlaps must not hide each other.
    engine->SetDepthWrite(0);
    FullDraw(trees);
    engine->SetDepthWrite(1);

    // 7. The sky is far beyond the fog's end: without fog it would be black.
    device->SetRenderState(gfx::RenderState::FogEnable, 0);
    FullDraw(starDome);
    FullDraw(moon);

    // 8. The trails, with the frame's view and projection still set.
    for (int i = 0; i < TrailCount; ++i) {
        if (!wispLights[i]) continue;
        trails[i]->SetPosition(wispLights[i]->GetPosition());
        trails[i]->Update(t);
        trails[i]->Draw();
    }
}
