// The mouse and wheel control of the running part's camera.
#include "demo/application.h"
#include "demo/demo.h"
#include "demo/handlers.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/scene.h"

MouseControlState mouseControl;

namespace {

// The active camera of the earliest-activated running part, detached from its paths; null when there is none.
Camera* RunningCamera()
{
    if (!application.demo) return nullptr;
    DemoPart* part = application.demo->FirstActivePart();
    Scene* scene = part ? part->GetScene() : nullptr;
    Camera* camera = scene ? scene->ActiveCamera() : nullptr;
    // From now on the part's FollowPaths leaves this camera where the mouse puts it.
    if (camera) camera->SetPaths(nullptr, nullptr, 0, 0);
    return camera;
}

}  // namespace

intptr_t OnMouseMove(WindowHandle window, int x, int y, int left, int middle, int right)
{
    if (right == 1) {
        int dx = x - mouseControl.lastX, dy = y - mouseControl.lastY;
        if (Camera* camera = RunningCamera()) {
            camera->Orbit(0.0f, 0.02f * float(dx), 0.0f);
            Vector3 p = camera->GetPosition();
            camera->SetPosition(Vector3(p.x, p.y + float(dy), p.z));
        }
    }
    mouseControl.lastX = x;
    mouseControl.lastY = y;
    return 0;
}

intptr_t OnWheel(WindowHandle window, int x, int y, int delta)
{
    if (Camera* camera = RunningCamera()) camera->Dolly(delta > 0 ? 0.05f : -0.05f);
    return 0;
}
