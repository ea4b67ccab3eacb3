// The show's song: it loads cleanly in two players, lasts as long as the show, places its sections
// where the scenes change, is never silent before the end, never clips, grows loud and quiet where
// the show does, and its instruments play in tune with seamless loops.
#include "tests/tools/makedata/xm_render.h"
#include "tools/makedata/song_goth.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

using namespace makedata;

namespace {

struct ExpectedSection {
    const char* name;
    double start;  // seconds
};
const ExpectedSection kTimeline[] = {{"intro", 0.0},    {"hall", 11.0},   {"graveyard", 86.0}, {"tunnel", 126.0},
                                     {"hell", 156.0},   {"candle", 196.0}, {"finale", 208.0}};

std::filesystem::path ScratchDir(const char* what) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vorn_song_test_" + std::to_string(getpid()) + "_" + what);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The song composed and written once per test program, and rendered once when a test first needs
// the audio (CTest runs each test in its own process, so only the tests that listen pay for it).
class Song : public ::testing::Test {
protected:
    struct Shared {
        GothSong song;
        std::vector<uint8_t> bytes;
        xmtest::Loaded loaded;  // kept for position queries; never rendered
        double duration = 0.0;
        std::vector<float> audio;
    };
    static Shared& Get() {
        static Shared* shared = [] {
            auto* s = new Shared{ComposeGothSong(), {}, {}, 0.0, {}};
            std::string error;
            if (!WriteXm(s->song.module, s->bytes, error)) ADD_FAILURE() << error;
            s->loaded = xmtest::Load(s->bytes);
            s->duration = s->loaded.module->get_duration_seconds();
            return s;
        }();
        return *shared;
    }
    static const std::vector<float>& Audio() {
        Shared& s = Get();
        if (s.audio.empty()) {
            xmtest::Loaded player = xmtest::Load(s.bytes);
            s.audio = xmtest::Render(*player.module);
        }
        return s.audio;
    }
    static double SectionRms(double from, double to) { return xmtest::RmsSeconds(Audio(), from, to); }

    void SetUp() override {
        const Shared& s = Get();
        song_ = &s.song;
        bytes_ = &s.bytes;
        loaded_ = &s.loaded;
        duration_ = s.duration;
    }

    const GothSong* song_ = nullptr;
    const std::vector<uint8_t>* bytes_ = nullptr;
    const xmtest::Loaded* loaded_ = nullptr;
    double duration_ = 0.0;
};

}  // namespace

TEST_F(Song, SameBytesEveryTime) {
    std::vector<uint8_t> again;
    std::string error;
    ASSERT_TRUE(WriteXm(ComposeGothSong().module, again, error)) << error;
    EXPECT_TRUE(again == *bytes_);
}

TEST_F(Song, LoadsWithoutWarningAndWithTheCountsWritten) {
    openmpt::module& m = *loaded_->module;
    EXPECT_EQ("", loaded_->log);
    EXPECT_EQ("", m.get_metadata("warnings"));
    EXPECT_EQ("xm", m.get_metadata("type"));
    EXPECT_EQ(song_->module.channels, m.get_num_channels());
    EXPECT_EQ(static_cast<int>(song_->module.patterns.size()), m.get_num_patterns());
    EXPECT_EQ(static_cast<int>(song_->module.orders.size()), m.get_num_orders());
    EXPECT_EQ(static_cast<int>(song_->module.instruments.size()), m.get_num_instruments());
    EXPECT_EQ(kGothInstrumentCount, m.get_num_instruments());
    EXPECT_GE(duration_, 210.0);
    EXPECT_LE(duration_, 215.0);
}

TEST_F(Song, SectionsBeginWhereTheScenesChange) {
    ASSERT_EQ(std::size(kTimeline), song_->sections.size());
    for (size_t i = 0; i < song_->sections.size(); ++i) {
        const ScoreSection& s = song_->sections[i];
        EXPECT_EQ(kTimeline[i].name, s.name);
        const double row = XmRowSeconds(Score::kSpeed, s.bpm);
        // As composed, and as the player counts it (its tick lengths are rounded to whole samples).
        const double player = loaded_->module->set_position_order_row(song_->sectionFirstOrder[i], 0);
        EXPECT_NEAR(kTimeline[i].start, player, row) << s.name;
        EXPECT_EQ(0, loaded_->module->get_current_row()) << s.name;
    }
    EXPECT_GT(song_->sections[3].bpm, song_->sections[1].bpm) << "the tunnel runs faster than the hall";
}

TEST_F(Song, PlaysOnceAndStops) {
    const double rendered = static_cast<double>(Audio().size() / 2) / xmtest::kRate;
    EXPECT_NEAR(duration_, rendered, 0.1);
    EXPECT_GE(rendered, 210.0);
    EXPECT_LE(rendered, 215.0);
    // The last notes are released early enough to die away inside the song.
    EXPECT_LT(SectionRms(rendered - 0.5, rendered), 0.25 * SectionRms(208.2, 209.5));
}

