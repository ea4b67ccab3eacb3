#include "demo/parts/hell_part.h"

#include <cmath>
#include <string>

#include "demo/parts/part_support.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/geometry.h"
#include "headers/3dari/lights.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/path.h"
#include "headers/3dari/scene.h"

namespace {

constexpr const char* SceneFile = "data/geometry/hell.3ds";
constexpr float NearPlane = 1.0f;
constexpr float FarPlane = 100000.0f;
constexpr dword CamPathEndMs = 30000;  // the path camera reaches the end of "CamPath" here and holds
constexpr float QuarterPi = 0.7853982f;
constexpr int HiddenMeshCount = 5;      // "b1" to "b5"

// The pool's ripple: waves travel outward at 3 units a second and flatten with distance.
constexpr float WaveHeight = 1.5f;
constexpr float WaveSpeed = 3.0f;

// The boxes bob by 54 units and turn about the world's vertical axis; the tubes spin at half a radian a second.
constexpr float BoxBob = 54.0f;
constexpr float BoxTurnPerS = 0.25f;
constexpr float TubeSpinPerS = 0.5f;

// The pool light reaches the whole pool while the pool is drawn, and only its usual distance otherwise.
constexpr float PoolSpotRange = 100000.0f;
constexpr float SpotRange = 100.0f;
constexpr float SpotIntensity = 0.5f;

// One credit window: [fromS, belowS) of part time, the camera (0 "Camera02", 1 "Camera03") and the card.
struct CreditWindow {
    float fromS;
    float belowS;
    int camera;
};
constexpr CreditWindow CreditWindows[HellPart::CreditCardCount] = {
    {18.0f, 22.0f, 0},
    {24.0f, 28.0f, 1},
    {30.0f, 34.0f, 0},
    {36.0f, 40.0f, 1},
};
constexpr const char* CreditStems[HellPart::CreditCardCount] = {"trel", "pim", "ko", "kov"};

// The overlay's own view: the card two units ahead of an eye at the origin, under a fixed 4:3 projection.
constexpr float CardSize = 1.7f;
constexpr float CardHeightScale = 0.3f;
constexpr float CardDistance = 2.0f;
constexpr float CardAspect = 1.333333f;
constexpr float CardNear = 1.0f;
constexpr float CardFar = 10.0f;

}  // namespace

int HellPart::CreditWindowAt(float t)
{
    for (int i = 0; i < CreditCardCount; ++i) {
        if (t >= CreditWindows[i].fromS && t < CreditWindows[i].belowS) return i;
    }
    return -1;
}

int HellPart::CreditPictureAt(float t)
{
    const auto step = static_cast<unsigned>(20.0f * t);  // the integer part of 20 t; t is never negative here
    return int(step % unsigned(CreditFrames)) + 1;
}

const char* HellPart::CreditCardName(int card) { return CreditStems[card]; }

