// vorn-capture run as a program: its refusals, its start-up failure, the start-up pictures, determinism, the
// timing file, the video, and one whole show (part frames and the soundtrack).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demo/draw_setup_cache.h"
#include "demo/startup.h"
#include "platform/gfx/draw_setup.h"
#include "platform/gfx/image_file.h"
#include "platform/sound/music.h"
#include "tests/tools/capture/run_capture.h"
#include "tools/capture/video_encoder.h"

namespace fs = std::filesystem;
using namespace capturetest;

namespace {

#define REQUIRE_TOOL()                                                               \
    if (CapturePath().empty() || !fs::exists(CapturePath())) GTEST_SKIP() << "no vorn-capture (VORN_SHOW_DIR unset)"

std::vector<std::string> Listing(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Show frames drawn, from the summary line "vorn-capture: N frames (...".
int64_t FramesDrawn(const ToolRun& run)
{
    const std::string key = "vorn-capture: ";
    for (const std::string& l : Lines(run.err)) {
        long long n = 0;
        if (l.rfind(key, 0) == 0 && std::sscanf(l.c_str() + key.size(), "%lld frames", &n) == 1) return n;
    }
    return -1;
}

gfx::Image Png(const std::string& file)
{
    gfx::Image image;
    std::string why;
    EXPECT_TRUE(gfx::LoadImageFile(file, &image, &why)) << why;
    return image;
}

// Share of pixels where some channel differs by more than 16.
double ChangedShare(const gfx::Image& a, const gfx::Image& b)
{
    if (a.width != b.width || a.height != b.height || a.Empty()) return 1.0;
    size_t changed = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int(a.pixels[i] >> shift & 0xFF) - int(b.pixels[i] >> shift & 0xFF)) > 16) {
                ++changed;
                break;
            }
    return double(changed) / double(a.pixels.size());
}

// ---- Refusals --------------------------------------------------------------------------------------------------

TEST(CaptureRunTest, BadRequestsExit2WithTheUsageAndWriteNothing)
{
    REQUIRE_TOOL();
    const std::string dir = ScratchFolder("refusals");
    { std::ofstream(dir + "/afile") << "x"; }
    const std::vector<std::vector<std::string>> cases = {
        {"--fps", "0", "--frames", dir + "/f"},
        {"--size", "0x0", "--audio", dir + "/a.wav"},
        {"--frames", dir + "/f", "--at", "-1"},
        {"--frames", dir + "/f", "--at", "one"},
        {"--frames", dir + "/afile/frames"},        // a folder that cannot be made
        {"--from", "9", "--to", "3", "--frames", dir + "/f"},
        {"--audio", dir + "/no/such/folder/a.wav", "--frames", dir + "/f"},
        {"--timing", dir, "--frames", dir + "/f"},  // a folder is no file
        {"--memory", dir, "--frames", dir + "/f"},
        {"--draw-setups", dir + "/no/such/folder/list", "--frames", dir + "/f"},
        {"--frames", dir + "/f", "--video"},
    };
    const std::vector<std::string> before = Listing(dir);
    for (const auto& args : cases) {
        std::string line;
        for (const std::string& a : args) line += a + " ";
        const ToolRun run = RunCapture(args, ShowDir());
        EXPECT_EQ(run.exitCode, 2) << line << run.err;
        EXPECT_NE(run.err.find("usage: vorn-capture"), std::string::npos) << line;
        EXPECT_EQ(run.err.find("frames ("), std::string::npos) << line << ": no capture ran";
        EXPECT_EQ(Listing(dir), before) << line;
    }
    Tidy(dir);
}

TEST(CaptureRunTest, HelpGoesToStandardOutput)
{
    REQUIRE_TOOL();
    const ToolRun run = RunCapture({"--help"}, ShowDir());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out.rfind("usage: vorn-capture", 0), 0u);
    for (const char* option :
         {"--fps", "--size", "--frames", "--at", "--from", "--to", "--audio", "--video", "--timing", "--memory",
          "--draw-setups"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
    EXPECT_TRUE(run.err.empty());
}

TEST(CaptureRunTest, VideoWithoutFfmpegSaysSoInOneLineBeforeAnyWork)
{
    REQUIRE_TOOL();
    const std::string dir = ScratchFolder("noffmpeg");
    const ToolRun run = RunCapture({"--video", dir + "/v.mp4", "--audio", dir + "/a.wav", "--frames", dir + "/f"},
                               ShowDir(), {{"PATH", dir + "/empty"}});
    EXPECT_EQ(run.exitCode, 2);
    ASSERT_EQ(Lines(run.err).size(), 1u) << run.err;
    EXPECT_NE(run.err.find("ffmpeg"), std::string::npos);
    EXPECT_TRUE(Listing(dir).empty()) << "nothing written";
    Tidy(dir);
}

TEST(CaptureRunTest, StartUpFailureExits1WithTheShowsFatalError)
{
    REQUIRE_TOOL();
    const std::string dir = ScratchFolder("nofolder");  // no ve3dinit.conf, no data
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--to", "1"},
                                                 std::vector<std::string>{"--size", "320x240", "--to", "1"}}) {
        const ToolRun run = RunCapture(args, dir);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("Fatal Error: An error occured while initializing the 3D Engine"), std::string::npos)
            << run.err;
    }
    Tidy(dir);
}

