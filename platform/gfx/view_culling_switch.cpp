#include "platform/gfx/view_culling_switch.h"

#include <cstdlib>
#include <cstring>

namespace gfx {
namespace {

bool EnvironmentSaysOff()
{
    const char* v = std::getenv("VORN_NO_VIEW_CULLING");
    return v && *v && std::strcmp(v, "0") != 0;
}

// The process-wide switch (one object, read before every draw that may be left out).
struct ViewCullingSwitch {
    bool enabled = !EnvironmentSaysOff();
};
ViewCullingSwitch& Switch()
{
    static ViewCullingSwitch s;
    return s;
}

}  // namespace

void SetViewCullingEnabled(bool enabled) { Switch().enabled = enabled; }
bool ViewCullingEnabled() { return Switch().enabled; }

}  // namespace gfx