HellPart::HellPart(Engine* engine)
{
    this->engine = engine;
    scene = LoadPartScene(SceneFile);

    // The path camera: the scene's first camera, along "CamPath" by plain spline parameter over 30 s.
    camPath = FindPath(scene, "CamPath");
    pathCamera = scene ? scene->ActiveCamera() : nullptr;
    if (pathCamera) {
        pathCamera->SetPaths(camPath, nullptr, 0, CamPathEndMs);
        pathCamera->SetNearFar(NearPlane, FarPlane);
    }

    // The two cameras the credits are seen from.
    closeCameras[0] = FindCamera(scene, "Camera02");
    closeCameras[1] = FindCamera(scene, "Camera03");
    for (Camera* camera : closeCameras) {
        if (camera) camera->SetNearFar(NearPlane, FarPlane);
    }

    // The fill light keeps its slot but gives no light.
    fillLight = FindLight(scene, "Omni01");
    if (fillLight) fillLight->SetIntensity(0.0f);

    // Helpers never drawn; boxes and tubes drawn by the part, the boxes flat-shaded.
    for (int i = 0; i < HiddenMeshCount; ++i) hiddenMeshes[i] = TakeMesh(scene, ("b" + std::to_string(i + 1)).c_str());
    for (int i = 0; i < BoxCount; ++i) {
        boxes[i] = TakeMesh(scene, ("Box" + TwoDigits(i + 1)).c_str());
        if (boxes[i]) boxes[i]->SetShadeMode(1);
    }
    for (int i = 0; i < TubeCount; ++i) tubes[i] = TakeMesh(scene, ("Tube" + TwoDigits(i + 1)).c_str());

    // The 28 credit pictures, card by card.
    for (int card = 0; card < CreditCardCount; ++card) {
        for (int number = 1; number <= CreditFrames; ++number) {
            const std::string file =
                std::string(PartTextureFolder) + "credits/" + CreditStems[card] + std::to_string(number) + ".jpg";
            creditPictures[card][number - 1] = LoadTexture(engine, file);
        }
    }

    // The card the pictures are shown on.
    if (engine) {
        titleCard = std::make_unique<Mesh>(engine, 1);
        titleCard->MakeGrid(CardSize, 0);
        titleCard->Scale(1.0f, CardHeightScale, 1.0f);
    }

    // The pool, drawn by the part after its heights are rewritten, and the spot that lights it.
    blood = TakeMesh(scene, "Blood");
    spot = FindLight(scene, "Spot01");

    // What Rewind puts back.
    if (pathCamera) pathCameraAsBuilt = *pathCamera;
    if (spot) {
        spotRangeAsBuilt = spot->GetRange();
        spotIntensityAsBuilt = spot->GetIntensity();
    }
}

HellPart::~HellPart() { DeleteLoadedScene(scene); }

void RippleSurface(GeometryBuffer* geometry, float t)
{
    if (!geometry) return;
    Vertex* vertices = geometry->BeginEdit();
    const dword count = geometry->VertexCount(0);
    if (!vertices) return;
    for (dword i = 0; i < count; ++i) {
        Vector3& p = vertices[i].position;
        const float r = std::sqrt(p.x * p.x + p.z * p.z);
        const float g = r > 0.0f ? 1.0f / (WaveHeight * r) : 1.0f;
        p.y = WaveHeight * std::sin(r - WaveSpeed * t) * g;
    }
    geometry->RecomputeNormals();
}

void HellPart::DrawBoxes(float t)
{
    for (Mesh* box : boxes) {
        if (!box) continue;
        const Matrix4 translation = box->Translation();
        const Matrix4 post = box->PostTransform();
        box->Translate(0.0f, BoxBob * std::sin(t), 0.0f);
        box->RotatePost(0.0f, BoxTurnPerS * t, 0.0f);
        FullDraw(box);
        box->SetTranslationMatrix(translation);
        box->SetPostTransform(post);
    }
}

void HellPart::DrawTubes(float t)
{
    const float s = TubeSpinPerS * t;
    for (Mesh* tube : tubes) {
        if (tube) tube->ResetRotation();
    }
    if (tubes[0]) tubes[0]->Rotate(s, 0.0f, 0.0f);
    if (tubes[1]) tubes[1]->Rotate(0.0f, 0.0f, s);
    if (tubes[2]) {
        // Tilted by pi/4 about Z, then spun about its own tilted X axis.
        Vector3 axis(1.0f, 0.0f, 0.0f);
        axis.RotateEuler(0.0f, 0.0f, QuarterPi);
        tubes[2]->Rotate(0.0f, 0.0f, QuarterPi);
        tubes[2]->RotateAxis(axis, s);
    }
    if (tubes[3]) {
        // Tilted by pi/4 about X, then spun about its own tilted Z axis.
        Vector3 axis(0.0f, 0.0f, 1.0f);
        axis.RotateEuler(QuarterPi, 0.0f, 0.0f);
        tubes[3]->Rotate(QuarterPi, 0.0f, 0.0f);
        tubes[3]->RotateAxis(axis, s);
    }
    if (tubes[4]) tubes[4]->Rotate(s, 0.0f, s);

    engine->SetDepthWrite(0);
    for (Mesh* tube : tubes) FullDraw(tube);
    engine->SetDepthWrite(1);
}

