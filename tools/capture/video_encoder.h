// The video of a capture, made by the ffmpeg program.
//
// What it does: FindProgram looks a program up on PATH. VideoEncoder starts ffmpeg on the first frame and pipes
// every frame to it raw (32-bit BGRA, the back buffer's bytes), which it encodes as H.264 (yuv420p) into a
// video-only file beside the output. Finish closes the pipe, waits for ffmpeg, then runs it once more to put the
// video and the soundtrack (a WAV file, its first `audioOffsetSeconds` skipped) together as H.264 + AAC in MP4,
// and removes the video-only file.
// What it does not: no encoder settings of its own beyond quality 18 and the preset below; odd sizes are padded
// by one pixel to the even size H.264 in 4:2:0 needs.
// How it fails: a missing ffmpeg is the caller's to check first (FindProgram). ffmpeg failing, or dying while
// frames are piped, makes Frame or Finish return false with a reason; what ffmpeg printed is on standard error.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace capture {

// x264's preset, chosen by measurement (tools/capture/encoder_presets.sh, two seconds of each part at quality 18):
// the fastest whose frames keep a structural similarity (ffmpeg's ssim, "All") of at least 0.98 with those of
// "medium" in every part. At 640x480 it took 44 % of medium's processor time, its worst part (the hall) at 0.986,
// in files twice medium's size; "ultrafast" fell to 0.978 there, "veryfast" took 53 % at 0.984.
constexpr const char* VideoPreset = "superfast";

// The full path of an executable named `name` in one of PATH's folders, or "".
std::string FindProgram(const std::string& name);

class VideoEncoder {
public:
    VideoEncoder(std::string ffmpeg, std::string output, int fps) : ffmpeg(std::move(ffmpeg)), output(std::move(output)), fps(fps) {}
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // One frame of width x height packed ARGB pixels, top row first; every frame must have the first one's size.
    bool Frame(const uint32_t* argb, uint32_t width, uint32_t height, std::string* reason);
    // Ends the video and muxes the soundtrack in; with no frame at all nothing is written and it fails.
    bool Finish(const std::string& wavFile, double audioOffsetSeconds, std::string* reason);

private:
    bool Start(uint32_t width, uint32_t height, std::string* reason);
    bool EndPipe(std::string* reason);

    std::string ffmpeg;
    std::string output;
    std::string videoOnly;  // the encoded frames before the soundtrack joins them
    int fps;
    bool started = false;  // ffmpeg has been started (it is started once, on the first frame)
    pid_t child = -1;
    int pipeFd = -1;
    uint32_t width = 0, height = 0;
    int64_t frames = 0;
};

}  // namespace capture
