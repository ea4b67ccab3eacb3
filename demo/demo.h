// Demo: the sequencer of the show's timeline.
//
// What it does: keeps every part added (in order of addition), the parts waiting for their start, and the active
// ones (in order of activation), and owns the demo clock. Update, once a frame after Start: activates every
// waiting part whose start has come (restarting its clock), draws every active part inside its window in order of
// activation (into its render target when it asks for one, through the engine), and retires the parts whose
// window is over (OnFinish, once). A window is half-open: a part draws while start <= demo time < end.
// Over tells when the timeline has run out: every part added has been activated and retired.
// Seek(ms, fps) goes to any instant: it puts every part back as constructed (DemoPart::Rewind) and the shared random
// sequence back as it was at Start and the device's lights off, then replays the advancing of every frame from
// demo time 0 up to the target at fps frames a second (activation, DemoPart::Advance, retirement with OnFinish),
// and sets the demo and part clocks so that the next Update draws the first frame at or after the target: that
// frame is byte for byte the frame a straight play at the same frame rate draws there. The replay draws only what
// leaves the device as a straight play leaves it: the last frame of each part that retires and the frame before
// the target, a handful of frames whatever the target (the target frame is drawn over them; in the gap between
// two windows, where nothing draws, the frame before stays on screen as in a straight play). The song follows: its
// position is set to the demo time and its volume to what the show had set by then (the start volume, or the
// finale's fade level).
// SetPaused holds the demo clock, the active parts' clocks and the song; Update then draws the held frame again
// (DemoPart::Redraw) without advancing anything. SetLoop plays one part's window over and over: when demo time
// reaches the part's end, Update seeks back to its start.
// What it does not: it never clears the screen and never destroys a part; parts added after Start are ignored,
// and a second Start changes nothing. A seek forgets what the mouse did to a camera (the parts are rewound).
// How it fails: it does not. Update before Start does nothing, and so do Seek, SetPaused and SetLoop. A part whose
// window is empty (duration 0) is activated and retired in the same Update without drawing. Demo time wraps after
// 2^32 ms like the parts' own. A seek past the end of the timeline runs the last part's own ending (the finale
// posts the close) and leaves the timeline over.
#pragma once

#include <cstdint>
#include <vector>

#include "demo/demopart.h"
#include "demo/timer.h"
#include "headers/3dari/math.h"

class Engine;
struct Music;

// The replay rate of a seek when the caller has none of its own (the live show): frames a second.
constexpr int SeekFramesPerSecond = 60;

class Demo {
public:
    explicit Demo(Engine* engine);
    // Empties the three lists; the parts are not touched.
    ~Demo();
    Demo(const Demo&) = delete;
    Demo& operator=(const Demo&) = delete;

    void AddPart(DemoPart* part);
    void Start();
    void Update();
    // The earliest-activated part still active, or null.
    DemoPart* FirstActivePart() const;
    // True once Update has retired every part: the timeline has run out and nothing will draw again.
    bool Over() const { return notStarted == 0 && !parts.empty() && pending.empty() && active.empty(); }

    // Demo time: the demo clock's milliseconds; while paused, the time of the frame held on screen.
    int64_t ElapsedMs() const { return paused ? heldMs : clock.ElapsedMs(); }

    // The song that follows the demo time (null: none) and the volume the show plays it at before any fade.
    void SetSong(Music* song, int volume);
    // Goes to demo time ms (negative: 0) through a replay at framesPerSecond (1..1000) frames a second; the next
    // Update draws the first frame at or after ms. Keeps the pause and the loop as they are.
    void Seek(int64_t ms, int framesPerSecond = SeekFramesPerSecond);
    // Holds (true) or releases (false) the demo clock, the part clocks and the song; a second call with the same
    // value changes nothing.
    void SetPaused(bool paused);
    bool Paused() const { return paused; }
    // Index in Parts() of the earliest-activated active part; in a gap between windows, of the part that ended
    // last; -1 before the first start (or before Start).
    int CurrentPartIndex() const;
    // Loops the window of Parts()[index]: once demo time reaches its end, Update seeks to its start. -1 (or an
    // index out of range) stops looping.
    void SetLoop(int index);
    int LoopedPart() const { return loopedPart; }
    bool Started() const { return notStarted == 0; }
    const std::vector<DemoPart*>& Parts() const { return parts; }
    const std::vector<DemoPart*>& ActiveParts() const { return active; }
    const std::vector<DemoPart*>& PendingParts() const { return pending; }

private:
    // Play: activation restarts the part clocks, the parts render. Replay: activation notes the replay's count,
    // the parts advance without drawing. Either retires the parts whose window is over.
    enum class Pass { Play, Replay };
    void Frame(dword now, Pass pass);
    // Every active part drawn again at its last frame's time.
    void Redraw();
    // Render into the part's render target when it asks for one.
    template <class DrawPart>
    void DrawInto(DemoPart* part, DrawPart draw);
    int IndexOf(const DemoPart* part) const;

    Engine* engine;                   // not owned; lent to parts without one, and used for render targets
    std::vector<DemoPart*> parts;     // not owned; every part added, in order of addition
    std::vector<DemoPart*> active;    // inside their window, in order of activation
    std::vector<DemoPart*> pending;   // start not reached yet, in order of addition
    Timer clock;                      // demo time
    int32_t notStarted = 1;           // 1 until Start
    Music* song = nullptr;            // not owned; follows seeks and pauses
    int songVolume = 256;             // 0..256, the song's volume before the finale fades it
    bool paused = false;              // the clocks and the song are held
    int loopedPart = -1;              // index in parts, -1: no loop
    int seekFramesPerSecond = SeekFramesPerSecond;  // the replay rate of the last seek, kept for the loop
    int64_t heldMs = 0;               // demo ms while paused
    dword lastFrameMs = 0;            // demo ms of the last frame played or replayed
    RandomSequence randomAtStart;     // the shared random sequence as it was at Start
    int64_t replayCounts = 0;         // counter counts of the frame being replayed
    std::vector<int64_t> replayStarts;  // per part (index in parts): replay counts at its activation
};
