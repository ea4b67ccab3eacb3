/*
 * Builds a tune as one flat grid of cells, row after row of channels, and cuts it into an XM
 * module's patterns and order list. Sections come first, since each appends its blank rows and the
 * writing calls assert that their row exists. Notes, key-offs, figures and echoes then fill cells
 * through At; Echo copies what is already there, so it has to follow the notes it repeats.
 * ToModule comes last and adds panning and tempo effects to a copy of the grid.
 */
#include "tools/makedata/score.h"

#include "headers/3dari/assert.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace makedata {

namespace {

constexpr uint8_t kEffectPanning = 0x08;
constexpr uint8_t kEffectTempo = 0x0F;

// An XM volume column sets a volume with 0x10 to 0x50, so 48 becomes 0x40 and anything over 64 is
// held at 0x50.
uint8_t VolumeColumn(int volume) { return static_cast<uint8_t>(0x10 + std::clamp(volume, 0, 64)); }

}  // namespace

Score::Score(int channels) : channels_(channels), pan_(static_cast<size_t>(channels), 128)
{
    VORN_ASSERT(channels >= 1 && channels <= kXmMaxChannels);
}

int Score::AddSection(const std::string& name, int bpm, int rows)
{
    // The tempo travels as a one-byte effect parameter, and XM reads values below 32 there as a
    // speed instead.
    VORN_ASSERT(rows >= 1 && bpm >= 32 && bpm <= 255);
    const int first = Rows();
    sections_.push_back({name, first, rows, bpm});
    // Growing the grid can move it, so a reference from At must not be kept across this call.
    cells_.resize(cells_.size() + static_cast<size_t>(rows) * channels_);
    return first;
}

double Score::RowStartSeconds(int row) const
{
    double t = 0.0;
    for (const ScoreSection& s : sections_) {
        // With sections of 64 and 32 rows, row 80 counts 64 rows at the first tempo and 16 at the
        // second; a row past the end gives the whole length.
        const int n = std::clamp(row - s.firstRow, 0, s.rows);
        t += n * XmRowSeconds(kSpeed, s.bpm);
    }
    return t;
}

XmCell& Score::At(int row, int channel)
{
    VORN_ASSERT(row >= 0 && row < Rows() && channel >= 0 && channel < channels_);
    return cells_[static_cast<size_t>(row) * channels_ + channel];
}

const XmCell& Score::At(int row, int channel) const
{
    VORN_ASSERT(row >= 0 && row < Rows() && channel >= 0 && channel < channels_);
    return cells_[static_cast<size_t>(row) * channels_ + channel];
}

void Score::Note(int row, int channel, int note, int instrument, int volume)
{
    VORN_ASSERT(note >= 1 && note <= 96 && instrument >= 1 && instrument <= 128);
    XmCell& c = At(row, channel);
    c.note = static_cast<uint8_t>(note);
    c.instrument = static_cast<uint8_t>(instrument);
    // The gain comes before the clamp, so 60 at a gain of 1.2 stops at 64. The effect column is
    // left as it was.
    c.volume = VolumeColumn(static_cast<int>(std::lround(volume * gain_)));
}

void Score::Note(int row, int channel, const char* noteName, int instrument, int volume)
{
    const int note = XmNote(noteName);
    VORN_ASSERT(note >= 1 && note <= 96);
    Note(row, channel, note, instrument, volume);
}

void Score::Off(int row, int channel)
{
    XmCell& c = At(row, channel);
    // This wipes the effect too, so an effect wanted on a key-off row must be set afterwards.
    c = XmCell{};
    c.note = kXmKeyOff;
}

void Score::AllOff(int row)
{
    for (int ch = 0; ch < channels_; ++ch) Off(row, ch);
}

void Score::Effect(int row, int channel, int effect, int param)
{
    XmCell& c = At(row, channel);
    c.effect = static_cast<uint8_t>(effect);
    c.param = static_cast<uint8_t>(param);
}

// A bar sign takes no time, and a dot moves on without touching its cell. From row 0 with step 4,
// a note, a dot, a bar and "^" write rows 0 and 8 and return 12, where the next phrase can start.
int Score::Line(int row, int channel, int step, int instrument, int volume, const std::string& text)
{
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        if (token == "|") continue;
        if (token == "^") {
            Off(row, channel);
        } else if (token != ".") {
            Note(row, channel, token.c_str(), instrument, volume);
        }
        row += step;
    }
    return row;
}

