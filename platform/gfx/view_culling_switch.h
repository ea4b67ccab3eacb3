// The view-culling switch: whether the engine leaves out draws that lie wholly outside the view.
//
// What it does: holds one process-wide flag that the engine reads before every draw it might leave out. It is on
// unless the environment variable VORN_NO_VIEW_CULLING is set to anything but 0 when the flag is first read;
// SetViewCullingEnabled changes it for the rest of the run. With culling off every draw is sent, which proves that
// culling changes no pixel: the pictures must be the same either way.
//
// What it does not do: it culls nothing itself (the engine does, headers/3dari/viewculling.h).
//
// How it fails: it does not.
#pragma once

namespace gfx {

void SetViewCullingEnabled(bool enabled);
bool ViewCullingEnabled();

}  // namespace gfx
