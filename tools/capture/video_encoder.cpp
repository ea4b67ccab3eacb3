/*
 * Frames travel through a pipe to a forked ffmpeg, tracked by pipeFd and child, which are -1 when
 * there is none. Frame starts it through Start on the first call, and EndPipe closes the pipe
 * before it waits, since ffmpeg encodes until its input ends. Finish then runs the second ffmpeg
 * with the same Spawn and Wait. The destructor cleans up whatever a capture that did not reach
 * Finish leaves behind.
 */
#include "tools/capture/video_encoder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace capture {

std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::string list = path;
    size_t start = 0;
    for (;;) {
        size_t colon = list.find(':', start);
        std::string dir = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // An empty entry in PATH means the current folder: "/usr/bin::/opt" tries "./" second.
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + name;
        struct stat st {};
        // Folders can pass the X_OK test as well, so the regular file test is needed.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos) return "";
        start = colon + 1;
    }
}

namespace {

// Runs argv[0] with stdin from `stdinFd` (or /dev/null when -1); returns the child's pid or -1.
pid_t Spawn(const std::vector<std::string>& args, int stdinFd, int closeInChild)
{
    // The pointers borrow the strings in args, which outlive the call to execv.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        // A process group of its own: Ctrl+C at the terminal is for the capture, which then ends the video itself.
        ::setpgid(0, 0);
        if (stdinFd >= 0) {
            ::dup2(stdinFd, 0);
            ::close(stdinFd);
        } else {
            // Without this the child would share the capture's standard input and could read from
            // the terminal.
            int null = ::open("/dev/null", O_RDONLY);
            if (null >= 0) ::dup2(null, 0);
        }
        // A child that kept the write end of the pipe it reads would never see the end of its
        // input.
        if (closeInChild >= 0) ::close(closeInChild);
        ::execv(argv[0], argv.data());
        // execv returns only when it fails; status 127 then makes Wait report failure.
        std::fprintf(stderr, "vorn-capture: cannot run %s\n", argv[0]);
        ::_exit(127);
    }
    return pid;
}

bool Wait(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    // A child ended by a signal counts as failed, as does one with a nonzero status.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

VideoEncoder::~VideoEncoder()
{
    // Closing comes before waiting, or ffmpeg would wait for more frames while this waits for
    // ffmpeg.
    if (pipeFd >= 0) ::close(pipeFd);
    if (child > 0) Wait(child);
    if (!videoOnly.empty()) std::remove(videoOnly.c_str());
}

bool VideoEncoder::Start(uint32_t w, uint32_t h, std::string* reason)
{
    // Set before anything can fail, so a failed start is not tried again: the next Frame finds no
    // pipe and says so.
    started = true;
    width = w;
    height = h;
    videoOnly = output + ".video.mp4";
    int fds[2];
    if (::pipe(fds) != 0) {
        *reason = "no pipe to ffmpeg";
        return false;
    }
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    child = Spawn({ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra",
                   "-video_size", size, "-framerate", std::to_string(fps), "-i", "-",
                   "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2", "-c:v", "libx264", "-preset", VideoPreset, "-crf", "18",
                   "-pix_fmt", "yuv420p", "-f", "mp4", videoOnly},
                  fds[0], fds[1]);
    ::close(fds[0]);
    if (child < 0) {
        ::close(fds[1]);
        *reason = "cannot start " + ffmpeg;
        return false;
    }
    pipeFd = fds[1];
    return true;
}

bool VideoEncoder::Frame(const uint32_t* argb, uint32_t w, uint32_t h, std::string* reason)
{
    if (!started && !Start(w, h, reason)) return false;
    if (pipeFd < 0) {
        *reason = "ffmpeg is no longer taking frames";
        return false;
    }
    // Raw video has no frame headers, so a frame of another size would shift all the pixels after
    // it.
    if (w != width || h != height) {
        *reason = "a frame of another size";
        return false;
    }
    // Packed ARGB words in memory are the bytes B, G, R, A on this little-endian machine: ffmpeg's "bgra".
    const char* p = reinterpret_cast<const char*>(argb);
    // Widening before the product avoids 32-bit overflow; 640x480 gives 1228800 bytes.
    size_t left = size_t(w) * h * 4;
    // A write may take only part of a frame, so the loop goes on from where it stopped.
    while (left > 0) {
        ssize_t n = ::write(pipeFd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *reason = "ffmpeg stopped taking frames";
            // The reason is already set, so EndPipe keeps it and just closes the pipe and collects
            // the child.
            EndPipe(reason);
            return false;
        }
        p += n;
        left -= size_t(n);
    }
    ++frames;
    return true;
}

bool VideoEncoder::EndPipe(std::string* reason)
{
    if (pipeFd >= 0) ::close(pipeFd);
    pipeFd = -1;
    bool ok = child > 0 && Wait(child);
    // Forgetting the pid keeps the destructor from waiting for the same child again.
    child = -1;
    if (!ok && reason && reason->empty()) *reason = "ffmpeg failed to encode the frames";
    return ok;
}

bool VideoEncoder::Finish(const std::string& wavFile, double audioOffsetSeconds, std::string* reason)
{
    if (frames == 0) {
        *reason = "no frame to put in the video";
        return false;
    }
    if (!EndPipe(reason)) return false;
    char offset[32];
    // An offset placed before an input applies to that input alone, here the WAV file.
    std::snprintf(offset, sizeof offset, "%.6f", audioOffsetSeconds);
    pid_t mux = Spawn({ffmpeg, "-hide_banner", "-loglevel", "error", "-y", "-i", videoOnly, "-ss", offset, "-i",
                       wavFile, "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy", "-c:a", "aac", "-b:a", "192k",
                       "-movflags", "+faststart", output},
                      -1, -1);
    bool ok = mux > 0 && Wait(mux);
    std::remove(videoOnly.c_str());
    // The file is gone whether or not the muxing worked; an empty name tells the destructor so.
    videoOnly.clear();
    if (!ok) *reason = "ffmpeg failed to put the video and the soundtrack together in " + output;
    return ok;
}

}  // namespace capture
