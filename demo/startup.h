// Start-up and shutdown of the show.
//
// StartUp, in order: inside one protected region, the engine factory, the settings of "ve3dinit.conf" and the
// engine on the window; the window centred and grown so its client area is the configured resolution; the cursor
// hidden; the nine progress pictures loaded; the Demo created; the engine handed to the scene loader; the progress
// screen built and picture 0 shown; the seven parts built, timed and added, each followed by the next picture; the
// music library started and "data/GOTH03.XM" loaded at volume 250; picture 8 shown; culling, depth test and
// lighting on; 800 ms of sleep; the Demo and the song started together; then the seek and the loop of the start
// request, when there are any. Returns true when the show is playing.
// StartUpPiece does the same in pieces, for a frame loop that must give the thread back between progress pictures
// (the browser's): everything up to picture 0 on screen, then one part with its picture a call, then the music,
// picture 8 and the engine's state for the show with the 800 ms pause asked of the caller (pauseMs), then the
// start. StartUp runs the pieces in a row and sleeps through the pause.
// ShutDown (from the close handler): cursor shown again, song freed, music library closed, Demo destroyed.
// ReleaseShow (once the message loop has ended, before the process exits): the parts with their scenes, then the
// engine with its textures and device, then the engine factory. The show itself does not need it (the process
// ends anyway); it leaves nothing behind that a leak checker would have to be told about. Only an engine drawing
// headless (vorn-capture) is freed so late: a windowed engine lost its window and GL context at the close, and it
// stays with the parts and the factory, all still reachable from `application`, until the process ends.
//
// How it fails: an EngineInitException while the engine is made shows a message box captioned "Fatal Error" with the
// exception's message (on standard error as well, and only there in a run without a user) and StartUp returns
// false. The show never goes on without an engine: a null engine, or no window to show it in, is reported the
// same way with its own reason. Nothing else is checked: missing pictures, scenes or music leave gaps or silence.
#pragma once

#include <cstdint>

#include "demo/demo.h"
#include "headers/3dari/types.h"

class DemoPart;
class Engine;

// One row of the show's timeline: the part's constructor and where its window lies in demo milliseconds.
struct TimelineEntry {
    const char* part;                     // the part's class
    const char* sceneFile;                // the scene it loads
    dword startMs;
    dword durationMs;
    DemoPart* (*construct)(Engine*);      // builds the part (loads its scene); null: not in the show
    void (*destroy)(DemoPart*);           // frees a part that construct built (its scene with it)
};

// The constructor of a timeline row: a new part of that class for the engine, alive until ReleaseShow.
template <class Part>
DemoPart* ConstructPart(Engine* engine)
{
    return new Part(engine);
}
// The destructor of a timeline row. Parts have no virtual destructor, so a part is freed as the class it was
// built as.
template <class Part>
void DestroyPart(DemoPart* part)
{
    delete static_cast<Part*>(part);
}
extern const TimelineEntry Timeline[7];

constexpr const char* ConfigurationFile = "ve3dinit.conf";
constexpr const char* SongFile = "data/GOTH03.XM";
constexpr int SongVolume = 250;
constexpr dword StartPauseMs = 800;

// Where the show starts: demo time 0 and no loop unless asked (vorn --from and --part, vorn-capture --from). Set
// before StartUp; right after the demo clock and the song start, StartUp seeks to fromMs (when it is above 0) at
// framesPerSecond, then loops loopPart (when it is 0 or more). The defaults give the show as it always was.
struct StartRequest {
    int64_t fromMs = 0;                          // demo ms
    int framesPerSecond = SeekFramesPerSecond;   // replay rate of that seek
    int loopPart = -1;                           // index in the timeline, -1: no loop
};
extern StartRequest startRequest;

// Where StartUpPiece has got to: more pieces to come (after pauseMs of real time), failed, or playing. After
// Failed or Playing the next call begins a new start-up.
struct StartUpProgress {
    enum State { Loading, Failed, Playing } state = Loading;
    dword pauseMs = 0;
};

StartUpProgress StartUpPiece();
bool StartUp();
void ShutDown();
// After the message loop: frees what StartUp made (parts, engine, factory; see above for a windowed engine) and
// clears their pointers. Safe after a failed start-up and when called twice; nothing may use what it freed.
void ReleaseShow();
