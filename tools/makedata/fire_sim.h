// Fire: looping flame animations and a still flame sprite, painted on black with a fire palette.
//
// What it does: SimulateFire runs a small heat field (a grid coarser than the pictures) step by
// step: hot spots flicker along a source at the bottom, heat rises one cell a step while it
// spreads and is blown sideways by a wandering draught, and a cooling map that rises with the
// flame eats it away into tongues. After a warm-up (so the first frame already shows a grown
// fire) it records frames; the last `crossfade` frames of the run are faded into the first ones,
// so that the sequence plays as a seamless loop (the step from the last frame to the first is a
// step of the simulation). Heat is drawn through the palette: black, deep red, orange, yellow,
// white, so the pictures suit additive drawing. FlameSprite paints one still candle flame: a
// teardrop, white-yellow core, orange rim, a blue root and a soft halo.
//
// What it does not: no smoke, no alpha (the pictures are black where there is no fire), no
// physics beyond the look: the field is not a fluid solver.
//
// How it fails: it does not report; sizes below 8 pixels or frame counts below 1 give what the
// arithmetic gives (at least one frame). Same parameters, same frames, on every run.
#pragma once

#include "tools/makedata/picture_kit.h"

#include <vector>

namespace makedata {

struct FireParams {
    int width = 128, height = 128;      // picture size, pixels
    int simWidth = 64, simHeight = 96;  // heat grid, cells
    int frames = 52;                    // pictures in the loop
    int warmup = 80;                    // steps before the first frame
    int stepsPerFrame = 2;              // simulation steps between pictures
    int crossfade = 12;                 // frames faded across the wrap
    float sourceWidth = 0.6f;           // width of the burning base, fraction of the width
    float cooling = 0.012f;             // heat lost a step where the cooling map is strongest
    float draught = 0.8f;               // sideways wander, cells
    float brightness = 1.0f;            // heat scale before the palette
    float baseFade = 0.06f;             // bottom fraction of the picture faded out, so the base is soft
    uint32_t seed = 1;
};

// Heat 0..1 (more saturates to white) to a fire colour on black.
Rgba FirePalette(float heat);

// The frames of a seamless loop, each width x height.
std::vector<Image> SimulateFire(const FireParams& p);

// A still candle flame filling most of a width x height picture (tip up), on black.
Image FlameSprite(int width, int height, uint32_t seed = 1);

}  // namespace makedata
