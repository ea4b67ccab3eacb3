/*
 * Turns key presses into changes of the running Demo and of one shared record, showControls, and
 * once a frame carries out what the keys left there. Pausing, seeking and looping act on the Demo
 * at once, while F12 only raises a flag, since the picture has to be drawn before it can be read
 * back. ControlsFrame serves that flag before it draws the overlay or the news, which keeps both
 * out of the file. The outcome comes back as a line of text with an expiry time, which a later
 * ControlsFrame clears.
 */
#include "demo/show_controls.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "demo/application.h"
#include "demo/application_options.h"
#include "demo/demo.h"
#include "headers/3dari/3dengine.h"
#include "platform/gfx/device.h"
#include "platform/gfx/image_file.h"
#include "platform/os/clock.h"
#include "platform/os/messages.h"

ShowControls showControls;

namespace {

void SetNews(const std::string& text, bool failure)
{
    // Text beyond 191 characters is cut here and still ends in a null; standard error gets a
    // failure in full.
    std::snprintf(showControls.news, sizeof showControls.news, "%s", text.c_str());
    showControls.newsIsFailure = failure;
    // The expiry is in counter ticks: at 10,000,000 ticks a second, 4 seconds add 40,000,000.
    showControls.newsUntil = QueryPerformanceCounter() + NewsSeconds * QueryPerformanceFrequency();
    if (failure) std::fprintf(stderr, "vorn: %s\n", text.c_str());
}

// Goes to demo time ms; a loop follows to the part the jump lands in (`part`, or the one playing there).
void JumpTo(Demo& demo, int64_t ms, int part = -1)
{
    ms = std::max<int64_t>(ms, 0);
    // Read before the seek, so the choice rests on the loop as the key press found it.
    const bool looping = demo.LoopedPart() >= 0;
    demo.Seek(ms);
    if (looping) demo.SetLoop(part >= 0 ? part : PartPlayingAt(demo, ms));
}

void JumpToPart(Demo& demo, int index)
{
    const auto& parts = demo.Parts();
    if (index < 0 || index >= int(parts.size())) return;
    // The index goes along because parts can share a start: looked up by time alone, the last of
    // them would be looped instead of the one asked for.
    JumpTo(demo, int64_t(parts[size_t(index)]->GetStart()), index);
}

void TakeScreenshot()
{
    Engine* engine = application.engine;
    gfx::GraphicsDevice* device = engine ? engine->GetDevice() : nullptr;
    if (!device || !application.demo) return;
    const std::string file = ScreenshotFile(application.demo->ElapsedMs());
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
    if (gfx::Failed(device->ReadBackBuffer(&pixels, &width, &height))) {
        SetNews(file + " not written: the frame could not be read", true);
        return;
    }
    std::error_code ec;
    // The return value is no use as a test, being false also when the folder already exists; the
    // check below decides.
    std::filesystem::create_directories(ScreenshotFolder, ec);
    if (!std::filesystem::is_directory(ScreenshotFolder, ec)) {
        SetNews(file + " not written: cannot make the folder " + ScreenshotFolder + (ec ? ": " + ec.message() : ""),
                true);
        return;
    }
    std::string reason;
    if (!gfx::WritePngFile(file, pixels.data(), width, height, gfx::PngAlpha::Opaque, &reason)) {
        SetNews(file + " not written" + (reason.empty() ? "" : ": " + reason), true);
        return;
    }
    SetNews(file + " written", false);
}

// The names of the parts drawing now, "hall + graveyard", into showControls.partNames.
const char* PartNamesNow(const Demo& demo)
{
    // The text lives in the shared buffer, so the returned pointer shows new names after the next
    // call.
    char* out = showControls.partNames;
    const size_t size = sizeof showControls.partNames;
    out[0] = 0;
    size_t used = 0;
    const auto& parts = demo.Parts();
    for (DemoPart* part : demo.ActiveParts()) {
        const auto at = std::find(parts.begin(), parts.end(), part);
        const char* name = at == parts.end() ? "?" : PartName(int(at - parts.begin()));
        const int n = std::snprintf(out + used, size - used, "%s%s", used ? " + " : "", name);
        // snprintf returns the length the whole text needs, so n at or above the room left means a
        // cut name. Stopping there keeps used below size, and size - used cannot wrap round.
        if (n < 0 || size_t(n) >= size - used) break;
        used += size_t(n);
    }
    return out;
}

}  // namespace

