// HallPart: the second and longest part, "data/geometry/scene2.3ds": a gothic hall at night lit by fire.
//
// What it does: three cameras fly along spline paths in turn ("Camera01" 0-40 s, "Camera02" 40-45 s, "Camera03"
// 45-75 s of part time, switched over 10 ms early at 39 990), with two one-second spins of "FreeCam" about its
// target (17-18 s backwards, 22-23 s forwards). Over the scene it draws sixteen additive flame sprites cycling a
// 52-frame loop at about 30 frames a second, two multiplicative light patterns, fourteen faint light-ray shells,
// a sphere that ripples (rebuilt from its rest shape every frame), a floor layer whose texture scrolls, five
// flat-shaded stone blocks, and a faint mirror image of every draw-list mesh inside three turning floor discs
// (stencil-masked). For its first six seconds an animated title card lies over the picture, and black fades out
// between its first and second second.
// Frame to frame it carries (Advance) the cameras' places along their flights, the active camera, the up vector
// of "FreeCam" that every spin frame turns further, and the floors' turn of the frame before, with which the
// floor mask is drawn; the rest follows the part time alone (Draw).
// What it does not do: it never sets back the up vector that orbiting turns, nor the states its steps leave
// (listed with each step in the source); only the position of "FreeCam" is put back every frame.
// How it fails: a scene that cannot be loaded leaves the part without a scene: it then clears its frame and
// draws only what needs no scene object (the title card and the fade-in). A missing object is skipped where it
// would be used; a missing texture draws as no texture.
#pragma once

#include <memory>

#include "demo/demopart.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/math.h"
#include "headers/3dari/mesh.h"

class Camera;
class Mesh;
class Path;
namespace gfx {
class Texture;
}

class HallPart : public DemoPart {
public:
    static constexpr const char* SceneFile = "data/geometry/scene2.3ds";
    static constexpr int FlameFrameCount = 52;
    static constexpr int FireCount = 16;
    static constexpr int TitleFrameCount = 8;
    static constexpr int LightRayShells = 14;

    explicit HallPart(Engine* engine);
    // Frees the scene with every object its file made (at the end of the show, and in tests).
    ~HallPart();
    HallPart(const HallPart&) = delete;
    HallPart& operator=(const HallPart&) = delete;
    void Advance(dword ms) override;
    void Draw(dword ms) override;
    void Rewind() override;

    // The camera that the schedule makes active at part time ms, before the spins; null where none applies.
    Camera* ScheduledCamera(dword ms) const;
    // The spin angle about Y at part time ms, and whether a spin runs then.
    static bool SpinAngle(dword ms, float* angle);
    // Flame frame (0 to 51) at part time ms.
    static int FlameFrame(dword ms);
    // Title frame index (0 to 7, the file number minus one) at part time ms.
    static int TitleFrame(dword ms);
    // Opacity of the fade-in quad at local time t (seconds).
    static float FadeOpacity(float t);
    // Displacement factor d of a sphere vertex of unit direction n at local time t: p becomes p (1 + d).
    static float Ripple(const Vector3& n, float t);

    Camera* GetCamera(int i) const { return cameras[i]; }
    Camera* FreeCamera() const { return freeCamera; }
    Mesh* Sphere() const { return sphere; }
    Mesh* SphereRest() const { return sphereRest.get(); }
    Mesh* Fire(int i) const { return fires[i]; }
    Mesh* TitleCard() const { return titleCard.get(); }
    Mesh* FadeQuad() const { return fadeQuad.get(); }
    gfx::Texture* TitleTexture(int i) const { return titleFrames[i]; }
    gfx::Texture* FlameTexture(int i) const { return flameFrames[i]; }

private:
    void DrawFires(dword ms);
    void DrawTunnelLights();
    void DrawLightRays();
    void DrawSphere(float t);
    void DrawScrollFloor(float t);
    void DrawBoxes();
    void DrawFloorsAndReflections(float t);
    void DrawTitle(dword ms, float t);

    gfx::Texture* flameFrames[FlameFrameCount] = {};  // "data/textures/flame/flameNN.jpg", owned by the manager
    Path* positionPaths[3] = {};                      // "cpath01", "cpath02", "cpath03"
    Path* targetPaths[2] = {};                        // "ctarget01", "ctarget03"
    Camera* cameras[3] = {};                          // "Camera01", "Camera02", "Camera03"
    Camera* freeCamera = nullptr;                     // "FreeCam"
    Mesh* fires[FireCount] = {};                      // "Fire00" to "Fire15", off the draw list
    Mesh* scrollFloor = nullptr;                      // "Plane02"
    Mesh* tunnelLights[2] = {};                       // "TunnelLigh", "TunnelLig0"
    Mesh* lightRays = nullptr;                        // "LightRays"
    Mesh* floors[3] = {};                             // "floor1", "floor2", "floor3"
    Mesh* sphere = nullptr;                           // "DefSphere", vertices rewritten every frame
    std::unique_ptr<Mesh> sphereRest;                 // the sphere's geometry as loaded; null without a sphere
    Mesh* boxes[5] = {};                              // "Box114" to "Box118"
    std::unique_ptr<Mesh> titleCard;                  // flat 1.7 x 0.51 card
    std::unique_ptr<Mesh> fadeQuad;                   // flat black square of side 3
    gfx::Texture* titleFrames[TitleFrameCount] = {};  // "data/textures/Vestral/qz1.jpg" to "qz8.jpg"

    // Carried from frame to frame (Advance), put back by Rewind from the copies made at construction.
    bool spinning = false;            // the free camera spins in this frame
    Vector3 spinPosition;             // where the spin puts it for this frame
    Vector3 restPosition;             // where it is put back after the frame
    bool turned = false;              // the floors were turned in an earlier frame...
    float turnS = 0.0f;               // ...at this part time (seconds)
    bool maskTurned = false;          // the turn the floor mask of this frame is drawn with (last frame's)
    float maskTurnS = 0.0f;
    Camera camerasAsBuilt[3];
    Camera freeCameraAsBuilt;
    Camera* activeCameraAsBuilt = nullptr;
    Matrix4 floorRotationsAsBuilt[3];
};
