/*
 * Starts a program with its two output streams on pipes, gathers both until they close, then
 * collects the exit status. The steps depend on their order: the argument list is ready before the
 * fork, and the output is drained before the wait.
 */
#include "tests/tools/inspect/run_tool.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

std::string InspectPath() {
    const char* dir = std::getenv("VORN_SHOW_DIR");
    return dir ? std::string(dir) + "/vorn-inspect" : std::string();
}

ToolResult RunTool(const std::string& program, const std::vector<std::string>& args) {
    ToolResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return result;

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        close(outPipe[1]);
        close(errPipe[1]);
        execv(program.c_str(), argv.data());
        // Reached when execv fails. _exit leaves without running the exit handlers or flushing the
        // stream buffers copied from the parent.
        _exit(127);
    }
    // While the parent held these write ends open, the reads below would never see the end of the
    // output.
    close(outPipe[1]);
    close(errPipe[1]);

    // Drain both pipes together so neither can fill up and stall the child.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buffer[4096];
    while (open > 0 && poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may report POLLHUP without POLLIN; the read then returns 0 and the
            // pipe is retired.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll skips entries with a negative descriptor.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}
