#include "demo/demo.h"

#include <algorithm>

#include "headers/3dari/3dengine.h"
#include "headers/3dari/scene.h"
#include "platform/gfx/device.h"
#include "platform/sound/music.h"

Demo::Demo(Engine* engine) : engine(engine) {}

Demo::~Demo()
{
    parts.clear();
    active.clear();
    pending.clear();
}

void Demo::AddPart(DemoPart* part)
{
    if (notStarted != 1 || !part) return;
    if (part->GetEngine() == nullptr) part->SetEngine(engine);
    parts.push_back(part);
    pending.push_back(part);
    // Room for every part in the active list now, so a frame never allocates.
    active.reserve(parts.size());
    replayStarts.resize(parts.size());
}

void Demo::Start()
{
    if (notStarted != 1) return;
    notStarted = 0;
    randomAtStart = TheRandomSequence();
    clock.Restart();
}

void Demo::SetSong(Music* newSong, int volume)
{
    song = newSong;
    songVolume = volume;
}

void Demo::Update()
{
    if (notStarted != 0) return;
    if (paused) {
        Redraw();
        return;
    }
    dword now = dword(clock.ElapsedMs());
    if (loopedPart >= 0 && now >= parts[loopedPart]->GetEnd()) {
        Seek(parts[loopedPart]->GetStart(), seekFramesPerSecond);
        now = dword(clock.ElapsedMs());
    }
    Frame(now, Pass::Play);
}

template <class DrawPart>
void Demo::DrawInto(DemoPart* part, DrawPart draw)
{
    const bool toTexture = part->GetRenderToTexture() == 1;
    if (toTexture && engine) {
        engine->RenderToTexture(part->GetRenderTarget());
        engine->ClearColor(0);
        engine->ClearDepthStencil(1.0f, 0);
    }
    draw();
    if (toTexture && engine) engine->RestoreRenderTarget();
}

void Demo::Frame(dword now, Pass pass)
{
    lastFrameMs = now;
    // Activation: move every due part to the back of `active`, keeping the others in order.
    size_t keep = 0;
    for (DemoPart* part : pending) {
        if (now >= part->GetStart()) {
            if (pass == Pass::Play)
                part->RestartClock();
            else
                replayStarts[size_t(IndexOf(part))] = replayCounts;
            active.push_back(part);
        } else {
            pending[keep++] = part;
        }
    }
    pending.resize(keep);

    // Drawing (or advancing) and retirement, in one walk that compacts the list as it goes.
    keep = 0;
    for (size_t i = 0; i < active.size(); ++i) {
        DemoPart* part = active[i];
        if (now < part->GetEnd()) {
            if (pass == Pass::Play) {
                DrawInto(part, [part] { part->Render(); });
            } else {
                const int64_t partCounts = replayCounts - replayStarts[size_t(IndexOf(part))];
                part->AdvanceOnly(dword(uint64_t(clock.MsOfCounts(partCounts))));
            }
            active[keep++] = part;
        } else {
            // A retiring part's last frame is drawn once more in a replay: the lights, stages and states it left in
            // the device stay there for the parts after it, as they do in a straight play.
            if (pass == Pass::Replay) DrawInto(part, [part] { part->Redraw(); });
            part->OnFinish();
        }
    }
    active.resize(keep);
}

void Demo::Redraw()
{
    for (DemoPart* part : active) DrawInto(part, [part] { part->Redraw(); });
}

int Demo::IndexOf(const DemoPart* part) const
{
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i] == part) return int(i);
    return -1;
}

void Demo::Seek(int64_t ms, int framesPerSecond)
{
    if (notStarted != 0) return;
    ms = std::max<int64_t>(ms, 0);
    framesPerSecond = std::clamp(framesPerSecond, 1, 1000);
    seekFramesPerSecond = framesPerSecond;

    // Back to the start: every part as constructed and waiting, the random sequence as at Start, the song at the
    // volume it starts with.
    for (DemoPart* part : active) part->Resume();
    active.clear();
    pending = parts;
    for (DemoPart* part : parts) part->Rewind();
    TheRandomSequence() = randomAtStart;
    MusicSetMasterVolume(song, songVolume);
    // No part has lit the device yet at the start: scenes enable the lights they use and leave the others as
    // they find them.
    if (gfx::GraphicsDevice* device = engine ? engine->GetDevice() : nullptr)
        for (dword i = 0; i < SceneLightSlots; ++i) device->LightEnable(i, false);

    // The replay: frame k at k / framesPerSecond seconds, its milliseconds read as the clocks would read them.
    // Paused, the frame at the target is advanced too: it is the frame held on screen.
    const int64_t step = std::max<int64_t>(1, clock.Frequency() / framesPerSecond);
    int64_t frame = 0;
    int64_t frameMs = 0;
    for (;; ++frame) {
        replayCounts = frame * step;
        frameMs = clock.MsOfCounts(replayCounts);
        if (frameMs >= ms) break;
        Frame(dword(frameMs), Pass::Replay);
    }
    // The frame before the target is drawn once (the target frame draws over it): what the parts' frames leave in
    // the device (stage set-ups, texture matrices, lights) is then as a straight play leaves it. Before the first
    // frame there is nothing to draw.
    if (frame > 0) Redraw();

    // The clocks as a straight play has them at that frame: the next Update draws it. Paused, that frame is
    // advanced here and held, and the clocks stand where a pause after it would have stopped them: one frame on.
    const int64_t targetCounts = replayCounts;
    if (paused) {
        Frame(dword(frameMs), Pass::Replay);
        heldMs = frameMs;
        replayCounts += step;
    }
    clock.RestartAgo(replayCounts);
    for (DemoPart* part : active) part->RestartClockAgo(replayCounts - replayStarts[size_t(IndexOf(part))]);
    if (paused) {
        clock.Pause();
        for (DemoPart* part : active) part->Pause();
    }
    MusicSetPositionMs(song, uint32_t(clock.MsOfCounts(targetCounts)));
}

void Demo::SetPaused(bool pause)
{
    if (notStarted != 0 || pause == paused) return;
    if (pause) {
        heldMs = lastFrameMs;
        clock.Pause();
        for (DemoPart* part : active) part->Pause();
        MusicPauseSong(song);
    } else {
        clock.Resume();
        for (DemoPart* part : active) part->Resume();
        MusicResumeSong(song);
    }
    paused = pause;
}

int Demo::CurrentPartIndex() const
{
    if (!active.empty()) return IndexOf(active.front());
    // In a gap, or past the end: the last part whose window has been entered.
    int last = -1;
    for (size_t i = 0; i < parts.size(); ++i)
        if (std::find(pending.begin(), pending.end(), parts[i]) == pending.end()) last = int(i);
    return notStarted != 0 ? -1 : last;
}

void Demo::SetLoop(int index)
{
    loopedPart = index >= 0 && size_t(index) < parts.size() ? index : -1;
}

DemoPart* Demo::FirstActivePart() const { return active.empty() ? nullptr : active.front(); }
