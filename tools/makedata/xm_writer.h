// XM writer: turns a module held in memory into the bytes of a FastTracker-2 extended module.
//
// What it does: lays out the file header (format version 0x0104, linear frequency table), the
// patterns in the packed form (a cell that carries every field is written in full, any other cell
// as a mask byte followed by the fields it carries), the instruments with their volume envelopes,
// keymaps and samples, and the 16-bit sample data delta-coded. TuneSample computes the relative
// note and finetune that make a sample recorded at a given rate with a given fundamental sound at
// concert pitch.
//
// Pitch convention: notes are numbered as in the file, 1 = C-0 up to 96 = B-7, 97 = key-off. Note
// 49 (C-4) is middle C, 261.63 Hz, so A-4 (note 58) is 440 Hz.
//
// What it does not: no 8-bit samples, no ADPCM, no panning envelopes, no envelope loops, no
// ping-pong loops; it does not compose or deduplicate anything, it writes what it is given.
//
// How it fails: WriteXm checks the module first and returns false with a message naming the
// offending part (too many channels, a pattern of 0 or more than 256 rows, a row with the wrong
// number of cells, an order naming a missing pattern, a loop outside its sample, an envelope with
// more than 12 points or x not rising...). Nothing is written then.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace makedata {

inline constexpr int kXmKeyOff = 97;  // the note value that releases a playing note
inline constexpr int kXmMaxChannels = 32;
inline constexpr int kXmMaxRows = 256;

// One cell of a pattern. Zero in a field means "nothing there".
struct XmCell {
    uint8_t note = 0;        // 1..96 (C-0..B-7), 97 key-off, 0 none
    uint8_t instrument = 0;  // 1..128, 0 none
    uint8_t volume = 0;      // raw volume-column byte: 0x10 + 0..64 sets the volume, 0 none
    uint8_t effect = 0;      // effect type 0..35 (0x0F = set speed/BPM, 0x08 = panning...)
    uint8_t param = 0;       // effect parameter

    bool Empty() const { return note == 0 && instrument == 0 && volume == 0 && effect == 0 && param == 0; }
    bool operator==(const XmCell&) const = default;
};

// A pattern: rows x channels cells, row-major (cells[row * channels + channel]).
struct XmPattern {
    int rows = 64;              // 1..256
    std::vector<XmCell> cells;  // rows * module channel count

    bool operator==(const XmPattern&) const = default;
};

struct XmEnvelopePoint {
    uint16_t tick = 0;   // ticks from the note start
    uint16_t value = 0;  // 0..64
};

struct XmEnvelope {
    std::vector<XmEnvelopePoint> points;  // empty: envelope off (0..12 points)
    int sustainPoint = -1;                // index held until key-off, -1 none
};

struct XmSample {
    std::string name;           // up to 22 characters
    std::vector<int16_t> data;  // the waveform, 16-bit signed
    uint32_t loopStart = 0;     // in samples (frames), written in bytes
    uint32_t loopLength = 0;    // in samples; 0 means no loop
    uint8_t volume = 64;        // default volume 0..64
    int8_t finetune = 0;        // 1/128 semitone
    int8_t relativeNote = 0;    // semitones added to the played note
    uint8_t panning = 128;      // 0 left .. 255 right
};

struct XmInstrument {
    std::string name;                  // up to 22 characters
    std::vector<XmSample> samples;     // 0..16; every note plays sample 0 unless keymap says otherwise
    std::array<uint8_t, 96> keymap{};  // sample index per note (all 0 by default)
    XmEnvelope volumeEnvelope;
    uint16_t fadeout = 0;  // volume taken off per tick after key-off, 0..0xFFF of 0x10000
    uint8_t vibratoType = 0;
    uint8_t vibratoSweep = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoRate = 0;
};

struct XmModule {
    std::string name;                       // up to 20 characters
    std::string tracker = "Vorn makedata";  // up to 20 characters
    int channels = 8;                       // 1..32
    int defaultSpeed = 6;                   // ticks per row
    int defaultBpm = 125;                   // the tick rate: a tick lasts 2.5 / bpm seconds
    int restartPosition = 0;                // order index the song would loop to; we never loop
    std::vector<uint8_t> orders;            // pattern index per song position, 1..256 entries
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;  // 0..128; instrument 1 is instruments[0]
};

// Relative note and finetune for a sample whose waveform repeats at fundamentalHz when played at
// sampleRate, so that every note sounds at its concert pitch (XmNoteFrequency).
struct XmTuning {
    int8_t relativeNote;
    int8_t finetune;
};
// The finetune is a multiple of 8: players keep only a sixteenth of a semitone of it, so a sample
// is in tune within 1/32 semitone (3 cents) unless its rate comes from TunedSampleRate.
XmTuning TuneSample(double sampleRate, double fundamentalHz);

// A sample rate within a few cents of nominalRate (a multiple of 0.5 Hz) at which a wave with the
// given fundamental needs no finetune beyond those steps: synthesising at this rate makes the
// instrument play exactly in tune.
double TunedSampleRate(double nominalRate, double fundamentalHz);

// Concert pitch of a note in file numbering (49 = C-4 = 261.63 Hz).
double XmNoteFrequency(int note);

// Parses a note name such as "C-4", "D#3", "Bb2" or "^^^" (key-off) into file numbering.
// Returns 0 for anything else.
int XmNote(const char* name);

// The file bytes of `module`. Returns false and fills `error` when the module cannot be written.
bool WriteXm(const XmModule& module, std::vector<uint8_t>& out, std::string& error);

// Seconds one row lasts at the given speed (ticks per row) and BPM.
inline double XmRowSeconds(int speed, int bpm) { return speed * 2.5 / bpm; }

}  // namespace makedata
