// The whole show, run by vorn-capture at a low resolution from a copy of the show folder in which one data file
// is missing or broken: it starts, plays what it can, and ends by itself as a complete show does, 1.5 s into its
// last part, with exit code 0.
#include "tests/tools/capture/run_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "demo/startup.h"

namespace {

namespace fs = std::filesystem;
using namespace capturetest;

// Few frames a second: the parts follow their clocks, so the show keeps its timeline at any rate.
constexpr int Fps = 5;

enum class Damage { Remove, Truncate };

struct Case {
    const char* what;
    const char* file;  // below the show folder
    Damage damage;
};

void Spoil(const fs::path& file, Damage damage)
{
    ASSERT_TRUE(fs::exists(file)) << file;
    if (damage == Damage::Remove) {
        fs::remove(file);
        return;
    }
    fs::resize_file(file, fs::file_size(file) / 2);
}

class ShowWithMissingDataTest : public testing::TestWithParam<Case> {};

TEST_P(ShowWithMissingDataTest, PlaysWhatItCanAndEndsNormally)
{
    const Case& c = GetParam();
    if (CapturePath().empty() || !fs::exists(CapturePath())) GTEST_SKIP() << "no vorn-capture (VORN_SHOW_DIR unset)";
    const fs::path show = ShowDir();
    if (!fs::exists(show / c.file)) GTEST_SKIP() << c.file << " is not written yet";

    const fs::path dir = ScratchFolder(std::string("damaged-") + c.what);
    fs::copy_file(show / ConfigurationFile, dir / ConfigurationFile);
    fs::copy(show / "data", dir / "data", fs::copy_options::recursive);
    // Only the data the generator writes: caches left by other runs would hide a scene that cannot be read.
    for (const auto& e : fs::recursive_directory_iterator(dir / "data"))
        if (e.path().extension() == ".normals") fs::remove(e.path());
    Spoil(dir / c.file, c.damage);

    const ToolRun run = RunCapture({"--size", "160x120", "--fps", std::to_string(Fps)}, dir.string());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("Fatal Error"), std::string::npos) << run.err;
    EXPECT_EQ(FramesDrawn(run), FramesOfTheWholeShow(Fps)) << run.err;
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    OneFile, ShowWithMissingDataTest,
    testing::Values(Case{"scene", "data/geometry/greets.3ds", Damage::Remove},
                    Case{"texture", "data/textures/greets/wall.jpg", Damage::Remove},
                    Case{"progress-picture", "data/textures/Loading/loading3.jpg", Damage::Remove},
                    Case{"song", "data/GOTH03.XM", Damage::Remove},
                    Case{"truncated-scene", "data/geometry/demon.3ds", Damage::Truncate}),
    [](const testing::TestParamInfo<Case>& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

}  // namespace
