// The command line of `vorn`: where the show starts, and whether it loops a part.
//
//   --from S      start at demo second S (a decimal number from 0 to below the end of the timeline)
//   --part NAME   start at the start of that part and loop it (L stops the loop): opening, hall, graveyard, tunnel,
//                 hell, candle or finale
//   --help        the usage and the keys, on standard output
// With no options the show is exactly the show without them. An option may be given once; --from and --part
// exclude each other.
// What it does: ParseShowOptions reads the arguments (without the program's name) into a ShowOptions record and
// checks them on their own; nothing else is touched, so the caller can refuse bad options before any window opens.
// PartName and PartIndexOfName are the names the command line and the overlay give the timeline's parts.
// How it fails: a bad option gives ShowOptionsResult::Usage with one line saying what is wrong; the show prints it
// with the usage line on standard error and exits with ExitBadOptions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ShowOptions {
    int64_t fromMs = 0;    // demo ms to start at; 0: the start
    int loopPart = -1;     // index in the timeline of the part to start at and loop; -1: none
};

enum class ShowOptionsResult { Run, Help, Usage };

constexpr int ExitBadOptions = 2;

ShowOptionsResult ParseShowOptions(const std::vector<std::string>& args, ShowOptions* options, std::string* error);

// The usage line, and the help text that follows it for --help (options and keys).
extern const char* const ShowUsageLine;
extern const char* const ShowHelpText;

// The name of the timeline's part `index` in lower case ("opening" ... "finale"); "" for an index out of range.
const char* PartName(int index);
// The timeline index of a part name (exact, lower case); -1 for none.
int PartIndexOfName(const std::string& name);
// The end of the timeline: the latest end of a part's window, demo ms.
int64_t TimelineEndMs();
