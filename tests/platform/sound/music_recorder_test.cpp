// The music recorder: the song calls reported in place of a device, for a soundtrack rendered afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/sound/music.h"
#include "tests/platform/sound/xm_fixture.h"

namespace {

struct Call {
    std::string what;
    Music* song;
    int value;  // the volume of "volume"; 0 otherwise
    bool operator==(const Call&) const = default;
};

class Log final : public MusicRecorder {
public:
    void SongLoaded(Music* song, const std::string& path) override
    {
        calls.push_back({"load", song, 0});
        paths.push_back(path);
    }
    void SongPlayed(Music* song) override { calls.push_back({"play", song, 0}); }
    void SongStopped(Music* song) override { calls.push_back({"stop", song, 0}); }
    void VolumeSet(Music* song, int volume) override { calls.push_back({"volume", song, volume}); }
    void SongFreed(Music* song) override { calls.push_back({"free", song, 0}); }
    std::vector<Call> calls;
    std::vector<std::string> paths;
};

class MusicRecorderTest : public testing::Test {
protected:
    void TearDown() override
    {
        MusicClose();
        SetMusicRecorder(nullptr);
        ::unsetenv("SDL_AUDIODRIVER");
    }
    std::string Fixture(const std::string& name)
    {
        return xmfixture::WriteFile(testing::TempDir() + "vorn_recorder_" + std::to_string(::getpid()) + name,
                                    xmfixture::TinyXm());
    }
};

TEST_F(MusicRecorderTest, ReportsEveryCallOnALiveSongInOrderAndOpensNoDevice)
{
    // A driver that would open happily: with a recorder installed the library must not use it.
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    Log log;
    SetMusicRecorder(&log);
    ASSERT_TRUE(MusicInit(MusicMixRate, 32, MusicInitFlags::GlobalFocus));
    EXPECT_FALSE(MusicHasDevice());

    const std::string path = Fixture("a.xm");
    Music* song = MusicLoadSong(path.c_str());
    Music* other = MusicLoadSong(path.c_str());
    ASSERT_NE(song, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(MusicLoadSong("/no/such/song.xm"), nullptr);
    MusicSetMasterVolume(song, 250);
    MusicPlaySong(song);
    MusicSetMasterVolume(song, 300);  // clamped
    MusicSetMasterVolume(song, -4);
    MusicStopSong(song);
    MusicSetMasterVolume(nullptr, 100);  // no song: no report
    MusicFreeSong(song);
    MusicSetMasterVolume(song, 100);     // freed: no report
    MusicClose();                        // releases `other`

    const std::vector<Call> want = {
        {"load", song, 0},     {"load", other, 0},  {"volume", song, 250}, {"play", song, 0},
        {"volume", song, 256}, {"volume", song, 0}, {"stop", song, 0},     {"free", song, 0},
        {"free", other, 0},
    };
    EXPECT_EQ(log.calls, want);
    ASSERT_EQ(log.paths.size(), 2u);
    EXPECT_EQ(log.paths[0], path);
}

TEST_F(MusicRecorderTest, WithoutRecorderNothingIsReported)
{
    Log log;
    SetMusicRecorder(&log);
    SetMusicRecorder(nullptr);
    ASSERT_TRUE(MusicSetOutput(MusicOutput::NoSound));
    ASSERT_TRUE(MusicInit(MusicMixRate, 32, 0));
    Music* song = MusicLoadSong(Fixture("b.xm").c_str());
    ASSERT_NE(song, nullptr);
    MusicPlaySong(song);
    MusicFreeSong(song);
    EXPECT_TRUE(log.calls.empty());
}

}  // namespace