// ---- Start-up ----------------------------------------------------------------------------------------------------

uint32_t PictureColour(int i) { return 0xFF000000u | uint32_t(25 * i) << 16 | uint32_t(220 - 25 * i) << 8 | 0x60; }

// The progress pictures come first, in order, each on its own present, and the show's frame 0 after them.
TEST(CaptureRunTest, StartUpShowsTheProgressPicturesInOrderBeforeTheFirstShowFrame)
{
    REQUIRE_TOOL();
    const char* source = std::getenv("VORN_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "VORN_SOURCE_DIR unset";
    const std::string show = ScratchFolder("startup_show");
    fs::create_directories(show + "/data/textures/Loading");
    fs::copy_file(fs::path(source) / "config/ve3dinit.conf", show + "/ve3dinit.conf");
    for (int i = 0; i < 9; ++i) {
        std::vector<uint32_t> pixels(32 * 24, PictureColour(i));
        ASSERT_TRUE(gfx::WriteJpegFile(show + "/data/textures/Loading/loading" + std::to_string(i) + ".jpg",
                                       pixels.data(), 32, 24, 95, nullptr));
    }
    const std::string frames = show + "/frames";
    const ToolRun run = RunCapture({"--size", "160x120", "--frames", frames, "--to", "0"}, show);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(FramesDrawn(run), 1);
    for (int i = 0; i < 9; ++i) {
        const gfx::Image image = Png(frames + "/startup-" + std::to_string(i) + ".png");
        ASSERT_EQ(image.width, 160u);
        ASSERT_EQ(image.height, 120u);
        for (auto [x, y] : {std::pair{80u, 60u}, std::pair{5u, 5u}, std::pair{154u, 114u}}) {
            const uint32_t got = image.At(x, y), want = PictureColour(i);
            for (int shift = 0; shift < 24; shift += 8)
                EXPECT_NEAR(int(got >> shift & 0xFF), int(want >> shift & 0xFF), 6)
                    << "picture " << i << " at " << x << "," << y;
        }
    }
    EXPECT_FALSE(fs::exists(frames + "/startup-9.png"));
    EXPECT_TRUE(fs::exists(frames + "/000000.png"));
    EXPECT_FALSE(fs::exists(frames + "/000001.png")) << "the capture stops after --to";
    Tidy(show);
}

// ---- Determinism, span, size and timing ---------------------------------------------------------------------

// Demo seconds of the window of each timeline row that the show builds.
struct Window {
    std::string part;
    double start, end;
};
std::vector<Window> BuiltParts()
{
    std::vector<Window> parts;
    for (const TimelineEntry& row : Timeline)
        if (row.construct) parts.push_back({row.part, row.startMs / 1000.0, (row.startMs + row.durationMs) / 1000.0});
    return parts;
}

TEST(CaptureRunTest, SameOptionsGiveTheSameBytesAndTheTimingNamesThePartsDrawn)
{
    REQUIRE_TOOL();
    const std::string conf = ReadFile(ShowDir() + "/ve3dinit.conf");
    std::string outputs[2];
    ToolRun runs[2];
    for (int k = 0; k < 2; ++k) {
        outputs[k] = ScratchFolder("determinism" + std::to_string(k));
        runs[k] = RunCapture({"--size", "160x120", "--fps", "20", "--from", "10", "--to", "11.5", "--frames",
                              outputs[k] + "/f", "--audio", outputs[k] + "/a.wav", "--timing", outputs[k] + "/t.csv"},
                             ShowDir());
        ASSERT_EQ(runs[k].exitCode, 0) << runs[k].err;
    }
    EXPECT_EQ(ReadFile(ShowDir() + "/ve3dinit.conf"), conf) << "--size is for the run only";

    // Frames 200 (10 s) to 230 (11.5 s), nothing else; the same bytes from both runs.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(outputs[0] + "/f")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 31u);
    EXPECT_EQ(names.front(), "000200.png");
    EXPECT_EQ(names.back(), "000230.png");
    for (const std::string& n : names) {
        const std::string a = ReadFile(outputs[0] + "/f/" + n);
        ASSERT_FALSE(a.empty()) << n;
        EXPECT_EQ(a, ReadFile(outputs[1] + "/f/" + n)) << n;
    }
    const gfx::Image frame = Png(outputs[0] + "/f/000200.png");
    EXPECT_EQ(frame.width, 160u);
    EXPECT_EQ(frame.height, 120u);
    EXPECT_EQ(ReadFile(outputs[0] + "/a.wav"), ReadFile(outputs[1] + "/a.wav"));

    // The soundtrack covers demo time 0 to the end of the capture: 231 frames of 2205 samples, silent before the
    // frame the show seeks to.
    Wav wav;
    ASSERT_TRUE(ReadWav(outputs[0] + "/a.wav", &wav));
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_EQ(wav.samples.size(), size_t(231 * 2205 * 2));
    EXPECT_EQ(FramesDrawn(runs[0]), 31) << "drawn from the frame the show sought";

    // One timing row a frame drawn, from the frame the show seeks to, at its demo time, naming the built parts
    // whose window holds it.
    const std::vector<std::string> rows = Lines(ReadFile(outputs[0] + "/t.csv"));
    ASSERT_EQ(rows.size(), 32u);
    EXPECT_EQ(rows[0], "frame,demo_ms,parts,cpu_ms,raster_ms");
    const std::vector<Window> built = BuiltParts();
    for (size_t i = 1; i < rows.size(); ++i) {
        long long frame = 0, ms = 0;
        char parts[256] = {};
        double cpu = -1, raster = -1;
        const std::string& r = rows[i];
        ASSERT_EQ(std::sscanf(r.c_str(), "%lld,%lld,", &frame, &ms), 2) << r;
        const size_t p0 = r.find(',', r.find(',') + 1) + 1, p1 = r.find(',', p0);
        std::snprintf(parts, sizeof parts, "%s", r.substr(p0, p1 - p0).c_str());
        ASSERT_EQ(std::sscanf(r.c_str() + p1, ",%lf,%lf", &cpu, &raster), 2) << r;
        EXPECT_EQ(frame, 200 + (long long)i - 1);
        EXPECT_EQ(ms, frame * 50);
        EXPECT_GE(cpu, 0);
        EXPECT_GE(raster, 0);
        std::string want;
        for (const Window& w : built)
            if (ms >= w.start * 1000 && ms < w.end * 1000) want += (want.empty() ? "" : " ") + w.part;
        EXPECT_EQ(std::string(parts), want) << r;
    }
    for (const std::string& o : outputs) Tidy(o);
}

// --from and a single --at seek instead of drawing what comes before: their frames are those of a capture from 0
// (several instants of --at play straight from 0).
TEST(CaptureRunTest, FromAndASingleInstantSeekToTheFramesOfACaptureFromZero)
{
    REQUIRE_TOOL();
    const std::string dir = ScratchFolder("seek");
    const std::vector<std::string> common = {"--size", "160x120", "--fps", "10"};
    auto run = [&](const std::string& folder, std::vector<std::string> more) {
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--frames", dir + "/" + folder});
        args.insert(args.end(), more.begin(), more.end());
        return RunCapture(args, ShowDir());
    };
    const ToolRun straight = run("straight", {"--at", "28.5,28.7,33.5"});
    ASSERT_EQ(straight.exitCode, 0) << straight.err;
    const ToolRun from = run("from", {"--from", "28.5", "--to", "28.7", "--audio", dir + "/from.wav"});
    ASSERT_EQ(from.exitCode, 0) << from.err;
    const ToolRun at = run("at", {"--at", "33.5"});
    ASSERT_EQ(at.exitCode, 0) << at.err;

    // The soundtrack follows the seek: silent before 28.5 s, the song from there on.
    Wav wav;
    ASSERT_TRUE(ReadWav(dir + "/from.wav", &wav));
    const size_t sought = size_t(285 * 4410 * 2);
    ASSERT_EQ(wav.samples.size(), size_t(288 * 4410 * 2));
    EXPECT_TRUE(std::all_of(wav.samples.begin(), wav.samples.begin() + sought, [](int16_t v) { return v == 0; }));
    EXPECT_TRUE(std::any_of(wav.samples.begin() + sought, wav.samples.end(), [](int16_t v) { return v != 0; }));

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir + "/from")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"000285.png", "000286.png", "000287.png"}));
    for (const char* n : {"000285.png", "000287.png"}) {
        const std::string frame = ReadFile(dir + "/straight/" + n);
        ASSERT_FALSE(frame.empty()) << n;
        EXPECT_EQ(ReadFile(dir + "/from/" + n), frame) << n;
    }
    const std::string frame = ReadFile(dir + "/straight/000335.png");
    ASSERT_FALSE(frame.empty());
    EXPECT_EQ(ReadFile(dir + "/at/000335.png"), frame);
    Tidy(dir);
}

