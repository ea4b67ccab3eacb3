// A private virtual X server (Xvfb) for the tests that need a real window; no server when Xvfb is missing.
#pragma once

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/clock.h"

class VirtualDisplay {
public:
    // Starts a 1024x768 server on the first free display number from `first`.
    explicit VirtualDisplay(int first)
    {
        if (::access("/usr/bin/Xvfb", X_OK) != 0) return;
        for (int n = first; n < first + 100 && name_.empty(); ++n) {
            std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            struct stat st{};
            if (::stat(socket.c_str(), &st) == 0) continue;  // taken
            pid_t pid = ::fork();
            if (pid == 0) {
                int null = ::open("/dev/null", O_RDWR);
                ::dup2(null, STDOUT_FILENO);
                ::dup2(null, STDERR_FILENO);
                std::string display = ":" + std::to_string(n);
                ::execl("/usr/bin/Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                        (char*)nullptr);
                ::_exit(127);
            }
            for (int i = 0; i < 100 && name_.empty(); ++i) {  // up to 5 s for the server to come up
                if (::stat(socket.c_str(), &st) == 0)
                    name_ = ":" + std::to_string(n);
                else if (::waitpid(pid, nullptr, WNOHANG) == pid)
                    break;  // it gave up (the number was taken after all)
                else
                    Sleep(50);
            }
            if (name_.empty()) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            } else {
                pid_ = pid;
            }
        }
    }
    ~VirtualDisplay()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // ":N", or empty when no server runs.
    const std::string& Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};
