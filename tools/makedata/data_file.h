// Data files: writes one generated file below the output folder.
//
// What it does: creates the folders on the way to `path` and writes `bytes` to it in one go,
// replacing what was there.
// How it fails: returns false and fills `error` with the path and the system's reason when a
// folder cannot be created or the file cannot be opened or fully written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace makedata {

bool WriteDataFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace makedata