TEST(CaptureRunTest, MemoryRowsFollowStartUpAndTheSpansWholeSecondsWithAPlotBeside)
{
    REQUIRE_TOOL();
    const std::string dir = ScratchFolder("memory");
    const ToolRun run = RunCapture({"--size", "32x24", "--fps", "10", "--from", "1", "--to", "3.05", "--memory",
                                    dir + "/m.csv"}, ShowDir());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> rows = Lines(ReadFile(dir + "/m.csv"));
    ASSERT_EQ(rows.size(), 1u + 9 + 3 + 1) << ReadFile(dir + "/m.csv");
    EXPECT_EQ(rows[0], "phase,show_s,rss_kb,peak_kb");
    std::vector<std::pair<std::string, double>> want;
    for (int i = 0; i < 9; ++i) want.push_back({"startup-" + std::to_string(i), 0.0});
    for (int s = 1; s <= 3; ++s) want.push_back({"show", double(s)});
    want.push_back({"end", 3.0});  // the last frame drawn: 30 at 10 a second
    long long lastPeak = 0;
    for (size_t i = 1; i < rows.size(); ++i) {
        char phase[32] = {};
        double seconds = -1;
        long long rss = 0, peak = 0;
        ASSERT_EQ(std::sscanf(rows[i].c_str(), "%31[^,],%lf,%lld,%lld", phase, &seconds, &rss, &peak), 4) << rows[i];
        EXPECT_EQ(phase, want[i - 1].first) << rows[i];
        EXPECT_DOUBLE_EQ(seconds, want[i - 1].second) << rows[i];
        EXPECT_GT(rss, 1024) << rows[i];
        EXPECT_GE(peak, rss) << rows[i];
        EXPECT_GE(peak, lastPeak) << "the peak never falls: " << rows[i];
        lastPeak = peak;
    }
    const gfx::Image plot = Png(dir + "/m.png");
    EXPECT_EQ(plot.width, 800u);
    EXPECT_EQ(plot.height, 400u);
    Tidy(dir);
}

