/*
 * Keeps a timed section's window, pausable clock and frame time. Either window setter derives the
 * third value, so start, end and duration agree after each call. Render takes one clock reading
 * through PartMs and hands it to Advance, then Draw, so both work at the same moment.
 */
#include "demo/demopart.h"

#include "demo/parts/part_support.h"

DemoPart::DemoPart() { SetStartEnd(0, 0); }

void DemoPart::SetEngine(Engine* newEngine) { engine = newEngine; }
Engine* DemoPart::GetEngine() { return engine; }

void DemoPart::SetStartEnd(dword start, dword end)
{
    startMs = start;
    endMs = end;
    durationMs = end - start;
}

void DemoPart::SetStartDuration(dword start, dword duration)
{
    startMs = start;
    durationMs = duration;
    endMs = start + duration;
}

void DemoPart::Pause()
{
    // The flag lets only the first of several calls through, so the clock's pauses and resumes
    // stay paired.
    if (!paused) {
        clock.Pause();
        paused = true;
    }
}

void DemoPart::Resume()
{
    if (paused) {
        clock.Resume();
        paused = false;
    }
}

dword DemoPart::GetStart() { return startMs; }
dword DemoPart::GetEnd() { return endMs; }
dword DemoPart::GetDuration() { return durationMs; }
int64_t DemoPart::ElapsedMs() { return clock.ElapsedMs(); }
float DemoPart::Progress() { return float(dword(ElapsedMs())) / float(durationMs); }
void DemoPart::SetRenderToTexture(int32_t enabled) { renderToTexture = enabled; }
void DemoPart::SetRenderTarget(gfx::Texture* texture) { renderTarget = texture; }
int32_t DemoPart::GetRenderToTexture() { return renderToTexture; }
gfx::Texture* DemoPart::GetRenderTarget() { return renderTarget; }
void DemoPart::RestartClock() { clock.Restart(); }
void DemoPart::OnFinish() {}

void DemoPart::Render()
{
    // Stored before the hooks run, so frameMs already names this frame while they work.
    frameMs = PartMs(ElapsedMs());
    Advance(frameMs);
    Draw(frameMs);
}

void DemoPart::Advance(dword) {}
void DemoPart::Draw(dword) {}
void DemoPart::Rewind() {}

void DemoPart::AdvanceOnly(dword ms)
{
    frameMs = ms;
    Advance(ms);
}
Scene* DemoPart::GetScene() { return scene; }
