/*
 * Turns a song held in memory into the bytes of an XM file, and does the note and tuning
 * arithmetic that goes with it. WriteXm first has CheckModule go through the whole module, then
 * writes the header, the patterns and the instruments in file order through one ByteSink. The
 * pattern and instrument writers do no checks of their own and index on the strength of that first
 * pass, so it has to come before them. TunedSampleRate and TuneSample share one semitone formula:
 * the first picks a rate that lands on a finetune step, the second finds the relative note and
 * finetune for a rate.
 */
#include "tools/makedata/xm_writer.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace makedata {

namespace {

constexpr double kMiddleCHz = 261.6255653005986;  // C-4 at A-4 = 440 Hz
constexpr double kC4RateHz = 8363.0;              // C-4 plays a sample at this rate (linear table)

// Sizes fixed by the format.
constexpr uint32_t kHeaderSizeFromOffset60 = 276;  // this field, 16 bytes of fields, 256 orders
// Counts the header alone, not the packed cells: 4 bytes for this size, 1 for the packing type, 2
// for the rows and 2 for the packed size.
constexpr uint32_t kPatternHeaderSize = 9;
// Must equal what WriteInstrument emits before the first sample header: 29 bytes shared with an
// empty instrument, 4 for the sample header size, 96 of keymap, 96 of envelope points, 10 of
// counts, points and types, 4 of vibrato, 2 of fadeout and 22 reserved.
constexpr uint32_t kInstrumentHeaderSize = 263;  // with samples: all fields and 22 reserved bytes
constexpr uint32_t kInstrumentHeaderSizeEmpty = 29;
constexpr uint32_t kSampleHeaderSize = 40;
constexpr int kMaxEnvelopePoints = 12;
constexpr int kMaxSamplesPerInstrument = 16;

// Appends little-endian fields to a vector it only refers to, so the vector must outlive the sink.
// U16 and U32 are built on U8, which keeps the byte order independent of the host.
class ByteSink {
public:
    explicit ByteSink(std::vector<uint8_t>& out) : out_(out) {}
    void U8(unsigned v) { out_.push_back(static_cast<uint8_t>(v)); }
    void U16(unsigned v)
    {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void U32(uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    // A text field of exactly `size` bytes, padded with zeros (cut if longer).
    void Text(const std::string& s, size_t size)
    {
        for (size_t i = 0; i < size; ++i) U8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    void Zeros(size_t n) { out_.insert(out_.end(), n, 0); }
    size_t Size() const { return out_.size(); }
    // Overwrites two bytes that must already have been written. It takes an offset, not a pointer,
    // because appending can move the vector's storage.
    void PatchU16(size_t at, unsigned v)
    {
        out_[at] = static_cast<uint8_t>(v & 0xFF);
        out_[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }

private:
    std::vector<uint8_t>& out_;
};

// Checks one envelope and, on failure, puts the reason in error, prefixed with where. An envelope
// with no points passes only if its sustain point is negative.
bool CheckEnvelope(const XmEnvelope& e, const std::string& where, std::string& error)
{
    if (e.points.size() > kMaxEnvelopePoints) {
        error = where + ": envelope has more than 12 points";
        return false;
    }
    for (size_t i = 0; i < e.points.size(); ++i) {
        if (e.points[i].value > 64) {
            error = where + ": envelope value above 64";
            return false;
        }
        if (i > 0 && e.points[i].tick <= e.points[i - 1].tick) {
            error = where + ": envelope ticks must rise";
            return false;
        }
    }
    // A negative sustain point means there is none. The cast keeps the comparison signed;
    // unsigned, -1 would become a huge index and be refused.
    if (e.sustainPoint >= static_cast<int>(e.points.size())) {
        error = where + ": envelope sustain point outside the envelope";
        return false;
    }
    return true;
}

// Stops at the first problem and describes it in error. The bounds tested here are what let the
// writers index cells and narrow values to 8 and 16 bits without losing anything.
bool CheckModule(const XmModule& m, std::string& error)
{
    if (m.channels < 1 || m.channels > kXmMaxChannels) {
        error = "module: channel count must be 1..32";
        return false;
    }
    if (m.defaultSpeed < 1 || m.defaultSpeed > 31 || m.defaultBpm < 32 || m.defaultBpm > 255) {
        error = "module: speed must be 1..31 and BPM 32..255";
        return false;
    }
    if (m.orders.empty() || m.orders.size() > 256) {
        error = "module: the order list must have 1..256 entries";
        return false;
    }
    // Orders are written as single bytes, so 255 is the highest pattern index the file can name.
    if (m.patterns.empty() || m.patterns.size() > 256) {
        error = "module: there must be 1..256 patterns";
        return false;
    }
    if (m.instruments.size() > 128) {
        error = "module: more than 128 instruments";
        return false;
    }
    if (m.restartPosition < 0 || m.restartPosition >= static_cast<int>(m.orders.size())) {
        error = "module: restart position outside the order list";
        return false;
    }
    for (size_t i = 0; i < m.orders.size(); ++i) {
        if (m.orders[i] >= m.patterns.size()) {
            error = "order " + std::to_string(i) + ": names pattern " + std::to_string(m.orders[i]) +
                    ", which does not exist";
            return false;
        }
    }
    for (size_t p = 0; p < m.patterns.size(); ++p) {
        const XmPattern& pat = m.patterns[p];
        const std::string where = "pattern " + std::to_string(p);
        if (pat.rows < 1 || pat.rows > kXmMaxRows) {
            error = where + ": row count must be 1..256";
            return false;
        }
        // WritePattern indexes cells as row * channels + channel, so a shorter list would be read
        // past its end.
        if (pat.cells.size() != static_cast<size_t>(pat.rows) * m.channels) {
            error = where + ": cell count is not rows x channels";
            return false;
        }
        for (const XmCell& c : pat.cells) {
            // Instruments are numbered from 1 in cells and 0 means none, so a number equal to the
            // instrument count is still valid.
            if (c.note > kXmKeyOff || c.instrument > m.instruments.size() || c.effect > 35) {
                error = where + ": a cell has a note, instrument or effect out of range";
                return false;
            }
        }
    }
    for (size_t i = 0; i < m.instruments.size(); ++i) {
        const XmInstrument& ins = m.instruments[i];
        const std::string where = "instrument " + std::to_string(i + 1);
        if (ins.samples.size() > kMaxSamplesPerInstrument) {
            error = where + ": more than 16 samples";
            return false;
        }
        for (uint8_t k : ins.keymap) {
            // The keymap is ignored when there are no samples, because WriteInstrument then stops
            // before writing it.
            if (!ins.samples.empty() && k >= ins.samples.size()) {
                error = where + ": keymap names a missing sample";
                return false;
            }
        }
        if (!CheckEnvelope(ins.volumeEnvelope, where, error)) return false;
        if (ins.fadeout > 0xFFF) {
            error = where + ": fadeout above 0xFFF";
            return false;
        }
        for (const XmSample& s : ins.samples) {
            if (s.data.size() > 0x7FFFFFFF / 2) {
                error = where + ": sample too long";
                return false;
            }
            // The start is tested first so that the subtraction cannot wrap. With 150 values and a
            // start of 100, the longest loop accepted is 50.
            if (s.loopLength > 0 && (s.loopStart >= s.data.size() || s.loopLength > s.data.size() - s.loopStart)) {
                error = where + ": sample loop outside the sample";
                return false;
            }
            if (s.volume > 64) {
                error = where + ": sample volume above 64";
                return false;
            }
        }
    }
    return true;
}

// Writes the cells row by row, with all channels of a row together. The packed size is known only
// afterwards, so a placeholder is patched at the end. A cell takes at most 5 bytes, so the largest
// pattern, 256 rows of 32 channels, packs to 40960 bytes and fits the 16-bit field.
void WritePattern(ByteSink& out, const XmPattern& pat, int channels)
{
    out.U32(kPatternHeaderSize);
    out.U8(0);  // packing type
    out.U16(static_cast<unsigned>(pat.rows));
    const size_t sizeAt = out.Size();
    out.U16(0);  // packed size, patched below
    const size_t dataStart = out.Size();
    for (int r = 0; r < pat.rows; ++r) {
        for (int ch = 0; ch < channels; ++ch) {
            const XmCell& c = pat.cells[static_cast<size_t>(r) * channels + ch];
            const bool full = c.note && c.instrument && c.volume && c.effect && c.param;
            if (full) {
                // Every field present: the note byte itself opens the cell (bit 7 clear).
                out.U8(c.note);
                out.U8(c.instrument);
                out.U8(c.volume);
                out.U8(c.effect);
                out.U8(c.param);
                continue;
            }
            // Bit 7 marks this byte as a mask, and the low five bits tell which fields follow, in
            // this fixed order. A zero field is left out and reads back as zero. Note 58 with
            // instrument 1 becomes 0x83, 58, 1; an empty cell is the single byte 0x80.
            unsigned mask = 0x80;
            if (c.note) mask |= 0x01;
            if (c.instrument) mask |= 0x02;
            if (c.volume) mask |= 0x04;
            if (c.effect) mask |= 0x08;
            if (c.param) mask |= 0x10;
            out.U8(mask);
            if (c.note) out.U8(c.note);
            if (c.instrument) out.U8(c.instrument);
            if (c.volume) out.U8(c.volume);
            if (c.effect) out.U8(c.effect);
            if (c.param) out.U8(c.param);
        }
    }
    out.PatchU16(sizeAt, static_cast<unsigned>(out.Size() - dataStart));
}

// Fills all 12 slots of 4 bytes whatever the point count, since the fields after them sit at fixed
// offsets. One 32-bit zero stands for an unused tick and value pair.
void WriteEnvelopePoints(ByteSink& out, const XmEnvelope& e)
{
    for (int i = 0; i < kMaxEnvelopePoints; ++i) {
        if (i < static_cast<int>(e.points.size())) {
            out.U16(e.points[i].tick);
            out.U16(e.points[i].value);
        } else {
            out.U32(0);
        }
    }
}

void WriteInstrument(ByteSink& out, const XmInstrument& ins)
{
    const bool hasSamples = !ins.samples.empty();
    out.U32(hasSamples ? kInstrumentHeaderSize : kInstrumentHeaderSizeEmpty);
    out.Text(ins.name, 22);
    out.U8(0);  // type
    out.U16(static_cast<unsigned>(ins.samples.size()));
    // The 29 bytes written so far are the whole short header, matching the size given at its
    // start.
    if (!hasSamples) return;

    out.U32(kSampleHeaderSize);
    for (uint8_t k : ins.keymap) out.U8(k);
    const XmEnvelope& vol = ins.volumeEnvelope;
    WriteEnvelopePoints(out, vol);
    WriteEnvelopePoints(out, XmEnvelope{});  // panning envelope: unused
    out.U8(static_cast<unsigned>(vol.points.size()));
    out.U8(0);                                             // panning points
    out.U8(vol.sustainPoint >= 0 ? vol.sustainPoint : 0);  // volume sustain point
    out.U8(0);                                             // volume loop start
    out.U8(0);                                             // volume loop end
    out.U8(0);                                             // panning sustain
    out.U8(0);                                             // panning loop start
    out.U8(0);                                             // panning loop end
    unsigned volType = 0;
    if (!vol.points.empty()) volType |= 0x01;
    // The sustain byte above is 0 both for no sustain and for sustain on the first point; this
    // flag tells the two apart.
    if (!vol.points.empty() && vol.sustainPoint >= 0) volType |= 0x02;
    out.U8(volType);
    out.U8(0);  // panning type: off
    out.U8(ins.vibratoType);
    out.U8(ins.vibratoSweep);
    out.U8(ins.vibratoDepth);
    out.U8(ins.vibratoRate);
    out.U16(ins.fadeout);
    out.Zeros(22);  // reserved

    // All sample headers come before any sample data, hence two passes over the same list. Loop
    // positions are kept in 16-bit values and doubled here to bytes.
    for (const XmSample& s : ins.samples) {
        out.U32(static_cast<uint32_t>(s.data.size() * 2));  // lengths are in bytes
        out.U32(s.loopLength ? s.loopStart * 2 : 0);
        out.U32(s.loopLength * 2);
        out.U8(s.volume);
        out.U8(static_cast<uint8_t>(s.finetune));
        out.U8((s.loopLength ? 0x01 : 0x00) | 0x10);  // forward loop when looped; 16-bit
        out.U8(s.panning);
        out.U8(static_cast<uint8_t>(s.relativeNote));
        out.U8(0);  // delta-coded PCM
        out.Text(s.name, 22);
    }
    for (const XmSample& s : ins.samples) {
        // Starts again from 0 for each sample. Values 100 then 60 are stored as 100 and 65496,
        // which is -40 in 16 bits.
        int16_t previous = 0;
        for (int16_t v : s.data) {
            // Each value is stored as its difference to the one before, wrapping in 16 bits.
            const auto delta = static_cast<uint16_t>(static_cast<uint16_t>(v) - static_cast<uint16_t>(previous));
            out.U16(delta);
            previous = v;
        }
    }
}

}  // namespace

// Notes count semitones from 1, so C-4 is 49. A-4 is note 58, nine semitones up, which gives 440
// Hz.
double XmNoteFrequency(int note) { return kMiddleCHz * std::pow(2.0, (note - 49) / 12.0); }

// Both arguments must be positive for the logarithm. For 44100 Hz and 440 Hz the offset is about
// 19.784 semitones, or 317 sixteenths; that splits into 19 and 104, then becomes relative note 20
// and finetune -24.
XmTuning TuneSample(double sampleRate, double fundamentalHz)
{
    // Note n plays the sample at 8363 * 2^((n - 49 + rel) / 12 + fine / 1536) Hz; the sample then
    // sounds at that rate * fundamental / sampleRate, which must equal the note's concert pitch.
    // Players honour the finetune only in steps of 8 (a sixteenth of a semitone), so it is rounded
    // to such a step: what is written is what every player plays.
    const double semitones = 12.0 * std::log2(kMiddleCHz * sampleRate / (kC4RateHz * fundamentalHz));
    const long sixteenths = std::lround(semitones * 16.0);
    // Rounding down, not toward zero, keeps the remainder non-negative for negative offsets too:
    // -3 sixteenths gives -1 and 104, which the next step turns into 0 and -24.
    int rel = static_cast<int>(std::floor(static_cast<double>(sixteenths) / 16.0));
    int fine = static_cast<int>(sixteenths - rel * 16L) * 8;  // 0..120
    if (fine >= 64) {
        fine -= 128;  // keep the finetune near zero: -64..56
        ++rel;
    }
    return {static_cast<int8_t>(rel), static_cast<int8_t>(fine)};
}

// Moves the nominal rate by at most 1/32 of a semitone, plus rounding to half a hertz, so that the
// rounding in TuneSample costs almost no pitch. For 44100 Hz and 440 Hz the offset goes from about
// 19.784 to 19.8125 semitones and the rate to about 44172 Hz.
double TunedSampleRate(double nominalRate, double fundamentalHz)
{
    const double semitones = 12.0 * std::log2(kMiddleCHz * nominalRate / (kC4RateHz * fundamentalHz));
    const double onGrid = std::round(semitones * 16.0) / 16.0;
    return std::round(2.0 * nominalRate * std::pow(2.0, (onGrid - semitones) / 12.0)) / 2.0;
}

// Reads a letter in either case, then '-', '#' or a lower-case 'b', then an octave digit. Gives 0,
// the empty note, for null or anything malformed. Each character is tested before the next is
// read, so a short string is not overrun.
int XmNote(const char* name)
{
    if (!name) return 0;
    if (std::strcmp(name, "^^^") == 0 || std::strcmp(name, "^^") == 0 || std::strcmp(name, "^") == 0) return kXmKeyOff;
    static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (letter < 'A' || letter > 'G' || name[1] == 0) return 0;
    int semitone = kSemitone[letter - 'A'];
    const char accidental = name[1];
    if (accidental == '#')
        ++semitone;
    else if (accidental == 'b')
        --semitone;
    else if (accidental != '-')
        return 0;
    const char octave = name[2];
    if (octave < '0' || octave > '7' || name[3] != 0) return 0;
    const int note = (octave - '0') * 12 + semitone + 1;
    // Accidentals may cross an octave, so B#4 is 61, the same as C-5. At the ends this leaves the
    // range: Cb0 comes to 0 and B#7 to 97, and both give 0.
    return note >= 1 && note <= 96 ? note : 0;
}

// Builds the file in a local buffer and swaps it in at the end, so bytes keeps its old content
// when the check fails and is replaced, not appended to, on success.
bool WriteXm(const XmModule& m, std::vector<uint8_t>& bytes, std::string& error)
{
    if (!CheckModule(m, error)) return false;
    std::vector<uint8_t> buffer;
    ByteSink out(buffer);

    out.Text("Extended Module: ", 17);
    out.Text(m.name, 20);
    out.U8(0x1A);
    out.Text(m.tracker, 20);
    out.U16(0x0104);
    // The fields above fill exactly 60 bytes (17 + 20 + 1 + 20 + 2), and this size counts from
    // here, its own 4 bytes included.
    out.U32(kHeaderSizeFromOffset60);
    out.U16(static_cast<unsigned>(m.orders.size()));
    out.U16(static_cast<unsigned>(m.restartPosition));
    out.U16(static_cast<unsigned>(m.channels));
    out.U16(static_cast<unsigned>(m.patterns.size()));
    out.U16(static_cast<unsigned>(m.instruments.size()));
    out.U16(0x0001);                                 // linear frequency table
    out.U16(static_cast<unsigned>(m.defaultSpeed));  // ticks per row first,
    out.U16(static_cast<unsigned>(m.defaultBpm));    // then the tick rate
    // The order table has a fixed 256 bytes; the order count written above tells how many of them
    // are in use.
    for (int i = 0; i < 256; ++i) out.U8(i < static_cast<int>(m.orders.size()) ? m.orders[i] : 0);

    for (const XmPattern& p : m.patterns) WritePattern(out, p, m.channels);
    for (const XmInstrument& ins : m.instruments) WriteInstrument(out, ins);

    bytes.swap(buffer);
    return true;
}

}  // namespace makedata
