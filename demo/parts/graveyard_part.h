// GraveyardPart: the graveyard at night (scene "data/geometry/tree2.3ds").
//
// What it does: a camera ("Camera02") flies once along "cpath01" looking along "ctarget01" over the part's 40
// seconds, through black linear fog. Three wisps circle on the closed paths "wisp1" to "wisp3" (periods of 8, 7
// and 10 seconds, even speed along each path): each carries a pale blue point light ("wispl1" to "wispl3", range
// 250) and a trail of glowing sprites. A fourth light, "wispl04", rides on the camera's look-at point with its own
// trail. The bare trees ("Trees") are drawn after the scene without depth writes; the star dome ("StarDome") and the
// moon ("Moon") are drawn last with fog off, so they shine at any distance.
// Each frame it first carries its state on (Advance): the camera and the movers along their paths, the lights
// moved, each trail moved to its light and stepped (the steps draw from the shared random sequence); then it
// draws (Draw): fog on (render states 28, 140, 34, 36, 37), the frame cleared, the scene, the trees, fog off, the
// dome and the moon, the trails.
// What it does not: it does not switch fog back on after the frame (fog stays off until its next frame), and it
// owns nothing of the scene. The particle systems and movers it creates live as long as the part.
// How it fails: it never crashes on missing data. Without the scene file the frame is cleared and nothing else is
// drawn; a missing object is skipped wherever it would be used (a trail whose light is missing is neither moved,
// stepped nor drawn, since it has nothing to follow).
#pragma once

#include "demo/demopart.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/types.h"

class Light;
class Mesh;
class ParticleSystem;
class Path;
namespace gfx {
class Texture;
}

class GraveyardPart : public DemoPart {
public:
    static constexpr const char* SceneFile = "data/geometry/tree2.3ds";
    static constexpr const char* WispTextureFile = "data/textures/psys02.jpg";
    static constexpr int WispCount = 3;      // wisps on their own paths
    static constexpr int TrailCount = 4;     // one trail per wisp light, the look-at light included
    // Span of each mover's path in part milliseconds: one lap of its loop.
    static constexpr dword WispPeriodMs[WispCount] = {8000, 7000, 10000};
    static constexpr dword FlightMs = 40000;  // the camera's one pass along its paths
    static constexpr float WispRange = 250.0f;
    static constexpr float FogStart = 10.0f;
    static constexpr float FogEnd = 10500.0f;

    explicit GraveyardPart(Engine* engine);
    // Frees the trails, the movers and the scene with every object its file made (at the end of the show, and in
    // tests).
    ~GraveyardPart();
    GraveyardPart(const GraveyardPart&) = delete;
    GraveyardPart& operator=(const GraveyardPart&) = delete;
    void Advance(dword ms) override;
    void Draw(dword ms) override;
    void Rewind() override;

    // What the part looked up and made, for tests and tools.
    ParticleSystem* Trail(int i) const { return trails[i]; }
    Camera* WispMover(int i) const { return wispMovers[i]; }
    Camera* FlightCamera() const { return flightCamera; }
    Light* WispLight(int i) const { return wispLights[i]; }
    Path* WispPath(int i) const { return wispPaths[i]; }
    Mesh* Trees() const { return trees; }
    Mesh* Moon() const { return moon; }
    Mesh* StarDome() const { return starDome; }

private:
    ParticleSystem* trails[TrailCount] = {};  // owned, in the order of wispLights
    gfx::Texture* wispTexture = nullptr;      // the texture manager's; the trails' sprite
    Camera* flightCamera = nullptr;           // scene camera "Camera02"
    Camera* wispMovers[WispCount] = {};       // owned; points moving along the wisp paths
    Path* flightPath = nullptr;               // scene path "cpath01"
    Path* lookPath = nullptr;                 // scene path "ctarget01"
    Path* wispPaths[WispCount] = {};          // scene paths "wisp1" to "wisp3"
    Light* wispLights[TrailCount] = {};       // scene lights "wispl1" to "wispl3", "wispl04"
    Mesh* trees = nullptr;                    // scene mesh "Trees", off the draw list
    Mesh* moon = nullptr;                     // scene mesh "Moon", off the draw list
    Mesh* starDome = nullptr;                 // scene mesh "StarDome", off the draw list
    Camera flightCameraAsBuilt;               // what Rewind puts back
    Camera wispMoversAsBuilt[WispCount];
};
