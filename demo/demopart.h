// DemoPart: the base of one timed section of the show.
//
// What it does: holds the part's time window [startMs, endMs) in demo milliseconds, its own clock (restarted by
// the sequencer when the part becomes active), the engine it draws with, its scene, and the switch that sends
// its frame into a texture instead of the screen. The virtual operations below are the hooks that the sequencer
// and the show call.
// A frame is split in two so that the sequencer can seek and pause: Advance(ms) carries the part's state from one
// frame to the next (whatever a later frame depends on: colours added up frame by frame, cameras that keep their
// place outside their paths' span, particles, draws of the shared random sequence), and Draw(ms) poses what
// depends on this frame's time alone and draws; Draw changes nothing that a later frame reads, so drawing the
// same frame twice gives the same picture. Render, once a frame, reads the part clock once and does both. Rewind
// puts the part's frame state back as the constructor left it, for a seek that replays the show from its start.
// A part overrides Draw, and Advance and Rewind when it carries state; a part may override Render instead and
// then cannot be replayed.
// What it does not: it owns nothing (engine and render target belong to others; the scene is the derived part's,
// which frees it) and is never destroyed through this base: the destructor is protected and not virtual, so a
// part is freed as the class it was built as (ReleaseShow, at the end of the show, through its timeline row).
// How it fails: it does not check anything. Progress of a part of duration 0 divides by zero in floating point
// (infinity or not-a-number); nothing in the show asks for it.
#pragma once

#include <cstdint>

#include "demo/timer.h"
#include "headers/3dari/types.h"

class Engine;
class Scene;
namespace gfx {
class Texture;
}

class DemoPart {
public:
    // engine null, no render target, window 0..0, not paused, clock constructed.
    DemoPart();

    virtual void SetEngine(Engine* newEngine);
    virtual Engine* GetEngine();
    virtual void SetStartEnd(dword start, dword end);           // duration = end - start
    virtual void SetStartDuration(dword start, dword duration); // end = start + duration
    virtual void Pause();                                       // pauses the part clock once
    virtual void Resume();                                      // resumes it once
    virtual dword GetStart();
    virtual dword GetEnd();
    virtual dword GetDuration();
    virtual int64_t ElapsedMs();                                // part clock
    virtual float Progress();                                   // elapsed (low 32 bits) / duration
    virtual void SetRenderToTexture(int32_t enabled);           // 1 = draw into renderTarget
    virtual void SetRenderTarget(gfx::Texture* texture);
    virtual int32_t GetRenderToTexture();
    virtual gfx::Texture* GetRenderTarget();
    virtual void RestartClock();
    virtual void OnFinish();                                    // once, when the part retires
    // One frame at the part's time: the clock read once, then Advance and Draw at that time.
    virtual void Render();
    virtual Scene* GetScene();

    // The state a later frame depends on, carried on to part time ms; nothing by default.
    virtual void Advance(dword ms);
    // The frame at part time ms, drawn from the state Advance left; nothing by default.
    virtual void Draw(dword ms);
    // The frame state back as constructed; nothing by default.
    virtual void Rewind();
    // Draws the last frame again (its Draw at the time of the last Render or Advance), advancing nothing.
    void Redraw() { Draw(frameMs); }
    // Part ms of the last frame advanced (0 before the first).
    dword FrameMs() const { return frameMs; }
    // Advance without drawing, as a seek's replay does it: at part time ms, remembered for Redraw.
    void AdvanceOnly(dword ms);
    // Restarts the part clock as if it had been restarted `counts` performance-counter counts ago.
    void RestartClockAgo(int64_t counts) { clock.RestartAgo(counts); }

protected:
    ~DemoPart() = default;

    Engine* engine = nullptr;              // not owned; the engine the part draws with
    Scene* scene = nullptr;                // the part's scene, set (and freed) by the derived part
    dword startMs = 0;                     // demo ms, window start
    dword endMs = 0;                       // demo ms, window end (exclusive)
    dword durationMs = 0;                  // ms, endMs - startMs
    Timer clock;                           // part time, restarted at activation
    gfx::Texture* renderTarget = nullptr;  // not owned
    int32_t renderToTexture = 0;           // 1 = draw into renderTarget
    bool paused = false;                   // the part clock is paused
    dword frameMs = 0;                     // part ms of the last frame advanced
};
