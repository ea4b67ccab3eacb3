// Data files: writes one generated file below the output folder, and names it the way the show does.
//
// What it does: WriteDataFile creates the folders on the way to `path` and writes `bytes` to it in one go,
// replacing what was there. The show reads every data file as "data/<path>" (the names in the parts' headers);
// the generator writes the same file as "<path>" below its output folder: BelowDataFolder turns the one into the
// other, and SceneName gives a scene file's name without folder or extension (the scene kit's file name).
// How it fails: returns false and fills `error` with the path and the system's reason when a
// folder cannot be created or the file cannot be opened or fully written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace makedata {

bool WriteDataFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

// "data/textures/a.jpg" -> "textures/a.jpg"; a path without the leading "data/" comes back as it is.
std::string BelowDataFolder(const std::string& showPath);
// "data/geometry/greets.3ds" -> "greets".
std::string SceneName(const std::string& sceneFile);

}  // namespace makedata
