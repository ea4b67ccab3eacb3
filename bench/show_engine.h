// The engine a benchmark draws the show's parts with: made as the show makes it, headless, from the settings in
// the working folder's ve3dinit.conf (the show folder) at the benchmark's size.
// How it fails: null when there is no device; the factory says why (NoEngineReason).
#pragma once

#include <memory>

#include "headers/3dari/3dengine.h"
#include "headers/3dari/settings.h"

// The factory must outlive the engine.
inline std::unique_ptr<Engine> ShowEngine(EngineFactory& factory, dword width, dword height)
{
    EngineSettings settings = EngineFactory::LoadSettings("ve3dinit.conf");
    settings.width = width;
    settings.height = height;
    return std::unique_ptr<Engine>(factory.CreateEngine(nullptr, 0, &settings));
}
