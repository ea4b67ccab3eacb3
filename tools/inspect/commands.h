// vorn-inspect's command table.
//
// Every command lives in its own source file and adds itself to the table with a
// CommandRegistration at namespace scope, so a new command is a new file and nothing
// else changes. main.cpp finds the command named by the first argument, answers --help,
// and hands the remaining arguments to the command.
//
// Exit codes, for every command: 0 done, 1 the input could not be read or used (the
// reason on standard error), 2 wrong arguments (usage on standard error).
#pragma once

#include <string>
#include <vector>

namespace inspect {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct Command {
    const char* name;     // the word on the command line, e.g. "config"
    const char* synopsis; // arguments after the name, e.g. "FILE"
    const char* summary;  // one line for the tool's --help
    const char* details;  // the command's --help text after its usage line
    // Runs the command with the arguments after its name (never containing --help).
    // Returns the exit code; wrong arguments return kExitUsage after printing nothing:
    // the caller prints the usage.
    int (*run)(const std::vector<std::string>& args);
};

// The registered commands, in registration order.
std::vector<Command>& Commands();

struct CommandRegistration {
    explicit CommandRegistration(const Command& command) { Commands().push_back(command); }
};

}  // namespace inspect
