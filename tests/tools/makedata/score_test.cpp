// The score: section timing, how it is cut into patterns, and the short texts for lines and drums.
#include "tools/makedata/score.h"

#include <gtest/gtest.h>

using namespace makedata;

namespace {

const XmCell& CellOf(const XmModule& m, int order, int row, int channel) {
    const XmPattern& p = m.patterns[m.orders[static_cast<size_t>(order)]];
    return p.cells[static_cast<size_t>(row) * m.channels + channel];
}

}  // namespace

TEST(Score, SectionsStartAtTheSumOfTheRowsBefore) {
    Score s(4);
    EXPECT_EQ(0, s.AddSection("a", 120, 88));   // 88 x 0.125 s
    EXPECT_EQ(88, s.AddSection("b", 96, 480));  // 480 x 0.15625 s
    EXPECT_EQ(568, s.AddSection("c", 128, 256));
    EXPECT_DOUBLE_EQ(0.0, s.RowStartSeconds(0));
    EXPECT_DOUBLE_EQ(11.0, s.RowStartSeconds(88));
    EXPECT_DOUBLE_EQ(86.0, s.RowStartSeconds(568));
    EXPECT_DOUBLE_EQ(116.0, s.LengthSeconds());
}

TEST(Score, CutsSectionsIntoPatternsThatShareWhenEqual) {
    Score s(2);
    s.AddSection("a", 100, 150);  // 64 + 64 + 22
    s.AddSection("b", 50, 64);
    s.Note(0, 0, "D-3", 1, 40);
    s.Note(64 + 3, 1, "A-3", 1, 40);  // a second pattern unlike the first
    s.Note(150 + 3, 1, "A-3", 1, 40); // section b's pattern differs only in its tempo command
    XmModule m;
    s.ToModule(m);
    ASSERT_EQ(4u, m.orders.size());
    std::vector<int> rows;
    for (uint8_t o : m.orders) rows.push_back(m.patterns[o].rows);
    EXPECT_EQ((std::vector<int>{64, 64, 22, 64}), rows);
    EXPECT_EQ(4u, m.patterns.size());
    EXPECT_EQ(100, m.defaultBpm);
    EXPECT_EQ(6, m.defaultSpeed);
    // Each section sets its BPM on its first row, in the last free effect column.
    EXPECT_EQ(0x0F, CellOf(m, 0, 0, 1).effect);
    EXPECT_EQ(100, CellOf(m, 0, 0, 1).param);
    EXPECT_EQ(0x0F, CellOf(m, 3, 0, 1).effect);
    EXPECT_EQ(50, CellOf(m, 3, 0, 1).param);

    // Two sections with the same notes and tempo share their patterns.
    Score t(2);
    t.AddSection("a", 100, 64);
    t.AddSection("b", 100, 64);
    XmModule n;
    t.ToModule(n);
    EXPECT_EQ((std::vector<uint8_t>{0, 0}), n.orders);
    EXPECT_EQ(1u, n.patterns.size());
}

TEST(Score, LinesHitsPanningAndGain) {
    Score s(3);
    s.AddSection("a", 125, 32);
    s.SetPan(1, 200);
    s.SetGain(0.5);
    EXPECT_EQ(10, s.Line(0, 1, 2, 3, 40, "D-4 . | ^ A#3 ."));
    EXPECT_EQ(XmNote("D-4"), s.At(0, 1).note);
    EXPECT_EQ(3, s.At(0, 1).instrument);
    EXPECT_EQ(0x10 + 20, s.At(0, 1).volume);
    EXPECT_TRUE(s.At(2, 1).Empty());
    EXPECT_EQ(kXmKeyOff, s.At(4, 1).note);
    EXPECT_EQ(XmNote("A#3"), s.At(6, 1).note);

    s.SetGain(1.0);
    s.Hits(8, 8, 0, XmNote("C-4"), 7, 40, "Xx.o");
    const int expected[8] = {64, 40, 0, 20, 64, 40, 0, 20};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(expected[i] ? 0x10 + expected[i] : 0, s.At(8 + i, 0).volume) << "row " << 8 + i;
    }

    XmModule m;
    s.ToModule(m);
    // Channel 1 struck notes carry its stereo place; the key-off and the centred channel do not.
    EXPECT_EQ(0x08, m.patterns[0].cells[0 * 3 + 1].effect);
    EXPECT_EQ(200, m.patterns[0].cells[0 * 3 + 1].param);
    EXPECT_EQ(0, m.patterns[0].cells[4 * 3 + 1].effect);
    EXPECT_EQ(0, m.patterns[0].cells[8 * 3 + 0].effect);
}

TEST(Score, EchoRepeatsNotesLaterAndSofter) {
    Score s(3);
    s.AddSection("a", 125, 16);
    s.Note(0, 0, "D-4", 2, 40);
    s.Off(4, 0);
    s.Note(6, 0, "F-4", 2, 64);
    s.Note(9, 2, "C-4", 5, 30);   // the echo channel is already busy on row 9
    s.Note(14, 0, "A-4", 2, 64);  // its echo would fall past the range
    s.Echo(0, 2, 3, 0.5, 0, 16);
    EXPECT_EQ(XmNote("D-4"), s.At(3, 2).note);
    EXPECT_EQ(2, s.At(3, 2).instrument);
    EXPECT_EQ(0x10 + 20, s.At(3, 2).volume);
    EXPECT_EQ(kXmKeyOff, s.At(7, 2).note);
    EXPECT_EQ(XmNote("C-4"), s.At(9, 2).note);
    EXPECT_EQ(5, s.At(9, 2).instrument);
    for (int row : {0, 1, 2, 4, 5, 6, 8, 10, 11, 12, 13, 14, 15}) EXPECT_TRUE(s.At(row, 2).Empty()) << "row " << row;
}
