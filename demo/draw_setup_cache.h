// The draw set-ups list: "data/drawsetups.cache", the combinations of program and pipeline state that the show's
// draws use (platform/gfx/draw_setup.h). The build writes it with part of the show data (a headless capture run
// with vorn-capture --draw-setups); the show only reads it.
//
// What it does: PrepareCachedDrawSetups, during loading, has the device prepare every set-up the list names, so
// that the software rasteriser builds (and keeps) its code for them while the progress pictures show, not in the
// middle of the show: the memory that code keeps is taken while loading, and no part stalls on its first frames.
// What it does not do: it never changes what is drawn, and the show never writes the file; a missing list only
// means that the work comes at first use.
// How it fails: silently; a list that cannot be read (missing, damaged, of another layout) prepares nothing.
#pragma once

class Engine;

constexpr const char* DrawSetupsFile = "data/drawsetups.cache";

void PrepareCachedDrawSetups(Engine* engine);