int PartPlayingAt(const Demo& demo, int64_t ms)
{
    int playing = -1;
    dword latestStart = 0;
    const auto& parts = demo.Parts();
    for (size_t i = 0; i < parts.size(); ++i) {
        const dword start = parts[i]->GetStart();
        // Starts need not be in order, and >= lets the higher index win a tie: with starts 0,
        // 10000 and 10000, time 12000 gives 2. Widening start keeps the comparison signed, so a
        // negative ms is before every part.
        if (int64_t(start) <= ms && (playing < 0 || start >= latestStart)) {
            playing = int(i);
            latestStart = start;
        }
    }
    return playing;
}

std::string ScreenshotFile(int64_t demoMs)
{
    char name[64];
    // Six digits are a minimum, padded with zeros: 12345 ms gives "screenshots/vorn-012345.png".
    std::snprintf(name, sizeof name, "%s/vorn-%06lld.png", ScreenshotFolder,
                  static_cast<long long>(std::max<int64_t>(demoMs, 0)));
    return name;
}

bool HandleControlKey(WindowHandle window, uintptr_t virtualKey, bool repeat)
{
    // A Demo that has not started counts as none; its keys then do nothing but still return true.
    Demo* demo = application.demo && application.demo->Started() ? application.demo : nullptr;
    switch (virtualKey) {
    case VirtualKey::Space:
        if (demo && !repeat) demo->SetPaused(!demo->Paused());
        return true;
    case VirtualKey::Left:
    case VirtualKey::Right:
        if (demo) JumpTo(*demo, demo->ElapsedMs() + (virtualKey == VirtualKey::Left ? -SeekStepMs : SeekStepMs));
        return true;
    case VirtualKey::PageUp:
        // The lower bound covers both the first part (0 - 1) and the time before any start (-1 -
        // 1): each goes to part 0.
        if (demo) JumpToPart(*demo, std::max(PartPlayingAt(*demo, demo->ElapsedMs()) - 1, 0));
        return true;
    case VirtualKey::PageDown:
        if (demo) JumpToPart(*demo, PartPlayingAt(*demo, demo->ElapsedMs()) + 1);
        return true;
    case VirtualKey::Home:
        if (demo) JumpTo(*demo, 0);
        return true;
    case 'L':
        if (demo && !repeat)
            demo->SetLoop(demo->LoopedPart() >= 0 ? -1 : PartPlayingAt(*demo, demo->ElapsedMs()));
        return true;
    case VirtualKey::F1:
        if (!repeat) ShowOverlay(!showControls.overlayShown);
        return true;
    case VirtualKey::F11:
        if (!repeat) SetWindowFullScreen(window, !IsWindowFullScreen(window));
        return true;
    case VirtualKey::F12:
        if (!repeat) showControls.screenshotWanted = true;
        return true;
    default: return false;
    }
}

void ControlsFrame()
{
    const int64_t now = QueryPerformanceCounter();
    showControls.overlay.NoteFrame(now, QueryPerformanceFrequency());
    if (showControls.screenshotWanted) {
        // Lowered before the attempt, so a screenshot that fails is not tried again every frame.
        showControls.screenshotWanted = false;
        TakeScreenshot();
    }
    // The time was read before the screenshot was taken, so news set just now is not yet due and
    // shows in this same frame.
    if (showControls.news[0] && now >= showControls.newsUntil) showControls.news[0] = 0;
    Engine* engine = application.engine;
    if (!engine) return;
    const char* news = showControls.news[0] ? showControls.news : nullptr;
    if (showControls.overlayShown) {
        OverlayStatus status;
        if (const Demo* demo = application.demo) {
            status.demoMs = demo->ElapsedMs();
            status.partNames = PartNamesNow(*demo);
            status.paused = demo->Paused();
            status.looping = demo->LoopedPart() >= 0;
        }
        status.news = news;
        status.newsIsFailure = showControls.newsIsFailure;
        showControls.overlay.Draw(engine, status);
    } else if (news) {
        showControls.overlay.DrawNews(engine, news, showControls.newsIsFailure);
    }
}

void ShowOverlay(bool shown) { showControls.overlayShown = shown; }

// partNames needs no reset, since PartNamesNow empties it before each use.
void ResetControls()
{
    showControls.overlayShown = false;
    showControls.screenshotWanted = false;
    showControls.overlay.ForgetFrames();
    showControls.overlay.ForgetFont();
    showControls.news[0] = 0;
    showControls.newsIsFailure = false;
    showControls.newsUntil = 0;
}
