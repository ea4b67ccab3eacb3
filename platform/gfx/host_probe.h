// What the host offers the graphics system: its GL's names and limits, and its display's modes.
//
// What it does: ProbeGl asks a GL context (the current one, or a short-lived one of its own) for its vendor,
// renderer, version and limits; ProbeDisplay asks the window system for the display's current mode and its own
// mode sizes. The graphics system (graphics_system.h) builds the adapter's description from both, once a process.
// Desktop: host_probe.cpp (EGL, SDL); browser: web/host_probe.cpp (a WebGL2 context of the page, the screen).
// How it fails: without a GL to ask, ProbeGl gives the figures below (probed false) and says so on standard error;
// without a display, ProbeDisplay gives present false.
#pragma once

#include "platform/gfx/formats.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gfx {

struct GlFacts {
    bool probed = false;            // false: no GL could be reached; the figures are GL 3.3 minima
    std::string vendor = "unknown";
    std::string renderer = "OpenGL (not probed)";
    std::string version;
    std::uint32_t maxTextureSize = 1024;
    std::uint32_t maxSamples = 4;
    float maxPointSize = 1.0f;
};

struct DisplayFacts {
    bool present = false;                                      // a real display (not offscreen/dummy)
    DisplayMode desktop;                                       // its current mode
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;  // its own mode sizes
};

GlFacts ProbeGl();
DisplayFacts ProbeDisplay();

}  // namespace gfx