// Every file under `dir` but the normals caches (which the show may write), with its bytes.
std::map<std::string, std::string> DataFiles(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() != ".normals")
            files[fs::relative(e.path(), dir).string()] = ReadFile(e.path().string());
    return files;
}

// The draw set-ups list is written by the capture's --draw-setups and only read by the show: a run of the show
// leaves every data file as it was (no list appears, a damaged one stays), and no frame changes by a byte whether
// the list is there, damaged or missing. The option merges into the file it names and rewrites a damaged one.
TEST(CaptureRunTest, TheDrawSetupsListIsWrittenByTheCaptureReadByTheShowAndChangesNoFrame)
{
    REQUIRE_TOOL();
    const fs::path show = ShowDir();
    const fs::path dir = ScratchFolder("setups");
    fs::copy_file(show / ConfigurationFile, dir / ConfigurationFile);
    fs::copy(show / "data", dir / "data", fs::copy_options::recursive);
    const fs::path cache = dir / DrawSetupsFile;
    const fs::path list = dir / "met.cache";
    fs::remove(cache);

    struct Run {
        const char* what;
        const char* cacheBefore;  // "" none, "junk" a damaged one, "list" what the first run wrote
        const char* listBefore;   // the --draw-setups file: "" none, "junk", "list"
    };
    const Run runs[] = {{"no list anywhere", "", ""},
                        {"the show reads the list", "list", "list"},
                        {"a damaged list in the data", "junk", "junk"},
                        {"without the option", "list", nullptr}};
    std::string firstFrames[2], firstList;
    for (const Run& r : runs) {
        auto place = [&](const fs::path& at, const std::string& what) {
            fs::remove(at);
            if (what == "junk") std::ofstream(at) << "not a list of set-ups";
            if (what == "list") std::ofstream(at, std::ios::binary) << firstList;
        };
        place(cache, r.cacheBefore);
        if (r.listBefore) place(list, r.listBefore);
        const std::map<std::string, std::string> before = DataFiles(dir / "data");
        const std::string frames = (dir / "f").string();
        fs::remove_all(frames);
        std::vector<std::string> args = {"--size", "64x48", "--fps", "10", "--frames", frames, "--at", "2,12.5"};
        if (r.listBefore) args.insert(args.end(), {"--draw-setups", list.string()});
        const ToolRun run = RunCapture(args, dir.string());
        ASSERT_EQ(run.exitCode, 0) << r.what << run.err;
        EXPECT_EQ(DataFiles(dir / "data"), before) << r.what << ": the show wrote into its data folder";
        if (r.listBefore) {
            const std::string after = ReadFile(list.string());
            EXPECT_FALSE(gfx::ParseDrawSetups(std::vector<std::uint8_t>(after.begin(), after.end())).empty())
                << r.what << ": a readable list";
            if (firstList.empty()) firstList = after;
            EXPECT_EQ(after, firstList) << r.what << ": the same show meets the same set-ups";
        }
        const std::string shots[2] = {ReadFile(frames + "/000020.png"), ReadFile(frames + "/000125.png")};
        for (int i = 0; i < 2; ++i) {
            ASSERT_FALSE(shots[i].empty()) << r.what;
            if (firstFrames[i].empty()) firstFrames[i] = shots[i];
            EXPECT_EQ(shots[i], firstFrames[i]) << r.what << ": frame " << i << " is the same to the byte";
        }
    }
    Tidy(dir.string());
}

