// The pieces of vorn-capture on their own: options, frame arithmetic against the show's own timer, the sized
// configuration, the soundtrack recorder with its offline render, and the draw set-ups list it writes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo/timer.h"
#include "platform/os/clock.h"
#include "tests/platform/sound/xm_fixture.h"
#include "tests/tools/capture/run_capture.h"
#include "platform/gfx/draw_setup.h"
#include "tools/capture/capture_session.h"
#include "tools/capture/draw_setups_list.h"
#include "tools/capture/memory_log.h"
#include "tools/capture/options.h"
#include "tools/capture/sized_folder.h"
#include "tools/capture/soundtrack.h"

namespace {

using namespace capture;

// Calls the capture tool's parts directly inside the test process and compares their results with
// hand-written tables or with a second calculation. The parsing and folder tests build their own
// inputs, while the soundtrack tests share a fixture that supplies a scratch folder, a small song
// file and two stand-alone handles. Time is counted in whole frames throughout: frame n stands at
// n / fps seconds, and the soundtrack tests turn that into samples of two interleaved channels.
// Tests that touch the disk work in a scratch folder, and tidy it at the end so that a later run
// starts from nothing.
ParseResult Parse(const std::vector<std::string>& args, CaptureOptions* o, std::string* error)
{
    return ParseOptions(args, o, error);
}

TEST(CaptureOptionsTest, GoodLinesAreRead)
{
    CaptureOptions o;
    std::string error;
    ASSERT_EQ(Parse({}, &o, &error), ParseResult::Run);
    EXPECT_EQ(o.fps, 30);
    EXPECT_EQ(o.width, 0);
    // No --to is a state of its own, not a zero: the field is an optional, and is dereferenced
    // further down only after a line that sets it.
    EXPECT_FALSE(o.toSeconds);

    ASSERT_EQ(Parse({"--fps", "60", "--size", "320x240", "--frames", "f", "--at", "0,1.5,0.25", "--from", "1",
                     "--to", "2", "--audio", "a.wav", "--video", "v.mp4", "--timing", "t.csv", "--memory", "m.csv",
                     "--draw-setups", "d.cache"},
                    &o, &error),
              ParseResult::Run)
        << error;
    EXPECT_EQ(o.fps, 60);
    EXPECT_EQ(o.width, 320);
    EXPECT_EQ(o.height, 240);
    EXPECT_EQ(o.framesDir, "f");
    // The instants keep the order they were given in; 0.25 stays after 1.5, so code that needs
    // them ascending cannot rely on the parser for it.
    EXPECT_EQ(o.atSeconds, (std::vector<double>{0, 1.5, 0.25}));
    EXPECT_EQ(o.fromSeconds, 1.0);
    EXPECT_EQ(*o.toSeconds, 2.0);
    EXPECT_EQ(o.audioFile, "a.wav");
    EXPECT_EQ(o.videoFile, "v.mp4");
    EXPECT_EQ(o.timingFile, "t.csv");
    EXPECT_EQ(o.memoryFile, "m.csv");
    EXPECT_EQ(o.drawSetupsFile, "d.cache");

    EXPECT_EQ(Parse({"--from", "3", "--to", "3"}, &o, &error), ParseResult::Run) << "a span of one instant";
    EXPECT_EQ(Parse({"--fps", "0", "--help"}, &o, &error), ParseResult::Usage) << "options are read in order";
    // Help wins here because --to 5 before it is good; in the line above, the bad --fps is met
    // first and decides the result.
    EXPECT_EQ(Parse({"--to", "5", "--help"}, &o, &error), ParseResult::Help);
}

TEST(CaptureOptionsTest, BadLinesSayWhatIsWrong)
{
    struct Case {
        std::vector<std::string> args;
        // Text that must occur somewhere in the error, so the wording may change as long as the
        // option or the bad value is still named.
        const char* mentions;
    };
    // The span is refused whichever of --from and --to comes first, so that check needs both
    // values. "1e999" is well-formed but overflows a double, and "nan" and "inf" are numbers to
    // many parsers; none of them may pass as a time. Empty list items are refused in the middle
    // ("1,,2") and at the end ("1,").
    const Case cases[] = {
        {{"--fps", "0"}, "--fps"},
        {{"--fps", "-2"}, "--fps"},
        {{"--fps", "2.5"}, "--fps"},
        {{"--fps", "1001"}, "--fps"},
        {{"--size", "0x0"}, "--size"},
        {{"--size", "320"}, "--size"},
        {{"--size", "320x"}, "--size"},
        {{"--size", "x240"}, "--size"},
        {{"--size", "320x240x2"}, "--size"},
        {{"--frames", "f", "--at", "-1"}, "-1"},
        {{"--frames", "f", "--at", "soon"}, "soon"},
        {{"--frames", "f", "--at", "1,,2"}, "--at"},
        {{"--frames", "f", "--at", "1,"}, "--at"},
        {{"--frames", "f", "--at", "nan"}, "nan"},
        {{"--frames", "f", "--at", "inf"}, "inf"},
        {{"--at", "5"}, "--frames"},
        {{"--from", "5", "--to", "2"}, "--from is after --to"},
        {{"--to", "2", "--from", "5"}, "--from is after --to"},
        {{"--from", "-1"}, "--from"},
        {{"--to", "1e999"}, "--to"},
        {{"--to"}, "needs a value"},
        {{"--audio", ""}, "--audio"},
        {{"--memory", ""}, "--memory"},
        {{"--memory"}, "needs a value"},
        {{"--draw-setups", ""}, "--draw-setups"},
        {{"--draw-setups"}, "needs a value"},
        {{"--frames", ""}, "--frames"},
        {{"--loop"}, "--loop"},
        {{"capture.mp4"}, "capture.mp4"},
    };
    for (const Case& c : cases) {
        CaptureOptions o;
        std::string error;
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        EXPECT_EQ(Parse(c.args, &o, &error), ParseResult::Usage) << line;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << line << "-> " << error;
    }
}

// Checks rounding up and down to a frame. 0.25 s at 10 fps is position 2.5, giving frame 3 at or
// after and frame 2 at or before.
TEST(CaptureFramesTest, InstantsFallOnTheFrameAtOrAfterThem)
{
    struct Case {
        double seconds;
        int fps;
        int64_t atOrAfter, atOrBefore;
    };
    // Where seconds times fps is whole on paper, both functions must give that same frame, even
    // though values such as 85.9 or 1.0 / 3 have no exact binary form. A bare ceil or floor could
    // turn a tiny rounding error into a whole frame: 85.9 s at 30 fps has to be 2577 both ways.
    const Case cases[] = {
        {0, 30, 0, 0},       {1, 30, 30, 30},     {0.1, 30, 3, 3},         {0.01, 30, 1, 0},
        {0.25, 10, 3, 2},    {11, 30, 330, 330},  {209.5, 30, 6285, 6285}, {1.0 / 3, 3, 1, 1},
        {0.7, 10, 7, 7},     {2.05, 20, 41, 41},  {0.999, 1, 1, 0},        {85.9, 30, 2577, 2577},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirstFrameAtOrAfter(c.seconds, c.fps), c.atOrAfter) << c.seconds << " s at " << c.fps;
        EXPECT_EQ(LastFrameAtOrBefore(c.seconds, c.fps), c.atOrBefore) << c.seconds << " s at " << c.fps;
    }
}

