// OpeningPart: the first part of the show, "data/geometry/begin.3ds".
//
// What it does: a two-piece emblem ("LogoT", "LogoB") slides together from 40 units above and below and meets at
// 0.8 s, then slowly reddens (a per-frame step of its material's diffuse colour, so its pace follows the frame
// rate; red stops at 0.5, green and blue at 0). Six strips on the draw list scroll their textures: the Latin
// columns in v, the ornament and title bands in u. From 5 s "VolumeLogo" throws up to ten growing, drifting
// echoes drawn additively; from 9 s black of rising opacity is laid over it, reaching opaque black at 11 s.
// The constructor adds a directional key light along +z (intensity 1.5) and sets texture stage 0's transform
// flags to two coordinates for good: the next part's scrolling floor relies on that.
// Frame to frame it carries only the reddening (Advance); everything else follows the part time alone (Draw).
// What it does not do: it restores neither the reddening nor the light when it ends (its destructor, at the end of
// the show, frees the light and the scene).
// How it fails: a scene that cannot be loaded leaves the part without a scene: it then clears its frame and draws
// nothing else (every addition needs a scene object). A missing object is skipped where it would be used.
#pragma once

#include "demo/demopart.h"
#include "headers/3dari/mesh.h"

class DirectionalLight;
class Mesh;

class OpeningPart : public DemoPart {
public:
    static constexpr const char* SceneFile = "data/geometry/begin.3ds";

    explicit OpeningPart(Engine* engine);
    // Frees the key light and the scene with every object its file made (at the end of the show, and in tests).
    ~OpeningPart();
    OpeningPart(const OpeningPart&) = delete;
    OpeningPart& operator=(const OpeningPart&) = delete;
    void Advance(dword ms) override;
    void Draw(dword ms) override;
    void Rewind() override;

    // Echoes drawn at local time t (seconds): none up to 5 s, then one more every 1/30 s up to ten.
    static int EchoCount(float t);
    // Opacity of the black laid over the picture at local time t: 0 until 9 s, 1 from 11 s.
    static float FadeOpacity(float t);
    // One frame's reddening step of a diffuse colour at local time t (nothing up to 2.5 s).
    static void Redden(ColorRGBA& diffuse, float t);

    Mesh* LogoTop() const { return logoTop; }
    Mesh* LogoBottom() const { return logoBottom; }
    Mesh* VolumeLogo() const { return volumeLogo; }
    DirectionalLight* KeyLight() const { return keyLight; }
    // Echoes drawn in the last frame (0 when VolumeLogo is missing or t <= 5).
    int LastEchoCount() const { return lastEchoCount; }

private:
    // Up to ten echoes of "VolumeLogo", added onto the frame from 5 s.
    void DrawEchoes(float t);

    Mesh* logoTop = nullptr;     // "LogoT", drawn by the part
    Mesh* logoBottom = nullptr;  // "LogoB", drawn by the part
    Mesh* latin1 = nullptr;      // "Latin1", drawn by the scene
    Mesh* latin2 = nullptr;
    Mesh* lines1 = nullptr;      // "Lines1", drawn by the scene
    Mesh* lines2 = nullptr;
    Mesh* title1 = nullptr;      // "VornText1", drawn by the scene
    Mesh* title2 = nullptr;
    Mesh* volumeLogo = nullptr;  // "VolumeLogo", drawn by the part
    Mesh* plane = nullptr;       // "Plane01", off the draw list and never drawn; kept, like every loaded object
    DirectionalLight* keyLight = nullptr;  // owned; held in the scene's light slots
    ColorRGBA logoDiffuse{0.0f, 0.0f, 0.0f, 0.0f};  // "LogoT"'s diffuse colour as loaded, before any reddening
    int lastEchoCount = 0;
};