TEST(CaptureRunTest, VideoHoldsTheSpansFramesAndTheSoundtrack)
{
    REQUIRE_TOOL();
    if (capture::FindProgram("ffmpeg").empty() || capture::FindProgram("ffprobe").empty())
        GTEST_SKIP() << "no ffmpeg here";
    const std::string dir = ScratchFolder("video");
    const ToolRun run = RunCapture({"--size", "160x120", "--fps", "10", "--from", "1", "--to", "3", "--video",
                                dir + "/v.mp4"}, ShowDir());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string probe = "ffprobe -v error -show_entries stream=codec_type,codec_name,width,height,nb_frames,"
                              "duration -of compact=p=0:nk=0 " + dir + "/v.mp4";
    std::string text;
    if (FILE* p = ::popen(probe.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p)) text += buffer;
        ::pclose(p);
    }
    EXPECT_NE(text.find("codec_name=h264|codec_type=video|width=160|height=120"), std::string::npos) << text;
    EXPECT_NE(text.find("nb_frames=21"), std::string::npos) << text;  // frames 10 to 30
    EXPECT_NE(text.find("codec_name=aac|codec_type=audio"), std::string::npos) << text;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"v.mp4"}) << "no working files left behind";
    Tidy(dir);
}

// ---- The whole show ------------------------------------------------------------------------------------------

double Rms(const std::vector<float>& s, size_t from, size_t to)
{
    double sum = 0;
    to = std::min(to, s.size());
    if (to <= from) return 0;
    for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

// One capture of the whole show at 160x120: a frame inside each built part whose scene is in the show folder
// differs from the frame of the part before it, and the soundtrack is the song from demo time 0, as long as the
// capture, faded out by the finale when there is one.
// At a low frame rate no frame falls in the last half second of the last part, where it closes the show itself:
// the show still ends by itself, in its first frame at the end of the timeline (210 s), and the capture does not
// have to close it.
TEST(CaptureRunTest, TheShowEndsByItselfWhenNoFrameFallsInItsLastMoments)
{
    REQUIRE_TOOL();
    for (int fps : {1, 2}) {
        SCOPED_TRACE(fps);
        const ToolRun run = RunCapture({"--size", "160x120", "--fps", std::to_string(fps)}, ShowDir());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err.find("still open"), std::string::npos) << run.err;
        EXPECT_EQ(FramesDrawn(run), 210 * fps + 1) << "frames 0 to 210 s; the one at 210 s closed the show";
    }
}

