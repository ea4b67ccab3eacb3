#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/os/clock.h"
#include "platform/sound/music.h"
#include "tests/platform/sound/xm_fixture.h"

namespace {

std::string TempPath(const std::string& name)
{
    return testing::TempDir() + "vorn_music_" + std::to_string(::getpid()) + "_" + name;
}

double Rms(const std::vector<float>& s, size_t from, size_t to)
{
    double sum = 0;
    to = std::min(to, s.size());
    if (to <= from) return 0;
    for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(to - from));
}

class MusicTest : public testing::Test {
protected:
    void TearDown() override { MusicClose(); }
};

TEST_F(MusicTest, StructureCheckAcceptsTheFixture)
{
    auto xm = xmfixture::TinyXm();
    std::string why;
    EXPECT_TRUE(XmStructureComplete(xm.data(), xm.size(), &why)) << why;
}

// The check reads only the bytes it is given: every truncation of the fixture is placed so that its last byte
// is the last readable one before an unmapped page, where a read past the end would fault.
TEST_F(MusicTest, StructureCheckNeverReadsPastTheData)
{
    auto xm = xmfixture::TinyXm();
    const size_t page = size_t(::sysconf(_SC_PAGESIZE));
    const size_t span = (xm.size() + page - 1) / page * page;
    void* mapping = ::mmap(nullptr, span + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapping, MAP_FAILED);
    uint8_t* base = static_cast<uint8_t*>(mapping);
    ASSERT_EQ(::mprotect(base + span, page, PROT_NONE), 0);
    for (size_t n = 0; n <= xm.size(); ++n) {
        uint8_t* at = base + span - n;
        std::copy(xm.begin(), xm.begin() + n, at);
        std::string why;
        EXPECT_EQ(XmStructureComplete(at, n, &why), n == xm.size()) << n << " bytes: " << why;
    }
    ::munmap(mapping, span + page);
}

TEST_F(MusicTest, ValidSongLoadsAndHandlesDieWhenFreed)
{
    std::string path = xmfixture::WriteFile(TempPath("valid.xm"), xmfixture::TinyXm());
    Music* song = MusicLoadSong(path.c_str());
    ASSERT_NE(song, nullptr);
    EXPECT_NEAR(MusicGetLengthMs(song), 1920u, 30u);
    EXPECT_EQ(MusicGetMasterVolume(song), 256);
    EXPECT_TRUE(MusicSetMasterVolume(song, 250));
    EXPECT_EQ(MusicGetMasterVolume(song), 250);
    EXPECT_TRUE(MusicSetMasterVolume(song, 300));
    EXPECT_EQ(MusicGetMasterVolume(song), 256) << "clamped";
    EXPECT_TRUE(MusicSetMasterVolume(song, 250));
    EXPECT_FALSE(MusicIsPlaying(song));
    EXPECT_TRUE(MusicFreeSong(song));
    // The freed handle is dead: every call is a no-op.
    EXPECT_FALSE(MusicFreeSong(song));
    EXPECT_FALSE(MusicPlaySong(song));
    EXPECT_FALSE(MusicSetMasterVolume(song, 100));
    EXPECT_EQ(MusicGetMasterVolume(song), -1);
    EXPECT_FALSE(MusicIsPlaying(song));
    EXPECT_EQ(MusicGetTimeMs(song), 0u);
}

