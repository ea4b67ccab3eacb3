// The music library: plays one tracker module (FastTracker 2 "XM") while the show runs.
//
// What it does: MusicInit opens the system's audio device (SDL2, 44 100 Hz stereo, 32-bit float) and starts the
// mixer; MusicLoadSong reads a whole XM file and prepares it for decoding (libopenmpt); MusicPlaySong starts it from
// its beginning at once; it plays once, without looping, and falls silent at its end. MusicSetMasterVolume sets
// the song's volume 0..256, applied as the linear gain volume/256 from the next mixed buffer on (a buffer is at
// most a few tens of milliseconds; see MusicSetBufferSize). MusicFreeSong stops and releases a song; MusicClose
// stops the mixer, closes the device and releases every song still loaded.
// MusicRenderSong decodes a file offline, with the same decoder and the same gain, to interleaved float samples,
// for tests and the capture tool.
// A music recorder (SetMusicRecorder) stands in for the audio device: while one is installed MusicInit opens no
// device, nothing is mixed or heard, and every call that acts on a live song is reported to the recorder once it
// has taken effect, so a tool can render the same soundtrack offline afterwards with MusicRenderSong.
// MusicSetPositionMs moves a song to a moment of the module (a show that seeks), and MusicPauseSong and
// MusicResumeSong hold it and let it go on from where it was (a show that pauses).
// What it does not: one song format (XM, version 0x0104); no streams, no sound effects, no pitch or panning
// control. The output window and the init flags are kept for the record: SDL's audio plays whatever
// window has the focus.
// How it fails: never loudly. Without an audio device (no sound server or hardware, CI) MusicInit writes one line
// to standard error and the library runs silent: songs still load, play and free. A missing, unreadable,
// truncated or non-XM file makes MusicLoadSong return null. Every call with a null or already freed song handle
// does nothing and returns false (or 0), so a missing song means a silent show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/window.h"

struct Music;  // a loaded song (module); a handle, valid from MusicLoadSong until MusicFreeSong or MusicClose

constexpr int MusicMixRate = 44100;  // samples per second of every output and of MusicRenderSong
constexpr int MusicMaxVolume = 256;  // volume at which the module plays at its own level

namespace MusicOutput {
constexpr int NoSound = 0;  // decode nothing, open no device
constexpr int System = 2;   // the system's default audio device
}  // namespace MusicOutput

namespace MusicInitFlags {
constexpr unsigned GlobalFocus = 2;  // keep playing when the window loses focus (always so here)
}  // namespace MusicInitFlags

// Settings read by MusicInit; each returns false once the library is running.
bool MusicSetOutputWindow(WindowHandle window);
bool MusicSetOutput(int output);
// Mixing buffer length in milliseconds (default 200); the device is fed in blocks of about an eighth of it.
bool MusicSetBufferSize(int milliseconds);

// Starts the library. mixRate must be MusicMixRate; maxChannels is the decoder's concern and is not limited.
// True when the library runs (with or without a device); false for a bad rate or when already running.
bool MusicInit(int mixRate, int maxChannels, unsigned flags);
// Stops all sound, frees every song, closes the device. Settings return to their defaults.
void MusicClose();
// True while MusicInit has opened an audio device that is being fed.
bool MusicHasDevice();

Music* MusicLoadSong(const char* path);
bool MusicPlaySong(Music* song);
bool MusicStopSong(Music* song);
bool MusicSetMasterVolume(Music* song, int volume);  // clamped to 0..256
// The song's volume as last set, 0..256 (256 until set); -1 for an invalid handle.
int MusicGetMasterVolume(Music* song);
bool MusicFreeSong(Music* song);
// True from MusicPlaySong until the module's end, a stop, or its release (a paused song is still playing).
bool MusicIsPlaying(Music* song);
// Moves the song to ms from the module's start (clamped to its length). A song that was started and has run to
// its end plays again from there; a song not yet started, or stopped, only has its position moved.
bool MusicSetPositionMs(Music* song, uint32_t ms);
// Holds the song (silent, its position kept) and lets it go on; true for a live song, whatever it was doing.
bool MusicPauseSong(Music* song);
bool MusicResumeSong(Music* song);
bool MusicIsPaused(Music* song);
// Playing position in milliseconds from the module's start (0 for an invalid handle).
uint32_t MusicGetTimeMs(Music* song);
// Length of the module in milliseconds as the decoder computes it (0 for an invalid handle).
uint32_t MusicGetLengthMs(Music* song);

// Listens to the calls made on songs, in place of an audio device (see the top of this file). Each is called
// after the call took effect, only for live handles, on the thread that made the call; it must not call the
// music library back.
class MusicRecorder {
public:
    virtual void SongLoaded(Music* song, const std::string& path) = 0;
    virtual void SongPlayed(Music* song) = 0;             // MusicPlaySong: from the start, at once
    virtual void SongStopped(Music* song) = 0;            // MusicStopSong
    virtual void VolumeSet(Music* song, int volume) = 0;  // MusicSetMasterVolume, volume clamped to 0..256
    virtual void SongFreed(Music* song) = 0;              // MusicFreeSong, or released by MusicClose
    virtual void PositionSet(Music* song, uint32_t ms) {}  // MusicSetPositionMs, ms clamped to the song's length
    virtual void PausedSet(Music* song, bool paused) {}    // MusicPauseSong (true), MusicResumeSong (false)

protected:
    ~MusicRecorder() = default;
};

// Installs the recorder for the whole process (null removes it). It takes effect at the next MusicInit; a library
// already running keeps its device. The caller keeps the recorder alive while it is installed.
void SetMusicRecorder(MusicRecorder* recorder);

// A change at a moment of the rendering, for MusicRenderSong: a volume, a jump of the song's position, a pause or
// its end; what a change leaves at -1 stays as it was.
struct MusicChange {
    double seconds = 0;           // from the start of the rendering
    int volume = -1;              // 0..256
    double positionSeconds = -1;  // the song jumps there (from the module's start)
    int paused = -1;              // 1: silent from here, the song held; 0: it goes on
};

// Decodes the XM file from its start to its end (or for at most maxSeconds) into interleaved stereo float
// samples at MusicMixRate, starting at the given volume and applying each change from its moment on (changes in
// time order). While paused, and after the module's end until a later jump, it gives silence. False, with out
// emptied, when the file does not load.
bool MusicRenderSong(const std::string& path, int startVolume, const std::vector<MusicChange>& changes,
                     double maxSeconds, std::vector<float>* out);

// True when the bytes hold a complete XM 0x0104 module: signature, version, and every pattern, instrument and
// sample it declares lies inside the data. The loader refuses anything else before decoding.
bool XmStructureComplete(const uint8_t* data, size_t size, std::string* why);
