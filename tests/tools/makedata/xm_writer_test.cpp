// The XM writer: byte layout of the file, what an independent player reads back from it, pitch
// of tuned samples, and the modules it refuses.
#include "tests/tools/makedata/xm_render.h"
#include "tools/makedata/xm_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace makedata;

namespace {

uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U16(b, at) | (static_cast<uint32_t>(U16(b, at + 2)) << 16); }

XmInstrument SineInstrument(double rate, double hz, size_t frames) {
    // A whole number of periods, so the loop closes cleanly.
    XmSample s;
    s.name = "sine";
    s.data.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        s.data[i] = static_cast<int16_t>(std::lround(20000.0 * std::sin(2.0 * 3.14159265358979323846 * hz * i / rate)));
    }
    s.loopStart = 0;
    s.loopLength = static_cast<uint32_t>(frames);
    const XmTuning t = TuneSample(rate, hz);
    s.relativeNote = t.relativeNote;
    s.finetune = t.finetune;
    XmInstrument ins;
    ins.name = "sine";
    ins.samples.push_back(s);
    return ins;
}

XmCell Cell(int note, int instrument, int volume, int effect, int param) {
    return {static_cast<uint8_t>(note), static_cast<uint8_t>(instrument), static_cast<uint8_t>(volume),
            static_cast<uint8_t>(effect), static_cast<uint8_t>(param)};
}

// Two patterns (64 rows and 1 row), three channels, one instrument with an envelope.
XmModule SmallModule() {
    XmModule m;
    m.name = "small";
    m.channels = 3;
    m.defaultSpeed = 5;
    m.defaultBpm = 140;
    XmPattern a;
    a.rows = 64;
    a.cells.resize(64 * 3);
    a.cells[0] = Cell(XmNote("C-4"), 1, 0x10 + 40, 0x0F, 0x7D);  // every field: written unpacked
    a.cells[1] = Cell(XmNote("A#2"), 1, 0, 0, 0);               // note and instrument only
    a.cells[2] = Cell(0, 0, 0x10 + 64, 0, 0);                    // volume only
    a.cells[3 * 5 + 1] = Cell(kXmKeyOff, 0, 0, 0, 0);            // key-off
    a.cells[3 * 63 + 2] = Cell(XmNote("B-7"), 1, 0x10, 0x08, 0); // highest note, volume 0, effect without parameter
    XmPattern b;
    b.rows = 1;
    b.cells.resize(3);
    m.patterns = {a, b};
    m.orders = {0, 1, 0};
    XmInstrument ins = SineInstrument(22050.0, 441.0, 500);
    ins.volumeEnvelope.points = {{0, 0}, {4, 64}, {20, 0}};
    ins.volumeEnvelope.sustainPoint = 1;
    ins.fadeout = 1234;
    m.instruments.push_back(ins);
    return m;
}

std::vector<uint8_t> Bytes(const XmModule& m) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(WriteXm(m, out, error)) << error;
    return out;
}

}  // namespace

TEST(XmWriter, HeaderFieldsSitAtTheirOffsets) {
    const XmModule m = SmallModule();
    const std::vector<uint8_t> b = Bytes(m);
    ASSERT_GT(b.size(), 336u);
    EXPECT_EQ(0, std::memcmp(b.data(), "Extended Module: ", 17));
    EXPECT_EQ(0, std::memcmp(b.data() + 17, "small", 5));
    EXPECT_EQ(0x1A, b[37]);
    EXPECT_EQ(0x0104, U16(b, 58));
    EXPECT_EQ(276u, U32(b, 60));  // counted from offset 60
    EXPECT_EQ(3, U16(b, 64));     // song length
    EXPECT_EQ(0, U16(b, 66));     // restart position
    EXPECT_EQ(3, U16(b, 68));     // channels
    EXPECT_EQ(2, U16(b, 70));     // patterns
    EXPECT_EQ(1, U16(b, 72));     // instruments
    EXPECT_EQ(1, U16(b, 74) & 1); // linear frequency table
    EXPECT_EQ(5, U16(b, 76));     // speed first,
    EXPECT_EQ(140, U16(b, 78));   // then BPM
    EXPECT_EQ(0, b[80]);
    EXPECT_EQ(1, b[81]);
    EXPECT_EQ(0, b[82]);

    // First pattern: header length 9, then the exact packed size up to the next pattern.
    size_t at = 336;
    EXPECT_EQ(9u, U32(b, at));
    EXPECT_EQ(64, U16(b, at + 5));
    const size_t packed = U16(b, at + 7);
    // The full cell is five plain bytes opening with the note; the next is a mask byte.
    EXPECT_EQ(XmNote("C-4"), b[at + 9]);
    EXPECT_EQ(0x80 | 0x03, b[at + 9 + 5]);
    at += 9 + packed;
    EXPECT_EQ(9u, U32(b, at));
    EXPECT_EQ(1, U16(b, at + 5));
    EXPECT_EQ(3, U16(b, at + 7));  // one empty row: three mask bytes
    at += 9 + 3;

    // Instrument: header 263 bytes, then the 40-byte sample header, then the data.
    EXPECT_EQ(263u, U32(b, at));
    EXPECT_EQ(1, U16(b, at + 27));
    EXPECT_EQ(40u, U32(b, at + 29));
    EXPECT_EQ(3, b[at + 225]);           // volume envelope points
    EXPECT_EQ(1, b[at + 227]);           // sustain point
    EXPECT_EQ(0x03, b[at + 233]);        // envelope on, with sustain
    EXPECT_EQ(1234, U16(b, at + 239));   // fadeout
    const size_t sh = at + 263;
    EXPECT_EQ(1000u, U32(b, sh));        // 500 frames of 16 bits: lengths in bytes
    EXPECT_EQ(0u, U32(b, sh + 4));
    EXPECT_EQ(1000u, U32(b, sh + 8));
    EXPECT_EQ(0x11, b[sh + 14]);         // forward loop, 16-bit
    EXPECT_EQ(0, b[sh + 17]);            // delta-coded
    EXPECT_EQ(sh + 40 + 1000, b.size());
}

