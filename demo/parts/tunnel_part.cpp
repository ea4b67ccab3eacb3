#include "demo/parts/tunnel_part.h"

#include "demo/parts/part_support.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/path.h"

TunnelPart::TunnelPart(Engine* engine_)
{
    engine = engine_;
    scene = LoadPartScene(SceneFile);

    // Even speed along both paths: the eye and its look-at point keep their spacing along the tunnel.
    eyePath = FindPath(scene, "Line01");
    lookPath = FindPath(scene, "Line02");
    if (eyePath) eyePath->SetArcLength(1);
    if (lookPath) lookPath->SetArcLength(1);

    flightCamera = FindCamera(scene, "Camera02");
    if (flightCamera) {
        flightCamera->SetPaths(eyePath, lookPath, 0, FlightMs);
        flightCameraAsBuilt = *flightCamera;
    }
}

TunnelPart::~TunnelPart() { DeleteLoadedScene(scene); }

void TunnelPart::Advance(dword ms)
{
    // Past its span the camera keeps its place.
    if (flightCamera) flightCamera->FollowPaths(ms, 0);
}

void TunnelPart::Rewind()
{
    if (flightCamera) *flightCamera = flightCameraAsBuilt;
}

void TunnelPart::Draw(dword)
{
    engine->ClearColor(0);
    engine->ClearDepthStencil(1.0f, 0);
    RenderScene(scene);
}
