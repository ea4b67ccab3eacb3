/*
 * Renders a song offline in blocks cut at the frame of the next change, so gain, position and
 * pause switch exactly there. Each pass applies the changes due, decodes one block, and pads a
 * short one with silence unless the song has ended with no change left. Change times count
 * rendered frames, silence included.
 */
#include <algorithm>
#include <cmath>

#include "platform/sound/music.h"
#include "platform/sound/song_loader.h"

bool MusicRenderSong(const std::string& path, int startVolume, const std::vector<MusicChange>& changes,
                     double maxSeconds, std::vector<float>* out)
{
    if (!out) return false;
    out->clear();
    auto module = LoadXmModule(path, nullptr);
    if (!module) return false;

    // Zero or a negative maxSeconds sets no limit.
    const size_t limit = maxSeconds > 0 ? size_t(maxSeconds * MusicMixRate) : SIZE_MAX;
    constexpr size_t Block = 1024;  // frames decoded per step
    auto frameOf = [](const MusicChange& c) { return size_t(std::max<long long>(0, std::llround(c.seconds * MusicMixRate))); };
    float gain = float(std::clamp(startVolume, 0, MusicMaxVolume)) / MusicMaxVolume;
    bool paused = false;
    bool ended = false;
    size_t nextChange = 0;
    size_t frame = 0;
    std::vector<float> block(2 * Block);
    while (frame < limit) {
        // Apply every change that is due, so each takes effect at its own frame.
        while (nextChange < changes.size() && frameOf(changes[nextChange]) <= frame) {
            const MusicChange& c = changes[nextChange++];
            if (c.volume >= 0) gain = float(std::clamp(c.volume, 0, MusicMaxVolume)) / MusicMaxVolume;
            if (c.positionSeconds >= 0) {
                module->set_position_seconds(c.positionSeconds);
                ended = false;
            }
            if (c.paused >= 0) paused = c.paused == 1;
        }
        size_t want = std::min(Block, limit - frame);
        // A first change at 0.01 s falls on frame 441, so the first block has 441 frames instead
        // of 1024.
        if (nextChange < changes.size()) {
            const size_t at = frameOf(changes[nextChange]);
            if (at > frame) want = std::min(want, at - frame);
        }
        size_t got = 0;
        // Skipping the decoder while paused keeps the module's position, so the song resumes from
        // there.
        if (!paused && !ended) got = RenderModule(*module, gain, block.data(), want);
        if (got < want) {
            // A pause also leaves got at 0, so a short block means the module's end only when not
            // paused.
            ended = ended || !paused;
            // Silence up to the next change, which may move the song on; with none to come, the rendering ends.
            if (ended && nextChange >= changes.size()) {
                out->insert(out->end(), block.begin(), block.begin() + 2 * got);
                break;
            }
            std::fill(block.begin() + 2 * got, block.begin() + 2 * want, 0.0f);
            got = want;
        }
        out->insert(out->end(), block.begin(), block.begin() + 2 * got);
        frame += got;
    }
    return true;
}
