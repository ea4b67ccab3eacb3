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

// Every trail is set up alike.
constexpr float TrailGravity = 0.8f;
constexpr float TrailDamping = 0.06f;
constexpr float TrailPointSize = 7.5f;
constexpr int TrailLifetime = 15;           // steps
constexpr float TrailSpread = 0.2f;
constexpr float TrailEmitCount = 4.0f;      // sprites a step
constexpr float TrailAngularJitter = 0.39269909f;  // π/8
constexpr float TrailSphereRadius = 1.0f;
constexpr float FlightNear = 1.0f;
constexpr float FlightFar = 80000.0f;

constexpr const char* WispPathNames[GraveyardPart::WispCount] = {"wisp1", "wisp2", "wisp3"};
constexpr const char* WispLightNames[GraveyardPart::TrailCount] = {"wispl1", "wispl2", "wispl3", "wispl04"};

// The pale blue every wisp light shines with.
const ColorRGBA WispColor(0.6f, 0.6f, 0.9f, 1.0f);

// Every trail is set up alike: short-lived sprites thrown out in all directions at unit speed, slowed quickly and
// sinking, pale blue fading to deep blue, added onto the frame.
void ConfigureTrail(ParticleSystem& trail, gfx::Texture* texture)
{
    trail.SetGravity(TrailGravity);
    trail.SetDamping(TrailDamping);
    trail.SetStartColor(0.7f, 0.8f, 1.0f);
    trail.SetEndColor(0.2f, 0.2f, 0.5f);
    trail.SetPointSize(TrailPointSize);
    trail.SetLifetime(TrailLifetime);
    trail.SetSpread(TrailSpread);
    trail.SetEmitCount(TrailEmitCount);
    trail.SetSpriteTexture(texture);
    trail.SetDirection(Vector3(0.0f, 0.0f, 0.0f));
    trail.SetAngularJitter(TrailAngularJitter);
    trail.SetBlend(gfx::Blend::One, gfx::Blend::One);
    trail.SetSphereRadius(TrailSphereRadius);
}

// A path switched to even speed along its length; nothing for a missing path.
Path* ArcLengthPath(Scene* scene, const char* name)
{
    Path* path = FindPath(scene, name);
    if (path) path->SetArcLength(1);
    return path;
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

    trees = TakeMesh(scene, "Trees");

    for (int i = 0; i < WispCount; ++i) {
        wispMovers[i] = new Camera();
        wispPaths[i] = ArcLengthPath(scene, WispPathNames[i]);
        wispMovers[i]->SetPaths(wispPaths[i], nullptr, 0, WispPeriodMs[i]);
    }

    for (int i = 0; i < TrailCount; ++i) {
        wispLights[i] = FindLight(scene, WispLightNames[i]);
        if (!wispLights[i]) continue;
        if (i < WispCount) wispLights[i]->SetRange(WispRange);
        wispLights[i]->SetColor(WispColor);
    }

    flightPath = ArcLengthPath(scene, "cpath01");
    lookPath = ArcLengthPath(scene, "ctarget01");

    flightCamera = FindCamera(scene, "Camera02");
    if (flightCamera) {
        flightCamera->SetNearFar(FlightNear, FlightFar);
        flightCamera->SetPaths(flightPath, lookPath, 0, FlightMs);
        scene->SetActiveCamera(flightCamera);
    }

    moon = TakeMesh(scene, "Moon");
    starDome = TakeMesh(scene, "StarDome");

    // What Rewind puts back.
    if (flightCamera) flightCameraAsBuilt = *flightCamera;
    for (int i = 0; i < WispCount; ++i) wispMoversAsBuilt[i] = *wispMovers[i];
}

GraveyardPart::~GraveyardPart()
{
    for (ParticleSystem* trail : trails) delete trail;
    for (Camera* mover : wispMovers) delete mover;
    DeleteLoadedScene(scene);
}

void GraveyardPart::Advance(dword ms)
{
    const float t = PartSeconds(ms);

    // One pass of the flight, no loop; past its span the camera keeps its place.
    if (flightCamera) flightCamera->FollowPaths(ms, 0);

    // The wisps go round and round their loops; each light follows its mover.
    for (int i = 0; i < WispCount; ++i) {
        wispMovers[i]->FollowPaths(ms, 1);
        if (wispLights[i]) wispLights[i]->SetPosition(wispMovers[i]->GetPosition());
    }

    // The fourth light lights whatever the camera looks at.
    if (wispLights[3] && flightCamera) wispLights[3]->SetPosition(flightCamera->GetTarget());

    // The trails follow their lights; each step draws from the shared random sequence, trail by trail.
    for (int i = 0; i < TrailCount; ++i) {
        if (!wispLights[i]) continue;
        trails[i]->SetPosition(wispLights[i]->GetPosition());
        trails[i]->Update(t);
    }
}

void GraveyardPart::Rewind()
{
    if (flightCamera) *flightCamera = flightCameraAsBuilt;
    for (int i = 0; i < WispCount; ++i) *wispMovers[i] = wispMoversAsBuilt[i];
    for (ParticleSystem* trail : trails) trail->Reset();
}

void GraveyardPart::Draw(dword)
{
    gfx::GraphicsDevice* device = engine->GetDevice();

    // Black linear fog from just in front of the eye to the edge of the graveyard.
    device->SetRenderState(gfx::RenderState::FogEnable, 1);
    device->SetRenderState(gfx::RenderState::FogVertexMode, gfx::FogMode::Linear);
    device->SetRenderState(gfx::RenderState::FogColor, 0);
    device->SetRenderState(gfx::RenderState::FogStart, gfx::FloatBits(FogStart));
    device->SetRenderState(gfx::RenderState::FogEnd, gfx::FloatBits(FogEnd));

    engine->ClearColor(0);
    engine->ClearDepthStencil(1.0f, 0);
    RenderScene(scene);

    // Bare branches over the graves: their overlaps must not hide each other.
    engine->SetDepthWrite(0);
    FullDraw(trees);
    engine->SetDepthWrite(1);

    // The sky is far beyond the fog's end: without fog it would be black.
    device->SetRenderState(gfx::RenderState::FogEnable, 0);
    FullDraw(starDome);
    FullDraw(moon);

    // The trails, with the frame's view and projection still set.
    for (int i = 0; i < TrailCount; ++i) {
        if (wispLights[i]) trails[i]->Draw();
    }
}
