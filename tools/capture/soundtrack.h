// The soundtrack of a capture: the music calls the show makes, kept instead of played, and rendered afterwards.
//
// What it does: SoundtrackRecorder is the music library's recorder (platform/sound/music.h). It keeps the file of
// the song the show plays, the volume it had when it started, and every later volume change, jump of position,
// pause, stop or release, each stamped with the show frame in which it happened (the caller says which frame is being drawn). Render
// decodes the song offline with those changes applied at the first sample of their frame and returns exactly
// `frames` frames' worth of 16-bit stereo samples at 44 100 Hz: silence before the song starts, after it ends,
// and after it was stopped or freed (the show's close frees it). WriteWav writes such samples as a WAV file.
// What it does not: one song, the first one played; a song played again is not restarted.
// How it fails: a song that does not decode gives silence of the right length; WriteWav returns false with a
// reason when the file cannot be written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/music.h"

namespace capture {

class SoundtrackRecorder final : public MusicRecorder {
public:
    explicit SoundtrackRecorder(int fps) : fps(fps) {}

    // The show frame being drawn now (0 = demo time 0); changes are stamped with it.
    void SetCurrentFrame(int64_t frame) { currentFrame = frame; }

    void SongLoaded(Music* song, const std::string& path) override;
    void SongPlayed(Music* song) override;
    void SongStopped(Music* song) override;
    void VolumeSet(Music* song, int volume) override;
    void SongFreed(Music* song) override;
    void PositionSet(Music* song, uint32_t ms) override;
    void PausedSet(Music* song, bool paused) override;

    bool Played() const { return !playedPath.empty(); }
    int StartVolume() const { return startVolume; }
    int64_t StartFrame() const { return startFrame; }
    // Changes after the start, in demo seconds from the song's start; a stop or release is a change to volume 0.
    const std::vector<MusicChange>& Changes() const { return changes; }

    // Interleaved stereo samples for the first `frames` show frames.
    std::vector<int16_t> Render(int64_t frames) const;

private:
    struct Loaded {
        Music* song;
        std::string path;
        int volume;
    };
    Loaded* Find(Music* song);
    // The change at the current frame; several in one frame merge, the last of each kind holding.
    void Change(const MusicChange& change);

    int fps;
    int64_t currentFrame = 0;
    std::vector<Loaded> loaded;  // songs alive, with their volume as last set
    Music* played = nullptr;     // the song of the soundtrack while it is alive
    std::string playedPath;
    int startVolume = MusicMaxVolume;
    int64_t startFrame = 0;
    bool silenced = false;  // stopped or freed: nothing more is heard
    std::vector<MusicChange> changes;
};

// Samples at frame boundaries: frame n starts at sample round(n * 44100 / fps).
int64_t SampleOfFrame(int64_t frame, int fps);

bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, std::string* reason);

}  // namespace capture
