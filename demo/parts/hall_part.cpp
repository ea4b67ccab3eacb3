#include "demo/parts/hall_part.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "demo/parts/part_support.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/geometry.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/path.h"
#include "headers/3dari/scene.h"

using namespace gfx;

namespace {

// The cameras' schedule, in part milliseconds: "Camera02" comes in 10 ms before its path starts.
constexpr dword Camera02Early = 39990;
constexpr dword Camera02Start = 40000;
constexpr dword Camera03Start = 45000;
constexpr dword Camera03End = 75000;
// The two spins of "FreeCam" about its target, [start, end) in part milliseconds: backwards, then forwards.
constexpr dword FirstSpinStartMs = 17000;
constexpr dword FirstSpinEndMs = 18000;
constexpr dword SecondSpinStartMs = 22000;
constexpr dword SecondSpinEndMs = 23000;
constexpr float FreeCameraDolly = -1.0f;     // twice as far from what it orbits

constexpr float FlameFramesPerMs = 0.029985009f;  // the flame loop, about 30 frames a second
constexpr float RayShellOpacity = 0.02f;
constexpr float RayShellShrink = 0.975f;          // each shell this much narrower in x and z than the last
constexpr float FloorScrollUPerS = 0.02f;         // the scrolling floor's texture, widths a second
constexpr float FloorScrollVPerS = 0.014285714f;
constexpr float Floor1TurnPerS = 0.5f;            // radians a second about Y
constexpr float Floor2TurnPerS = -0.25f;
constexpr float ReflectionOpacity = 0.25f;
constexpr float TitleEndS = 6.0f;                 // the title card shows until then
constexpr int TitleFrameShift = 6;                // 64 ms a title frame
constexpr float FadeClearS = 2.0f;                // the fade-in is clear from then on, black until a second earlier

constexpr float TitleCardSize = 1.7f;
constexpr float TitleCardHeightScale = 0.3f;
constexpr float TitleCardDistance = 1.0f;
constexpr float FadeQuadSize = 3.0f;

// SetFrontFace values: 2 culls counter-clockwise triangles (the usual state), 3 the clockwise ones.
constexpr dword UsualWinding = 2;
constexpr dword MirroredWinding = 3;

void ArcLength(Path* path)
{
    if (path) path->SetArcLength(1);
}

// The floors' turn at time t: "floor1" and "floor2" turn about Y, "floor3" keeps its rotation.
void TurnFloors(Mesh* const floors[3], float t)
{
    if (floors[0]) {
        floors[0]->ResetRotation();
        floors[0]->Rotate(0.0f, Floor1TurnPerS * t, 0.0f);
    }
    if (floors[1]) {
        floors[1]->ResetRotation();
        floors[1]->Rotate(0.0f, Floor2TurnPerS * t, 0.0f);
    }
}

}  // namespace