TEST_F(Song, NeverSilentBeforeTheEndAndNeverClips) {
    for (double t = 0.0; t < 209.0; t += 5.0) {
        const double rms = SectionRms(t, std::min(t + 5.0, 209.0));
        EXPECT_GT(rms, 0.01) << "window from " << t << " s";
    }
    EXPECT_LT(xmtest::Peak(Audio()), 0.95);
}

TEST_F(Song, LoudnessFollowsTheScenes) {
    // Each section's level, away from its edges.
    std::vector<double> level;
    for (size_t i = 0; i < std::size(kTimeline); ++i) {
        const double from = kTimeline[i].start + 0.5;
        const double to = (i + 1 < std::size(kTimeline) ? kTimeline[i + 1].start : 209.5) - 0.5;
        level.push_back(SectionRms(from, to));
    }
    enum { kIntro, kHall, kGraveyard, kTunnel, kHell, kCandle, kFinale };
    EXPECT_GT(level[kTunnel], 2.0 * level[kCandle]);
    EXPECT_GT(level[kHell], 2.0 * level[kCandle]);
    for (int i : {kIntro, kHall, kGraveyard, kTunnel, kCandle}) EXPECT_GT(level[kHell], level[i]) << "hell is the heaviest, section " << i;
    for (int i : {kIntro, kHall, kGraveyard, kTunnel, kHell, kFinale}) EXPECT_LT(level[kCandle], level[i]) << "the candle is the quietest, section " << i;
    EXPECT_LT(level[kGraveyard], level[kHall]);
    // The changes are sudden where the scenes cut: hell to candle within a second.
    EXPECT_GT(SectionRms(195.0, 195.9), 2.5 * SectionRms(196.1, 197.0));
    EXPECT_GT(SectionRms(208.1, 209.0), 2.0 * SectionRms(207.0, 207.8));
}

TEST_F(Song, InstrumentsPlayInTune) {
    const std::vector<XmInstrument> instruments = GothInstruments();
    struct Case { int instrument; const char* note; };
    const Case cases[] = {
        {kInsOrgan, "A-3"},   {kInsOrgan, "D-4"},  {kInsChoir, "D-4"},      {kInsStrings, "A-3"},
        {kInsSoloStrings, "E-5"}, {kInsBass, "D-2"}, {kInsGuitar, "D-2"},   {kInsHarpsichord, "A-4"},
        {kInsTimpani, "D-2"}, {kInsBell, "A-3"},
    };
    for (const Case& c : cases) {
        const int note = XmNote(c.note);
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(WriteXm(xmtest::OneNote(instruments[c.instrument - 1], note, 32), bytes, error)) << error;
        xmtest::Loaded l = xmtest::Load(bytes);
        const std::vector<float> s = xmtest::Render(*l.module);
        ASSERT_GT(s.size() / 2, static_cast<size_t>(xmtest::kRate));
        const double expected = XmNoteFrequency(note);
        const double measured =
            xmtest::StrongestBetween(s, xmtest::kRate / 10, xmtest::kRate * 11 / 10, expected * 0.94, expected * 1.06);
        EXPECT_NEAR(expected, measured, std::max(1.5, expected * 0.004))
            << instruments[c.instrument - 1].name << " on " << c.note;
    }
}

TEST_F(Song, LoopsCloseWithoutAClick) {
    for (const XmInstrument& ins : GothInstruments()) {
        for (const XmSample& s : ins.samples) {
            if (!s.loopLength) continue;
            // Across the seam the wave may step no further than it steps anywhere inside the loop.
            int largestStep = 0;
            for (uint32_t i = s.loopStart + 1; i < s.loopStart + s.loopLength; ++i) {
                largestStep = std::max(largestStep, std::abs(s.data[i] - s.data[i - 1]));
            }
            const int seam = std::abs(s.data[s.loopStart] - s.data[s.loopStart + s.loopLength - 1]);
            EXPECT_LE(seam, largestStep) << ins.name;
            if (s.loopStart > 0) {
                // A sample with an attack before its loop: entering the loop from the attack and
                // wrapping from its end must land on the same wave.
                EXPECT_LE(std::abs(s.data[s.loopStart - 1] - s.data[s.loopStart + s.loopLength - 1]), largestStep / 4 + 2) << ins.name;
            }
        }
    }
}

