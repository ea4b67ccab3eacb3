// TunnelPart: the flight through the catacomb (scene "data/geometry/tunnel.3ds").
//
// What it does: "Camera02" flies once through the tunnel over the part's 30 seconds, its eye on "Line01" and its
// look-at point on "Line02", both at even speed along their length, so at 15 seconds it is half-way along each.
// Each frame clears colour, depth and stencil, moves the camera and draws the scene.
// What it does not: it does not choose the scene's active camera. The view is that of the scene file's first camera,
// which the data makes "Camera02"; the part moves only "Camera02". After the span the camera stays where it ended.
// How it fails: never on missing data. Without the scene file it only clears the frame; a missing camera or path
// is not moved or followed.
#pragma once

#include "demo/demopart.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/types.h"

class Path;

class TunnelPart : public DemoPart {
public:
    static constexpr const char* SceneFile = "data/geometry/tunnel.3ds";
    static constexpr dword FlightMs = 30000;  // one pass along the paths, part milliseconds

    explicit TunnelPart(Engine* engine);
    // Frees the scene with every object its file made (at the end of the show, and in tests).
    ~TunnelPart();
    TunnelPart(const TunnelPart&) = delete;
    TunnelPart& operator=(const TunnelPart&) = delete;
    void Advance(dword ms) override;
    void Draw(dword ms) override;
    void Rewind() override;

    Camera* FlightCamera() const { return flightCamera; }
    Path* EyePath() const { return eyePath; }
    Path* LookPath() const { return lookPath; }

private:
    Path* eyePath = nullptr;        // scene path "Line01"
    Path* lookPath = nullptr;       // scene path "Line02"
    Camera* flightCamera = nullptr; // scene camera "Camera02"
    Camera flightCameraAsBuilt;     // what Rewind puts back
};