HallPart::HallPart(Engine* theEngine)
{
    engine = theEngine;
    scene = LoadPartScene(SceneFile);

    // Paths evaluated by arc length, so the cameras fly at an even pace.
    const char* positionNames[3] = {"cpath01", "cpath02", "cpath03"};
    for (int i = 0; i < 3; ++i) ArcLength(positionPaths[i] = FindPath(scene, positionNames[i]));
    ArcLength(targetPaths[0] = FindPath(scene, "ctarget01"));
    ArcLength(targetPaths[1] = FindPath(scene, "ctarget03"));

    // The three flights and their spans in part milliseconds.
    cameras[0] = FindCamera(scene, "Camera01");
    cameras[1] = FindCamera(scene, "Camera02");
    cameras[2] = FindCamera(scene, "Camera03");
    freeCamera = FindCamera(scene, "FreeCam");
    if (cameras[0]) cameras[0]->SetPaths(positionPaths[0], targetPaths[0], 0, Camera02Start);
    if (cameras[1]) cameras[1]->SetPaths(positionPaths[1], nullptr, Camera02Start, Camera03Start);
    if (cameras[2]) cameras[2]->SetPaths(positionPaths[2], targetPaths[1], Camera03Start, Camera03End);

    // Drawn by the part: the scrolling floor, the tunnel lights, the fires, the rays, the floors and the sphere.
    scrollFloor = TakeMesh(scene, "Plane02");
    tunnelLights[0] = TakeMesh(scene, "TunnelLigh");
    tunnelLights[1] = TakeMesh(scene, "TunnelLig0");

    for (int i = 0; i < FlameFrameCount; ++i)
        flameFrames[i] = LoadTexture(engine, "data/textures/flame/flame" + TwoDigits(i) + ".jpg");
    for (int i = 0; i < FireCount; ++i) fires[i] = TakeMesh(scene, ("Fire" + TwoDigits(i)).c_str());

    lightRays = TakeMesh(scene, "LightRays");
    floors[0] = TakeMesh(scene, "floor1");
    floors[1] = TakeMesh(scene, "floor2");
    floors[2] = TakeMesh(scene, "floor3");
    sphere = TakeMesh(scene, "DefSphere");

    if (sphere) {
        // The rest shape, copied: every frame starts again from it.
        GeometryBuffer* g = sphere->Geometry();
        sphereRest = std::make_unique<Mesh>(engine, 1);
        sphereRest->Geometry()->SetGeometry(g->GetVertices(0), g->GetFaces(0), g->VertexCount(0), g->FaceCount(0));

        // Rusty, with the hall's fires in its reflection.
        Material& m = sphere->material;
        m.SetMap(LoadTexture(engine, "data/textures/rusty01.jpg"), Map_Texture);
        m.SetMap(LoadTexture(engine, "data/textures/refmap1.jpg"), Map_Reflection);
        m.SetAmbientColor(ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
        m.SetDiffuseColor(ColorRGBA(0.5f, 0.5f, 0.5f, 1.0f));
        m.SetSpecularColor(ColorRGBA(0.68359375f, 0.37109375f, 0.06640625f, 1.0f));
        m.SetPower(90.0f);
    }

    // A mesh's own draw sets its own shade mode, which would undo the flat shading asked for around the
    // boxes' draws: the boxes carry it themselves.
    const char* boxNames[5] = {"Box114", "Box115", "Box116", "Box117", "Box118"};
    for (int i = 0; i < 5; ++i) {
        boxes[i] = TakeMesh(scene, boxNames[i]);
        if (boxes[i]) boxes[i]->SetShadeMode(ShadeMode::Flat);
    }

    // The title card and the fade-in need no scene object.
    titleCard = std::make_unique<Mesh>(engine, 1);
    titleCard->MakeGrid(TitleCardSize, 0);
    titleCard->Scale(1.0f, TitleCardHeightScale, 1.0f);
    fadeQuad = std::make_unique<Mesh>(engine, 1);
    fadeQuad->MakeGrid(FadeQuadSize, 0);
    fadeQuad->material = Material(0.0f, 0.0f, 0.0f, 1.0f);

    for (int i = 0; i < TitleFrameCount; ++i)
        titleFrames[i] = LoadTexture(engine, "data/textures/Vestral/qz" + std::to_string(i + 1) + ".jpg");

    if (freeCamera) freeCamera->Dolly(FreeCameraDolly);

    // What Rewind puts back.
    for (int i = 0; i < 3; ++i)
        if (cameras[i]) camerasAsBuilt[i] = *cameras[i];
    if (freeCamera) freeCameraAsBuilt = *freeCamera;
    activeCameraAsBuilt = scene ? scene->ActiveCamera() : nullptr;
    for (int i = 0; i < 3; ++i)
        if (floors[i]) floorRotationsAsBuilt[i] = floors[i]->Rotation();
}

HallPart::~HallPart() { DeleteLoadedScene(scene); }

Camera* HallPart::ScheduledCamera(dword ms) const
{
    Camera* chosen = nullptr;
    if (ms < Camera02Start) chosen = cameras[0];
    if (ms >= Camera02Early && ms < Camera03Start) chosen = cameras[1];
    if (ms >= Camera03Start && ms < Camera03End) chosen = cameras[2];
    return chosen;
}

bool HallPart::SpinAngle(dword ms, float* angle)
{
    const float t = PartSeconds(ms);
    if (ms >= FirstSpinStartMs && ms < FirstSpinEndMs) {
        *angle = -t;
        return true;
    }
    if (ms >= SecondSpinStartMs && ms < SecondSpinEndMs) {
        *angle = t;
        return true;
    }
    return false;
}

int HallPart::FlameFrame(dword ms) { return int(float(ms) * FlameFramesPerMs) % FlameFrameCount; }

int HallPart::TitleFrame(dword ms) { return int((ms >> TitleFrameShift) % TitleFrameCount); }

float HallPart::FadeOpacity(float t) { return Clamp(FadeClearS - t, 0.0f, 1.0f); }

float HallPart::Ripple(const Vector3& n, float t)
{
    return 0.3f * (std::sin(5.0f * std::cos(t) * n.x) + 1.5f * std::cos(3.0f * std::cos(2.0f * t) * n.x) +
                   std::sin(7.0f * std::sin(t) * n.y));
}

void HallPart::Advance(dword ms)
{
    const float t = PartSeconds(ms);

    // The flights; each camera moves only inside its own span and keeps its place outside it.
    for (Camera* camera : cameras)
        if (camera) camera->FollowPaths(ms, 0);

    // A later rule overrides an earlier one; past 75 s the last choice stays.
    if (scene) {
        if (Camera* chosen = ScheduledCamera(ms)) scene->SetActiveCamera(chosen);
    }

    // A spin orbits the free camera's kept position by the full angle, so the sweep runs at one radian a second.
    // The orbit turns the camera's up vector for good; its position is the frame's alone, put back at once and
    // posed again by Draw.
    float spin = 0.0f;
    spinning = freeCamera && scene && SpinAngle(ms, &spin);
    if (spinning) {
        restPosition = freeCamera->GetPosition();
        freeCamera->Orbit(0.0f, spin, 0.0f);
        scene->SetActiveCamera(freeCamera);
        spinPosition = freeCamera->GetPosition();
        freeCamera->SetPosition(restPosition);
    }

    // The floors' mask is drawn with the turn of the frame before.
    maskTurned = turned;
    maskTurnS = turnS;
    turned = true;
    turnS = t;
}

void HallPart::Rewind()
{
    for (int i = 0; i < 3; ++i)
        if (cameras[i]) *cameras[i] = camerasAsBuilt[i];
    if (freeCamera) *freeCamera = freeCameraAsBuilt;
    if (scene && activeCameraAsBuilt) scene->SetActiveCamera(activeCameraAsBuilt);
    spinning = false;
    turned = maskTurned = false;
    turnS = maskTurnS = 0.0f;
}

void HallPart::Draw(dword ms)
{
    const float t = PartSeconds(ms);
    Engine& e = *engine;

    if (spinning) freeCamera->SetPosition(spinPosition);

    e.ClearColor(0);
    e.ClearDepthStencil(1.0f, 0);
    RenderScene(scene);

    if (scene) {
        DrawFires(ms);
        DrawTunnelLights();
        DrawLightRays();
        DrawSphere(t);
        DrawScrollFloor(t);
        DrawBoxes();
        DrawFloorsAndReflections(t);
    }
    DrawTitle(ms, t);

    // Only the position is put back; the up vector the orbit turned stays.
    if (spinning) freeCamera->SetPosition(restPosition);
}

void HallPart::DrawFires(dword ms)
{
    Engine& e = *engine;
    e.SetLighting(0);
    e.SetDepthWrite(0);
    const int k = FlameFrame(ms);
    e.SetAlphaBlending(1);
    e.SetCulling(0);  // crossed quads, seen from both sides
    e.SetBlendFactors(Blend::One, Blend::One);
    e.SetColorOp(0, TextureOp::Modulate, TextureArg::Texture, TextureArg::Current);
    e.SetAlphaOp(0, TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Current);
    if (fires[0]) e.SetMaterial(fires[0]->material.Record());
    e.SetTexture(1, nullptr);
    for (Mesh* fire : fires) {
        if (!fire) continue;
        e.SetTexture(0, flameFrames[k]);
        BareDraw(engine, fire);
    }
    e.SetCulling(1);
    e.SetAlphaBlending(0);
    e.SetDepthWrite(1);
    e.SetLighting(1);
}

void HallPart::DrawTunnelLights()
{
    Engine& e = *engine;
    e.SetAlphaBlending(1);
    e.SetBlendFactors(Blend::DestColor, Blend::Zero);  // the frame times the pattern
    Mesh* first = tunnelLights[0];
    if (first) e.SetTexture(0, first->material.maps[Map_Texture]);
    e.SetColorOp(0, TextureOp::Modulate, TextureArg::Texture, TextureArg::Diffuse);
    if (first) e.SetMaterial(first->material.Record());
    // Both with the first one's material and texture; without it the second has neither to draw with.
    if (first) {
        BareDraw(engine, tunnelLights[0]);
        BareDraw(engine, tunnelLights[1]);
    }
    e.SetAlphaBlending(0);
}

void HallPart::DrawLightRays()
{
    Engine& e = *engine;
    e.SetAlphaBlending(1);
    e.SetDepthWrite(0);
    if (lightRays) {
        lightRays->ResetScale();
        lightRays->material.opacity = RayShellOpacity;
        lightRays->material.SetEmissiveColor(1.0f, 1.0f, 1.0f);
        for (int i = 0; i < LightRayShells; ++i) {
            lightRays->Scale(RayShellShrink, 1.0f, RayShellShrink);
            FullDraw(lightRays);
        }
    }
    e.SetDepthWrite(1);
    e.SetAlphaBlending(0);
}

void HallPart::DrawSphere(float t)
{
    if (!sphere || !sphereRest) return;
    GeometryBuffer* g = sphere->Geometry();
    GeometryBuffer* rest = sphereRest->Geometry();
    g->SetGeometry(rest->GetVertices(0), rest->GetFaces(0), rest->VertexCount(0), rest->FaceCount(0));
    Vertex* vertices = g->BeginEdit();
    const dword count = g->VertexCount(0);
    for (dword i = 0; i < count; ++i) {
        Vector3& p = vertices[i].position;
        const float length = p.Length();
        // A vertex at the centre has no direction; it stays where it is (any factor keeps it there).
        if (!(length > 0.0f)) continue;
        const Vector3 n = p * (1.0f / length);
        p = p * (1.0f + Ripple(n, t));
    }
    g->RecomputeNormals();
    FullDraw(sphere);
}

void HallPart::DrawScrollFloor(float t)
{
    // Stage 0 still has the two-coordinate transform flags the opening set.
    engine->SetTextureMatrix(ScrollMatrix(FloorScrollUPerS * t, FloorScrollVPerS * t), 0);
    FullDraw(scrollFloor);
    engine->SetTextureMatrix(Matrix4(), 0);
}

void HallPart::DrawBoxes()
{
    engine->SetShadeMode(ShadeMode::Flat);
    for (Mesh* box : boxes) FullDraw(box);
    engine->SetShadeMode(ShadeMode::Gouraud);
}

void HallPart::DrawFloorsAndReflections(float t)
{
    Engine& e = *engine;

    // The floors' pixels counted into the stencil buffer, nothing else written, with the floors turned as they
    // were in the frame before (as loaded in the first frame).
    if (maskTurned) {
        TurnFloors(floors, maskTurnS);
    } else {
        for (int i = 0; i < 3; ++i)
            if (floors[i]) floors[i]->SetRotationMatrix(floorRotationsAsBuilt[i]);
    }
    e.SetDepthWrite(0);
    e.SetColorWrite(0, 0, 0, 0);
    e.SetStencil(1);
    e.SetStencilFunc(Compare::Always);
    e.SetStencilOps(StencilOp::Keep, StencilOp::Keep, StencilOp::Incr);
    for (Mesh* floor : floors) FullDraw(floor);
    e.SetDepthWrite(1);
    e.SetColorWrite(1, 1, 1, 1);
    e.SetStencilOps(StencilOp::Keep, StencilOp::Keep, StencilOp::Keep);

    // The visible floors with this frame's turn.
    TurnFloors(floors, t);
    for (Mesh* floor : floors) FullDraw(floor);

    // The draw list mirrored in the floor plane, faint, only inside the floors.
    e.SetStencilFunc(Compare::Equal);
    e.SetStencilRef(1);
    e.ClearDepth(1.0f);
    e.SetFrontFace(MirroredWinding);  // the mirror turns every winding round
    for (Mesh* mesh : scene->Meshes()) {
        mesh->Scale(1.0f, -1.0f, 1.0f);
        const float opacity = mesh->material.opacity;
        mesh->material.opacity = ReflectionOpacity;
        FullDraw(mesh);
        mesh->material.opacity = opacity;
        mesh->Scale(1.0f, -1.0f, 1.0f);
    }
    e.SetFrontFace(UsualWinding);
    e.SetStencil(0);
}

void HallPart::DrawTitle(dword ms, float t)
{
    if (!(t < TitleEndS)) return;
    Engine& e = *engine;
    e.SetAlphaBlending(1);
    e.SetLighting(0);
    e.SetDepthTest(0);
    e.SetBlendFactors(Blend::One, Blend::One);
    e.SetMaterial(Material(1.0f, 1.0f, 1.0f, 1.0f).Record());
    e.SetTexture(0, titleFrames[TitleFrame(ms)]);
    e.SetColorOp(0, TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Current);
    e.SetAlphaOp(0, TextureOp::SelectArg1, TextureArg::Texture, TextureArg::Current);
    e.SetWorldMatrix(titleCard->WorldMatrix(), 0);
    Matrix4 view;
    view.SetTranslation(0.0f, 0.0f, TitleCardDistance);
    e.SetViewMatrix(view);
    titleCard->DrawGeometry();
    e.SetLighting(1);

    // Black for the first second, clear from the second on; still under the card's view.
    fadeQuad->material.opacity = FadeOpacity(t);
    FullDraw(fadeQuad.get());

    e.SetDepthTest(1);
    e.SetAlphaBlending(0);
}
