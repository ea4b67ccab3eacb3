// FinalePart: the last part of the show (scene "data/geometry/demon.3ds"): a short camera move, the music faded
// out over 1.5 s, then the window closed, which ends the show through the close handler and ShutDown.
//
// What it does
//  - Constructor: loads the scene (texture folder "data/textures/"; the normals-cache switch is left as the
//    earlier parts left it), switches the path "Line01" to arc-length evaluation and gives it to "Camera01" as
//    its position path over part milliseconds 0 to 1 500.
//  - Advance (what a seek replays): sets the song's volume to (1500 - ms) / 6 (integer, 250 at the start, 0 from
//    1 500 ms on), posts a close message to the show's window in every frame after 1.5 s, moves the camera along
//    its path (after the path's span it keeps its place).
//  - Draw: clears colour, depth and stencil and draws the scene from the scene's active camera (the file's first
//    camera).
// What it does not: it chooses no camera and restores nothing; the close takes effect when the message loop
//    dispatches it, after the frame is presented.
// How it fails: without a song the volume calls do nothing; without a window the close message goes nowhere (the
//    window layer refuses it); a missing scene, camera or path is skipped and the part clears its frame.
#pragma once

#include "demo/demopart.h"
#include "headers/3dari/camera.h"

class Path;

class FinalePart : public DemoPart {
public:
    static constexpr const char* SceneFile = "data/geometry/demon.3ds";
    static constexpr dword FadeMs = 1500;     // the music falls silent and the window closes after this long
    static constexpr dword FadeSteps = 6;     // ms per step of volume: 1500 / 6 = 250, the start-up volume

    explicit FinalePart(Engine* engine);
    // Frees the scene with every object its file made (at the end of the show, and in tests).
    ~FinalePart();
    FinalePart(const FinalePart&) = delete;
    FinalePart& operator=(const FinalePart&) = delete;

    void Advance(dword ms) override;
    void Draw(dword ms) override;
    void Rewind() override;

    // The song's volume at part time ms.
    static int VolumeAt(dword ms);
    // Whether a frame at part time ms closes the window.
    static bool ClosesAt(dword ms);

    Camera* GetCamera() const { return camera; }
    Path* GetPath() const { return path; }

private:
    Camera* camera = nullptr;  // "Camera01"
    Path* path = nullptr;      // "Line01"
    Camera cameraAsBuilt;      // what Rewind puts back
};
