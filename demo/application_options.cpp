/*
 * Turns the command-line arguments into a start time and an optional part to loop. Part names and
 * the upper time limit are derived from the Timeline table, so parsing follows its rows. The
 * arguments are read left to right into a local record, which reaches the caller only when
 * everything has passed; the first error ends the parse with a message.
 */
#include "demo/application_options.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "demo/application.h"
#include "demo/startup.h"

const char* const ShowUsageLine = "usage: vorn [--from S | --part NAME] [--help]";

// The part names and the last second are written out by hand here, while the parser derives its
// own from Timeline; a change to that table has to be repeated in this text.
const char* const ShowHelpText =
    "Plays The Vorn Rizor from the show folder (the current folder): ve3dinit.conf and data/ are read there.\n"
    "\n"
    "  --from S      start at demo second S (0 to 209.999)\n"
    "  --part NAME   start at a part and loop it: opening, hall, graveyard, tunnel, hell, candle or finale\n"
    "  --help        this text\n"
    "\n"
    "Keys while the show runs:\n"
    "  Escape        end the show\n"
    "  Space         pause and resume (the picture holds, the music stops)\n"
    "  Left, Right   back and forward 5 seconds\n"
    "  Page Up/Down  to the start of the previous / next part\n"
    "  Home          from the start again\n"
    "  L             loop the part that is playing, until L again\n"
    "  F1            the overlay: demo time, part, frames per second and a graph of frame times\n"
    "  F11           full screen on and off\n"
    "  F12           the frame as screenshots/vorn-NNNNNN.png (NNNNNN: demo milliseconds)\n"
    "  right-button drag, wheel   turn and move the running part's camera (also while paused)\n"
    "\n"
    "Bad options exit 2 before any window opens.\n";

namespace {

// The part's name: its class's name without "Part", in lower case ("HallPart" -> "hall"), made once.
struct PartNames {
    std::string names[PartCount];
    PartNames()
    {
        for (int i = 0; i < PartCount; ++i) {
            // A row without a part name gets an empty string, which PartIndexOfName never matches.
            std::string name = Timeline[i].part ? Timeline[i].part : "";
            // The size test keeps a name that is just "Part" from being cut to nothing.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, "Part") == 0) name.resize(name.size() - 4);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            names[i] = name;
        }
    }
};

const PartNames& Names()
{
    // Built on the first call and kept until the program exits, so the pointers PartName hands out
    // stay valid.
    static const PartNames names;
    return names;
}

// Demo seconds as the command line gives them: a plain decimal number, the whole text of it.
bool ParseSeconds(const std::string& text, double* seconds)
{
    // strtod would also accept leading blanks, a sign, "inf" or "nan"; requiring a digit or a
    // point first keeps them out.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // look like a failure.
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value)) return false;
    *seconds = value;
    return true;
}

std::string AllPartNames()
{
    std::string all;
    for (int i = 0; i < PartCount; ++i) all += std::string(i ? ", " : "") + PartName(i);
    return all;
}

}  // namespace

const char* PartName(int index) { return index >= 0 && index < PartCount ? Names().names[index].c_str() : ""; }

int PartIndexOfName(const std::string& name)
{
    for (int i = 0; i < PartCount; ++i)
        if (!name.empty() && name == Names().names[i]) return i;
    return -1;
}

int64_t TimelineEndMs()
{
    int64_t end = 0;
    // Widened before the addition, so the sum is made in 64 bits. The maximum is taken because
    // rows may overlap or end out of order.
    for (const TimelineEntry& row : Timeline) end = std::max<int64_t>(end, int64_t(row.startMs) + row.durationMs);
    return end;
}

ShowOptionsResult ParseShowOptions(const std::vector<std::string>& args, ShowOptions* options, std::string* error)
{
    ShowOptions o;
    bool haveFrom = false, havePart = false;
    auto fail = [&](const std::string& why) {
        *error = why;
        return ShowOptionsResult::Usage;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        // Help wins at once: later arguments are not looked at, but an error before it is reported
        // first.
        if (name == "--help" || name == "-h") return ShowOptionsResult::Help;
        if (name != "--from" && name != "--part") return fail("unknown option '" + name + "'");
        if (i + 1 >= args.size()) return fail(name + " needs a value");
        // The next argument is taken as the value whatever it looks like: in "--from --part",
        // "--part" is read as the seconds and refused.
        const std::string& value = args[++i];
        if (name == "--from") {
            if (haveFrom) return fail("--from is given twice");
            const int64_t endMs = TimelineEndMs();
            double seconds = 0;
            // The limit is tested on the rounded milliseconds that get stored: with an end of
            // 210000, 209.9996 rounds to 210000 and is refused, while 209.9994 gives 209999 and
            // passes.
            if (!ParseSeconds(value, &seconds) || seconds < 0 || std::llround(seconds * 1000.0) >= endMs) {
                char range[64];
                std::snprintf(range, sizeof range, "from 0 to below %.0f", double(endMs) / 1000.0);
                return fail("--from takes demo seconds " + std::string(range) + ", not '" + value + "'");
            }
            o.fromMs = std::llround(seconds * 1000.0);
            haveFrom = true;
        } else {
            if (havePart) return fail("--part is given twice");
            const int index = PartIndexOfName(value);
            if (index < 0) return fail("--part takes a part's name (" + AllPartNames() + "), not '" + value + "'");
            o.loopPart = index;
            o.fromMs = Timeline[index].startMs;
            havePart = true;
        }
    }
    // Tested after the loop, so the order of the two options does not matter.
    if (haveFrom && havePart) return fail("--from and --part cannot be used together");
    *options = o;
    return ShowOptionsResult::Run;
}
