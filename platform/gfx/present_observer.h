// Present observer: one process-wide listener that sees every frame a graphics device presents.
//
// What it does: after a device's Present has resolved the back buffer (and, in a window, shown it), the device
// calls Presented of the installed observer with itself, so the observer can read the frame back
// (ReadBackBuffer), wait for the rasteriser (WaitUntilDrawn) or count frames. vorn-capture installs one to turn
// each presented frame into a picture of a video; the show itself never installs one.
// What it does not: it does not change what Present does, and the observer must not draw or present from
// Presented. One observer at a time; one thread (the device's).
// How it fails: it does not; with no observer installed Present does nothing more. The observer is assumed to be
// alive while it is installed.
#pragma once

namespace gfx {

class GraphicsDevice;

class PresentObserver {
public:
    // Called at the end of every Present of every device, with the device that presented.
    virtual void Presented(GraphicsDevice& device) = 0;

protected:
    ~PresentObserver() = default;
};

// Installs the observer for the whole process; null removes it.
void SetPresentObserver(PresentObserver* observer);
// Called by a device at the end of its Present.
void NotifyPresented(GraphicsDevice& device);

}  // namespace gfx
