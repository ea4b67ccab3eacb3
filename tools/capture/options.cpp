/*
 * Turns the argument list into a checked CaptureOptions record and converts between demo seconds,
 * frame numbers and milliseconds. ParseOptions walks the arguments once, hands each value to a
 * strict parser that accepts only a complete number in range, and then tests the options against
 * each other. The frame functions are pure arithmetic on the resulting record's seconds and fps,
 * and SeekFrame builds on FirstFrameAtOrAfter.
 */
#include "tools/capture/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace capture {

// Both texts are kept by hand beside the parser, so an option added to ParseOptions needs its line
// in each. This one ends without a newline, HelpText with one.
const char* const UsageLine =
    "usage: vorn-capture [--fps N] [--size WxH] [--frames DIR [--at S,S,...]] [--from S] [--to S]\n"
    "                    [--audio FILE.wav] [--video FILE.mp4] [--timing FILE.csv] [--memory FILE.csv]\n"
    "                    [--draw-setups FILE] [--overlay] [--help]";

const char* const HelpText =
    "Runs the show from the show folder (the current folder) on a virtual clock, without a screen or a sound\n"
    "device, and keeps what it draws and plays. Demo time advances by exactly 1/fps a second per frame, so two\n"
    "captures with the same options give the same frames and soundtrack.\n"
    "\n"
    "  --fps N            frames per second of demo time (default 30)\n"
    "  --size WxH         back-buffer size for this run (default: the resolution of ve3dinit.conf)\n"
    "  --frames DIR       every show frame as DIR/NNNNNN.png (frame n is at n/fps s); the progress pictures of\n"
    "                     start-up as DIR/startup-N.png when the span starts at 0\n"
    "  --at S,S,...       with --frames: only the frame at or just after each of these demo seconds; without\n"
    "                     --to, --audio, --video, --timing and --memory the capture stops after the last of them\n"
    "  --from S, --to S   frames and video only inside this span of demo seconds; the capture stops after --to.\n"
    "                     The show seeks to S instead of drawing what comes before it (as it does to the one\n"
    "                     instant of --at): the frames are those of a capture from 0, and timing and memory\n"
    "                     rows start there\n"
    "  --audio FILE.wav   the soundtrack from demo time 0 to the end of the capture, 44100 Hz stereo 16-bit\n"
    "                     (silent before the instant the show seeks to)\n"
    "  --video FILE.mp4   H.264 and AAC through the ffmpeg program, the soundtrack muxed in\n"
    "  --timing FILE.csv  one row per show frame: frame, demo ms, parts drawn, CPU ms, rasteriser ms\n"
    "  --memory FILE.csv  the process's resident memory and its peak (kB): a row after each progress picture of\n"
    "                     start-up, one at each whole demo second of the span and one at the end; a plot of it\n"
    "                     beside it as FILE.png\n"
    "  --draw-setups FILE at the end, the draw set-ups (program and pipeline state combinations) the run met,\n"
    "                     merged with those FILE already lists, written whole through a temporary file renamed\n"
    "                     into place; the build writes the show's data/drawsetups.cache this way\n"
    "  --overlay          the show's overlay (its F1 key: demo time, part, frames per second, frame-time graph)\n"
    "                     over every show frame; the frame times are the virtual clock's\n"
    "  --help             this text\n"
    "\n"
    "The capture ends when the show closes its window (or after --to), exit code 0. A failure of start-up exits 1\n"
    "with the show's own \"Fatal Error\" text; bad options exit 2. Progress goes to standard error when it is a\n"
    "terminal, and one summary line in every case.\n";

namespace {

// A decimal number of demo seconds, 0 or more, finite; the whole text must be the number.
bool ParseSeconds(const std::string& text, double* out)
{
    // strtod consumes nothing from an empty text, which would pass the end test below and count as
    // 0.
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an older value would
    // reject a good number.
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    // The end test rejects trailing text such as "1.5s". strtod also accepts "inf" and "nan", and
    // a NaN would pass v < 0, hence isfinite.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v) || v < 0) return false;
    *out = v;
    return true;
}

// Accepts digits only, so signs, blanks and decimal points fail. `out` is written only on success.
bool ParsePositiveInt(const std::string& text, int limit, int* out)
{
    // Nine digits at most, 999999999, fit a 32-bit int, so atoi cannot overflow.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    int v = std::atoi(text.c_str());
    if (v <= 0 || v > limit) return false;
    *out = v;
    return true;
}

// Splits at the first 'x': "1280x720" gives 1280 and 720, while "1280x720x2" leaves "720x2" for
// the height, which the digit test refuses. A bad height can leave *w already set; ParseOptions
// then drops its whole local record.
bool ParseSize(const std::string& text, int* w, int* h)
{
    size_t x = text.find('x');
    if (x == std::string::npos) return false;
    constexpr int MaxSide = 8192;
    return ParsePositiveInt(text.substr(0, x), MaxSide, w) && ParsePositiveInt(text.substr(x + 1), MaxSide, h);
}

}  // namespace