TEST_F(MusicTest, BrokenFilesGiveNoSongAndEveryCallIsIgnored)
{
    xmfixture::Layout layout;
    auto good = xmfixture::TinyXm(&layout);
    std::vector<uint8_t> garbage(4096);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 7919 + 13);
    auto bad = [&](size_t keep) { return std::vector<uint8_t>(good.begin(), good.begin() + keep); };
    auto oldVersion = xmfixture::TinyXm(nullptr, 0x0103);
    auto wrongSignature = good;
    wrongSignature[0] = 'X';
    auto hugeHeader = good;
    hugeHeader[60] = 0xFF, hugeHeader[61] = 0xFF, hugeHeader[62] = 0xFF, hugeHeader[63] = 0x7F;

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool write;
    } cases[] = {
        {"missing", {}, false},
        {"empty", {}, true},
        {"garbage", garbage, true},
        {"header only", bad(60), true},
        {"cut in the pattern", bad(layout.patternStart + 12), true},
        {"cut before the instrument", bad(layout.sampleData - 100), true},
        {"cut in the sample data", bad(layout.sampleData + 100), true},
        {"one byte short", bad(good.size() - 1), true},
        {"version 0x0103", oldVersion, true},
        {"wrong signature", wrongSignature, true},
        {"header size past the end", hugeHeader, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = TempPath(std::string("bad_") + std::to_string(&c - cases));
        std::remove(path.c_str());
        if (c.write) xmfixture::WriteFile(path, c.bytes);
        Music* song = MusicLoadSong(path.c_str());
        EXPECT_EQ(song, nullptr);
        EXPECT_FALSE(MusicPlaySong(song));
        EXPECT_FALSE(MusicSetMasterVolume(song, 250));
        EXPECT_FALSE(MusicStopSong(song));
        EXPECT_FALSE(MusicFreeSong(song));
        std::vector<float> samples{1.0f};
        EXPECT_FALSE(MusicRenderSong(path, 256, {}, 1.0, &samples));
        EXPECT_TRUE(samples.empty());
    }
    EXPECT_EQ(MusicLoadSong(nullptr), nullptr);
}

TEST_F(MusicTest, OfflineRenderPlaysOnceAndHalvesAtHalfVolume)
{
    std::string path = xmfixture::WriteFile(TempPath("render.xm"), xmfixture::TinyXm());
    std::vector<float> full, half;
    ASSERT_TRUE(MusicRenderSong(path, 256, {}, 0, &full));
    ASSERT_TRUE(MusicRenderSong(path, 128, {}, 0, &half));
    // Played once and ended: about 1.92 s of stereo frames, not a loop.
    double seconds = double(full.size()) / 2 / MusicMixRate;
    EXPECT_GT(seconds, 1.8);
    EXPECT_LT(seconds, 2.5);
    ASSERT_EQ(full.size(), half.size());
    double rmsFull = Rms(full, 0, full.size() / 2), rmsHalf = Rms(half, 0, half.size() / 2);
    EXPECT_GT(rmsFull, 0.02);
    EXPECT_NEAR(rmsHalf / rmsFull, 0.5, 0.005);
}

TEST_F(MusicTest, OfflineRenderAppliesVolumeChangesAtTheirMoment)
{
    std::string path = xmfixture::WriteFile(TempPath("fade.xm"), xmfixture::TinyXm());
    std::vector<float> s;
    ASSERT_TRUE(MusicRenderSong(path, 256, {{0.5, 64}, {1.0, 0}}, 1.5, &s));
    ASSERT_EQ(s.size(), size_t(1.5 * MusicMixRate) * 2);
    size_t at05 = size_t(0.5 * MusicMixRate) * 2, at10 = size_t(1.0 * MusicMixRate) * 2;
    double before = Rms(s, 0, at05), quarter = Rms(s, at05, at10), after = Rms(s, at10, s.size());
    EXPECT_NEAR(quarter / before, 0.25, 0.02);
    EXPECT_EQ(after, 0.0);
}

// A show that pauses and seeks: a pause holds the song silent and it goes on from where it was; a jump after the
// module's end brings it back.
TEST_F(MusicTest, OfflineRenderHoldsTheSongWhilePausedAndJumpsToAPosition)
{
    std::string path = xmfixture::WriteFile(TempPath("pause.xm"), xmfixture::TinyXm());
    std::vector<float> straight, paused;
    ASSERT_TRUE(MusicRenderSong(path, 256, {}, 1.5, &straight));
    ASSERT_TRUE(MusicRenderSong(path, 256, {{0.5, -1, -1, 1}, {1.0, -1, -1, 0}}, 1.5, &paused));
    ASSERT_EQ(paused.size(), straight.size());
    const size_t at05 = size_t(0.5 * MusicMixRate) * 2, at10 = size_t(1.0 * MusicMixRate) * 2;
    for (size_t i = 0; i < at05; ++i) ASSERT_EQ(paused[i], straight[i]) << "sample " << i;
    EXPECT_EQ(Rms(paused, at05, at10), 0.0) << "silent while paused";
    for (size_t i = at10; i < paused.size(); ++i)
        ASSERT_EQ(paused[i], straight[i - (at10 - at05)]) << "goes on from where it was, sample " << i;

    // The module ends before 2.5 s; silence until the jump back to its start at 3 s, then the song again.
    std::vector<float> jumped;
    ASSERT_TRUE(MusicRenderSong(path, 256, {{3.0, -1, 0.0}}, 3.5, &jumped));
    ASSERT_EQ(jumped.size(), size_t(3.5 * MusicMixRate) * 2);
    const size_t at26 = size_t(2.6 * MusicMixRate) * 2, at30 = size_t(3.0 * MusicMixRate) * 2;
    EXPECT_EQ(Rms(jumped, at26, at30), 0.0);
    EXPECT_GT(Rms(jumped, at30, jumped.size()), 0.01);
}

