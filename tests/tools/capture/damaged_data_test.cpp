// The whole show captured at a small size from a copy of the show folder whose data files are missing, empty or
// cut short: every reader refuses what it cannot use, and the show still runs its whole timeline and exits 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/capture/run_capture.h"

namespace fs = std::filesystem;
using namespace capturetest;

namespace {

// Every third data file removed, every third emptied, every third cut to half its length; a normals cache cut
// inside its first entry beside every scene that is left.
void Damage(const fs::path& data)
{
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(data))
        if (e.is_regular_file() && e.path().extension() != ".normals") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const fs::path& f = files[i];
        switch (i % 3) {
        case 0: fs::remove(f); break;
        case 1: fs::resize_file(f, 0); break;
        default: fs::resize_file(f, fs::file_size(f) / 2); break;
        }
    }
    for (const auto& e : fs::directory_iterator(data / "geometry"))
        if (e.path().extension() == ".3ds") {
            const fs::path cache = e.path().string() + ".normals";
            FILE* out = std::fopen(cache.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            const unsigned char bytes[] = {3, 0, 0, 0, 'B', 'o'};
            std::fwrite(bytes, 1, sizeof bytes, out);
            std::fclose(out);
        }
}

}  // namespace

TEST(CaptureDamagedData, TheShowRunsToItsEndWhateverItsDataFiles)
{
    if (CapturePath().empty() || !fs::exists(CapturePath())) GTEST_SKIP() << "no vorn-capture (VORN_SHOW_DIR unset)";
    const fs::path shown = fs::path(ShowDir()) / "data";
    if (!fs::exists(shown / "geometry")) GTEST_SKIP() << "no generated data in the show folder";
    struct Case {
        const char* what;
        bool data;    // a copy of the show's data folder is there
        bool damage;  // ... with its files damaged
    };
    const Case cases[] = {
        {"no data folder at all", false, false},
        {"every kind of file missing, empty or cut short", true, true},
    };
    constexpr int fps = 2;
    const int64_t wholeShow = FramesOfTheWholeShow(fps);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = ScratchFolder("damaged");
        fs::copy_file(fs::path(ShowDir()) / "ve3dinit.conf", fs::path(folder) / "ve3dinit.conf");
        if (c.data) fs::copy(shown, fs::path(folder) / "data", fs::copy_options::recursive);
        if (c.damage) Damage(fs::path(folder) / "data");
        const ToolRun run = RunCapture({"--size", "160x120", "--fps", std::to_string(fps)}, folder);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_GE(FramesDrawn(run), wholeShow) << run.err;
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
}
