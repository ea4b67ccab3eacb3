/*
 * Starts one engine on a windowless GL device at the first call and returns that same engine from
 * every later one, so state left by one input is still there for the next.
 */
#include "fuzz/fuzz_support.h"

#include "headers/3dari/3dengine.h"
#include "platform/gfx/device.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

Engine& HeadlessEngine()
{
    static Engine* engine = [] {
        gfx::PresentParameters params;
        params.backBufferWidth = 64;
        params.backBufferHeight = 64;
        params.backBufferFormat = gfx::Format::X8R8G8B8;
        params.enableAutoDepthStencil = true;
        params.autoDepthStencilFormat = gfx::Format::D24S8;
        gfx::GraphicsDevice* device = nullptr;
        std::string reason;
        gfx::CreateGlDevice(params, nullptr, &device, &reason);
        if (!device) {
            std::fprintf(stderr, "no headless GL device: %s\n", reason.c_str());
            std::exit(1);
        }
        auto* made = new Engine;  // kept for the whole run
        EngineSetup setup;
        setup.device.reset(device);
        // Both formats repeat those the device was created with above and must change together
        // with them. The move then hands the device on to the engine.
        setup.backBufferFormat = gfx::Format::X8R8G8B8;
        setup.depthFormat = gfx::Format::D24S8;
        made->Start(std::move(setup));
        return made;
    }();
    return *engine;
}

}  // namespace fuzz
