// The song check and loader on arbitrary bytes: a module that plays, or a refusal with a
// reason. A module that loads is decoded for a moment, as the mixer would at the start.
#include "fuzz/fuzz_support.h"
#include "platform/sound/music.h"
#include "platform/sound/song_loader.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string why;
    const bool complete = XmStructureComplete(data, size, &why);
    if (!complete && why.empty()) __builtin_trap();
    const std::string path = fuzz::WriteInput("song.xm", data, size);
    why.clear();
    auto module = LoadXmModule(path, &why);
    if (module) {
        if (!complete) __builtin_trap();  // the decoder is only ever given complete modules
        std::vector<float> samples(2 * 1024);
        RenderModule(*module, 1.0f, samples.data(), 1024);
    } else if (why.empty()) {
        __builtin_trap();
    }
    return 0;
}
