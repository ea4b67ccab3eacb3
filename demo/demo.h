// Demo: the sequencer of the show's timeline.
//
// What it does: keeps every part added (in order of addition), the parts waiting for their start, and the active
// ones (in order of activation), and owns the demo clock. Update, once a frame after Start: activates every
// waiting part whose start has come (restarting its clock), draws every active part inside its window in order of
// activation (into its render target when it asks for one, through the engine), and retires the parts whose
// window is over (OnFinish, once). A window is half-open: a part draws while start <= demo time < end.
// Over tells when the timeline has run out: every part added has been activated and retired.
// What it does not: it never clears the screen, never destroys a part, and cannot pause, seek or loop; parts
// added after Start are ignored, and a second Start changes nothing.
// How it fails: it does not. Update before Start does nothing. A part whose window is empty (duration 0) is
// activated and retired in the same Update without drawing. Demo time wraps after 2^32 ms like the parts' own.
#pragma once

#include <cstdint>
#include <vector>

#include "demo/demopart.h"
#include "demo/timer.h"

class Engine;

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

    // Demo time: the demo clock's milliseconds.
    int64_t ElapsedMs() const { return clock.ElapsedMs(); }
    bool Started() const { return notStarted == 0; }
    const std::vector<DemoPart*>& Parts() const { return parts; }
    const std::vector<DemoPart*>& ActiveParts() const { return active; }
    const std::vector<DemoPart*>& PendingParts() const { return pending; }

private:
    Engine* engine;                   // not owned; lent to parts without one, and used for render targets
    std::vector<DemoPart*> parts;     // not owned; every part added, in order of addition
    std::vector<DemoPart*> active;    // inside their window, in order of activation
    std::vector<DemoPart*> pending;   // start not reached yet, in order of addition
    Timer clock;                      // demo time
    int32_t notStarted = 1;           // 1 until Start
};
