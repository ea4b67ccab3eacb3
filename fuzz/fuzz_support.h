// What the fuzz targets share: a scratch file for each input (the readers under test take
// file names, as the show calls them) and a headless engine for the scene loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Engine;

namespace fuzz {

// Writes the input to a file of this name in the process's scratch folder (in memory where
// the system offers one) and returns its path. The same name is reused for every input.
std::string WriteInput(const std::string& name, const std::uint8_t* data, std::size_t size);

// The scratch folder, ending in a slash.
const std::string& ScratchFolder();

// One headless engine (fuzz_engine.cpp) (EGL surfaceless) for the whole run; the program stops when none can
// be made, since every input would then test nothing.
Engine& HeadlessEngine();

}  // namespace fuzz