TEST(XmWriter, SampleDataIsDeltaCodedAndWraps) {
    XmModule m = SmallModule();
    std::vector<int16_t> data = {0, 32767, -32768, 32767, -1, 1, -32768, 0, 1234};
    m.instruments[0].samples[0].data = data;
    m.instruments[0].samples[0].loopLength = 0;
    const std::vector<uint8_t> b = Bytes(m);
    const size_t start = b.size() - data.size() * 2;
    int16_t value = 0;
    for (size_t i = 0; i < data.size(); ++i) {
        value = static_cast<int16_t>(static_cast<uint16_t>(value) + U16(b, start + 2 * i));
        EXPECT_EQ(data[i], value) << "sample " << i;
    }
    EXPECT_EQ(0x10, b[start - 40 + 14]);  // no loop: the type is only the 16-bit flag
}

TEST(XmWriter, PlayerReadsBackEveryCell) {
    const XmModule m = SmallModule();
    const xmtest::Loaded l = xmtest::Load(Bytes(m));
    openmpt::module& mod = *l.module;
    EXPECT_EQ("", l.log);
    EXPECT_EQ(3, mod.get_num_channels());
    EXPECT_EQ(2, mod.get_num_patterns());
    EXPECT_EQ(3, mod.get_num_orders());
    EXPECT_EQ(1, mod.get_num_instruments());
    EXPECT_EQ(1, mod.get_num_samples());
    EXPECT_EQ(64, mod.get_pattern_num_rows(0));
    EXPECT_EQ(1, mod.get_pattern_num_rows(1));
    EXPECT_EQ("small", mod.get_metadata("title"));

    struct Case { int row, channel; const char* text; };
    // The player shows notes one octave up from the file's numbering.
    const Case cases[] = {
        {0, 0, "C-5 01v28 F7D"},
        {0, 1, "A#3 01 .. ..."},
        {0, 2, "... ..v40 ..."},
        {1, 0, "... .. .. ..."},
        {5, 1, "=== .. .. ..."},
        {63, 2, "B-8 01v00 800"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, mod.format_pattern_row_channel(0, c.row, c.channel)) << "row " << c.row << " channel " << c.channel;
    }
}

TEST(XmWriter, TunedSamplesSoundAtConcertPitch) {
    // A sine recorded at an odd rate and pitch; the relative note and finetune must bring every
    // note to its concert frequency.
    struct Case { double rate, hz; const char* note; };
    const Case cases[] = {
        {22050.0, 441.0, "A-4"},  // 440 Hz
        {22050.0, 131.0, "C-3"},  // 130.81 Hz
        {44100.0, 1000.0, "D-5"}, // 587.33 Hz
        {8000.0, 50.0, "E-2"},    // 82.41 Hz
    };
    for (const Case& c : cases) {
        const size_t frames = static_cast<size_t>(c.rate);  // one second: whole periods for integer hz
        const XmModule m = xmtest::OneNote(SineInstrument(c.rate, c.hz, frames), XmNote(c.note), 32);
        const xmtest::Loaded l = xmtest::Load(Bytes(m));
        const std::vector<float> s = xmtest::Render(*l.module);
        const double expected = XmNoteFrequency(XmNote(c.note));
        ASSERT_GT(s.size() / 2, static_cast<size_t>(1.5 * xmtest::kRate));
        const double measured = xmtest::StrongestBetween(s, xmtest::kRate / 4, xmtest::kRate * 5 / 4, expected * 0.9, expected * 1.1);
        // Finetune comes in sixteenths of a semitone: within half of one, plus what the measure blurs.
        const double tolerance = expected * (std::pow(2.0, 1.0 / 384.0) - 1.0) + 0.3;
        EXPECT_NEAR(expected, measured, tolerance) << c.note << " from a " << c.hz << " Hz sine at " << c.rate;
    }
}

