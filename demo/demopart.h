// DemoPart: the base of one timed section of the show.
//
// What it does: holds the part's time window [startMs, endMs) in demo milliseconds, its own clock (restarted by
// the sequencer when the part becomes active), the engine it draws with, its scene, and the switch that sends
// its frame into a texture instead of the screen. The 19 virtual operations below are, in this order, the hooks
// that the sequencer and the show call; a part overrides Render (and, if it needs to, OnFinish).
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

    virtual void SetEngine(Engine* newEngine);                 // slot 0
    virtual Engine* GetEngine();                               // slot 1
    virtual void SetStartEnd(dword start, dword end);          // slot 2: duration = end - start
    virtual void SetStartDuration(dword start, dword duration); // slot 3: end = start + duration
    virtual void Pause();                                      // slot 4: pauses the part clock once
    virtual void Resume();                                     // slot 5: resumes it once
    virtual dword GetStart();                                  // slot 6
    virtual dword GetEnd();                                    // slot 7
    virtual dword GetDuration();                               // slot 8
    virtual int64_t ElapsedMs();                               // slot 9: part clock
    virtual float Progress();                                  // slot 10: elapsed (low 32 bits) / duration
    virtual void SetRenderToTexture(int32_t enabled);          // slot 11: 1 = draw into renderTarget
    virtual void SetRenderTarget(gfx::Texture* texture);       // slot 12
    virtual int32_t GetRenderToTexture();                      // slot 13
    virtual gfx::Texture* GetRenderTarget();                   // slot 14
    virtual void RestartClock();                               // slot 15
    virtual void OnFinish();                                   // slot 16: once, when the part retires
    virtual void Render() = 0;                                 // slot 17: one frame at the part's time
    virtual Scene* GetScene();                                 // slot 18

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
};
