// The command line of vorn-capture: what to capture and where to put it.
//
// What it does: ParseOptions reads the options into a CaptureOptions record and checks them on their own (numbers,
// ranges, the span, which options need which); nothing is touched on disk. The frame arithmetic of a capture lives
// here too: show frame n is drawn at exactly n / fps seconds of demo time.
// How it fails: a bad option gives ParseResult::Usage with one line saying what is wrong; the caller prints it with
// the usage line and exits 2.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace capture {

struct CaptureOptions {
    int fps = 30;                          // show frames per demo second
    int width = 0, height = 0;             // back-buffer size; 0: the configuration's resolution
    std::string framesDir;                 // PNG frames go here; empty: none
    std::vector<double> atSeconds;         // only these instants (demo seconds); empty: every frame in the span
    double fromSeconds = 0;                // start of the span that frames and video cover
    std::optional<double> toSeconds;       // end of the span; the capture stops after it
    std::string audioFile;                 // WAV soundtrack; empty: none
    std::string videoFile;                 // MP4 through ffmpeg; empty: none
    std::string timingFile;                // CSV of per-frame costs; empty: none
    std::string memoryFile;                // CSV of the process's memory (and its plot beside it); empty: none
    std::string drawSetupsFile;            // the list of draw set-ups the run met, merged into it; empty: none
    bool overlay = false;                  // the show's overlay (F1) drawn over every show frame
};

enum class ParseResult { Run, Help, Usage };

ParseResult ParseOptions(const std::vector<std::string>& args, CaptureOptions* options, std::string* error);

// The one usage line and the full help text.
extern const char* const UsageLine;
extern const char* const HelpText;

// Frame arithmetic at `fps` frames a second. A tolerance of a millionth of a frame keeps decimal instants such as
// 0.1 s at 30 fps on their frame despite binary rounding.
int64_t FirstFrameAtOrAfter(double seconds, int fps);
int64_t LastFrameAtOrBefore(double seconds, int fps);
// Whole milliseconds of demo time at frame n, as the show's own clock reads them there.
int64_t FrameMs(int64_t frame, int fps);
// The show frame the capture seeks to before it draws anything: the first frame of the span of --from, or the
// frame of the one instant of --at; 0 (a straight play) otherwise, and with several instants of --at.
int64_t SeekFrame(const CaptureOptions& options);

}  // namespace capture
