// HellPart: the red cavern. A camera flies along "CamPath" over a pool of blood whose surface ripples outward,
// five boxes rise, fall and circle the world's vertical axis, five rings spin about different axes, and four
// credit cards of seven pictures each are shown over the picture while the view holds on one of two cameras.
//
// What it does, each frame at part time t (seconds):
//  - rewrites the height of every vertex of "Blood" as sin(r - 3t) / r (1.5 sin(-3t) at the centre) and
//    recomputes its normals;
//  - inside a credit window (18-22, 24-28, 30-34, 36-40 s) views the scene from "Camera02" or "Camera03" and
//    picks picture (floor(20 t) mod 7) + 1 of the window's card; otherwise from the path camera, which runs along
//    "CamPath" over the first 30 s and then holds;
//  - draws the scene, then the boxes (bobbing 54 sin t, turned 0.25 t about the world's Y axis) and the tubes
//    (depth writes off) and puts every box matrix back as it was, so the motion depends on t alone;
//  - draws the pool with "Spot01" widened to an unbounded range, then sets its range back;
//  - inside a credit window adds the chosen picture over the frame through its own fixed projection.
// What it does not: it never draws "b1" to "b5", and it leaves "Omni01" in the scene dark.
// Frame to frame it carries (Advance) the path camera's place, which holds after 30 s, and the values the pool
// draw leaves "Spot01" with, which light the scene of every later frame; the rest follows t alone (Draw).
// How it fails: missing scene objects are skipped where they would be used; without a scene the frame is
// cleared and only the credit overlay (which needs no scene object) is drawn. Missing pictures draw nothing.
#pragma once

#include <memory>

#include "demo/demopart.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/types.h"

class GeometryBuffer;
class Light;
class Mesh;
class Path;

// The pool's surface at time t (seconds): every vertex's height becomes sin(r - 3t) / r, r its distance from the
// local Y axis (1.5 sin(-3t) on the axis), x and z kept; then the normals are recomputed. The buffer uploads the
// new vertices when it is next drawn. Nothing for a null buffer.
void RippleSurface(GeometryBuffer* geometry, float t);

class HellPart : public DemoPart {
public:
    static constexpr int BoxCount = 5;
    static constexpr int TubeCount = 5;
    static constexpr int CreditCardCount = 4;
    static constexpr int CreditFrames = 7;  // pictures per card, numbered 1 to 7

    explicit HellPart(Engine* engine);
    // Frees the scene with every object its file made (at the end of the show, and in tests).
    ~HellPart();
    HellPart(const HellPart&) = delete;
    HellPart& operator=(const HellPart&) = delete;

    void Advance(dword ms) override;
    void Draw(dword ms) override;
    void Rewind() override;

    // The credit window holding part time t: 0 to 3 (also the card shown), or -1 outside all four.
    static int CreditWindowAt(float t);
    // The picture of a card shown at t: 1 to 7, twenty a second.
    static int CreditPictureAt(float t);
    // The file name stem of card `card` (0 to 3): its pictures are "data/textures/credits/<stem><1..7>.jpg".
    static const char* CreditCardName(int card);

    Camera* PathCamera() const { return pathCamera; }
    Camera* CloseCamera(int i) const { return closeCameras[i]; }
    Mesh* Blood() const { return blood; }
    Mesh* Box(int i) const { return boxes[i]; }
    Mesh* Tube(int i) const { return tubes[i]; }
    Mesh* TitleCard() const { return titleCard.get(); }
    Light* FillLight() const { return fillLight; }
    gfx::Texture* CreditPicture(int card, int number) const { return creditPictures[card][number - 1]; }

private:
    void DrawBoxes(float t);
    void DrawTubes(float t);
    void DrawBlood();
    void DrawCreditOverlay();

    Path* camPath = nullptr;                   // "CamPath", the scene's
    Camera* pathCamera = nullptr;              // the scene's first camera, flown along camPath
    Camera* closeCameras[2] = {};              // "Camera02", "Camera03"
    Mesh* boxes[BoxCount] = {};                // "Box01" to "Box05", off the draw list
    Mesh* tubes[TubeCount] = {};               // "Tube01" to "Tube05", off the draw list
    Light* fillLight = nullptr;                // "Omni01", kept dark
    Mesh* hiddenMeshes[5] = {};                // "b1" to "b5", off the draw list, never drawn
    std::unique_ptr<Mesh> titleCard;           // owned: the square the credit pictures are shown on
    Mesh* blood = nullptr;                     // "Blood", off the draw list, its heights rewritten each frame
    gfx::Texture* creditPictures[CreditCardCount][CreditFrames] = {};  // the texture manager's
    Light* spot = nullptr;                     // "Spot01", lights the pool

    int framesAdvanced = 0;                    // frames advanced since the part started
    float keptSpotRange = 0.0f;                // the spot's values while the pool is drawn
    float keptSpotIntensity = 0.0f;
    Camera pathCameraAsBuilt;                  // what Rewind puts back
    float spotRangeAsBuilt = 0.0f;
    float spotIntensityAsBuilt = 0.0f;
};
