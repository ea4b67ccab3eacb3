#include "demo/draw_setup_cache.h"

#include <vector>

#include "headers/3dari/3dengine.h"
#include "platform/gfx/device.h"
#include "platform/os/file.h"

namespace {

std::vector<std::uint8_t> ReadWhole(const char* path)
{
    std::vector<std::uint8_t> bytes;
    const FileHandle file = OpenFile(path, FileAccess::Read, FileCreation::OpenExisting);
    if (file == InvalidFile) return bytes;
    const int64_t size = FileSize(file);
    constexpr int64_t Largest = 64 << 20;
    uint32_t got = 0;
    if (size > 0 && size <= Largest) {
        bytes.resize(size_t(size));
        if (!ReadFile(file, bytes.data(), uint32_t(size), &got) || got != size) bytes.clear();
    }
    CloseFile(file);
    return bytes;
}

}  // namespace

void PrepareCachedDrawSetups(Engine* engine)
{
    gfx::GraphicsDevice* device = engine ? engine->GetDevice() : nullptr;
    if (!device) return;
    // A list the device refuses prepares nothing, and the show goes on without it.
    (void)device->PrepareDrawSetups(ReadWhole(DrawSetupsFile));
}
