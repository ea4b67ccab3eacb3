// The host's GL and display in the browser: see platform/gfx/host_probe.h.
//
// The GL is asked through a WebGL2 context of a canvas of its own that the page never shows (the show's canvas
// gets its context only when the device is made); the display is the screen, as SDL reports it.
#include "platform/gfx/host_probe.h"

#include <SDL.h>
#include <emscripten.h>

#include <cstdio>

#include "platform/os/sdl_window.h"

namespace gfx {
namespace {

// Fills limits[0..3] (max texture size, max samples, largest point size, 1 when probed) and the three strings;
// leaves everything as it is when the browser offers no WebGL2.
EM_JS(void, ProbeWebGl2, (int* limits, char* vendor, char* renderer, char* version, int textBytes), {
    var gl = document.createElement('canvas').getContext('webgl2');
    if (!gl) return;
    HEAP32[limits >> 2] = gl.getParameter(gl.MAX_TEXTURE_SIZE);
    HEAP32[(limits >> 2) + 1] = gl.getParameter(gl.MAX_SAMPLES);
    HEAP32[(limits >> 2) + 2] = gl.getParameter(gl.ALIASED_POINT_SIZE_RANGE)[1];
    HEAP32[(limits >> 2) + 3] = 1;
    stringToUTF8(String(gl.getParameter(gl.VENDOR)), vendor, textBytes);
    stringToUTF8(String(gl.getParameter(gl.RENDERER)), renderer, textBytes);
    stringToUTF8(String(gl.getParameter(gl.VERSION)), version, textBytes);
    var lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
});

}  // namespace

GlFacts ProbeGl() {
    GlFacts facts;
    int limits[4] = {0, 0, 0, 0};
    char vendor[256] = "", renderer[256] = "", version[256] = "";
    ProbeWebGl2(limits, vendor, renderer, version, int(sizeof vendor));
    if (!limits[3]) {
        std::fprintf(stderr, "graphics: the browser offers no WebGL2; using minimum limits\n");
        return facts;
    }
    facts.probed = true;
    facts.vendor = vendor;
    facts.renderer = renderer;
    facts.version = version;
    if (limits[0] > 0) facts.maxTextureSize = std::uint32_t(limits[0]);
    if (limits[1] > 0) facts.maxSamples = std::uint32_t(limits[1]);
    if (limits[2] >= 1) facts.maxPointSize = float(limits[2]);
    return facts;
}

DisplayFacts ProbeDisplay() {
    DisplayFacts facts;
    if (!DisplayAvailable()) return facts;
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
        facts.present = true;
        facts.desktop = {std::uint32_t(desktop.w), std::uint32_t(desktop.h),
                         desktop.refresh_rate > 0 ? std::uint32_t(desktop.refresh_rate) : 60u, Format::X8R8G8B8};
        facts.sizes.emplace_back(facts.desktop.width, facts.desktop.height);
    }
    return facts;
}

}  // namespace gfx