// The capture's own idea of each frame's demo time must be what the show's timer reads on the capture's clock.
TEST(CaptureFramesTest, ShowTimerReadsFrameMsOnTheCaptureClock)
{
    // Most of these rates do not divide 1000 evenly, so a clock that added a rounded step per
    // frame would drift: at 30 fps, frames 1, 2 and 3 are at 33, 66 and 100 ms.
    for (int fps : {1, 7, 24, 25, 30, 60, 144}) {
        CaptureClock clock(fps);
        // Has to be in place before the timer is restarted, so that the timer's starting point and
        // its later readings come from the same clock.
        ScopedCounterSource guard(&clock);
        clock.EndFrame(false);  // a start-up frame does not move the clock
        Timer demo;
        demo.Restart();
        for (int64_t n = 0; n <= 3 * fps; ++n) {
            ASSERT_EQ(demo.ElapsedMs(), FrameMs(n, fps)) << "frame " << n << " at " << fps << " fps";
            // A quotient that is not whole lies at least 1 / fps below the next whole millisecond,
            // so the added 1e-9 cannot lift it over; it only absorbs rounding error.
            ASSERT_EQ(FrameMs(n, fps), int64_t(std::floor(n * 1000.0 / fps + 1e-9)));
            clock.EndFrame(true);
        }
    }
}

