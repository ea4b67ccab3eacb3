/*
 * Runs vorn-capture as a child process, gathers its two output streams and exit status, and works
 * out the figures that tests compare. VORN_SHOW_DIR gives the program path, while the child works
 * in the folder the caller passes. The frame count parsed from its stderr can be held against the
 * one computed from the demo timeline. WAV files are unpacked by a small chunk reader.
 */
#include "tests/tools/capture/run_capture.h"

#include "demo/parts/finale_part.h"
#include "demo/startup.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace capturetest {

std::string ShowDir()
{
    const char* dir = std::getenv("VORN_SHOW_DIR");
    return dir ? dir : "";
}

std::string CapturePath() { return ShowDir().empty() ? "" : ShowDir() + "/vorn-capture"; }

ToolRun RunCapture(const std::vector<std::string>& args, const std::string& folder,
               const std::vector<std::pair<std::string, std::string>>& env)
{
    ToolRun result;
    const std::string program = CapturePath();
    int outPipe[2], errPipe[2];
    if (program.empty() || ::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) return result;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
        // _exit leaves without flushing stdio buffers copied from the parent; 126 marks a failed
        // chdir, 127 a failed exec.
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::setenv("VORN_HEADLESS", "1", 1);
        for (const auto& [name, value] : env) {
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // Both pipes are drained together: reading one to its end first could leave the child blocked
    // on the other once that is full. End of file arrives only because the parent has closed its
    // own write ends.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buffer[4096];
    while (open > 0 && ::poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            // A closed pipe with nothing left may report POLLHUP alone; the read then returns 0
            // and retires it. poll ignores entries whose fd is negative.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, size_t(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    // After a failed fork pid is -1, which waitpid would take as any child; the guard leaves
    // exitCode at -1, as does death by a signal.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

std::string ScratchFolder(const std::string& name)
{
    // The pid keeps test processes apart; using a name again within one process wipes the earlier
    // folder.
    fs::path dir = fs::path(testing::TempDir()) / ("vorn_capture_" + std::to_string(::getpid()) + "_" + name);
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    return dir.string();
}

void Tidy(const std::string& folder)
{
    if (testing::Test::HasFailure()) return;
    std::error_code ec;
    fs::remove_all(folder, ec);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

// Little-endian: the bytes 0x10 0x02 give 0x0210, or 528. The uint8_t cast stops a negative char
// from spreading its sign bits.
uint32_t Le(const std::string& b, size_t at, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
    return v;
}

}  // namespace

bool ReadWav(const std::string& path, Wav* wav)
{
    const std::string b = ReadFile(path);
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return false;
    size_t at = 12;
    bool haveFormat = false;
    while (at + 8 <= b.size()) {
        const std::string id = b.substr(at, 4);
        const uint32_t size = Le(b, at + 4, 4);
        const size_t body = at + 8;
        if (body + size > b.size()) return false;
        if (id == "fmt ") {
            if (Le(b, body, 2) != 1) return false;  // PCM only
            wav->channels = int(Le(b, body + 2, 2));
            wav->rate = int(Le(b, body + 4, 4));
            wav->bits = int(Le(b, body + 14, 2));
            haveFormat = true;
        } else if (id == "data" && haveFormat && wav->bits == 16) {
            wav->samples.resize(size / 2);
            for (size_t i = 0; i < wav->samples.size(); ++i) wav->samples[i] = int16_t(Le(b, body + 2 * i, 2));
            return true;
        }
        // Chunks start at even offsets, so a body of 5 bytes is followed by one pad byte.
        at = body + size + (size & 1);
    }
    return false;
}

int64_t FramesDrawn(const ToolRun& run)
{
    const std::string key = "vorn-capture: ";
    std::istringstream lines(run.err);
    for (std::string l; std::getline(lines, l);) {
        long long n = 0;
        if (l.rfind(key, 0) == 0 && std::sscanf(l.c_str() + key.size(), "%lld frames", &n) == 1) return n;
    }
    return -1;
}

int64_t FramesOfTheWholeShow(int fps)
{
    const TimelineEntry& last = Timeline[PartCount - 1];
    // The 1e-9 absorbs rounding error that would push a start lying exactly on a frame to the next
    // one. At 5 fps a start of 10100 ms is 50.5, so frame 51.
    const int64_t lastPartFrame = int64_t(std::ceil(last.startMs / 1000.0 * fps - 1e-9));
    // Counts on to the first frame past the fade. If FadeMs is 1500 at 5 fps, offset 7 is 1400 ms
    // and goes on, offset 8 is 1600 ms and stops.
    int64_t frame = lastPartFrame;
    while ((frame - lastPartFrame) * 1000 / fps <= int64_t(FinalePart::FadeMs)) ++frame;
    return frame + 1;
}

}  // namespace capturetest
