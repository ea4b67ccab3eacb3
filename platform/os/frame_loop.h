// The program's frame loop: a program that draws frame after frame hands the platform one step at a time.
//
// What it does: RunFrameLoop calls the step function again and again until a step says the program is over, and
// that step's exit code is the loop's result. A step may ask for a pause of real time before the next one, and
// says whether the steps after it start the program up or show it (what the browser page's capture counts as the
// show's frames).
// Natively the loop runs on the calling thread: a pause is a Sleep, and RunFrameLoop returns the exit code.
// In the browser the page must have the thread back between frames: RunFrameLoop hands the step to the browser's
// animation frames (requestAnimationFrame), one step a frame, and does not come back to its caller; a pause lets
// frames go by without a step until it is over, and the exit code goes to the page when the last step is done.
// What it does not: no timing of its own beyond the pause; the steps read the clock themselves.
// How it fails: it does not.
#pragma once

#include <cstdint>

enum class FramePhase {
    StartingUp,  // the steps load and show progress pictures
    Showing,     // the steps draw the show's frames
};

struct FrameStep {
    bool done = false;                        // the program is over; exitCode is its result
    int exitCode = 0;
    uint32_t pauseMs = 0;                     // real milliseconds to let pass before the next step
    FramePhase next = FramePhase::StartingUp; // what the next step will do
};

using FrameFunction = FrameStep (*)();

int RunFrameLoop(FrameFunction step);

// What the step being run does: the phase the step before it announced (StartingUp for the first, and outside a
// loop).
FramePhase CurrentFramePhase();