TEST(CaptureRunTest, WholeShowPartsDifferAndTheSoundtrackFollowsTheShow)
{
    REQUIRE_TOOL();
    constexpr int fps = 30;
    const std::string dir = ScratchFolder("whole");
    std::vector<Window> shown;
    std::string at;
    for (const Window& w : BuiltParts()) {
        const TimelineEntry* row = nullptr;
        for (const TimelineEntry& r : Timeline)
            if (w.part == r.part) row = &r;
        if (!fs::exists(fs::path(ShowDir()) / row->sceneFile)) continue;  // built, but its scene is not written yet
        shown.push_back(w);
        const double t = w.start + std::min((w.end - w.start) / 2, 6.0);
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", t);
        at += (at.empty() ? "" : ",") + std::string(text);
        shown.back().start = t;  // the instant captured
    }
    std::vector<std::string> args = {"--size", "160x120", "--audio", dir + "/show.wav"};
    if (!at.empty()) args.insert(args.end(), {"--frames", dir + "/f", "--at", at});
    const ToolRun run = RunCapture(args, ShowDir());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const int64_t frames = FramesDrawn(run);
    ASSERT_GT(frames, 0) << run.err;

    for (size_t i = 1; i < shown.size(); ++i) {
        char a[32], b[32];
        std::snprintf(a, sizeof a, "/f/%06lld.png", (long long)std::ceil(shown[i - 1].start * fps - 1e-6));
        std::snprintf(b, sizeof b, "/f/%06lld.png", (long long)std::ceil(shown[i].start * fps - 1e-6));
        EXPECT_GT(ChangedShare(Png(dir + a), Png(dir + b)), 0.02) << shown[i - 1].part << " vs " << shown[i].part;
    }

    // As long as the capture, from demo time 0.
    Wav wav;
    ASSERT_TRUE(ReadWav(dir + "/show.wav", &wav));
    const size_t perFrame = 44100 / fps;
    ASSERT_EQ(wav.samples.size(), size_t(frames) * perFrame * 2);
    std::vector<float> got(wav.samples.size());
    for (size_t i = 0; i < got.size(); ++i) got[i] = wav.samples[i] / 32767.0f;

    // The song itself at the start-up volume, for comparison.
    std::vector<float> song;
    ASSERT_TRUE(MusicRenderSong(ShowDir() + "/" + SongFile, SongVolume, {}, double(frames) / fps, &song));
    song.resize(got.size(), 0.0f);
    const size_t head = std::min<size_t>(got.size(), 10 * 44100 * 2);
    for (size_t i = 0; i < head; ++i) ASSERT_NEAR(got[i], song[i], 1.5 / 32767) << "sample " << i;

    // The fade and the close do not need the finale's scene, only the part.
    const std::vector<Window> built = BuiltParts();
    const bool finale = std::any_of(built.begin(), built.end(), [](const Window& w) { return w.part == "FinalePart"; });
    if (!finale) {
        // Nothing closes the show but the end of its timeline; the song plays on unchanged to there.
        EXPECT_EQ(frames, int64_t(std::ceil(Timeline[6].startMs / 1000.0 * fps + Timeline[6].durationMs / 1000.0 * fps)) + 1);
        for (size_t i = head; i < got.size(); i += 997) ASSERT_NEAR(got[i], song[i], 1.5 / 32767) << "sample " << i;
        Tidy(dir);
        return;
    }
    // The finale fades from its start over 1.5 s: the level, relative to the song's, falls along the line from 1
    // to 0; the close follows, and the last frame is silent.
    const double fadeStart = Timeline[6].startMs / 1000.0;
    const double end = double(frames) / fps;
    EXPECT_NEAR(end, fadeStart + 1.5, 2.0 / fps) << "the show closes 1.5 s into its last part";
    int measured = 0;
    for (double t = fadeStart + 0.05; t + 0.1 < fadeStart + 1.5; t += 0.1) {
        const size_t from = size_t(t * 44100) * 2, to = size_t((t + 0.1) * 44100) * 2;
        const double reference = Rms(song, from, to);
        if (reference < 1e-3) continue;  // a quiet stretch of the song says nothing about the fade
        ++measured;
        EXPECT_NEAR(Rms(got, from, to) / reference, 1.0 - (t + 0.05 - fadeStart) / 1.5, 0.08) << "at " << t << " s";
    }
    EXPECT_GE(measured, 8) << "the song is heard through most of the fade";
    for (size_t i = got.size() - perFrame * 2; i < got.size(); ++i) ASSERT_EQ(wav.samples[i], 0) << "sample " << i;
    Tidy(dir);
}

}  // namespace
