#include "demo/parts/finale_part.h"

#include "demo/application.h"
#include "demo/parts/part_support.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/path.h"
#include "platform/os/messages.h"
#include "platform/sound/music.h"

FinalePart::FinalePart(Engine* engine_)
{
    engine = engine_;
    // The normals-cache switch stays as the parts before this one left it.
    SetTexturePath(PartTextureFolder);
    if (!LoadScene(SceneFile, &scene)) scene = nullptr;

    path = FindPath(scene, "Line01");
    if (path) path->SetArcLength(1);
    camera = FindCamera(scene, "Camera01");
    if (camera) {
        camera->SetPaths(path, nullptr, 0, FadeMs);
        cameraAsBuilt = *camera;
    }
}

FinalePart::~FinalePart() { DeleteLoadedScene(scene); }

int FinalePart::VolumeAt(dword ms) { return ms <= FadeMs ? int((FadeMs - ms) / FadeSteps) : 0; }

// The frame at 1.5 s itself does not close, the first one after it does. Compared in whole milliseconds: as a
// float, 1500 x 0.001 rounds to a value just above 1.5.
bool FinalePart::ClosesAt(dword ms) { return ms > FadeMs; }

void FinalePart::Advance(dword ms)
{
    // The music fades with the part time; past the fade every frame asks for the close.
    MusicSetMasterVolume(application.song, VolumeAt(ms));
    if (ClosesAt(ms)) PostMessage(application.window, Msg::Close, 0, 0);
    if (camera) camera->FollowPaths(ms, 0);
}

void FinalePart::Rewind()
{
    if (camera) *camera = cameraAsBuilt;
}

void FinalePart::Draw(dword)
{
    engine->ClearColor(0);
    engine->ClearDepthStencil(1.0f, 0);
    RenderScene(scene);
}
