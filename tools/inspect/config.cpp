// vorn-inspect config FILE: the EngineSettings record that LoadSettings makes of FILE,
// printed as one JSON object with the record's field names as keys and integer values.
#include "tools/inspect/commands.h"

#include "headers/3dari/settings.h"

#include <cstdio>

namespace {

int RunConfig(const std::vector<std::string>& args) {
    if (args.size() != 1) return inspect::kExitUsage;

    EngineSettings s;
    try {
        s = LoadSettings(args[0]);
    } catch (const EngineError& e) {
        std::fprintf(stderr, "%s\n", e.message().c_str());
        return inspect::kExitFailed;
    }

    // Fields in the record's order; the 8-bit and 16-bit fields print as numbers.
    std::printf("{\"width\": %d, \"height\": %d, \"bitsPerPixel\": %d, \"refreshRate\": %d, "
                "\"alpha\": %d, \"zBufferDepth\": %d, \"deviceType\": %d, \"hardwareTnl\": %d, "
                "\"fullscreen\": %d, \"antialiasing\": %d, \"antialiasingQuality\": %d, "
                "\"vsync\": %d, \"backBufferCount\": %d, \"dontCare\": %d}\n",
                static_cast<int>(s.width), static_cast<int>(s.height),
                static_cast<int>(s.bitsPerPixel), static_cast<int>(s.refreshRate),
                static_cast<int>(s.alpha), static_cast<int>(s.zBufferDepth),
                static_cast<int>(s.deviceType), static_cast<int>(s.hardwareTnl),
                static_cast<int>(s.fullscreen), static_cast<int>(s.antialiasing),
                static_cast<int>(s.antialiasingQuality), static_cast<int>(s.vsync),
                static_cast<int>(s.backBufferCount), static_cast<int>(s.dontCare));
    return inspect::kExitOk;
}

const inspect::CommandRegistration registration({
    "config",
    "FILE",
    "the settings record read from a configuration file, as JSON",
    "Reads FILE with the engine's configuration reader and prints the settings record\n"
    "as one JSON object: width, height, bitsPerPixel, refreshRate, alpha, zBufferDepth,\n"
    "deviceType, hardwareTnl, fullscreen, antialiasing, antialiasingQuality, vsync,\n"
    "backBufferCount, dontCare (integers).\n"
    "Exit code 1 with the engine's error message when FILE cannot be opened.",
    RunConfig,
});

}  // namespace