// Fills a local record and copies it out only for Run, so Help and Usage leave *options untouched.
// The first bad argument ends the parse. `args` must not contain the program name, which would be
// taken for an unknown option.
ParseResult ParseOptions(const std::vector<std::string>& args, CaptureOptions* options, std::string* error)
{
    CaptureOptions o;
    bool haveFrom = false;
    auto fail = [&](const std::string& why) {
        *error = why;
        return ParseResult::Usage;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        // Help wins over whatever follows it, but an error in an earlier argument is reported
        // first.
        if (name == "--help" || name == "-h") return ParseResult::Help;
        if (name == "--overlay") {
            o.overlay = true;
            continue;
        }
        // Each name here needs its own branch below: one without would reach the final else and be
        // stored as the timing file.
        static const char* const takesValue[] = {"--fps", "--size", "--frames", "--at", "--from",
                                                 "--to", "--audio", "--video", "--timing", "--memory",
                                                 "--draw-setups"};
        bool known = false;
        for (const char* n : takesValue) known = known || name == n;
        if (!known) return fail("unknown option '" + name + "'");
        if (i + 1 >= args.size()) return fail(name + " needs a value");
        // The next argument is taken as the value whatever it looks like, even when it begins with
        // dashes. The increment makes the loop skip it.
        const std::string& value = args[++i];
        if (name == "--fps") {
            if (!ParsePositiveInt(value, 1000, &o.fps)) return fail("--fps takes a whole number from 1 to 1000, not '" + value + "'");
        } else if (name == "--size") {
            if (!ParseSize(value, &o.width, &o.height))
                return fail("--size takes WIDTHxHEIGHT, each from 1 to 8192, not '" + value + "'");
        } else if (name == "--frames") {
            if (value.empty()) return fail("--frames needs a folder");
            o.framesDir = value;
        } else if (name == "--at") {
            // A repeated --at replaces the earlier list, just as the last of any other repeated
            // option wins.
            o.atSeconds.clear();
            size_t start = 0;
            for (;;) {
                // For "1,2.5" the first round takes "1" and moves start to 2; the second finds no
                // comma, takes "2.5" and stops. A doubled or trailing comma yields an empty item,
                // which ParseSeconds refuses.
                size_t comma = value.find(',', start);
                std::string item = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                double s = 0;
                if (!ParseSeconds(item, &s))
                    return fail("--at takes demo seconds (0 or more) separated by commas, not '" + item + "'");
                o.atSeconds.push_back(s);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (name == "--from") {
            if (!ParseSeconds(value, &o.fromSeconds)) return fail("--from takes demo seconds (0 or more), not '" + value + "'");
            haveFrom = true;
        } else if (name == "--to") {
            double s = 0;
            if (!ParseSeconds(value, &s)) return fail("--to takes demo seconds (0 or more), not '" + value + "'");
            o.toSeconds = s;
        } else if (value.empty()) {
            // Tested before the file options so that they share it: an empty name would otherwise
            // look like an option not given.
            return fail(name + " needs a file name");
        } else if (name == "--audio") {
            o.audioFile = value;
        } else if (name == "--video") {
            o.videoFile = value;
        } else if (name == "--memory") {
            o.memoryFile = value;
        } else if (name == "--draw-setups") {
            o.drawSetupsFile = value;
        } else {
            o.timingFile = value;
        }
    }
    // These tests wait until all arguments are read, so the order of options does not matter.
    // Equal --from and --to are allowed.
    if (!o.atSeconds.empty() && o.framesDir.empty()) return fail("--at chooses frames: it needs --frames");
    if (haveFrom && o.toSeconds && o.fromSeconds > *o.toSeconds) return fail("--from is after --to");
    *options = o;
    return ParseResult::Run;
}

// 0.05 s at 30 fps is 1.5 frames, which gives frame 2 here and frame 1 in LastFrameAtOrBefore.
int64_t FirstFrameAtOrAfter(double seconds, int fps) { return int64_t(std::ceil(seconds * fps - 1e-6)); }

int64_t LastFrameAtOrBefore(double seconds, int fps) { return int64_t(std::floor(seconds * fps + 1e-6)); }

// Multiplying before dividing drops only the final fraction, so no error builds up: at 30 fps
// frames 1, 2 and 3 give 33, 66 and 100 ms.
int64_t FrameMs(int64_t frame, int fps) { return frame * 1000 / fps; }

int64_t SeekFrame(const CaptureOptions& options)
{
    // --from takes precedence over --at: 2.5 s at 30 fps seeks to frame 75 whatever --at holds. A
    // --from of 0 falls through to the next test.
    if (options.fromSeconds > 0) return FirstFrameAtOrAfter(options.fromSeconds, options.fps);
    if (options.atSeconds.size() == 1) return FirstFrameAtOrAfter(options.atSeconds.front(), options.fps);
    return 0;
}

}  // namespace capture
