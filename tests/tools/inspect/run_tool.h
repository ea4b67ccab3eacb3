// Runs the built vorn-inspect and collects what it prints and its exit code.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

struct ToolResult {
    int exitCode = -1;  // the process's exit status, or -1 when it did not exit normally
    std::string out;    // everything written to standard output
    std::string err;    // everything written to standard error
};

// The vorn-inspect program in the show folder ($VORN_SHOW_DIR), or "" when unknown.
std::string InspectPath();

// Runs `program` with `args` (no shell), waits for it and returns its output.
ToolResult RunTool(const std::string& program, const std::vector<std::string>& args);
