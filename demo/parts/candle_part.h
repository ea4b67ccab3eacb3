// CandlePart: a candle on a table against a wall, lit by its own flickering flame, with stencil shadows, a glass
// bottle and an animated flame sprite (the sixth part of the show, scene "data/geometry/greets.3ds").
//
// What it does
//  - Constructor: clears the frame (the progress screen is up), loads the scene with the normals cache switched
//    off for it (this scene never writes one, so its face normals are always computed and the shadow volumes can
//    read them), keeps "Plane01" as the ground (on the draw list, stretched nine times in x), loads the 52 flame
//    frames, takes the flame sprite "Plane02" and the glass "Bottle" off the draw list, switches the scene's
//    stencil shadows on for the light "Omni01", marks "Candle" to have its volume rebuilt every frame, builds the
//    volumes of "Cylinder01", "Cylinder02", "Bottle01" and "Plane01" once for that light where it stands at load
//    time, sets the scene's ambient colour and the light's rest position, intensity 0.5 and attenuation (0, 0.1, 0).
//  - Advance (frame to frame): jitters the light around its rest position by at most 0.0025 on each axis and its
//    intensity within [0.45, 0.55] from the show's fixed random sequence (three position draws, then one
//    intensity draw, every frame); Rewind puts the light back at rest.
//  - Draw: clears colour, depth and stencil; draws the scene with its shadows, the glass bottle over it, and the
//    flame sprite additively with frame (ms x 0.029985009) mod 52, about 30 frames a second.
// What it does not: the volumes built once stay where the light was at load time; the jitter is too small to move
//    them visibly. Culling, lighting and blending are set back after the flame; the flame's stage set-up, its
//    material and its texture stay in force for later frames.
// How it fails: a missing scene, object or flame frame is skipped where it would be used; without a scene the
//    part clears its frame and draws nothing else. The random draws are made whether or not the light exists, so
//    the sequence stays in step with the rest of the show.
#pragma once

#include "demo/demopart.h"
#include "headers/3dari/math.h"

class Light;
class Mesh;
namespace gfx {
class Texture;
}

class CandlePart : public DemoPart {
public:
    static constexpr const char* SceneFile = "data/geometry/greets.3ds";
    static constexpr int FlameFrameCount = 52;
    static constexpr float FlameFramesPerMs = 0.029985009f;  // about 30 frames a second
    static constexpr float Jitter = 0.005f;                   // width of the light's position jitter
    static constexpr float RestIntensity = 0.5f;
    static constexpr float IntensityJitter = 0.1f;            // width of the intensity flicker

    explicit CandlePart(Engine* engine);
    // Frees the scene with every object its file made (at the end of the show, and in tests).
    ~CandlePart();
    CandlePart(const CandlePart&) = delete;
    CandlePart& operator=(const CandlePart&) = delete;

    void Advance(dword ms) override;
    void Draw(dword ms) override;
    void Rewind() override;

    // The flame frame shown at part time ms.
    static int FlameFrame(dword ms);

    Mesh* Ground() const { return ground; }
    Mesh* Flame() const { return flame; }
    Mesh* Bottle() const { return bottle; }
    Light* CandleLight() const { return candleLight; }
    const Vector3& LightRest() const { return lightRest; }
    gfx::Texture* FlameTexture(int index) const { return flameFrames[index]; }

private:
    void DrawFlame(dword ms);

    Mesh* ground = nullptr;                             // "Plane01", on the draw list
    gfx::Texture* flameFrames[FlameFrameCount] = {};    // "data/textures/flame/flameNN.jpg"; texture manager's
    Mesh* flame = nullptr;                              // "Plane02", drawn by the part
    Mesh* bottle = nullptr;                             // "Bottle", drawn by the part over the scene
    Light* candleLight = nullptr;                       // "Omni01"
    Vector3 lightRest{0.0f, 0.0f, 0.0f};                // the light's position as loaded
};
