// Runs the built vorn-capture in a chosen folder and collects what it prints, its exit code and its outputs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace capturetest {

struct ToolRun {
    int exitCode = -1;  // the exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// $VORN_SHOW_DIR, or "" when the tests run outside CTest.
std::string ShowDir();
// The vorn-capture program of the show folder.
std::string CapturePath();

// Runs vorn-capture with `args` in `folder`, with the given environment variables set (an empty value unsets one).
ToolRun RunCapture(const std::vector<std::string>& args, const std::string& folder,
               const std::vector<std::pair<std::string, std::string>>& env = {});

// A fresh, empty scratch folder for one test; Tidy removes it when the test has not failed (a failed test's
// folder is left for a look).
std::string ScratchFolder(const std::string& name);
void Tidy(const std::string& folder);

// Show frames drawn, from the capture's summary line "vorn-capture: N frames (..."; -1 when it printed none.
int64_t FramesDrawn(const ToolRun& run);
// The frames of a whole-show capture at `fps`, from the timeline: frame n is at n / fps s of demo time; the last
// part starts at the first frame at or after its start, and closes the show in its first frame past
// FinalePart::FadeMs of its own time, which is the last frame.
int64_t FramesOfTheWholeShow(int fps);

// Reads a whole file; "" when it cannot.
std::string ReadFile(const std::string& path);

// A 16-bit stereo WAV as written by the capture.
struct Wav {
    int channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> samples;  // interleaved
};
bool ReadWav(const std::string& path, Wav* wav);

}  // namespace capturetest