namespace {

// Renders an XM file with Debian's xmp into 16-bit stereo samples at 44.1 kHz, as floats.
bool RenderWithXmp(const std::filesystem::path& xm, std::vector<float>& audio) {
    const auto wav = xm.parent_path() / (xm.stem().string() + ".wav");
    const std::string command = "xmp --nocmd -q -o '" + wav.string() + "' '" + xm.string() + "' > '" +
                                (xm.parent_path() / "xmp.log").string() + "' 2>&1";
    if (std::system(command.c_str()) != 0) return false;
    const std::vector<uint8_t> w = ReadFile(wav);
    if (w.size() <= 44) return false;
    audio.resize((w.size() - 44) / 4 * 2);  // after the 44-byte header
    for (size_t i = 0; i < audio.size(); ++i) {
        audio[i] = static_cast<int16_t>(w[44 + 2 * i] | (w[45 + 2 * i] << 8)) / 32768.0f;
    }
    return true;
}

bool HaveXmp() { return std::system("command -v xmp > /dev/null 2>&1") == 0; }

}  // namespace

TEST_F(Song, SecondPlayerRendersIt) {
    if (!HaveXmp()) GTEST_SKIP() << "xmp is not installed (Debian package xmp); the second-player check is skipped";
    const auto dir = ScratchDir("xmp");
    std::string error;
    ASSERT_TRUE(WriteGothSong(dir.string(), error)) << error;
    std::vector<float> audio;
    ASSERT_TRUE(RenderWithXmp(dir / "GOTH03.XM", audio));
    const double seconds = static_cast<double>(audio.size() / 2) / xmtest::kRate;
    EXPECT_GE(seconds, 210.0);
    EXPECT_LE(seconds, 215.0);
    for (double t = 0.0; t < 209.0; t += 5.0) {
        EXPECT_GT(xmtest::RmsSeconds(audio, t, std::min(t + 5.0, 209.0)), 0.01) << "xmp, window from " << t << " s";
    }
    EXPECT_LT(xmtest::Peak(audio), 0.99);  // 16-bit output: a clipped sample would read 32767 / 32768
    EXPECT_GT(xmtest::RmsSeconds(audio, 160.0, 190.0), 2.0 * xmtest::RmsSeconds(audio, 197.0, 207.0));

    // The second player reads the relative note and finetune the same way: the organ's A-3 is 220 Hz.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WriteXm(xmtest::OneNote(GothInstruments()[kInsOrgan - 1], XmNote("A-3"), 32), bytes, error)) << error;
    std::ofstream(dir / "organ.xm", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(RenderWithXmp(dir / "organ.xm", audio));
    ASSERT_GT(audio.size() / 2, static_cast<size_t>(xmtest::kRate * 3 / 2));
    EXPECT_NEAR(220.0, xmtest::StrongestBetween(audio, xmtest::kRate / 4, xmtest::kRate * 5 / 4, 205.0, 235.0), 1.0);
    std::filesystem::remove_all(dir);
}

TEST_F(Song, WriterCreatesTheFileOrSaysWhy) {
    const auto dir = ScratchDir("write");
    std::string error;
    ASSERT_TRUE(WriteGothSong((dir / "data").string(), error)) << error;
    EXPECT_TRUE(ReadFile(dir / "data" / "GOTH03.XM") == *bytes_);

    // A folder below a plain file cannot exist.
    std::ofstream(dir / "plain") << "x";
    error.clear();
    EXPECT_FALSE(WriteGothSong((dir / "plain" / "data").string(), error));
    EXPECT_NE(std::string::npos, error.find("plain")) << error;
    std::filesystem::remove_all(dir);
}

TEST(MakedataProgram, WritesTheSongAndFailsClearly) {
    const char* showDir = std::getenv("VORN_SHOW_DIR");
    const std::filesystem::path program = showDir ? std::filesystem::path(showDir) / "vorn-makedata" : "";
    if (!showDir || !std::filesystem::exists(program)) GTEST_SKIP() << "vorn-makedata is not built";
    const auto dir = ScratchDir("program");
    const std::string p = "'" + program.string() + "'";
    EXPECT_EQ(0, std::system((p + " --help > /dev/null").c_str()));
    EXPECT_NE(0, std::system((p + " > /dev/null 2>&1").c_str()));
    std::ofstream(dir / "plain") << "x";
    const std::string bad = p + " '" + (dir / "plain" / "data").string() + "' 2> '" + (dir / "err.txt").string() + "'";
    EXPECT_EQ(1, WEXITSTATUS(std::system(bad.c_str())));
    const std::vector<uint8_t> err = ReadFile(dir / "err.txt");
    EXPECT_NE(std::string::npos, std::string(err.begin(), err.end()).find("cannot"));
    ASSERT_EQ(0, std::system((p + " '" + (dir / "out").string() + "' > /dev/null").c_str()));
    std::string error;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(WriteXm(ComposeGothSong().module, expected, error));
    EXPECT_TRUE(ReadFile(dir / "out" / "GOTH03.XM") == expected);
    std::filesystem::remove_all(dir);
}
