/*
 * Joins two serialized set-up lists by parsing both, appending one to the other and serializing
 * again, and replaces the file only if the resulting bytes differ from those it held.
 */
#include "tools/capture/draw_setups_list.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/gfx/draw_setup.h"

namespace capture {

namespace {

std::vector<std::uint8_t> ReadBytes(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

bool WriteDrawSetupsList(const std::vector<std::uint8_t>& met, const std::string& file, std::string* error)
{
    const std::vector<std::uint8_t> old = ReadBytes(file);
    std::vector<gfx::DrawSetup> all = gfx::ParseDrawSetups(old);
    const std::vector<gfx::DrawSetup> now = gfx::ParseDrawSetups(met);
    // Nothing here drops set-ups that are in both lists; the comparison below can then match only
    // if SerializeDrawSetups does.
    all.insert(all.end(), now.begin(), now.end());
    const std::vector<std::uint8_t> bytes = gfx::SerializeDrawSetups(all);
    if (bytes == old) return true;

    // A name of this process's own: two captures ending at once must not write into one file.
    const std::string temporary = file + "." + std::to_string(::getpid()) + ".tmp";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (!out) {
        *error = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // Each call stands left of && so that it runs even after a failure; without that, fclose could
    // be skipped and the handle leak.
    written = std::fflush(out) == 0 && written;
    // The data is forced to disk before the rename, so a crash does not leave the name on a
    // half-written list.
    written = ::fsync(::fileno(out)) == 0 && written;
    written = std::fclose(out) == 0 && written;
    if (!written || std::rename(temporary.c_str(), file.c_str()) != 0) {
        *error = "cannot write " + file + ": " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace capture
