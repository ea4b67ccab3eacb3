#include "demo/demo.h"

#include "headers/3dari/3dengine.h"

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
}

void Demo::Start()
{
    if (notStarted != 1) return;
    notStarted = 0;
    clock.Restart();
}

void Demo::Update()
{
    if (notStarted != 0) return;
    const dword now = dword(clock.ElapsedMs());

    // Activation: move every due part to the back of `active`, keeping the others in order.
    size_t keep = 0;
    for (DemoPart* part : pending) {
        if (now >= part->GetStart()) {
            part->RestartClock();
            active.push_back(part);
        } else {
            pending[keep++] = part;
        }
    }
    pending.resize(keep);

    // Drawing and retirement, in one walk that compacts the list as it goes.
    keep = 0;
    for (size_t i = 0; i < active.size(); ++i) {
        DemoPart* part = active[i];
        if (now < part->GetEnd()) {
            bool toTexture = part->GetRenderToTexture() == 1;
            if (toTexture && engine) {
                engine->RenderToTexture(part->GetRenderTarget());
                engine->ClearColor(0);
                engine->ClearDepthStencil(1.0f, 0);
            }
            part->Render();
            if (toTexture && engine) engine->RestoreRenderTarget();
            active[keep++] = part;
        } else {
            part->OnFinish();
        }
    }
    active.resize(keep);
}

DemoPart* Demo::FirstActivePart() const { return active.empty() ? nullptr : active.front(); }