void HellPart::DrawBlood()
{
    // The pool needs the spot to reach every cell; the spot's own values are put back after the draw, so the
    // frame leaves the light as Advance set it.
    if (spot) {
        keptSpotRange = spot->GetRange();
        keptSpotIntensity = spot->GetIntensity();
        spot->SetRange(PoolSpotRange);
        spot->SetIntensity(SpotIntensity);
        spot->Apply(0, engine);
    }
    FullDraw(blood);
    if (spot) {
        spot->SetRange(SpotRange);
        spot->Apply(0, engine);
        spot->SetRange(keptSpotRange);
        spot->SetIntensity(keptSpotIntensity);
    }
}

void HellPart::DrawCreditOverlay()
{
    if (!titleCard) return;
    engine->SetAlphaBlending(1);
    engine->SetLighting(0);
    engine->SetDepthTest(0);
    engine->SetBlendFactors(gfx::Blend::One, gfx::Blend::One);
    engine->SetMaterial(Material(1.0f, 1.0f, 1.0f, 1.0f).Record());

    engine->SetTexture(0, titleCard->material.maps[Map_Texture]);
    engine->SetTexture(1, nullptr);
    engine->SetTexCoordIndex(0, 0);
    engine->SetColorOp(0, gfx::TextureOp::SelectArg1, gfx::TextureArg::Texture, gfx::TextureArg::Current);
    engine->SetAlphaOp(0, gfx::TextureOp::SelectArg1, gfx::TextureArg::Texture, gfx::TextureArg::Current);

    Matrix4 world;
    world.SetScale(1.0f, CardHeightScale, 1.0f);
    engine->SetWorldMatrix(world, 0);
    Matrix4 view;
    view.SetTranslation(0.0f, 0.0f, CardDistance);
    engine->SetViewMatrix(view);
    const Matrix4 keptProjection = engine->GetProjectionMatrix();
    Matrix4 projection;
    PerspectiveMatrix(projection, QuarterPi, CardAspect, CardNear, CardFar);
    engine->SetProjectionMatrix(projection);
    titleCard->DrawGeometry();
    engine->SetProjectionMatrix(keptProjection);

    engine->SetLighting(1);
    engine->SetDepthTest(1);
    engine->SetAlphaBlending(0);
}

void HellPart::Advance(dword ms)
{
    const float t = PartSeconds(ms);

    // The path camera, unless a credit window holds the view on one of the two others.
    if (scene) scene->SetActiveCamera(pathCamera);
    const int window = CreditWindowAt(t);
    if (window >= 0) {
        Camera* camera = closeCameras[CreditWindows[window].camera];
        if (scene && camera) scene->SetActiveCamera(camera);
        if (titleCard) titleCard->material.SetMap(creditPictures[window][CreditPictureAt(t) - 1], Map_Texture);
    }

    // Past its span the path camera holds where it ended.
    if (pathCamera) pathCamera->FollowPaths(ms, 0);

    // The pool's spot keeps the intensity and range each frame's pool draw leaves it with: the scene of every
    // frame after the first is lit with them.
    if (spot && framesAdvanced > 0) {
        spot->SetRange(SpotRange);
        spot->SetIntensity(SpotIntensity);
    }
    ++framesAdvanced;
}

void HellPart::Rewind()
{
    if (pathCamera) *pathCamera = pathCameraAsBuilt;
    if (scene && pathCamera) scene->SetActiveCamera(pathCamera);
    if (spot) {
        spot->SetRange(spotRangeAsBuilt);
        spot->SetIntensity(spotIntensityAsBuilt);
    }
    framesAdvanced = 0;
}

void HellPart::Draw(dword ms)
{
    const float t = PartSeconds(ms);
    if (!engine) return;

    // The pool's surface for this moment.
    if (blood) RippleSurface(blood->Geometry(), t);

    engine->ClearColor(0);
    engine->ClearDepthStencil(1.0f, 0);
    RenderScene(scene);

    // The part's own meshes: every box matrix is put back, so the motion follows t alone.
    DrawBoxes(t);
    DrawTubes(t);
    DrawBlood();

    engine->SetAmbient(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));

    // The credit card over the frame.
    if (CreditWindowAt(t) >= 0) DrawCreditOverlay();
}
