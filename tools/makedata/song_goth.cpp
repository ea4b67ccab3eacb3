#include "tools/makedata/song_goth.h"

#include "headers/3dari/assert.h"
#include "tools/makedata/data_file.h"
#include "tools/makedata/synth.h"

#include <cstring>
#include <initializer_list>

namespace makedata {

namespace {

// Channels, by role.
enum Channel : int {
    kKick,
    kSnare,
    kHat,
    kCrash,
    kBass,
    kOrgan1,
    kOrgan2,
    kOrgan3,
    kChoir1,
    kChoir2,
    kChoir3,
    kStrings1,
    kStrings2,
    kLead,
    kBell,
    kFx,  // wind, then the guitars
    kTimp,
    kArp,  // harpsichord
    kLeadEcho,
    kArpEcho,
    kChannelCount
};

constexpr int kBar = 16;  // rows in a bar of 4/4: four rows a beat

// One chord of the piece in the voicing each section of the band plays it.
struct Chord {
    const char* name;
    const char* organ[3];    // around C3..A3
    const char* choir[3];    // around A3..G4
    const char* strings[2];  // upper thirds around F4..A#4
    const char* bass;        // root, octave 1..2
    const char* guitar;      // power-chord root
    const char* arp[4];      // harpsichord broken chord, low to high
};

constexpr Chord kChords[] = {
    {"Dm", {"D-3", "F-3", "A-3"}, {"A-3", "D-4", "F-4"}, {"F-4", "A-4"}, "D-2", "D-2", {"D-4", "F-4", "A-4", "D-5"}},
    {"Bb", {"A#2", "D-3", "F-3"}, {"A#3", "D-4", "F-4"}, {"F-4", "A#4"}, "A#1", "A#1", {"A#3", "D-4", "F-4", "A#4"}},
    {"Gm", {"D-3", "G-3", "A#3"}, {"A#3", "D-4", "G-4"}, {"G-4", "A#4"}, "G-1", "G-1", {"G-3", "A#3", "D-4", "G-4"}},
    {"A", {"C#3", "E-3", "A-3"}, {"A-3", "C#4", "E-4"}, {"E-4", "A-4"}, "A-1", "A-1", {"A-3", "C#4", "E-4", "A-4"}},
    {"F", {"C-3", "F-3", "A-3"}, {"A-3", "C-4", "F-4"}, {"F-4", "A-4"}, "F-1", "F-1", {"F-3", "A-3", "C-4", "F-4"}},
    {"C", {"C-3", "E-3", "G-3"}, {"G-3", "C-4", "E-4"}, {"E-4", "G-4"}, "C-2", "C-2", {"C-4", "E-4", "G-4", "C-5"}},
    {"Eb", {"D#3", "G-3", "A#3"}, {"A#3", "D#4", "G-4"}, {"G-4", "A#4"}, "D#2", "D#2", {"D#4", "G-4", "A#4", "D#5"}},
};

const Chord& ChordNamed(const char* name)
{
    for (const Chord& c : kChords) {
        if (std::strcmp(c.name, name) == 0) return c;
    }
    VORN_ASSERT(!"unknown chord name");
    return kChords[0];
}

// Writes the parts of the band that follow the harmony, chord by chord. A sustained part that is
// asked for the chord it already holds keeps holding it (a tie) instead of striking it again, which
// would restart its swell; a release ends the tie.
class Band {
public:
    explicit Band(Score& score) : s_(score) {}