TEST(SizedFolderTest, ResolutionIsReplacedOrAdded)
{
    struct Case {
        std::string in, out;
    };
    // Only a line whose key is exactly "resolution" is replaced: the commented line and
    // "resolutions" stay as they are. With no such line, one is added at the end. A replaced line
    // ends in a plain newline even when the old one ended in CR LF, while the other lines keep
    // their endings.
    const Case cases[] = {
        {"fullscreen = false\nresolution = 800x600\nbpp = 32\n", "fullscreen = false\nresolution = 160x120\nbpp = 32\n"},
        {"; resolution: WIDTHxHEIGHT\nresolution = 1024x768\n", "; resolution: WIDTHxHEIGHT\nresolution = 160x120\n"},
        {"bpp = 32\r\nresolution = 640x480\r\n", "bpp = 32\r\nresolution = 160x120\n"},
        {"bpp = 32\n", "bpp = 32\nresolution = 160x120\n"},
        {"resolutions = 1x1\n", "resolutions = 1x1\nresolution = 160x120\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(WithResolution(c.in, 160, 120), c.out) << c.in;
}

TEST(SizedFolderTest, HoldsTheSizedCopyAndTheDataAndGoesAway)
{
    const std::string show = capturetest::ScratchFolder("sized_show");
    xmfixture::WriteFile(show + "/ve3dinit.conf", {'r', 'e', 's', 'o', 'l', 'u', 't', 'i', 'o', 'n', ' ', '=', ' ',
                                                   '8', '0', '0', 'x', '6', '0', '0', '\n'});
    ASSERT_EQ(::mkdir((show + "/data").c_str(), 0755), 0);
    xmfixture::WriteFile(show + "/data/marker", {'m'});
    std::string path;
    {
        // Lives in an inner block so that its destructor runs before the checks below; the path is
        // copied out first because it is needed after the object is gone.
        SizedShowFolder sized;
        std::string reason;
        ASSERT_TRUE(sized.Make(show, 320, 240, &reason)) << reason;
        path = sized.Path();
        EXPECT_EQ(capturetest::ReadFile(path + "/ve3dinit.conf"), "resolution = 320x240\n");
        EXPECT_EQ(capturetest::ReadFile(path + "/data/marker"), "m");
    }
    EXPECT_NE(::access(path.c_str(), F_OK), 0) << "the folder is removed";
    // Guards against a removal that follows the link and deletes the show's real data.
    EXPECT_EQ(capturetest::ReadFile(show + "/data/marker"), "m") << "what the link led to is kept";
    EXPECT_EQ(capturetest::ReadFile(show + "/ve3dinit.conf"), "resolution = 800x600\n");
    capturetest::Tidy(show);
}

// What FILE holds after the capture writes the set-ups it met into it: the union of both, in the list's own order,
// whatever FILE held that was no list; nothing is written when nothing is new.
TEST(DrawSetupsListTest, TheRunsSetupsAreMergedIntoTheFile)
{
    // Value-initialised so that fields not set here are zero and the serialised bytes can be
    // compared. The list's own order is a, b, c, which is why the first case offers b before a.
    gfx::DrawSetup a{}, b{}, c{};
    a.primitive = gfx::SetupTriangles;
    b.primitive = gfx::SetupPoints;
    b.blend = 1;
    c.primitive = gfx::SetupLines;
    c.key.lightCount = 3;
    using List = std::vector<gfx::DrawSetup>;
    struct Case {
        const char* what;
        std::string before;  // "missing": no file
        List met, after;
        bool written;
    };
    // Kept apart from the empty string, which stands for a file that exists with no bytes in it.
    const std::string missing = "missing";
    auto bytes = [](const List& l) {
        const std::vector<std::uint8_t> b = gfx::SerializeDrawSetups(l);
        return std::string(b.begin(), b.end());
    };
    // The last two cases bring nothing new, so the call still succeeds but must not touch the
    // file.
    const Case cases[] = {
        {"no file yet", missing, {b, a}, {a, b}, true},
        {"a damaged file", "not a list of set-ups", {a}, {a}, true},
        {"an empty file", "", {c}, {c}, true},
        {"new set-ups join the old", bytes({a, c}), {b}, {a, b, c}, true},
        {"nothing new", bytes({a, b, c}), {c, a}, {a, b, c}, false},
        {"a run that met none", bytes({b}), {}, {b}, false},
    };
    const std::string folder = capturetest::ScratchFolder("setups_list");
    const std::string file = folder + "/drawsetups.cache";
    for (const Case& k : cases) {
        std::filesystem::remove(file);
        if (k.before != missing) std::ofstream(file, std::ios::binary) << k.before;
        // Equal bytes alone cannot show that a file was left alone, since a rewrite with the same
        // content looks identical; the modification time tells them apart.
        const auto stampBefore = k.before != missing ? std::filesystem::last_write_time(file)
                                                     : std::filesystem::file_time_type{};
        std::string error;
        ASSERT_TRUE(WriteDrawSetupsList(gfx::SerializeDrawSetups(k.met), file, &error)) << k.what << ": " << error;
        EXPECT_EQ(capturetest::ReadFile(file), bytes(k.after)) << k.what;
        if (!k.written) {
            EXPECT_EQ(std::filesystem::last_write_time(file), stampBefore) << k.what << ": left alone";
        }
        // One entry is the list itself; a leftover temporary file would make it two.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator{}),
                  1)
            << k.what << ": no temporary file is left";
    }
    capturetest::Tidy(folder);
}

// A write that cannot be made (here: a folder stands where this process's temporary file would go, which stops
// root as well as anyone) returns the reason and leaves the old list as it was.
TEST(DrawSetupsListTest, AFailedWriteLeavesTheOldListAndSaysWhy)
{
    gfx::DrawSetup a{}, b{};
    a.primitive = gfx::SetupTriangles;
    b.primitive = gfx::SetupPoints;
    const std::string folder = capturetest::ScratchFolder("setups_blocked");
    const std::string file = folder + "/drawsetups.cache";
    const std::vector<std::uint8_t> old = gfx::SerializeDrawSetups({a});
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(old.data()), std::streamsize(old.size()));
    // Must match the temporary name that the writer builds from the target path and the process
    // id. If that naming changes, nothing blocks the write and the test fails because the call
    // succeeds.
    const std::string blocker = file + "." + std::to_string(::getpid()) + ".tmp";
    ASSERT_EQ(::mkdir(blocker.c_str(), 0755), 0);
    std::string error;
    EXPECT_FALSE(WriteDrawSetupsList(gfx::SerializeDrawSetups({b}), file, &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_EQ(capturetest::ReadFile(file), std::string(old.begin(), old.end()));
    ::rmdir(blocker.c_str());
    // The blocking folder has just been removed, so the old list must be the only entry left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator{}), 1);
    capturetest::Tidy(folder);
}

// Gives each test a fresh folder with a real song file, because rendering reads the song from its
// path. The two handles are made-up addresses and must never be dereferenced.
class SoundtrackTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = capturetest::ScratchFolder("soundtrack");
        path = xmfixture::WriteFile(folder + "/song.xm", xmfixture::TinyXm());
    }
    void TearDown() override { capturetest::Tidy(folder); }
    std::string folder, path;
    Music* const song = reinterpret_cast<Music*>(0x1000);  // a handle is only compared
    Music* const other = reinterpret_cast<Music*>(0x2000);
};

