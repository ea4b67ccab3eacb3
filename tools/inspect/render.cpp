// vorn-inspect render FILE.3ds OUT.png [WIDTH HEIGHT] [--camera NAME] [--textures DIR]:
// draws a scene file headlessly the way a part draws its scene (clear colour 0, depth 1,
// stencil 0, then the scene's Render) from its active camera or the named one, and writes
// the back buffer as a PNG.
#include "tools/inspect/commands.h"
#include "tools/inspect/scene_loading.h"

#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/scene.h"
#include "platform/gfx/image_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kDefaultWidth = 640;
constexpr std::uint32_t kDefaultHeight = 480;
constexpr std::uint32_t kMaxSide = 8192;  // pixels

// A side length in pixels: 1 to kMaxSide, digits only.
bool ParseSide(const std::string& text, std::uint32_t* out)
{
    // Five digits at most keep strtoul far from overflow, and the digit test shuts out signs and
    // spaces, which strtoul would accept. "08192" passes, while "8193" fails at the range check
    // below.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const unsigned long v = std::strtoul(text.c_str(), nullptr, 10);
    if (v < 1 || v > kMaxSide) return false;
    *out = std::uint32_t(v);
    return true;
}

// Returning the exit code lets a caller report and leave in one statement.
int Fail(const std::string& reason)
{
    std::fprintf(stderr, "vorn-inspect render: %s\n", reason.c_str());
    return inspect::kExitFailed;
}

// Arguments are checked in full before an engine is made, so wrong usage costs no device. The
// scene is then loaded, drawn once and read back.
int RunRender(const std::vector<std::string>& args)
{
    std::vector<std::string> positional;
    std::string cameraName, textures;
    // Kept apart from the name so that an empty name still counts as a request and is looked up,
    // not replaced by the active camera.
    bool cameraGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--camera" || args[i] == "--textures") {
            if (i + 1 >= args.size()) return inspect::kExitUsage;
            if (args[i] == "--camera") {
                // The value is taken whatever it looks like, so a camera name may begin with a
                // dash.
                cameraName = args[++i];
                cameraGiven = true;
            } else {
                textures = args[++i];
                // An empty folder name stands for an option not given, so it is refused as a
                // value.
                if (textures.empty()) return inspect::kExitUsage;
            }
        } else if (!args[i].empty() && args[i][0] == '-') {
            // A negative size such as "-5" ends here too and does not reach ParseSide.
            return inspect::kExitUsage;
        } else {
            positional.push_back(args[i]);
        }
    }
    std::uint32_t width = kDefaultWidth, height = kDefaultHeight;
    // Width and height come as a pair: two positional words or four are accepted, three are not.
    if (positional.size() == 4) {
        if (!ParseSide(positional[2], &width) || !ParseSide(positional[3], &height)) return inspect::kExitUsage;
    } else if (positional.size() != 2) {
        return inspect::kExitUsage;
    }
    const std::string& file = positional[0];
    const std::string& out = positional[1];

    std::string reason;
    const std::unique_ptr<Engine> engine = inspect::CreateHeadlessEngine(width, height, &reason);
    if (!engine) return Fail(reason);
    Scene* scene = inspect::LoadSceneFile(engine.get(), file, inspect::TextureFolderFor(file, textures), &reason);
    if (!scene) return Fail(reason);

    // From here on a failure is kept in code instead of returned at once, so that the clean-up at
    // the end still runs.
    int code = inspect::kExitOk;
    if (cameraGiven) {
        Camera* camera = scene->FindCamera(cameraName.c_str());
        if (camera)
            scene->SetActiveCamera(camera);
        else
            code = Fail("the scene has no camera named \"" + cameraName + "\"");
    } else if (!scene->ActiveCamera()) {
        code = Fail("the scene has no camera to draw from");
    }

    if (code == inspect::kExitOk) {
        // The frame is cleared before Render so that the picture and its depth tests start from
        // known values.
        engine->ClearColor(0x00000000u);
        engine->ClearDepthStencil(1.0f, 0);
        scene->Render();
        std::vector<std::uint32_t> pixels;
        std::uint32_t w = 0, h = 0;
        // The PNG takes its size from what the device reports, not from the size asked for.
        if (engine->GetDevice()->ReadBackBuffer(&pixels, &w, &h) != gfx::Result::Ok)
            code = Fail("the back buffer could not be read");
        else if (!gfx::WritePngFile(out, pixels.data(), w, h, gfx::PngAlpha::Opaque, &reason))
            code = Fail(out + ": " + reason);
    }
    // The scene goes while its engine is still alive; the unique_ptr destroys the engine only on
    // return.
    DeleteLoadedScene(scene);
    // The loader must not be left pointing at an engine about to be destroyed.
    SetLoaderEngine(nullptr);
    return code;
}

// The constructor runs before main and adds the command to the table. The table is a static inside
// Commands, so it exists whichever source file is initialised first.
const inspect::CommandRegistration registration({
    "render",
    "FILE.3ds OUT.png [WIDTH HEIGHT] [--camera NAME] [--textures DIR]",
    "draws a 3DS scene headlessly to a PNG",
    "Loads FILE as the scene command does and draws it on a headless device as a part\n"
    "draws its scene: the frame cleared to colour 0, depth 1 and stencil 0, then the\n"
    "scene's Render from its active camera (the first in the file) or from the camera\n"
    "NAME. WIDTH and HEIGHT are the picture's size in pixels (default 640 480, at most\n"
    "8192). The picture is written to OUT.png.\n"
    "Exit code 1 when the file is refused, the camera does not exist or the picture\n"
    "cannot be written; 2 for wrong arguments.",
    RunRender,
});

}  // namespace
