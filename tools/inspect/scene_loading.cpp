/*
 * Prepares a scene for tools that run without a window: an engine on a GL device, a texture
 * folder, then the load itself. The engine has to exist before LoadSceneFile, which also takes the
 * folder text that TextureFolderFor builds. A failed engine or load comes back as null, with text
 * in the optional reason.
 */
#include "tools/inspect/scene_loading.h"

#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "platform/gfx/device.h"

#include <filesystem>
#include <system_error>

namespace inspect {

std::unique_ptr<Engine> CreateHeadlessEngine(std::uint32_t width, std::uint32_t height, std::string* reason)
{
    gfx::PresentParameters params;
    params.backBufferWidth = width;
    params.backBufferHeight = height;
    params.backBufferFormat = gfx::Format::X8R8G8B8;
    params.enableAutoDepthStencil = true;
    params.autoDepthStencilFormat = gfx::Format::D24S8;  // the scene's shadows count in the stencil
    gfx::GraphicsDevice* device = nullptr;
    if (gfx::CreateGlDevice(params, nullptr, &device, reason) != gfx::Result::Ok || !device) {
        if (reason && reason->empty()) *reason = "no headless graphics device";
        return nullptr;
    }
    auto engine = std::make_unique<Engine>();
    EngineSetup setup;
    // The raw device pointer goes to the setup, and the move into Start passes it on, so this
    // function must not delete it.
    setup.device.reset(device);
    setup.backBufferFormat = gfx::Format::X8R8G8B8;
    setup.depthFormat = gfx::Format::D24S8;
    engine->Start(std::move(setup));
    return engine;
}

std::string TextureFolderFor(const std::string& sceneFile, const std::string& chosen)
{
    namespace fs = std::filesystem;
    std::string folder;
    if (!chosen.empty()) {
        folder = chosen;
    } else {
        fs::path own = fs::path(sceneFile).parent_path();
        // A bare name such as a.3ds has no parent path; the dot keeps the text non-empty, which
        // back() below needs.
        if (own.empty()) own = ".";
        const fs::path beside = own / ".." / "textures";
        // With an error code, is_directory answers false instead of throwing, and the scene's own
        // folder is used.
        std::error_code error;
        // Kept as written, not folded lexically: through a linked folder ".." is the parent
        // of the folder the link leads to, the one the check above looked at.
        folder = (fs::is_directory(beside, error) ? beside : own).string();
    }
    if (folder.back() != '/') folder += '/';
    return folder;
}

Scene* LoadSceneFile(Engine* engine, const std::string& sceneFile, const std::string& textureFolder,
                     std::string* reason)
{
    // LoadScene gets none of these settings as arguments, so they must be set before it.
    SetLoaderEngine(engine);
    SetTexturePath(textureFolder);
    SetWriteNormals(0);
    Scene* scene = nullptr;
    if (!LoadScene(sceneFile, &scene)) {
        if (reason) *reason = LastLoadError();
        return nullptr;
    }
    return scene;
}

}  // namespace inspect
