/*
 * Writes a generated byte buffer to disk, and turns the show's file names into names for the
 * generator by plain text work that never touches the disk.
 */
#include "tools/makedata/data_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace makedata {

bool WriteDataFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(parent, ec);
        if (ec) {
            error = "cannot create folder " + parent.string() + ": " + ec.message();
            return false;
        }
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    // An empty vector may hand out a null data pointer, so fwrite is skipped; 0 written then
    // equals the size and an empty file is a success.
    const size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
    // Buffered bytes may reach the disk only at the close, so a failed close counts as a failed
    // write.
    const bool closed = std::fclose(f) == 0;
    if (written != bytes.size() || !closed) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string BelowDataFolder(const std::string& showPath)
{
    const std::string folder = "data/";
    return showPath.compare(0, folder.size(), folder) == 0 ? showPath.substr(folder.size()) : showPath;
}

std::string SceneName(const std::string& sceneFile)
{
    const size_t slash = sceneFile.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    // A dot before the name belongs to a folder: in "a.b/greets" the dot is at 1 and the name
    // starts at 4, giving "greets".
    const size_t dot = sceneFile.find_last_of('.');
    return sceneFile.substr(start, dot == std::string::npos || dot < start ? std::string::npos : dot - start);
}

}  // namespace makedata
