// CandlePart: the sixth part of the show. On screen: a candle in a brass dish on a long table against a stone
// wall, its flame flickering; the goblet, the wine bottle and the candle throw long shadows over the table and up
// the wall, a glass carafe stands in front, and the greetings hang on the wall.
//
// What it does
//  - Constructor: loads SceneFile without a normals cache (its shadow volumes are found from the face normals
//    computed at load), stretches the ground GroundStretch times in x, takes the flame sprite and the carafe off
//    the draw list to draw them itself, and builds the shadow volumes of StillCasterNames once for the light where
//    it stands at load time; the candle's own volume is rebuilt every frame.
//  - Advance (frame to frame): jitters the light around its rest position (at most Jitter / 2 on each axis) and
//    its intensity around RestIntensity, with four draws of the show's random sequence (three for the position,
//    then one for the intensity); Rewind puts the light back at rest.
//  - Draw: the scene with its shadows, the carafe over it, and the flame loop's current picture added onto the
//    frame.
// What it leaves for the next: the normals-cache switch on again; culling, lighting and blending as they were
//    before the flame; the flame's texture stage set-up, material and texture in force.
// How it fails: a missing scene, object or flame picture is skipped where it would be used; without a scene the
//    part clears its frame and draws nothing else. The random draws are made whether or not the light exists, so
//    the sequence stays in step with the rest of the show.
#pragma once

#include "demo/demopart.h"
#include "demo/parts/part_support.h"
#include "headers/3dari/math.h"

class Light;
class Mesh;
namespace gfx {
class Texture;
}

class CandlePart : public DemoPart {
public:
    // The scene's contract, shared with its generator and the tests: the file, the objects the part looks up and
    // the values the scene is built around.
    static constexpr const char* SceneFile = "data/geometry/greets.3ds";
    static constexpr const char* GroundName = "Plane01";   // the table top, on the draw list
    static constexpr float GroundStretch = 9.0f;           // the part widens the ground this many times in x
    static constexpr const char* FlameName = "Plane02";    // the flame sprite at the wick, drawn by the part
    static constexpr const char* BottleName = "Bottle";    // the glass carafe, drawn by the part over the scene
    static constexpr const char* LightName = "Omni01";     // the light in the flame
    static constexpr const char* CandleName = "Candle";    // its shadow volume rebuilt every frame
    // The meshes whose shadow volumes are built once, for the light where it stands at load time.
    static constexpr const char* StillCasterNames[] = {"Cylinder01", "Cylinder02", "Bottle01", GroundName};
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

    Mesh* ground = nullptr;                             // on the draw list
    gfx::Texture* flameFrames[FlameFrameCount] = {};    // the flame loop; texture manager's
    Mesh* flame = nullptr;                              // drawn by the part
    Mesh* bottle = nullptr;                             // drawn by the part over the scene
    Light* candleLight = nullptr;
    Vector3 lightRest{0.0f, 0.0f, 0.0f};                // the light's position as loaded
};
