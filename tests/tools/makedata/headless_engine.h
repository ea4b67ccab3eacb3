// A 32x32 headless engine for tests that load generated scenes with the engine's loader; null without a device.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "headers/3dari/3dengine.h"
#include "platform/gfx/device.h"

inline std::unique_ptr<Engine> HeadlessEngine()
{
    gfx::PresentParameters params;
    params.backBufferWidth = 32;
    params.backBufferHeight = 32;
    params.backBufferFormat = gfx::Format::X8R8G8B8;
    gfx::GraphicsDevice* device = nullptr;
    std::string reason;
    gfx::CreateGlDevice(params, nullptr, &device, &reason);
    if (!device) return nullptr;
    auto engine = std::make_unique<Engine>();
    EngineSetup setup;
    setup.device.reset(device);
    setup.backBufferFormat = gfx::Format::X8R8G8B8;
    engine->Start(std::move(setup));
    return engine;
}