    void Organ(int row, const Chord& c, int volume)
    {
        if (Tied(organ_, c)) return;
        s_.Note(row, kOrgan1, c.organ[0], kInsOrgan, volume);
        s_.Note(row, kOrgan2, c.organ[1], kInsOrgan, volume);
        s_.Note(row, kOrgan3, c.organ[2], kInsOrgan, volume);
    }
    void Choir(int row, const Chord& c, int volume)
    {
        if (Tied(choir_, c)) return;
        s_.Note(row, kChoir1, c.choir[0], kInsChoir, volume);
        s_.Note(row, kChoir2, c.choir[1], kInsChoir, volume);
        s_.Note(row, kChoir3, c.choir[2], kInsChoir, volume);
    }
    void Strings(int row, const Chord& c, int volume)
    {
        if (Tied(strings_, c)) return;
        s_.Note(row, kStrings1, c.strings[0], kInsStrings, volume);
        s_.Note(row, kStrings2, c.strings[1], kInsStrings, volume);
    }
    void Bass(int row, const Chord& c, int volume) { s_.Note(row, kBass, c.bass, kInsBass, volume); }
    // Harpsichord: the broken chord up and down, one note every `step` rows over `rows` rows.
    void Arpeggio(int row, int rows, int step, const Chord& c, int volume)
    {
        static const int kShape[8] = {0, 1, 2, 3, 2, 1, 2, 1};
        for (int i = 0; i * step < rows; ++i)
            s_.Note(row + i * step, kArp, c.arp[kShape[i % 8]], kInsHarpsichord, volume);
    }
    void Release(int row, std::initializer_list<int> channels)
    {
        for (int ch : channels) {
            s_.Off(row, ch);
            if (ch >= kOrgan1 && ch <= kOrgan3) organ_ = nullptr;
            if (ch >= kChoir1 && ch <= kChoir3) choir_ = nullptr;
            if (ch == kStrings1 || ch == kStrings2) strings_ = nullptr;
        }
    }
    void ReleaseAll(int row)
    {
        s_.AllOff(row);
        organ_ = choir_ = strings_ = nullptr;
    }

private:
    static bool Tied(const Chord*& held, const Chord& c)
    {
        const bool same = held == &c;
        held = &c;
        return same;
    }
    Score& s_;
    const Chord* organ_ = nullptr;
    const Chord* choir_ = nullptr;
    const Chord* strings_ = nullptr;
};

// A chord progression: names separated by spaces, one a bar (or `rowsEach` rows).
std::vector<const Chord*> Progression(const char* text)
{
    std::vector<const Chord*> out;
    std::string token;
    for (const char* p = text;; ++p) {
        if (*p == ' ' || *p == 0) {
            if (!token.empty()) out.push_back(&ChordNamed(token.c_str()));
            token.clear();
            if (*p == 0) break;
        } else {
            token += *p;
        }
    }
    return out;
}

void Intro(Score& s, Band& band)
{
    // 11 s at 120 BPM: 88 rows of 0.125 s. The organ rises chord by chord toward the dominant,
    // a bell tolls every two seconds, the choir enters at 5 s, the timpani roll from 9 s.
    const int r0 = s.AddSection("intro", 120, 88);
    s.Note(r0, kFx, "C-4", kInsWind, 44);
    s.Note(r0, kBass, "D-2", kInsBass, 30);
    s.Note(r0, kStrings1, "D-3", kInsStrings, 26);
    s.Note(r0, kStrings2, "A-3", kInsStrings, 26);
    band.Organ(r0, ChordNamed("Dm"), 26);
    band.Organ(r0 + 32, ChordNamed("Bb"), 34);
    s.Note(r0 + 32, kBass, "A#1", kInsBass, 34);
    band.Organ(r0 + 48, ChordNamed("Gm"), 42);
    s.Note(r0 + 48, kBass, "G-1", kInsBass, 38);
    band.Choir(r0 + 40, ChordNamed("Bb"), 30);
    band.Choir(r0 + 48, ChordNamed("Gm"), 36);
    band.Organ(r0 + 64, ChordNamed("A"), 50);
    band.Choir(r0 + 64, ChordNamed("A"), 42);
    band.Strings(r0 + 64, ChordNamed("A"), 34);
    s.Note(r0 + 64, kBass, "A-1", kInsBass, 44);
    for (int i = 0; i < 5; ++i) s.Note(r0 + 16 * i, kBell, i % 2 ? "A-2" : "D-3", kInsBell, 50 + 3 * i);
    for (int r = 72; r < 88; r += (r < 80 ? 2 : 1)) s.Note(r0 + r, kTimp, "D-2", kInsTimpani, 16 + (r - 72) * 3);
}

// The violins' first theme: eight bars over Dm F C Dm Bb Gm A A.
constexpr const char* kThemeA =
    "D-5 . . . E-5 . F-5 . | A-5 . . . G-5 . F-5 . | E-5 . . . C-5 . E-5 . | D-5 . . . . . ^ . | "
    "F-5 . . . A#5 . A-5 . | G-5 . . . F-5 . D-5 . | E-5 . . . C#5 . E-5 . | A-4 . . . . . ^ .";
// The second theme: eight bars over Gm Dm Bb F Gm Dm Eb A.
constexpr const char* kThemeB =
    "G-5 . . . . . A#5 . | A-5 . . . F-5 . D-5 . | F-5 . . . D-5 . A#4 . | C-5 . . . . . ^ . | "
    "D-5 . . . G-5 . A#5 . | A-5 . . . F-5 . A-5 . | G-5 . . . D#5 . A#4 . | C#5 . . . E-5 . A-5 .";

void Hall(Score& s, Band& band)
{
    // 75 s at 96 BPM: 480 rows of 0.15625 s, thirty bars of 2.5 s.
    const int r0 = s.AddSection("hall", 96, 30 * kBar);
    // Bars 1-4: the organ chorale over the bass; the choir joins in bar 3.
    s.Note(r0, kCrash, "C-4", kInsCrash, 50);
    s.Note(r0, kTimp, "D-2", kInsTimpani, 64);
    s.Note(r0, kBell, "D-3", kInsBell, 56);
    s.Off(r0, kFx);
    band.Release(r0, {kStrings1, kStrings2, kChoir1, kChoir2, kChoir3});
    const auto chorale = Progression("Dm Bb Gm A");
    for (int b = 0; b < 4; ++b) {
        const int row = r0 + b * kBar;
        band.Organ(row, *chorale[b], 44);
        band.Bass(row, *chorale[b], 44);
        if (b >= 2) band.Choir(row, *chorale[b], 34);
    }
    // Bars 5-12, theme A; bars 13-20, theme B with bells; bars 21-28, theme A with everything.
    const auto harmonyA = Progression("Dm F C Dm Bb Gm A A");
    const auto harmonyB = Progression("Gm Dm Bb F Gm Dm Eb A");
    for (int b = 4; b < 28; ++b) {
        const int row = r0 + b * kBar;
        const int phrase = (b - 4) / 8;  // 0, 1, 2
        const Chord& c = phrase == 1 ? *harmonyB[(b - 4) % 8] : *harmonyA[(b - 4) % 8];
        band.Organ(row, c, phrase == 2 ? 32 : 30);
        band.Choir(row, c, phrase == 2 ? 38 : 32);
        band.Bass(row, c, 48);
        s.Note(row + 10, kBass, c.bass, kInsBass, 40);
        if (phrase >= 1) band.Strings(row, c, 30);
        if (phrase == 1 && b % 2 == 0) s.Note(row, kBell, c.organ[0], kInsBell, 46);
    }
    s.Line(r0 + 4 * kBar, kLead, 2, kInsSoloStrings, 56, kThemeA);
    s.Line(r0 + 12 * kBar, kLead, 2, kInsSoloStrings, 58, kThemeB);
    s.Line(r0 + 20 * kBar, kLead, 2, kInsSoloStrings, 62, kThemeA);
    // Drums: a measured backbeat from bar 5, busier hats and crashes from bar 21.
    const int drums = r0 + 4 * kBar;
    s.Hits(drums, 16 * kBar, kKick, XmNote("C-4"), kInsKick, 50, "X.....x.X.......");
    s.Hits(drums, 16 * kBar, kSnare, XmNote("C-4"), kInsSnare, 56, "....x.......x...");
    s.Hits(drums, 16 * kBar, kHat, XmNote("C-4"), kInsHihat, 30, "x.o.x.o.x.o.x.o.");
    const int full = r0 + 20 * kBar;
    s.Hits(full, 8 * kBar, kKick, XmNote("C-4"), kInsKick, 52, "X.....x.X.x.....");
    s.Hits(full, 8 * kBar, kSnare, XmNote("C-4"), kInsSnare, 60, "....x.......x...");
    s.Hits(full, 8 * kBar, kHat, XmNote("C-4"), kInsHihat, 30, "xoxoxoxoxoxoxoxo");
    for (int b : {4, 12, 20, 24}) s.Note(r0 + b * kBar, kCrash, "C-4", kInsCrash, 46);
    // A snare fill closes each eight-bar phrase.
    for (int b : {11, 19, 27}) s.Hits(r0 + b * kBar + 8, 8, kSnare, XmNote("C-4"), kInsSnare, 40, "x.x.xxXX");
    // Bars 29-30: the organ holds D minor while the timpani and snare roll into the graveyard.
    const Chord& dm = ChordNamed("Dm");
    const int hold = r0 + 28 * kBar;
    band.Organ(hold, dm, 44);
    band.Choir(hold, dm, 38);
    band.Strings(hold, dm, 30);
    band.Bass(hold, dm, 48);
    s.Off(hold, kLead);
    s.Note(hold, kCrash, "C-4", kInsCrash, 46);
    s.Hits(hold, kBar, kKick, XmNote("C-4"), kInsKick, 50, "X.......X.......");
    s.Hits(hold, kBar, kHat, XmNote("C-4"), kInsHihat, 26, "x.x.x.x.x.x.x.x.");
    s.Hits(hold + kBar, kBar, kSnare, XmNote("C-4"), kInsSnare, 36, "x...x...x.x.xxxx");
    for (int i = 0; i < kBar; i += 2) s.Note(hold + kBar + i, kTimp, "D-2", kInsTimpani, 30 + 2 * i);
}

void Graveyard(Score& s, Band& band)
{
    // 40 s at 96 BPM: 256 rows, sixteen bars. Sparse and cold.
    const int r0 = s.AddSection("graveyard", 96, 16 * kBar);
    band.Release(r0, {kOrgan1, kOrgan2, kOrgan3, kChoir1, kChoir2, kChoir3, kStrings1, kStrings2, kHat, kSnare});
    s.Note(r0, kFx, "C-4", kInsWind, 42);
    s.Note(r0, kCrash, "C-4", kInsCrash, 30);
    const auto harmony = Progression("Dm Bb Gm A Dm Eb Gm A");
    for (int i = 0; i < 8; ++i) {
        const int row = r0 + i * 2 * kBar;
        const Chord& c = *harmony[i];
        band.Choir(row, c, 28);
        band.Bass(row, c, 34);
        s.Note(row, kBell, i % 2 ? "A-2" : "D-3", kInsBell, 36);
        band.Arpeggio(row, 2 * kBar, 2, c, 46);
        if (i >= 4) band.Strings(row, c, 22);
    }
    s.Hits(r0 + 4 * kBar, 12 * kBar, kHat, XmNote("C-4"), kInsHihat, 20, "x...x...x...x...");
    s.Hits(r0 + 8 * kBar, 8 * kBar, kKick, XmNote("C-4"), kInsKick, 40, "X.........x.....");
    for (int i = 0; i < kBar; i += 2) s.Note(r0 + 15 * kBar + i, kTimp, "D-2", kInsTimpani, 24 + 2 * i);
}

constexpr const char* kTunnelTheme =
    "D-5 . A-4 . D-5 . F-5 . | E-5 . D-5 . C-5 . A-4 . | A#4 . . . F-5 . D-5 . | C-5 . . . E-5 . G-5 . | "
    "A-5 . . . F-5 . D-5 . | E-5 . F-5 . E-5 . D-5 . | D-5 . . . A#4 . F-4 . | A-4 . C#5 . E-5 . A-5 .";

void Tunnel(Score& s, Band& band)
{
    // 30 s at 128 BPM: 256 rows of 0.1171875 s, sixteen bars. Driving eighths in the bass,
    // four on the floor, organ stabs on the off-beats, the choir and violins in the second half.
    const int r0 = s.AddSection("tunnel", 128, 16 * kBar);
    band.Release(r0, {kFx, kArp, kChoir1, kChoir2, kChoir3, kStrings1, kStrings2});
    s.Note(r0, kCrash, "C-4", kInsCrash, 52);
    const auto harmony = Progression("Dm Dm Bb C Dm Dm Bb A");
    for (int b = 0; b < 16; ++b) {
        const int row = r0 + b * kBar;
        const Chord& c = *harmony[b % 8];
        const int root = XmNote(c.bass);
        for (int i = 0; i < 8; ++i) {
            const bool up = i == 2 || i == 6;
            s.Note(row + 2 * i, kBass, root + (up ? 12 : 0), kInsBass, up ? 44 : 52);
        }
        if (b >= 2) {
            for (int off : {2, 6, 10, 14}) {
                band.Organ(row + off, c, 38);
                band.Release(row + off + 1, {kOrgan1, kOrgan2, kOrgan3});
            }
        }
        if (b >= 4) band.Choir(row, c, b >= 8 ? 36 : 28);
        if (b % 4 == 0) s.Note(row, kCrash, "C-4", kInsCrash, 46);
    }
    s.Hits(r0, 16 * kBar, kKick, XmNote("C-4"), kInsKick, 56, "X...x...X...x...");
    s.Hits(r0 + 2 * kBar, 14 * kBar, kSnare, XmNote("C-4"), kInsSnare, 64, "....X.......X...");
    s.Hits(r0, 16 * kBar, kHat, XmNote("C-4"), kInsHihat, 30, "xoxoxoxoxoxoxoxo");
    s.Line(r0 + 8 * kBar, kLead, 2, kInsSoloStrings, 50, kTunnelTheme);
    s.Hits(r0 + 7 * kBar + 8, 8, kSnare, XmNote("C-4"), kInsSnare, 44, "x.x.xxXX");
    s.Hits(r0 + 15 * kBar + 8, 8, kSnare, XmNote("C-4"), kInsSnare, 44, "xxxxXXXX");
}

constexpr const char* kHellTheme =
    "D-5 . . . . . . . | F-5 . . . E-5 . D-5 . | F-5 . . . . . . . | E-5 . . . C#5 . . . | "
    "D-5 . . . . . . . | A#4 . . . C-5 . D-5 . | C#5 . . . . . . . | E-5 . . . A-4 . . .";

void Hell(Score& s, Band& band)
{
    // 40 s at 120 BPM: 320 rows of 0.125 s, twenty bars. Everything at once: guitars chugging in
    // eighths, a double kick in sixteenths, the full choir and organ, bells every other bar.
    const int r0 = s.AddSection("hell", 120, 20 * kBar);
    const auto harmony = Progression("Dm Dm Bb A Gm Gm A A Dm Dm Bb A Gm Gm A A Dm Bb Gm A");
    for (int b = 0; b < 20; ++b) {
        const int row = r0 + b * kBar;
        const Chord& c = *harmony[b];
        const int root = XmNote(c.guitar);
        for (int i = 0; i < 8; ++i) s.Note(row + 2 * i, kFx, root, kInsGuitar, i % 4 == 0 ? 58 : 46);
        band.Bass(row, c, 54);
        s.Note(row + 8, kBass, c.bass, kInsBass, 50);
        band.Organ(row, c, 36);
        band.Choir(row, c, 42);
        band.Strings(row, c, 30);
        s.Note(row, kCrash, "C-4", kInsCrash, b % 4 == 0 ? 54 : 40);
        if (b % 2 == 0) s.Note(row, kBell, c.organ[0], kInsBell, 44);
    }
    s.Hits(r0, 20 * kBar, kKick, XmNote("C-4"), kInsKick, 36, "XoxoXoxoXoxoXoxo");
    s.Hits(r0, 19 * kBar, kSnare, XmNote("C-4"), kInsSnare, 64, "....X.......X...");
    s.Hits(r0 + 19 * kBar, kBar, kSnare, XmNote("C-4"), kInsSnare, 46, "x.x.x.x.xxxxXXXX");
    s.Hits(r0, 20 * kBar, kHat, XmNote("C-4"), kInsHihat, 26, "x.x.x.x.x.x.x.x.");
    s.Line(r0, kLead, 2, kInsSoloStrings, 50, kHellTheme);
    s.Line(r0 + 8 * kBar, kLead, 2, kInsSoloStrings, 52, kHellTheme);
    s.Line(r0 + 16 * kBar, kLead, 2, kInsSoloStrings, 52,
           "D-5 . . . . . . . | F-5 . . . . . . . | G-5 . . . . . . . | A-5 . . . . . . .");
    for (int i = 0; i < kBar; i += 2) s.Note(r0 + 19 * kBar + i, kTimp, "D-2", kInsTimpani, 34 + 2 * i);
}

void Candle(Score& s, Band& band)
{
    // 12 s at 80 BPM: 64 rows of 0.1875 s, four bars. Everything else stops; a harpsichord and a
    // soft string pad, one quiet bell.
    const int r0 = s.AddSection("candle", 80, 4 * kBar);
    band.ReleaseAll(r0);
    s.Note(r0, kBell, "D-3", kInsBell, 26);
    const auto harmony = Progression("Dm Bb Gm A");
    for (int b = 0; b < 4; ++b) {
        const int row = r0 + b * kBar;
        band.Strings(row, *harmony[b], 18);
        s.Note(row, kBass, harmony[b]->bass, kInsBass, 22);
        band.Arpeggio(row, kBar, 4, *harmony[b], 30);
    }
}

void Finale(Score& s, Band& band)
{
    // 4.5 s at 80 BPM: 24 rows. The last D-minor chord with everything, released after 1.875 s
    // so it has died away when the song ends.
    const int r0 = s.AddSection("finale", 80, 24);
    const Chord& dm = ChordNamed("Dm");
    band.Organ(r0, dm, 44);
    band.Choir(r0, dm, 40);
    band.Strings(r0, dm, 30);
    s.Note(r0, kBass, "D-1", kInsBass, 54);
    s.Note(r0, kLead, "D-5", kInsSoloStrings, 40);
    s.Note(r0, kBell, "D-3", kInsBell, 56);
    s.Note(r0, kTimp, "D-2", kInsTimpani, 60);
    s.Note(r0, kCrash, "C-4", kInsCrash, 44);
    s.Note(r0, kKick, "C-4", kInsKick, 56);
    s.Off(r0, kArp);
    band.Release(r0 + 10, {kOrgan1, kOrgan2, kOrgan3, kChoir1, kChoir2, kChoir3, kStrings1, kStrings2, kBass, kLead});
}

}  // namespace

std::vector<XmInstrument> GothInstruments()
{
    std::vector<XmInstrument> v;
    v.push_back(SynthOrgan());
    v.push_back(SynthChoir());
    v.push_back(SynthStrings());
    v.push_back(SynthSoloStrings());
    v.push_back(SynthBass());
    v.push_back(SynthHeavyGuitar());
    v.push_back(SynthKick());
    v.push_back(SynthSnare());
    v.push_back(SynthHihat());
    v.push_back(SynthCrash());
    v.push_back(SynthBell());
    v.push_back(SynthHarpsichord());
    v.push_back(SynthWind());
    v.push_back(SynthTimpani());
    VORN_ASSERT(v.size() == kGothInstrumentCount);
    return v;
}

GothSong ComposeGothSong()
{
    Score s(kChannelCount);
    static const int kPan[kChannelCount] = {128, 144, 172, 104, 128, 72,  128, 184, 56,  128,
                                            200, 92,  164, 112, 112, 148, 128, 92,  184, 176};
    for (int ch = 0; ch < kChannelCount; ++ch) s.SetPan(ch, kPan[ch]);
    // Headroom: players mix at different levels (xmp louder than libopenmpt); keep both clear of clipping.
    s.SetGain(0.88);
    Band band(s);
    Intro(s, band);
    Hall(s, band);
    Graveyard(s, band);
    Tunnel(s, band);
    Hell(s, band);
    Candle(s, band);
    Finale(s, band);
    // Echoes of the violins and the harpsichord, three rows behind on the other side.
    s.Echo(kLead, kLeadEcho, 3, 0.4, 0, s.Rows());
    s.Echo(kArp, kArpEcho, 3, 0.35, 0, s.Rows());

    GothSong song;
    s.ToModule(song.module);
    song.module.name = "GOTH03";
    song.module.instruments = GothInstruments();
    song.sections = s.Sections();
    song.lengthSeconds = s.LengthSeconds();
    int order = 0;
    for (const ScoreSection& sec : song.sections) {
        song.sectionFirstOrder.push_back(order);
        order += (sec.rows + Score::kPatternRows - 1) / Score::kPatternRows;
    }
    return song;
}

bool WriteGothSong(const std::string& outDir, std::string& error)
{
    const GothSong song = ComposeGothSong();
    std::vector<uint8_t> bytes;
    if (!WriteXm(song.module, bytes, error)) return false;
    return WriteDataFile(outDir + "/GOTH03.XM", bytes, error);
}

}  // namespace makedata