// The figure repeats until the length is filled; characters other than X, x and o leave their cell
// untouched.
void Score::Hits(int row, int length, int channel, int note, int instrument, int volume, const std::string& figure)
{
    VORN_ASSERT(!figure.empty());
    for (int i = 0; i < length; ++i) {
        const char c = figure[static_cast<size_t>(i) % figure.size()];
        if (c == 'X')
            Note(row + i, channel, note, instrument, 64);
        else if (c == 'x')
            Note(row + i, channel, note, instrument, volume);
        else if (c == 'o')
            Note(row + i, channel, note, instrument, volume / 2);
    }
}

void Score::Echo(int from, int to, int delayRows, double volumeScale, int firstRow, int endRow)
{
    VORN_ASSERT(delayRows >= 1 && firstRow >= 0 && endRow <= Rows());
    for (int row = firstRow; row + delayRows < endRow; ++row) {
        const XmCell& c = At(row, from);
        XmCell& echo = At(row + delayRows, to);
        // Occupied cells win over echoes. If both channels are the same, rows written here are
        // read again later, so the echo repeats and fades by the scale each time.
        if (!c.note || !echo.Empty()) continue;
        echo.note = c.note;
        echo.instrument = c.instrument;
        // Only the part above 0x10 is scaled: 0x40 at 0.5 becomes 0x28. The gain is already in it.
        if (c.volume >= 0x10 && c.volume <= 0x50) {
            echo.volume = static_cast<uint8_t>(0x10 + std::lround((c.volume - 0x10) * volumeScale));
        }
    }
}

void Score::SetPan(int channel, int pan)
{
    VORN_ASSERT(channel >= 0 && channel < channels_ && pan >= 0 && pan <= 255);
    pan_[static_cast<size_t>(channel)] = pan;
}

void Score::ToModule(XmModule& module) const
{
    VORN_ASSERT(!sections_.empty());
    module.channels = channels_;
    module.defaultSpeed = kSpeed;
    module.defaultBpm = sections_.front().bpm;
    module.restartPosition = 0;
    module.orders.clear();
    module.patterns.clear();

    // Working on a copy keeps the added effects out of the score, so it can be exported again.
    std::vector<XmCell> cells = cells_;
    auto cell = [&](int row, int ch) -> XmCell& { return cells[static_cast<size_t>(row) * channels_ + ch]; };

    // Stereo places: a struck note takes its sample's panning, so each one carries its channel's.
    for (int row = 0; row < Rows(); ++row) {
        for (int ch = 0; ch < channels_; ++ch) {
            XmCell& c = cell(row, ch);
            // An effect already in the cell keeps its place, and 128, the starting value, writes
            // nothing.
            if (c.instrument && c.note && c.note < kXmKeyOff && !c.effect && !c.param && pan_[ch] != 128) {
                c.effect = kEffectPanning;
                c.param = static_cast<uint8_t>(pan_[ch]);
            }
        }
    }
    // Each section sets its tempo on its first row, in the last free effect column.
    for (const ScoreSection& s : sections_) {
        // Searching after the panning pass keeps the tempo from taking a struck note's panning
        // column; at least one channel must be free on this row.
        int ch = channels_ - 1;
        while (ch >= 0 && (cell(s.firstRow, ch).effect || cell(s.firstRow, ch).param)) --ch;
        VORN_ASSERT(ch >= 0);
        cell(s.firstRow, ch).effect = kEffectTempo;
        cell(s.firstRow, ch).param = static_cast<uint8_t>(s.bpm);
    }

    for (const ScoreSection& s : sections_) {
        // Patterns never cross a section boundary, so the tempo falls on a pattern's first row and
        // the last pattern may be shorter.
        for (int start = 0; start < s.rows; start += kPatternRows) {
            XmPattern p;
            p.rows = std::min(kPatternRows, s.rows - start);
            const auto from = cells.begin() + static_cast<std::ptrdiff_t>(s.firstRow + start) * channels_;
            p.cells.assign(from, from + static_cast<std::ptrdiff_t>(p.rows) * channels_);
            auto same = std::find(module.patterns.begin(), module.patterns.end(), p);
            // A repeated pattern is stored once and its index is listed again.
            if (same == module.patterns.end()) {
                module.patterns.push_back(std::move(p));
                same = module.patterns.end() - 1;
            }
            module.orders.push_back(static_cast<uint8_t>(same - module.patterns.begin()));
        }
    }
    VORN_ASSERT(module.patterns.size() <= 256 && module.orders.size() <= 256);
}

}  // namespace makedata
