/*
 * Loads an XM song from a path or from bytes in memory and renders it to floating-point stereo.
 * The path loader reads the whole file and passes it to the bytes loader, where the structure
 * check must succeed before the decoder sees the data. Failures come back as a null pointer, with
 * the reason in *why when the caller passed one.
 */
#include "platform/sound/song_loader.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/sound/music.h"

namespace {

// The decoder's own remarks go nowhere: a broken file is reported by the result.
class NullBuffer : public std::streambuf {
protected:
    // Handing the character back counts as a successful write, so a stream on this buffer does not
    // turn bad.
    int overflow(int c) override { return c; }
};

constexpr std::streamsize MaxSongBytes = 64 << 20;  // larger than any module; refuses an absurd file early

}  // namespace

std::unique_ptr<openmpt::module> LoadXmModule(const std::string& path, std::string* why)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (why) *why = "cannot open the file";
        return nullptr;
    }
    file.seekg(0, std::ios::end);
    // A failed seek makes tellg return -1, so the test for size <= 0 catches it together with an
    // empty file.
    std::streamsize size = file.tellg();
    file.seekg(0, std::ios::beg);
    if (size <= 0 || size > MaxSongBytes) {
        if (why) *why = size <= 0 ? "empty or unreadable file" : "file too large for a module";
        return nullptr;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) {
        if (why) *why = "read error";
        return nullptr;
    }
    return LoadXmModuleFromBytes(bytes, why);
}

std::unique_ptr<openmpt::module> LoadXmModuleFromBytes(const std::vector<uint8_t>& bytes, std::string* why)
{
    // Checked here as well because callers with bytes in memory do not pass through LoadXmModule.
    if (bytes.empty() || bytes.size() > size_t(MaxSongBytes)) {
        if (why) *why = bytes.empty() ? "empty or unreadable file" : "file too large for a module";
        return nullptr;
    }
    if (!XmStructureComplete(bytes.data(), bytes.size(), why)) return nullptr;
    try {
        // Static because the module may write to its log for as long as it lives, which is after
        // this function has returned.
        static NullBuffer nullBuffer;
        static std::ostream quiet(&nullBuffer);
        auto module = std::make_unique<openmpt::module>(bytes, quiet);
        if (module->get_metadata("type") != "xm") {
            if (why) *why = "the decoder does not read it as XM";
            return nullptr;
        }
        module->set_repeat_count(0);  // once through, then silence
        return module;
    } catch (const std::exception& e) {
        if (why) *why = e.what();
        return nullptr;
    }
}

size_t RenderModule(openmpt::module& module, float gain, float* out, size_t frames)
{
    size_t done = 0;
    while (done < frames) {
        // A frame is two floats: if 300 of 1000 frames are done, the next read asks for 700 and
        // writes from out + 600.
        size_t got = module.read_interleaved_stereo(MusicMixRate, frames - done, out + 2 * done);
        if (got == 0) break;
        done += got;
    }
    for (size_t i = 0; i < 2 * done; ++i) out[i] *= gain;
    for (size_t i = 2 * done; i < 2 * frames; ++i) out[i] = 0.0f;
    return done;
}
