#include <algorithm>
#include <cmath>

#include "platform/sound/music.h"
#include "platform/sound/song_loader.h"

bool MusicRenderSong(const std::string& path, int startVolume, const std::vector<MusicVolumeChange>& changes,
                     double maxSeconds, std::vector<float>* out)
{
    if (!out) return false;
    out->clear();
    auto module = LoadXmModule(path, nullptr);
    if (!module) return false;

    const size_t limit = maxSeconds > 0 ? size_t(maxSeconds * MusicMixRate) : SIZE_MAX;
    constexpr size_t Block = 1024;  // frames decoded per step
    float gain = float(std::clamp(startVolume, 0, MusicMaxVolume)) / MusicMaxVolume;
    size_t nextChange = 0;
    size_t frame = 0;
    std::vector<float> block(2 * Block);
    while (frame < limit) {
        // Decode up to the next volume change, so each change takes effect at its own frame.
        while (nextChange < changes.size() && size_t(std::llround(changes[nextChange].seconds * MusicMixRate)) <= frame) {
            gain = float(std::clamp(changes[nextChange].volume, 0, MusicMaxVolume)) / MusicMaxVolume;
            ++nextChange;
        }
        size_t want = std::min(Block, limit - frame);
        if (nextChange < changes.size()) {
            size_t at = size_t(std::max<long long>(0, std::llround(changes[nextChange].seconds * MusicMixRate)));
            if (at > frame) want = std::min(want, at - frame);
        }
        size_t got = RenderModule(*module, gain, block.data(), want);
        out->insert(out->end(), block.begin(), block.begin() + 2 * got);
        frame += got;
        if (got < want) break;  // the module has ended
    }
    return true;
}
