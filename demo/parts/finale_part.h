// FinalePart: the last part of the show. On screen: the bust of a horned demon lit from below, the camera pushing
// in toward its face while the music fades out over 1.5 s; then the show closes.
//
// What it does
//  - Constructor: loads SceneFile (the normals-cache switch is left as the earlier parts left it) and gives the
//    path PathName, at even speed, to the camera CameraName over FadeMs.
//  - Advance (what a seek replays): sets the song's volume to (FadeMs - ms) / FadeMsPerVolumeStep (250 at the
//    start, 0 from FadeMs on), asks the show to close in every frame after FadeMs, moves the camera along its path
//    (after the path's span it keeps its place). Rewind puts the camera back as built.
//  - Draw: clears colour, depth and stencil and draws the scene from the file's first camera.
// What it leaves for the next: nothing; it is the last part. The close request takes effect when the show's
//    message loop handles it, after the frame is presented.
// What the show gives it (FinaleHooks): the song to fade, read every frame (so it may be loaded after the part is
//    built), and the way to ask for the close. The part knows nothing else of the application.
// How it fails: without a song the fade does nothing, without a close request the part never asks; a missing
//    scene, camera or path is skipped and the part clears its frame.
#pragma once

#include "demo/demopart.h"
#include "headers/3dari/camera.h"

class Path;
struct Music;

// What the finale needs of the show around it.
struct FinaleHooks {
    Music* const* song = nullptr;      // where the show keeps its song handle; null, or a null handle: no fade
    void (*requestClose)() = nullptr;  // asks the show to close; null: the part never asks
};

class FinalePart : public DemoPart {
public:
    // The scene's contract, shared with its generator and the tests: the file and the objects the part looks up.
    static constexpr const char* SceneFile = "data/geometry/demon.3ds";
    static constexpr const char* CameraName = "Camera01";  // the file's first camera
    static constexpr const char* PathName = "Line01";      // the camera's push in toward the face
    static constexpr dword FadeMs = 1500;              // the music falls silent and the show closes after this long
    static constexpr dword FadeMsPerVolumeStep = 6;    // 1500 / 6 = 250, the start-up volume

    explicit FinalePart(Engine* engine, FinaleHooks hooks = {});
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
    Camera* camera = nullptr;
    Path* path = nullptr;
    Camera cameraAsBuilt;  // what Rewind puts back
    FinaleHooks hooks;
};
