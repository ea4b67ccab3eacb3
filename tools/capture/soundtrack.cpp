/*
 * Music calls are reduced to a start frame, a start volume and a list of changes in seconds since
 * the start. Render hands these to MusicRenderSong and lays the result into a buffer of zeros.
 * SetCurrentFrame has to come before the music calls of its frame, since their stamps read it.
 * WriteWav is independent of the recorder and takes the samples Render returns.
 */
#include "tools/capture/soundtrack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace capture {

// Adding fps to the doubled product rounds halves up: at 44100 Hz and 24 fps, frame 1 is 88224 /
// 48 = 1838 for an exact 1837.5. Computing from the frame number keeps rounding errors from adding
// up.
int64_t SampleOfFrame(int64_t frame, int fps) { return (frame * MusicMixRate * 2 + fps) / (2 * fps); }

SoundtrackRecorder::Loaded* SoundtrackRecorder::Find(Music* song)
{
    for (auto& l : loaded)
        if (l.song == song) return &l;
    return nullptr;
}

void SoundtrackRecorder::SongLoaded(Music* song, const std::string& path)
{
    loaded.push_back({song, path, MusicMaxVolume});
}

void SoundtrackRecorder::SongPlayed(Music* song)
{
    // The path is tested and not the handle, because SongFreed clears the handle and a later song
    // would then count as the first.
    if (!playedPath.empty()) return;  // the soundtrack is the first song played
    Loaded* l = Find(song);
    if (!l) return;
    played = song;
    playedPath = l->path;
    startVolume = l->volume;
    startFrame = currentFrame;
}

void SoundtrackRecorder::Change(const MusicChange& change)
{
    // Once stopped or freed, a later volume or pause call cannot bring the song back.
    if (silenced) return;
    const double seconds = double(currentFrame - startFrame) / fps;
    // Calls in one frame compute the same double, so exact comparison is enough to merge them.
    if (changes.empty() || changes.back().seconds != seconds) {
        changes.push_back(MusicChange{seconds});
    }
    MusicChange& last = changes.back();
    // A negative field means the call did not concern it, so a volume and a pause set in one frame
    // both survive.
    if (change.volume >= 0) last.volume = change.volume;
    if (change.positionSeconds >= 0) last.positionSeconds = change.positionSeconds;
    if (change.paused >= 0) last.paused = change.paused;
}

void SoundtrackRecorder::SongStopped(Music* song)
{
    // Before any song is played the handle is null, and a null argument would match it without the
    // second test.
    if (song != played || !played) return;
    // The leading 0 is a placeholder: Change works out the time itself.
    Change(MusicChange{0, 0});
    silenced = true;
}

void SoundtrackRecorder::VolumeSet(Music* song, int volume)
{
    // The volume is kept for songs not yet played too, because SongPlayed takes its start volume
    // from here.
    if (Loaded* l = Find(song)) l->volume = volume;
    if (song == played && played) Change(MusicChange{0, volume});
}

void SoundtrackRecorder::SongFreed(Music* song)
{
    if (song == played && played) {
        Change(MusicChange{0, 0});
        silenced = true;
        played = nullptr;  // the handle may be handed out again for another song
    }
    loaded.erase(std::remove_if(loaded.begin(), loaded.end(), [&](const Loaded& l) { return l.song == song; }),
                 loaded.end());
}

void SoundtrackRecorder::PositionSet(Music* song, uint32_t ms)
{
    if (song == played && played) Change(MusicChange{0, -1, ms / 1000.0});
}

void SoundtrackRecorder::PausedSet(Music* song, bool paused)
{
    if (song == played && played) Change(MusicChange{0, -1, -1, paused ? 1 : 0});
}

std::vector<int16_t> SoundtrackRecorder::Render(int64_t frames) const
{
    const int64_t total = SampleOfFrame(std::max<int64_t>(frames, 0), fps);
    std::vector<int16_t> out(size_t(total) * 2, 0);
    if (playedPath.empty() || startFrame >= frames) return out;
    const int64_t first = SampleOfFrame(startFrame, fps);
    const double seconds = double(total - first) / MusicMixRate;
    std::vector<float> song;
    if (!MusicRenderSong(playedPath, startVolume, changes, seconds, &song)) return out;
    // The decoder may give fewer or more samples than asked for; the rest stays silent and the
    // excess is dropped. Positions are doubled for the two interleaved channels.
    const size_t n = std::min(song.size(), out.size() - size_t(first) * 2);
    for (size_t i = 0; i < n; ++i) {
        // Clamping first keeps a loud mix from wrapping around in 16 bits.
        float v = std::clamp(song[i], -1.0f, 1.0f) * 32767.0f;
        out[size_t(first) * 2 + i] = int16_t(std::lrint(v));
    }
    return out;
}

namespace {

void PutLe(std::vector<uint8_t>* b, uint32_t v, int bytes)
{
    // The low byte goes first: 44100, or 0xAC44, in four bytes becomes 44 AC 00 00.
    for (int i = 0; i < bytes; ++i) b->push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, std::string* reason)
{
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes, so the 44-byte header counts as 36.
    PutLe(&header, 36 + dataBytes, 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(&header, 16, 4);                  // format chunk size
    PutLe(&header, 1, 2);                   // PCM
    PutLe(&header, 2, 2);                   // channels
    PutLe(&header, MusicMixRate, 4);        // samples a second
    PutLe(&header, MusicMixRate * 4, 4);    // bytes a second
    PutLe(&header, 4, 2);                   // bytes a frame
    PutLe(&header, 16, 2);                  // bits a sample
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    PutLe(&header, dataBytes, 4);

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        if (reason) *reason = "cannot write " + path;
        return false;
    }
    std::vector<uint8_t> body;
    body.reserve(dataBytes);
    for (int16_t s : samples) PutLe(&body, uint16_t(s), 2);
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size() &&
              std::fwrite(body.data(), 1, body.size(), f) == body.size();
    // fclose stands on the left so that it runs after a failed write too, and its own failure
    // counts because it writes out what is still buffered.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok && reason) *reason = "cannot write " + path;
    return ok;
}

}  // namespace capture
