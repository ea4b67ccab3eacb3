#include "platform/gfx/gl_state_cache.h"

#include <cstdlib>
#include <cstring>

namespace gfx {
namespace {

bool EnvironmentSaysOff() {
    const char* v = std::getenv("VORN_GL_NO_STATE_CACHE");
    return v && *v && std::strcmp(v, "0") != 0;
}

// The process-wide debug switch (one object, read on every compare).
struct StateCacheSwitch {
    bool enabled = !EnvironmentSaysOff();
};
StateCacheSwitch& Switch() {
    static StateCacheSwitch s;
    return s;
}

}  // namespace

void SetGlStateCacheEnabled(bool enabled) { Switch().enabled = enabled; }
bool GlStateCacheEnabled() { return Switch().enabled; }

GlStateCache::GlStateCache() { Invalidate(); }

void GlStateCache::Invalidate() {
    // Every field to a value GL never holds, so the next Set* applies.
    std::memset(&cur, 0xFF, sizeof cur);
    for (auto& c : cur.caps) c = 2;
}

}  // namespace gfx
