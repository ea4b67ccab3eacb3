// The draw set-ups list a capture leaves behind (--draw-setups FILE): every combination of program and pipeline
// state the run's draws met (platform/gfx/draw_setup.h), for the show to prepare while it loads. The build writes
// the show's data/drawsetups.cache this way.
//
// What it does: WriteDrawSetupsList merges the set-ups the run met with those FILE already lists and writes the
// whole list through a file of this process's own beside FILE, renamed into place, so FILE is always the old list
// or the whole new one. When nothing is new it writes nothing.
// How it fails: a FILE that cannot be read as a list (missing, damaged, of another layout) counts as empty and is
// written afresh; a failed write or rename returns false with the reason, removes its own file and leaves FILE.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

bool WriteDrawSetupsList(const std::vector<std::uint8_t>& met, const std::string& file, std::string* error);

}  // namespace capture
