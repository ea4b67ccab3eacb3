#include "platform/sound/music.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include "platform/sound/song_loader.h"

struct Music {
    std::unique_ptr<openmpt::module> module;
    std::atomic<float> gain{1.0f};   // volume / 256, read by the mixer at the start of each buffer
    int volume = MusicMaxVolume;     // 0..256, as last set
    std::atomic<bool> playing{false};
    std::atomic<bool> paused{false};  // held by MusicPauseSong: the mixer skips it
    bool started = false;             // played and not stopped: a jump back brings an ended song back
};

namespace {

constexpr int DefaultBufferMs = 200;

// The library's state: settings, the device, and the songs it has handed out. The mixer runs on SDL's audio
// thread; `lock` guards the song list and every module against it.
struct MusicLibrary {
    std::mutex lock;
    std::vector<std::unique_ptr<Music>> songs;  // live handles
    std::vector<float> scratch;                // mixer's buffer for one song, sized at MusicInit
    WindowHandle window = nullptr;
    int output = MusicOutput::System;
    int bufferMs = DefaultBufferMs;
    bool running = false;
    bool audioSubsystem = false;
    SDL_AudioDeviceID device = 0;
    MusicRecorder* recorder = nullptr;  // when set: no device, every song call reported to it
};
MusicLibrary library;

// A live handle, or null. Call with the lock held.
Music* Live(Music* song)
{
    if (!song) return nullptr;
    for (auto& s : library.songs)
        if (s.get() == song) return s.get();
    return nullptr;
}

// Frames per device buffer: about an eighth of the mixing buffer, as a power of two in 256..4096, so a volume
// change is heard within tens of milliseconds.
int DeviceFrames(int bufferMs)
{
    int want = int(int64_t(std::max(bufferMs, 1)) * MusicMixRate / 1000 / 8);
    int frames = 256;
    while (frames * 2 <= want && frames < 4096) frames *= 2;
    return frames;
}

void Mix(void*, Uint8* stream, int bytes)
{
    float* out = reinterpret_cast<float*>(stream);
    size_t frames = size_t(bytes) / (2 * sizeof(float));
    std::fill(out, out + 2 * frames, 0.0f);
    std::lock_guard<std::mutex> guard(library.lock);
    if (library.scratch.size() < 2 * frames) return;  // never: the device keeps the size it was opened with
    for (auto& song : library.songs) {
        if (!song->playing.load() || song->paused.load()) continue;
        size_t got = RenderModule(*song->module, song->gain.load(), library.scratch.data(), frames);
        for (size_t i = 0; i < 2 * frames; ++i) out[i] += library.scratch[i];
        if (got < frames) song->playing = false;  // the module has ended
    }
}

// Sound back ends probed by SDL (ALSA above all) print their own diagnostics to standard error when there is no
// sound hardware. Those lines are held back while the device opens, so a failure reads as the library's one line.
class QuietStandardError {
public:
    QuietStandardError()
    {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStandardError()
    {
        std::fflush(stderr);
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
        }
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

void CloseDevice()
{
    if (library.device) SDL_CloseAudioDevice(library.device);  // waits for the mixer to return
    library.device = 0;
    if (library.audioSubsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    library.audioSubsystem = false;
}

}  // namespace

bool MusicSetOutputWindow(WindowHandle window)
{
    if (library.running) return false;
    library.window = window;
    return true;
}

bool MusicSetOutput(int output)
{
    if (library.running) return false;
    library.output = output;
    return true;
}

bool MusicSetBufferSize(int milliseconds)
{
    if (library.running || milliseconds <= 0) return false;
    library.bufferMs = milliseconds;
    return true;
}

namespace {

// Opens the default device for the mixer; false (with SDL's reason) when there is none.
bool OpenDevice(std::string* reason)
{
    QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *reason = SDL_GetError();
        return false;
    }
    library.audioSubsystem = true;
    SDL_AudioSpec want{}, have{};
    want.freq = MusicMixRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = Uint16(DeviceFrames(library.bufferMs));
    want.callback = Mix;
    library.scratch.assign(size_t(want.samples) * 2, 0.0f);
    // No changes allowed: SDL converts to whatever the hardware takes, so the mixer always sees `want`.
    library.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (library.device == 0) {
        *reason = SDL_GetError();
        return false;
    }
    return true;
}

}  // namespace

bool MusicInit(int mixRate, int maxChannels, unsigned flags)
{
    if (library.running || mixRate != MusicMixRate) return false;
    library.running = true;
    if (library.output == MusicOutput::NoSound || library.recorder) return true;
    std::string reason;
    if (!OpenDevice(&reason)) {
        CloseDevice();
        std::fprintf(stderr, "music: no audio device (%s); playing silently\n", reason.empty() ? "?" : reason.c_str());
        return true;
    }
    SDL_PauseAudioDevice(library.device, 0);
    return true;
}

void MusicClose()
{
    CloseDevice();
    std::vector<std::unique_ptr<Music>> doomed;
    {
        std::lock_guard<std::mutex> guard(library.lock);
        doomed.swap(library.songs);
    }
    if (library.recorder)
        for (auto& song : doomed) library.recorder->SongFreed(song.get());
    doomed.clear();
    library.scratch.clear();
    library.window = nullptr;
    library.output = MusicOutput::System;
    library.bufferMs = DefaultBufferMs;
    library.running = false;
}

bool MusicHasDevice() { return library.device != 0; }

void SetMusicRecorder(MusicRecorder* recorder) { library.recorder = recorder; }

Music* MusicLoadSong(const char* path)
{
    if (!path) return nullptr;
    std::string why;
    auto module = LoadXmModule(path, &why);
    if (!module) return nullptr;
    auto song = std::make_unique<Music>();
    song->module = std::move(module);
    Music* handle = song.get();
    {
        std::lock_guard<std::mutex> guard(library.lock);
        library.songs.push_back(std::move(song));
    }
    if (library.recorder) library.recorder->SongLoaded(handle, path);
    return handle;
}

bool MusicPlaySong(Music* song)
{
    std::lock_guard<std::mutex> guard(library.lock);
    Music* s = Live(song);
    if (!s) return false;
    s->module->set_position_seconds(0.0);
    s->playing = true;
    s->started = true;
    if (library.recorder) library.recorder->SongPlayed(s);
    return true;
}

bool MusicStopSong(Music* song)
{
    std::lock_guard<std::mutex> guard(library.lock);
    Music* s = Live(song);
    if (!s) return false;
    s->playing = false;
    s->started = false;
    if (library.recorder) library.recorder->SongStopped(s);
    return true;
}

bool MusicSetMasterVolume(Music* song, int volume)
{
    std::lock_guard<std::mutex> guard(library.lock);
    Music* s = Live(song);
    if (!s) return false;
    s->volume = std::clamp(volume, 0, MusicMaxVolume);
    s->gain = float(s->volume) / float(MusicMaxVolume);
    if (library.recorder) library.recorder->VolumeSet(s, s->volume);
    return true;
}

int MusicGetMasterVolume(Music* song)
{
    std::lock_guard<std::mutex> guard(library.lock);
    Music* s = Live(song);
    return s ? s->volume : -1;
}

bool MusicFreeSong(Music* song)
{
    std::unique_ptr<Music> doomed;  // released after the lock, outside the mixer's way
    {
        std::lock_guard<std::mutex> guard(library.lock);
        auto it = std::find_if(library.songs.begin(), library.songs.end(),
                               [&](auto& s) { return s.get() == song; });
        if (!song || it == library.songs.end()) return false;
        doomed = std::move(*it);
        library.songs.erase(it);
    }
    if (library.recorder) library.recorder->SongFreed(song);
    return true;
}

bool MusicIsPlaying(Music* song)
{
    std::lock_guard<std::mutex> guard(library.lock);
    Music* s = Live(song);
    return s && s->playing.load();
}

uint32_t MusicGetTimeMs(Music* song)
{
    std::lock_guard<std::mutex> guard(library.lock);
    Music* s = Live(song);
    return s ? uint32_t(std::max(0.0, s->module->get_position_seconds()) * 1000.0) : 0;
}

uint32_t MusicGetLengthMs(Music* song)
{
    std::lock_guard<std::mutex> guard(library.lock);
    Music* s = Live(song);
    return s ? uint32_t(std::max(0.0, s->module->get_duration_seconds()) * 1000.0) : 0;
}

bool MusicSetPositionMs(Music* song, uint32_t ms)
{
    std::lock_guard<std::mutex> guard(library.lock);
    Music* s = Live(song);
    if (!s) return false;
    const double length = std::max(0.0, s->module->get_duration_seconds());
    const double seconds = std::min(double(ms) / 1000.0, length);
    s->module->set_position_seconds(seconds);
    if (s->started) s->playing = seconds < length;
    if (library.recorder) library.recorder->PositionSet(s, uint32_t(seconds * 1000.0));
    return true;
}

namespace {

bool SetPaused(Music* song, bool paused)
{
    std::lock_guard<std::mutex> guard(library.lock);
    Music* s = Live(song);
    if (!s) return false;
    s->paused = paused;
    if (library.recorder) library.recorder->PausedSet(s, paused);
    return true;
}

}  // namespace

bool MusicPauseSong(Music* song) { return SetPaused(song, true); }
bool MusicResumeSong(Music* song) { return SetPaused(song, false); }

bool MusicIsPaused(Music* song)
{
    std::lock_guard<std::mutex> guard(library.lock);
    Music* s = Live(song);
    return s && s->paused.load();
}
