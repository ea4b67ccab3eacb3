// Instrument synthesis: the song's instruments, computed sample by sample from fixed recipes.
//
// What it does: builds each instrument of the song as an XM instrument with one 16-bit sample,
// its relative note and finetune set so that every note sounds at concert pitch, a volume envelope
// and fadeout where the instrument sustains, and a loop over a whole number of periods of every
// partial so the sustained part repeats without a click. Sustained sounds are sums of partials at
// frequencies that are whole multiples of 1 / loop length, computed at a rate (TunedSampleRate)
// that needs no finetune finer than players honour; where a filter or distortion follows, it runs
// over two loop lengths and the second, which is periodic, is kept. The wind, being noise, is
// looped by cross-fading its end into its start. Percussion and bells are one-shot decays.
//
// Everything is deterministic: noise comes from a fixed-seed generator of our own, so the same build
// makes the same bytes.
//
// What it does not: no resampling at play time, no effects beyond what is baked into a sample.
// Nothing here fails; the recipes are fixed.
#pragma once

#include "tools/makedata/xm_writer.h"

namespace makedata {

// The song's instruments. Each returns a complete instrument with one sample.
XmInstrument SynthOrgan();        // pipe organ: principal, octave and mixture ranks with a celeste
XmInstrument SynthChoir();        // "aah" choir: five detuned voices through vowel formants
XmInstrument SynthStrings();      // string pad: seven detuned bowed saws, softened
XmInstrument SynthSoloStrings();  // violins for the melodies: three players on A4 with vibrato
XmInstrument SynthBass();         // bass: bright attack into a round sustained tone
XmInstrument SynthHeavyGuitar();  // distorted power chord (root, fifth, octave)
XmInstrument SynthKick();
XmInstrument SynthSnare();
XmInstrument SynthHihat();        // closed hi-hat
XmInstrument SynthCrash();        // crash cymbal
XmInstrument SynthBell();         // church bell with the minor-third tierce
XmInstrument SynthHarpsichord();  // plucked string
XmInstrument SynthWind();         // looped band of noise, a graveyard wind
XmInstrument SynthTimpani();      // tuned drum

}  // namespace makedata