// Walks one song through load, play, volume changes and free, with a second handle mixed in at
// each stage to show that it leaves no trace. Change times count from the frame the song started
// on, not from frame 0.
TEST_F(SoundtrackTest, ChangesAreStampedWithTheirFrame)
{
    SoundtrackRecorder r(30);
    r.SongLoaded(other, "other.xm");
    r.SongLoaded(song, path);
    // Set before the play, so it becomes the start volume and not a change.
    r.VolumeSet(song, 250);
    r.VolumeSet(other, 10);
    EXPECT_FALSE(r.Played());
    r.SetCurrentFrame(3);
    r.SongPlayed(song);
    r.SongPlayed(other);  // a second song does not take over
    r.SetCurrentFrame(33);
    r.VolumeSet(song, 125);
    r.VolumeSet(song, 100);  // the last change of a frame holds for it
    r.VolumeSet(other, 0);
    r.SetCurrentFrame(63);
    r.SongFreed(song);
    r.SetCurrentFrame(64);
    r.VolumeSet(song, 200);  // a freed handle is nobody's
    EXPECT_TRUE(r.Played());
    EXPECT_EQ(r.StartVolume(), 250);
    EXPECT_EQ(r.StartFrame(), 3);
    // Frame 33 gives one change, (33 - 3) / 30 = 1 s at volume 100, since 125 was overwritten
    // within the frame. Freeing the song at frame 63 gives the other, 2 s at volume 0. The calls
    // for the other handle and the one after the free add nothing.
    ASSERT_EQ(r.Changes().size(), 2u);
    EXPECT_DOUBLE_EQ(r.Changes()[0].seconds, 1.0);
    EXPECT_EQ(r.Changes()[0].volume, 100);
    EXPECT_DOUBLE_EQ(r.Changes()[1].seconds, 2.0);
    EXPECT_EQ(r.Changes()[1].volume, 0);
}

