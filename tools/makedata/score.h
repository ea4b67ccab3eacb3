// Score: a song written as one long run of rows, divided into sections, then cut into XM patterns.
//
// What it does: holds rows x channels cells for the whole song; each section has its own tempo
// (speed 6, BPM per section) set by an Fxx command on the section's first row, so a section starts
// exactly at the sum of the durations of the rows before it. Notes are written by row and channel;
// Line and Hits write a melody or a drum figure from a short text. ToModule cuts every section into
// patterns of at most 64 rows (a section never shares a pattern with the next, so every section
// begins a pattern), lets identical patterns share one pattern number, gives each channel its
// stereo place (8xx on every struck note whose effect column is free) and fills the order list.
//
// Line text: tokens separated by spaces, each lasting `step` rows: a note name ("D-4", "A#3")
// strikes the note, "." holds, "^" releases (key-off), "|" is ignored (a bar line for the eye).
// Hits text: one character a row, repeated to fill the span: 'X' strikes at full volume, 'x' at
// the given volume, 'o' softly (half of it), '.' rests.
//
// How it fails: writing outside the song or to a missing channel, an unknown note name or a
// section start without a free effect column are programming errors of the composition: they
// assert with the expression, file and line.
#pragma once

#include "tools/makedata/xm_writer.h"

#include <string>
#include <vector>

namespace makedata {

struct ScoreSection {
    std::string name;
    int firstRow = 0;  // row of the whole song where the section begins
    int rows = 0;      // length in rows
    int bpm = 125;     // tick rate for the whole section (speed is always kScoreSpeed)
};

class Score {
public:
    static constexpr int kSpeed = 6;  // ticks per row everywhere
    static constexpr int kPatternRows = 64;

    explicit Score(int channels);

    // Appends a section of `rows` rows at `bpm`; returns its first row.
    int AddSection(const std::string& name, int bpm, int rows);

    int Channels() const { return channels_; }
    int Rows() const { return static_cast<int>(cells_.size()) / channels_; }
    const std::vector<ScoreSection>& Sections() const { return sections_; }
    double RowStartSeconds(int row) const;  // demo seconds at which a row begins
    double LengthSeconds() const { return RowStartSeconds(Rows()); }

    XmCell& At(int row, int channel);
    const XmCell& At(int row, int channel) const;

    // Strikes a note (file numbering) with an instrument (1-based) at a volume 0..64.
    void Note(int row, int channel, int note, int instrument, int volume);
    void Note(int row, int channel, const char* noteName, int instrument, int volume);
    void Off(int row, int channel);
    // Releases every channel on this row (a key-off in each).
    void AllOff(int row);
    void Effect(int row, int channel, int effect, int param);

    // A melody or bass line from text (see the manual above); returns the row after the last token.
    int Line(int row, int channel, int step, int instrument, int volume, const std::string& text);
    // A drum figure repeated over [row, row + length).
    void Hits(int row, int length, int channel, int note, int instrument, int volume, const std::string& figure);

    // A tracker echo: every note and key-off of `from` in rows [firstRow, endRow) is repeated
    // `delayRows` later on `to`, its volume scaled by `volumeScale`, where that cell is still empty
    // and the row is still inside the range.
    void Echo(int from, int to, int delayRows, double volumeScale, int firstRow, int endRow);

    // Stereo place of a channel: 0 left .. 255 right, 128 centre (the default).
    void SetPan(int channel, int pan);
    // Scales every volume written from now on (a master level for the composition).
    void SetGain(double gain) { gain_ = gain; }

    // Cuts the score into patterns and orders; module channels, speed and BPM are set from it.
    void ToModule(XmModule& module) const;

private:
    int channels_;
    double gain_ = 1.0;
    std::vector<XmCell> cells_;
    std::vector<ScoreSection> sections_;
    std::vector<int> pan_;
};

}  // namespace makedata
