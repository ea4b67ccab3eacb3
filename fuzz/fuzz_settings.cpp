// The configuration reader on arbitrary bytes: it returns a record or throws the start-up
// exception; nothing else may happen.
#include "fuzz/fuzz_support.h"
#include "headers/3dari/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::WriteInput("ve3dinit.conf", data, size);
    try {
        const EngineSettings settings = LoadSettings(path);
        // The word flags take only their two values.
        if (settings.fullscreen > 1 || settings.vsync > 1 || settings.hardwareTnl > 1) __builtin_trap();
        if (settings.dontCare > 0xFF) __builtin_trap();
    } catch (const EngineInitException&) {}
    return 0;
}
