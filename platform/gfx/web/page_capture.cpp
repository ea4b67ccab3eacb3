// The page's capture: frames of the show at chosen instants, handed to the page, on a virtual clock.
//
// What it does: the page calls vorn_page_capture("5,20.5,90", fps) before the program's main runs (the page's
// ?capture=S,S,... and &fps=N). From then on the performance counter is a virtual clock, as in vorn-capture: it
// stands still while the program starts up and moves on by exactly 1/fps of a second after each frame of the show
// is presented, so show frame n is drawn at n/fps seconds of demo time. A present is a frame of the show when the
// frame loop is past start-up (platform/os/frame_loop.h). At each chosen instant (the first frame at or after it)
// the back buffer is read and handed to the page's Module.onCaptureFrame(seconds, width, height, rgba), rows top
// to bottom; after the last one the show's window is closed the way Escape closes it, so the show shuts down as
// usual.
// What it does not: the music plays on the page's clock meanwhile; the capture keeps no files.
// How it fails: bad instants are skipped (the page says which it asked for); a frame that cannot be read is handed
// over with no pixels (width and height 0).
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/present_observer.h"
#include "platform/os/clock.h"
#include "platform/os/frame_loop.h"
#include "platform/os/messages.h"
#include "platform/os/window_internal.h"

namespace {

EM_JS(void, HandFrameToPage, (double seconds, int width, int height, const std::uint8_t* rgba), {
    if (!Module['onCaptureFrame']) return;
    var pixels = HEAPU8.slice(rgba, rgba + width * height * 4);
    Module['onCaptureFrame'](seconds, width, height, pixels);
});

class PageCapture final : public CounterSource, public gfx::PresentObserver {
public:
    PageCapture(std::vector<std::int64_t> frames, int fps) : atFrames(std::move(frames)), fps(fps) {}

    std::int64_t Counter() override { return count; }
    std::int64_t Frequency() override { return std::int64_t(fps) * CountsPerFrame; }

    void Presented(gfx::GraphicsDevice& device) override
    {
        if (CurrentFramePhase() != FramePhase::Showing || closing) return;
        const std::int64_t frame = showFrames++;
        count += CountsPerFrame;
        if (std::binary_search(atFrames.begin(), atFrames.end(), frame)) Hand(device, frame);
        if (frame >= atFrames.back()) {
            closing = true;
            ForEachScreenWindow([](WindowHandle window) { PostMessage(window, Msg::Close, 0, 0); });
        }
    }

private:
    static constexpr std::int64_t CountsPerFrame = 1000000;

    void Hand(gfx::GraphicsDevice& device, std::int64_t frame)
    {
        std::uint32_t width = 0, height = 0;
        if (device.ReadBackBuffer(&pixels, &width, &height) != gfx::Result::Ok) width = height = 0;
        rgba.resize(std::size_t(width) * height * 4);
        for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
            const std::uint32_t argb = pixels[i];
            rgba[4 * i + 0] = std::uint8_t(argb >> 16);
            rgba[4 * i + 1] = std::uint8_t(argb >> 8);
            rgba[4 * i + 2] = std::uint8_t(argb);
            rgba[4 * i + 3] = 255;
        }
        HandFrameToPage(double(frame) / fps, int(width), int(height), rgba.data());
    }

    std::vector<std::int64_t> atFrames;  // sorted, not empty
    int fps;
    std::int64_t count = 0;              // the clock, in counts
    std::int64_t showFrames = 0;         // frames of the show presented so far
    bool closing = false;
    std::vector<std::uint32_t> pixels;   // reused
    std::vector<std::uint8_t> rgba;      // reused
};

PageCapture* pageCapture = nullptr;  // lives until the page goes

}  // namespace

// Called by the page before main: instants as "S,S,..." (seconds of demo time) and frames a second. Returns how
// many instants it took; 0 leaves the program on the page's own clock.
extern "C" EMSCRIPTEN_KEEPALIVE int vorn_page_capture(const char* instants, int fps)
{
    if (pageCapture || !instants || fps < 1 || fps > 240) return 0;
    std::vector<std::int64_t> frames;
    std::string list = instants;
    std::size_t at = 0;
    while (at <= list.size()) {
        std::size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        const std::string item = list.substr(at, comma - at);
        char* end = nullptr;
        const double seconds = std::strtod(item.c_str(), &end);
        if (!item.empty() && end && *end == '\0' && std::isfinite(seconds) && seconds >= 0 && seconds <= 3600)
            frames.push_back(std::int64_t(std::ceil(seconds * fps - 1e-6)));
        at = comma + 1;
    }
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    if (frames.empty()) return 0;
    const int taken = int(frames.size());
    pageCapture = new PageCapture(std::move(frames), fps);
    SetCounterSource(pageCapture);
    gfx::SetPresentObserver(pageCapture);
    return taken;
}