TEST_F(MusicTest, WithoutADeviceTheLibraryRunsSilently)
{
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::string path = xmfixture::WriteFile(TempPath("silent.xm"), xmfixture::TinyXm());
    testing::internal::CaptureStderr();
    EXPECT_TRUE(MusicSetOutputWindow(nullptr));
    EXPECT_TRUE(MusicSetOutput(MusicOutput::System));
    EXPECT_TRUE(MusicSetBufferSize(200));
    EXPECT_TRUE(MusicInit(MusicMixRate, 32, MusicInitFlags::GlobalFocus));
    std::string err = testing::internal::GetCapturedStderr();
    ::unsetenv("SDL_AUDIODRIVER");
    EXPECT_FALSE(MusicHasDevice());
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("music: no audio device"), std::string::npos) << err;
    EXPECT_FALSE(MusicInit(MusicMixRate, 32, 0)) << "a second start is refused";
    Music* song = MusicLoadSong(path.c_str());
    ASSERT_NE(song, nullptr);
    EXPECT_TRUE(MusicSetMasterVolume(song, 250));
    EXPECT_TRUE(MusicPlaySong(song));
    EXPECT_TRUE(MusicFreeSong(song));
    MusicClose();
    EXPECT_FALSE(MusicFreeSong(song));
}

// SDL's "disk" driver writes what the device would play to a file, paced in real time: the live mixer is heard.
TEST_F(MusicTest, LiveMixerPlaysAndFollowsTheVolume)
{
    std::string raw = TempPath("device.raw");
    std::remove(raw.c_str());
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    std::string path = xmfixture::WriteFile(TempPath("live.xm"), xmfixture::TinyXm());
    ASSERT_TRUE(MusicSetBufferSize(200));
    ASSERT_TRUE(MusicInit(MusicMixRate, 32, 0));
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
    if (!MusicHasDevice()) GTEST_SKIP() << "SDL has no disk audio driver here";
    Music* song = MusicLoadSong(path.c_str());
    ASSERT_NE(song, nullptr);
    ASSERT_TRUE(MusicSetMasterVolume(song, 256));
    ASSERT_TRUE(MusicPlaySong(song));
    EXPECT_TRUE(MusicIsPlaying(song));
    Sleep(400);
    EXPECT_GT(MusicGetTimeMs(song), 100u) << "the mixer is decoding";
    ASSERT_TRUE(MusicSetMasterVolume(song, 0));
    Sleep(300);
    ASSERT_TRUE(MusicFreeSong(song));
    MusicClose();

    std::ifstream in(raw, std::ios::binary);
    std::vector<float> s;
    float v;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v)) s.push_back(v);
    ASSERT_GT(s.size(), size_t(MusicMixRate) * 2 / 4) << "at least a quarter second went out";
    double peak = 0;
    for (float x : s) peak = std::max(peak, double(std::fabs(x)));
    EXPECT_GT(peak, 0.05) << "the song was heard";
    // The last 0.1 s went out well after the volume fell to 0: silence.
    size_t tail = size_t(MusicMixRate / 10) * 2;
    EXPECT_EQ(Rms(s, s.size() - tail, s.size()), 0.0);
    std::remove(raw.c_str());
}

}  // namespace
