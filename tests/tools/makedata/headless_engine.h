// A small headless engine (32x32 unless asked otherwise) for tests and benchmarks that load generated scenes with
// the engine's loader; null without a device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "headers/3dari/3dengine.h"
#include "platform/gfx/device.h"

inline std::unique_ptr<Engine> HeadlessEngine(uint32_t width = 32, uint32_t height = 32)
{
    gfx::PresentParameters params;
    params.backBufferWidth = width;
    params.backBufferHeight = height;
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
