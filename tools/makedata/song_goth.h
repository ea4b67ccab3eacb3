// The show's song, GOTH03.XM: a dark D-minor piece for organ, choir, strings, bass, drums and bells
// whose sections change where the show's scenes change.
//
// Sections (seconds from the start of the song, which starts with the show's clock):
//   intro      0 ..  11   bells, wind, low strings and an organ rising chord by chord to a timpani roll
//   hall      11 ..  86   organ chorale, then drums, choir and the violins' two themes
//   graveyard 86 .. 126   wind, harpsichord arpeggios, low choir, a distant bell
//   tunnel   126 .. 156   faster (128 BPM): driving bass, four-on-the-floor, organ stabs
//   hell     156 .. 196   the heaviest: distorted guitars, double kick, full choir and organ
//   candle   196 .. 208   quiet harpsichord and strings
//   finale   208 .. 212.5 the last D-minor chord, released so that it dies away before the end
// Every section begins a pattern and sets its own BPM (speed 6 throughout), so its first row starts
// exactly at the time above. The order list ends after the finale: the song plays once and stops.
//
// What it does not: it neither plays nor fades; the show fades the song itself.
// Composing cannot fail: the score is fixed, and any fault in it is an assertion.
#pragma once

#include "tools/makedata/score.h"
#include "tools/makedata/xm_writer.h"

#include <string>
#include <vector>

namespace makedata {

// Instrument numbers of the song (1-based, as patterns name them).
enum GothInstrument : int {
    kInsOrgan = 1,
    kInsChoir,
    kInsStrings,
    kInsSoloStrings,
    kInsBass,
    kInsGuitar,
    kInsKick,
    kInsSnare,
    kInsHihat,
    kInsCrash,
    kInsBell,
    kInsHarpsichord,
    kInsWind,
    kInsTimpani,
    kGothInstrumentCount = kInsTimpani
};

struct GothSong {
    XmModule module;
    std::vector<ScoreSection> sections;  // in playing order
    std::vector<int> sectionFirstOrder;  // order index at which each section begins
    double lengthSeconds = 0.0;          // total playing time
};

// The instruments in instrument-number order (kInsOrgan first).
std::vector<XmInstrument> GothInstruments();

// Composes the whole song.
GothSong ComposeGothSong();

// Writes OUTDIR/GOTH03.XM. Returns false with a message when the file cannot be written.
bool WriteGothSong(const std::string& outDir, std::string& error);

}  // namespace makedata
