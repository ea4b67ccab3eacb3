#include "demo/startup.h"

#include <memory>
#include <string>

#include "demo/application.h"
#include "demo/demo.h"
#include "demo/draw_setup_cache.h"
#include "demo/loading_screen.h"
#include "demo/parts/candle_part.h"
#include "demo/parts/finale_part.h"
#include "demo/parts/graveyard_part.h"
#include "demo/parts/hall_part.h"
#include "demo/parts/hell_part.h"
#include "demo/parts/opening_part.h"
#include "demo/parts/tunnel_part.h"
#include "demo/window.h"
#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/settings.h"
#include "headers/3dari/textureman.h"
#include "platform/os/clock.h"
#include "platform/os/message_box.h"
#include "platform/sound/music.h"

Application application;
StartRequest startRequest;

const TimelineEntry Timeline[7] = {
    {"OpeningPart", "data/geometry/begin.3ds", 0, 11000, ConstructPart<OpeningPart>, DestroyPart<OpeningPart>},
    {"HallPart", "data/geometry/scene2.3ds", 11000, 75000, ConstructPart<HallPart>, DestroyPart<HallPart>},
    {"GraveyardPart", "data/geometry/tree2.3ds", 85900, 40000, ConstructPart<GraveyardPart>,
     DestroyPart<GraveyardPart>},
    {"TunnelPart", "data/geometry/tunnel.3ds", 125900, 30000, ConstructPart<TunnelPart>, DestroyPart<TunnelPart>},
    {"HellPart", "data/geometry/hell.3ds", 155900, 40000, ConstructPart<HellPart>, DestroyPart<HellPart>},
    {"CandlePart", "data/geometry/greets.3ds", 196000, 12000, ConstructPart<CandlePart>, DestroyPart<CandlePart>},
    {"FinalePart", "data/geometry/demon.3ds", 208000, 2000, ConstructPart<FinalePart>, DestroyPart<FinalePart>},
};

namespace {

constexpr int ProgressPictureCount = 9;

// Factory, settings and engine, all inside the one protected region.
bool CreateTheEngine(EngineSettings* settings)
{
    try {
        application.factory = new EngineFactory();
        *settings = EngineFactory::LoadSettings(ConfigurationFile);
        // Without a display the window system gives no window; the show has nowhere to appear then, and running
        // it unseen would never end (the last part closes the window), so that is a start-up failure too.
        if (!IsWindow(application.window)) throw EngineInitException("No window to show the 3D Engine in");
        application.engine = application.factory->CreateEngineOrThrow(application.window, 0, settings);
        application.headless = HeadlessWindows();
    } catch (const EngineInitException& e) {
        MessageBox(application.window, e.message().c_str(), "Fatal Error", MessageBoxIcon::Error);
        return false;
    }
    return application.engine != nullptr;
}

}  // namespace