// Compares the recorder's output with the same song rendered directly. The song plays from frame 5
// to frame 30 of 40, so silence is expected on both sides of it.
TEST_F(SoundtrackTest, RenderIsTheSongFromItsFrameWithItsChangesAndExactlyTheCaptureLong)
{
    constexpr int fps = 25;
    SoundtrackRecorder r(fps);
    r.SongLoaded(song, path);
    r.VolumeSet(song, 250);
    r.SetCurrentFrame(5);
    r.SongPlayed(song);
    r.SetCurrentFrame(15);
    r.VolumeSet(song, 64);
    r.SetCurrentFrame(30);
    r.SongStopped(song);

    const int64_t frames = 40;
    const std::vector<int16_t> s = r.Render(frames);
    ASSERT_EQ(s.size(), size_t(frames * MusicMixRate / fps * 2));

    std::vector<float> reference;
    // Times here are relative to the play: the change at frame 15 comes 10 frames in, at 0.4 s,
    // and the stop at frame 30 makes the song 1 s long.
    ASSERT_TRUE(MusicRenderSong(path, 250, {{10.0 / fps, 64}}, 25.0 / fps, &reference));
    // Indexes into interleaved samples, hence the factor 2. At 44100 Hz a frame is 1764 sample
    // pairs, so the song fills 17640 up to, but not including, 105840.
    const size_t start = 5 * MusicMixRate / fps * 2, stop = 30 * MusicMixRate / fps * 2;
    int loud = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (i < start || i >= stop) {
            ASSERT_EQ(s[i], 0) << "silent before the play and after the stop, sample " << i;
        } else {
            const float want = reference[i - start] * 32767.0f;
            // The reference is in floats and the output in 16-bit integers, so a difference of one
            // step is allowed for rounding.
            ASSERT_NEAR(s[i], want, 1.0) << "sample " << i;
            loud += std::abs(s[i]) > 1000;
        }
    }
    // Without this the test would also pass if both renders were silent.
    EXPECT_GT(loud, 1000) << "the song is heard";
}

TEST_F(SoundtrackTest, NoSongIsSilenceOfTheRightLength)
{
    SoundtrackRecorder r(30);
    r.SongLoaded(song, path);  // loaded, never played
    const std::vector<int16_t> s = r.Render(31);
    // 44100 / 30 = 1470 sample pairs a frame; a song that was loaded but not played must not
    // shorten the result.
    EXPECT_EQ(s.size(), size_t(31 * 1470 * 2));
    for (int16_t v : s) ASSERT_EQ(v, 0);
    EXPECT_TRUE(SoundtrackRecorder(30).Render(0).empty());
}