TEST(XmWriter, TunedRatesNeedNoFinerFinetune) {
    for (double hz : {55.0, 131.0, 147.0, 441.0, 1000.0}) {
        const double rate = TunedSampleRate(22050.0, hz);
        EXPECT_NEAR(22050.0, rate, 22050.0 * 0.002) << hz;  // within 3.5 cents
        EXPECT_EQ(rate * 2.0, std::floor(rate * 2.0)) << hz;   // a whole number of frames in two seconds
        const XmTuning t = TuneSample(rate, hz);
        EXPECT_EQ(0, t.finetune % 8) << hz;
        // What the file says, played back by the formula, gives the concert pitch to a hundredth of a cent.
        const double played = 8363.0 * std::pow(2.0, (t.relativeNote + t.finetune / 128.0) / 12.0) * hz / rate;
        EXPECT_NEAR(0.0, 1200.0 * std::log2(played / XmNoteFrequency(49)), 0.05) << hz;
    }
}

TEST(XmWriter, NoteNames) {
    struct Case { const char* name; int note; };
    const Case cases[] = {{"C-0", 1}, {"C-4", 49}, {"A-4", 58}, {"A#3", 47}, {"Bb3", 47}, {"B-7", 96},
                          {"^^^", kXmKeyOff}, {"H-4", 0}, {"C-8", 0}, {"C4", 0}, {"Cb0", 0}, {"", 0}};
    for (const Case& c : cases) EXPECT_EQ(c.note, XmNote(c.name)) << c.name;
    EXPECT_NEAR(440.0, XmNoteFrequency(58), 1e-9);
}

TEST(XmWriter, RefusesModulesItCannotWrite) {
    struct Case { const char* what; void (*spoil)(XmModule&); const char* message; };
    const Case cases[] = {
        {"no channels", [](XmModule& m) { m.channels = 0; }, "channel count"},
        {"33 channels", [](XmModule& m) { m.channels = 33; }, "channel count"},
        {"empty pattern", [](XmModule& m) { m.patterns[1].rows = 0; m.patterns[1].cells.clear(); }, "row count"},
        {"257 rows", [](XmModule& m) { m.patterns[1].rows = 257; m.patterns[1].cells.resize(257 * 3); }, "row count"},
        {"cells do not fill rows", [](XmModule& m) { m.patterns[0].cells.pop_back(); }, "cell count"},
        {"order to a missing pattern", [](XmModule& m) { m.orders.push_back(2); }, "does not exist"},
        {"no orders", [](XmModule& m) { m.orders.clear(); }, "order list"},
        {"note above key-off", [](XmModule& m) { m.patterns[0].cells[4].note = 98; }, "out of range"},
        {"missing instrument", [](XmModule& m) { m.patterns[0].cells[4].instrument = 2; }, "out of range"},
        {"loop past the end", [](XmModule& m) { m.instruments[0].samples[0].loopStart = 400; m.instruments[0].samples[0].loopLength = 101; }, "loop"},
        {"13 envelope points", [](XmModule& m) {
             auto& e = m.instruments[0].volumeEnvelope;
             e.points.clear();
             for (uint16_t i = 0; i < 13; ++i) e.points.push_back({static_cast<uint16_t>(i * 2), 10});
         }, "12 points"},
        {"envelope ticks fall", [](XmModule& m) { m.instruments[0].volumeEnvelope.points[2].tick = 4; }, "rise"},
        {"sample volume 65", [](XmModule& m) { m.instruments[0].samples[0].volume = 65; }, "volume"},
    };
    for (const Case& c : cases) {
        XmModule m = SmallModule();
        c.spoil(m);
        std::vector<uint8_t> out = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(WriteXm(m, out, error)) << c.what;
        EXPECT_NE(std::string::npos, error.find(c.message)) << c.what << ": " << error;
        EXPECT_EQ(3u, out.size()) << c.what << ": nothing is written";
    }
}
