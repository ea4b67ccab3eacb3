// vorn-inspect: prints what the engine reads, one command per kind of input.
//
//   vorn-inspect --help
//   vorn-inspect COMMAND --help
//   vorn-inspect COMMAND ARGS...
//
// The commands come from the table in commands.h; this file only dispatches.
#include "tools/inspect/commands.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace inspect {

std::vector<Command>& Commands() {
    static std::vector<Command> commands;
    return commands;
}

}  // namespace inspect

namespace {

using inspect::Command;

std::vector<Command> SortedCommands() {
    std::vector<Command> commands = inspect::Commands();
    std::sort(commands.begin(), commands.end(),
              [](const Command& a, const Command& b) { return std::string(a.name) < b.name; });
    return commands;
}

void PrintToolUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: vorn-inspect COMMAND ARGS...\n"
                 "       vorn-inspect COMMAND --help\n"
                 "Prints what the engine reads from a file.\n\ncommands:\n");
    for (const Command& c : SortedCommands())
        std::fprintf(out, "  %-8s %-12s %s\n", c.name, c.synopsis, c.summary);
}

void PrintCommandUsage(std::FILE* out, const Command& c) {
    std::fprintf(out, "usage: vorn-inspect %s %s\n", c.name, c.synopsis);
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintToolUsage(stderr);
        return inspect::kExitUsage;
    }
    if (IsHelp(args[0])) {
        PrintToolUsage(stdout);
        return inspect::kExitOk;
    }

    const std::vector<Command>& commands = inspect::Commands();
    const auto found = std::find_if(commands.begin(), commands.end(),
                                    [&](const Command& c) { return args[0] == c.name; });
    if (found == commands.end()) {
        std::fprintf(stderr, "vorn-inspect: unknown command '%s'\n", args[0].c_str());
        PrintToolUsage(stderr);
        return inspect::kExitUsage;
    }

    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (std::any_of(rest.begin(), rest.end(), IsHelp)) {
        PrintCommandUsage(stdout, *found);
        std::fprintf(stdout, "%s\n", found->details);
        return inspect::kExitOk;
    }

    int code;
    try {
        code = found->run(rest);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorn-inspect %s: %s\n", found->name, e.what());
        return inspect::kExitFailed;
    }
    if (code == inspect::kExitUsage) PrintCommandUsage(stderr, *found);
    // A reader of the output must not take a cut-off answer (a full disk, a closed pipe)
    // for a whole one.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "vorn-inspect %s: the output could not be written\n", found->name);
        if (code == inspect::kExitOk) code = inspect::kExitFailed;
    }
    return code;
}