namespace {

// The start-up in progress: which piece comes next and what the pieces share.
struct StartUpSequence {
    int next = 0;                                        // 0: the engine; 1..7: a part; 8: music; 9: the start
    gfx::Texture* pictures[ProgressPictureCount] = {};   // the texture manager's
    std::unique_ptr<LoadingScreen> loading;              // until the show starts
};
StartUpSequence sequence;

StartUpProgress Finished(StartUpProgress::State state)
{
    sequence = StartUpSequence{};
    return {state, 0};
}

// The engine, the window, the pictures, the Demo, and picture 0 on screen.
bool BeginStartUp()
{
    EngineSettings settings{};
    if (!CreateTheEngine(&settings)) return false;
    Engine* engine = application.engine;

    // The window: client area exactly the configured resolution, centred.
    application.screenWidth = settings.width;
    application.screenHeight = settings.height;
    CentreWindow(application.window, application.screenWidth, application.screenHeight);
    FitClientArea(application.window, WindowStyle::Overlapped);

    ShowCursor(false);

    // The progress pictures, kept by the texture manager for the whole run.
    for (int i = 0; i < ProgressPictureCount; ++i) {
        std::string name = "data/textures/Loading/loading" + std::to_string(i) + ".jpg";
        sequence.pictures[i] = engine->GetTextureManager()->Load(name.c_str());
    }

    application.demo = new Demo(engine);

    // Every scene the parts load is built for this engine.
    SetLoaderEngine(engine);

    // The progress screen, with picture 0.
    sequence.loading = std::make_unique<LoadingScreen>(engine);
    sequence.loading->Build();
    sequence.loading->Show(sequence.pictures[0]);
    // The rasteriser's code for every draw set-up the build listed, built while picture 0 shows.
    PrepareCachedDrawSetups(engine);
    return true;
}

// One part of the timeline built, timed and added, followed by the next progress picture.
void BuildPart(int i)
{
    const TimelineEntry& row = Timeline[i];
    if (row.construct) {
        DemoPart* part = row.construct(application.engine);
        part->SetStartDuration(row.startMs, row.durationMs);
        application.demo->AddPart(part);
        application.parts[i] = part;
    }
    sequence.loading->Show(sequence.pictures[i + 1]);
}

// The music library and the song, picture 8, and the engine's state for the show.
void LoadMusic()
{
    MusicSetOutputWindow(application.window);
    MusicSetOutput(MusicOutput::System);
    MusicSetBufferSize(200);
    MusicInit(MusicMixRate, 32, MusicInitFlags::GlobalFocus);
    application.song = MusicLoadSong(SongFile);
    MusicSetMasterVolume(application.song, SongVolume);

    // The last picture, then the states every part expects to find.
    sequence.loading->Show(sequence.pictures[8]);
    Engine* engine = application.engine;
    engine->SetCulling(1);
    engine->SetDepthTest(1);
    engine->SetLighting(1);
}

}  // namespace

StartUpProgress StartUpPiece()
{
    const int piece = sequence.next++;
    if (piece == 0) {
        if (!BeginStartUp()) return Finished(StartUpProgress::Failed);
    } else if (piece <= PartCount) {
        BuildPart(piece - 1);
    } else if (piece == PartCount + 1) {
        LoadMusic();
        return {StartUpProgress::Loading, StartPauseMs};  // the caller lets the pause pass
    } else {
        // The demo clock and the song start together; the show then goes where it was asked to start.
        Demo* demo = application.demo;
        demo->Start();
        MusicPlaySong(application.song);
        demo->SetSong(application.song, SongVolume);
        if (startRequest.fromMs > 0) demo->Seek(startRequest.fromMs, startRequest.framesPerSecond);
        if (startRequest.loopPart >= 0) demo->SetLoop(startRequest.loopPart);
        return Finished(StartUpProgress::Playing);
    }
    return {StartUpProgress::Loading, 0};
}

bool StartUp()
{
    for (;;) {
        const StartUpProgress progress = StartUpPiece();
        if (progress.pauseMs) Sleep(progress.pauseMs);
        if (progress.state != StartUpProgress::Loading) return progress.state == StartUpProgress::Playing;
    }
}

void ShutDown()
{
    ShowCursor(true);
    MusicFreeSong(application.song);
    application.song = nullptr;
    MusicClose();
    if (application.demo) {
        delete application.demo;
        application.demo = nullptr;
    }
}

void ReleaseShow()
{
    if (application.demo) {  // the loop never ran to its close
        delete application.demo;
        application.demo = nullptr;
    }
    // A device that drew into a window has lost it with the close: the window's GL context cannot be made current
    // again to free the GL objects behind the parts and the textures. Those then end with the process.
    if (application.engine && !application.headless) return;
    // The parts before the engine: their meshes' buffers and the particle systems live on its device.
    for (int i = PartCount - 1; i >= 0; --i) {
        if (application.parts[i] && Timeline[i].destroy) Timeline[i].destroy(application.parts[i]);
        application.parts[i] = nullptr;
    }
    if (TheSceneLoader().engine == application.engine) SetLoaderEngine(nullptr);
    delete application.engine;  // its textures, then its device
    application.engine = nullptr;
    delete application.factory;
    application.factory = nullptr;
}
