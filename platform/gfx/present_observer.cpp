#include "platform/gfx/present_observer.h"

namespace gfx {

namespace {

// The one listener of the process; null when nobody watches.
struct PresentWatch {
    PresentObserver* observer = nullptr;
};
PresentWatch presentWatch;

}  // namespace

void SetPresentObserver(PresentObserver* observer) { presentWatch.observer = observer; }

void NotifyPresented(GraphicsDevice& device)
{
    if (presentWatch.observer) presentWatch.observer->Presented(device);
}

}  // namespace gfx
