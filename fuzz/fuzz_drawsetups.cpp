// The draw set-ups cache on arbitrary bytes, as start-up reads it: a list is refused whole or read, a read list
// stores again as bytes that read back to the same set-ups, and a short one is prepared on a headless device,
// which builds each set-up's program (or skips one that does not build) and draws it off screen.
#include "fuzz/fuzz_support.h"
#include "headers/3dari/3dengine.h"
#include "platform/gfx/device.h"
#include "platform/gfx/draw_setup.h"

#include <algorithm>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    std::vector<gfx::DrawSetup> list = gfx::ParseDrawSetups(bytes);
    gfx::GraphicsDevice* device = fuzz::HeadlessEngine().GetDevice();
    const gfx::Result prepared = device->PrepareDrawSetups(bytes);
    if (list.empty()) {
        // Nothing to prepare: no bytes do nothing, any others are refused.
        if (prepared != (bytes.empty() ? gfx::Result::Ok : gfx::Result::InvalidCall)) __builtin_trap();
        return 0;
    }
    if (prepared != gfx::Result::Ok) __builtin_trap();
    const std::vector<gfx::DrawSetup> again = gfx::ParseDrawSetups(gfx::SerializeDrawSetups(list));
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    if (again != list) __builtin_trap();
    return 0;
}