TEST_F(SoundtrackTest, WavHoldsTheSamplesAsWritten)
{
    // Holds both ends of the 16-bit range and small values of either sign, so clipping, a lost
    // sign or swapped bytes would show. The eight values are four stereo pairs.
    const std::vector<int16_t> samples = {0, 1, -1, 32767, -32768, 1234, -4321, 7};
    const std::string file = folder + "/t.wav";
    std::string reason;
    ASSERT_TRUE(WriteWav(file, samples, &reason)) << reason;
    capturetest::Wav wav;
    ASSERT_TRUE(capturetest::ReadWav(file, &wav));
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_EQ(wav.samples, samples);
    // The path runs through t.wav, which is a regular file, so opening it fails whatever rights
    // the process has.
    EXPECT_FALSE(WriteWav(file + "/no/such/folder.wav", samples, &reason));
}

}  // namespace

// The memory log's pieces: where the plot goes, and a plot that shows its lines.
TEST(CaptureMemoryTest, ThePlotGoesBesideTheCsvAndShowsItsLines)
{
    // Only a lower-case ".csv" with a name in front of it is swapped for ".png"; otherwise ".png"
    // is appended, so the plot never gets the same name as the log.
    const std::pair<const char*, const char*> names[] = {
        {"m.csv", "m.png"}, {"/tmp/run/memory.csv", "/tmp/run/memory.png"}, {"memory", "memory.png"},
        {"m.CSV", "m.CSV.png"}, {".csv", ".csv.png"}};
    for (auto [csv, png] : names) EXPECT_EQ(PlotFileFor(csv), png) << csv;

    const MemoryUse use = ReadMemory();
    EXPECT_GT(use.residentKb, 0);
    EXPECT_GE(use.peakKb, use.residentKb);

    // A loaded level of 90 MB, a show at 100 MB that climbs to 140 MB and comes back.
    std::vector<MemoryRow> rows = {{"startup-0", 0, {50 * 1024, 50 * 1024}}, {"startup-8", 0, {90 * 1024, 90 * 1024}}};
    for (int s = 0; s <= 20; ++s) {
        const int64_t kb = (s == 10 ? 140 : 100) * 1024;
        // The peak column is 140 MB from the first show row on, so only the resident line has the
        // bump at 10 s.
        rows.push_back({"show", double(s), {kb, 140 * 1024}});
    }
    rows.push_back({"end", 20.5, {100 * 1024, 140 * 1024}});
    constexpr int W = 400, H = 200;
    const std::vector<uint32_t> plot = PlotMemory(rows, W, H);
    ASSERT_EQ(plot.size(), size_t(W * H));
    // Matches exact colour values, so a line drawn with blended edges would count for less, and
    // changing a plot colour means changing it here too.
    auto count = [&](uint32_t colour) {
        return std::count(plot.begin(), plot.end(), colour);
    };
    EXPECT_GT(count(0xFF1F5FD0u), 200) << "the resident line";
    EXPECT_GT(count(0xFFA0A0A0u), 100) << "the peak line";
    EXPECT_GT(count(0xFFD05020u), 100) << "the loaded level";
    EXPECT_GT(count(0xFF202020u), 300) << "axes and labels";
    // The resident line rises at 10 s: some of its pixels lie well above the loaded level's.
    int highest = H;
    // Row 0 is the top of the picture, so the smallest y is the highest point of the line.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (plot[size_t(y) * W + x] == 0xFF1F5FD0u) highest = std::min(highest, y);
    int loaded = H;
    // Samples sixteen columns from the middle of the plot, 200 to 215, which is enough to find the
    // height of a level line.
    for (int y = 0; y < H; ++y)
        for (int x = W / 2; x < W / 2 + 16; ++x)
            if (plot[size_t(y) * W + x] == 0xFFD05020u) loaded = std::min(loaded, y);
    // The bump must clear the loaded level by more than 40 of the 200 rows, which a flat or badly
    // scaled resident line would not do.
    EXPECT_LT(highest + 40, loaded);
}
