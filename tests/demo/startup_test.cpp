// The built show run as a program from a scratch folder: the "Fatal Error" paths and, when a virtual X server is
// available, a run that reaches the message loop and ends cleanly with exit code 0.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/os/clock.h"
#include "tests/demo/virtual_display.h"

namespace fs = std::filesystem;

namespace {

std::string ShowProgram()
{
    const char* dir = std::getenv("VORN_SHOW_DIR");
    std::string path = dir ? std::string(dir) + "/vorn" : "";
    return !path.empty() && ::access(path.c_str(), X_OK) == 0 ? path : "";
}

struct RunResult {
    int exitCode = -1;     // -1: killed or did not exit normally
    std::string errors;    // standard error
    bool timedOut = false;
};

// Runs the show in `folder` with the given environment changes; after `signalAfterMs` (if not negative) sends it
// SIGTERM; gives up and kills it after `limitMs`.
RunResult RunShow(const std::string& program, const std::string& folder,
                  const std::vector<std::pair<std::string, std::string>>& env, int signalAfterMs, int limitMs)
{
    RunResult result;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return result;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        for (auto& [k, v] : env) {
            if (v.empty())
                ::unsetenv(k.c_str());
            else
                ::setenv(k.c_str(), v.c_str(), 1);
        }
        ::execl(program.c_str(), program.c_str(), (char*)nullptr);
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    int64_t start = QueryPerformanceCounter();
    bool signalled = false;
    int status = 0;
    for (;;) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) result.errors.append(buf, size_t(n));
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
        int64_t ms = (QueryPerformanceCounter() - start) / 1000000;
        if (!signalled && signalAfterMs >= 0 && ms >= signalAfterMs) {
            ::kill(pid, SIGTERM);
            signalled = true;
        }
        if (ms > limitMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        ::poll(&p, 1, 20);
    }
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) result.errors.append(buf, size_t(n));
    ::close(pipeFds[0]);
    if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

class ShowRunTest : public testing::Test {
protected:
    std::string program = ShowProgram();
    fs::path folder;
    void SetUp() override
    {
        if (program.empty()) GTEST_SKIP() << "the show is not built (VORN_SHOW_DIR unset)";
        folder = fs::path(testing::TempDir()) / ("vorn_show_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!folder.empty()) fs::remove_all(folder, ec);
    }
    void WriteConfig()
    {
        const char* source = std::getenv("VORN_SOURCE_DIR");
        ASSERT_NE(source, nullptr);
        fs::copy_file(fs::path(source) / "config/ve3dinit.conf", folder / "ve3dinit.conf");
    }
};

const char* const Prefix = "Fatal Error: An error occured while initializing the 3D Engine\nReason: ";

TEST_F(ShowRunTest, MissingConfigurationIsAFatalErrorWithExitCodeZero)
{
    RunResult r = RunShow(program, folder.string(), {{"VORN_HEADLESS", "1"}}, -1, 60000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.errors.find(std::string(Prefix) + "Could not open configuration file\n"), std::string::npos)
        << r.errors;
}

TEST_F(ShowRunTest, WithoutADisplayTheShowDoesNotRunUnseen)
{
    WriteConfig();
    RunResult r = RunShow(program, folder.string(),
                          {{"VORN_HEADLESS", "1"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}},
                          -1, 60000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.errors.find(std::string(Prefix) + "No window to show the 3D Engine in\n"), std::string::npos)
        << r.errors;
}

// A resolution that the display offers in no mode: the engine's own reason in the box, exit code 0, no loop.
TEST_F(ShowRunTest, UnsupportedDisplayModeIsAFatalErrorWithExitCodeZero)
{
    WriteConfig();
    {
        std::ifstream in(folder / "ve3dinit.conf");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t at = text.find("resolution = 800x600");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 20, "resolution = 12345x6789");
        std::ofstream(folder / "ve3dinit.conf", std::ios::trunc) << text;
    }
    VirtualDisplay server;
    const std::string& display = server.Name();
    if (display.empty()) GTEST_SKIP() << "no Xvfb";
    RunResult r = RunShow(program, folder.string(),
                          {{"VORN_HEADLESS", "1"}, {"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}}, -1, 60000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.errors.find(std::string(Prefix) + "Requested video mode parameters not available\n"),
              std::string::npos)
        << r.errors;
}

// A configuration file that is empty or cut short leaves the fields it no longer sets at zero, and the engine
// refuses them with its own reason: the box, exit code 0, no loop.
TEST_F(ShowRunTest, EmptyOrCutConfigurationIsAFatalErrorWithExitCodeZero)
{
    struct Case {
        const char* what;
        std::string text;
        const char* reason;  // nullptr: any reason
    };
    WriteConfig();
    std::string shipped;
    {
        std::ifstream in(folder / "ve3dinit.conf");
        shipped.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t afterResolution = shipped.find('\n', shipped.find("resolution = ")) + 1;
    ASSERT_NE(afterResolution, 0u);
    const Case cases[] = {
        {"empty", "", "Requested video mode parameters not available"},
        {"comments only", "; nothing but a comment\n", "Requested video mode parameters not available"},
        {"cut after the resolution line, before the device", shipped.substr(0, afterResolution), nullptr},
        {"cut inside the resolution value", shipped.substr(0, afterResolution - 4), nullptr},
    };
    VirtualDisplay server;
    const std::string& display = server.Name();
    if (display.empty()) GTEST_SKIP() << "no Xvfb";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(folder / "ve3dinit.conf", std::ios::trunc) << c.text;
        RunResult r = RunShow(program, folder.string(),
                              {{"VORN_HEADLESS", "1"}, {"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}}, -1, 60000);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 0);
        const std::string expected = std::string(Prefix) + (c.reason ? c.reason : "");
        EXPECT_NE(r.errors.find(expected), std::string::npos) << r.errors;
    }
}

// On a virtual X server the show starts (no data: no pictures, no parts, no song), runs its message loop, and a
// termination request takes the close path: exit code 0, no fatal error.
TEST_F(ShowRunTest, OnAVirtualDisplayTheShowRunsAndClosesCleanly)
{
    WriteConfig();
    VirtualDisplay server;
    const std::string& display = server.Name();
    if (display.empty()) GTEST_SKIP() << "no Xvfb";
    RunResult r = RunShow(program, folder.string(),
                          {{"VORN_HEADLESS", "1"}, {"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}}, 4000, 60000);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    EXPECT_EQ(r.errors.find("Fatal Error"), std::string::npos) << r.errors;
}

}  // namespace
