// The draw set-ups cache: "data/drawsetups.cache", the combinations of program and pipeline state that the show's
// draws used (platform/gfx/draw_setup.h), kept from one run to the next.
//
// What it does: PrepareCachedDrawSetups, during loading, has the device prepare every set-up the cache lists, so
// that the software rasteriser builds (and keeps) its code for them while the progress pictures show, not in the
// middle of the show: the memory that code keeps is taken while loading, and no part stalls on its first frames.
// SaveDrawSetups, at shutdown, writes the cache again when this run met set-ups it did not list (the old ones
// stay), through a file of its own renamed into place, so the cache is always the old file or the whole new one.
// What it does not do: it never changes what is drawn; a missing cache only means that the work comes at first use.
// How it fails: silently; a cache that cannot be read (missing, damaged, of another layout) prepares nothing and
// is written afresh, one that cannot be written (a read-only folder) is left as it is.
#pragma once

class Engine;

constexpr const char* DrawSetupsFile = "data/drawsetups.cache";

void PrepareCachedDrawSetups(Engine* engine);
void SaveDrawSetups(Engine* engine);
