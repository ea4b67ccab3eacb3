/*
 * Carries the device's list between disk and device as plain bytes. Loaded links the two public
 * calls: loading leaves in it what the device accepted, and saving compares the device's present
 * list with it to decide whether to write. With no load before it, any non-empty list counts as
 * new.
 */
#include "demo/draw_setup_cache.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "headers/3dari/3dengine.h"
#include "platform/gfx/device.h"
#include "platform/os/file.h"

namespace {

// The list this run started from, to tell whether the run added to it.
std::vector<std::uint8_t>& Loaded()
{
    static std::vector<std::uint8_t> bytes;
    return bytes;
}

std::vector<std::uint8_t> ReadWhole(const char* path)
{
    std::vector<std::uint8_t> bytes;
    const FileHandle file = OpenFile(path, FileAccess::Read, FileCreation::OpenExisting);
    if (file == InvalidFile) return bytes;
    const int64_t size = FileSize(file);
    // 64 MiB (67,108,864 bytes), which also fits the 32-bit count ReadFile takes; a larger file
    // reads as empty, like a missing one.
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
    Loaded() = ReadWhole(DrawSetupsFile);
    // Forgetting a refused list makes the comparison at shutdown see a difference, so the file is
    // replaced.
    if (gfx::Failed(device->PrepareDrawSetups(Loaded()))) Loaded().clear();
}

void SaveDrawSetups(Engine* engine)
{
    gfx::GraphicsDevice* device = engine ? engine->GetDevice() : nullptr;
    if (!device) return;
    const std::vector<std::uint8_t> now = device->DrawSetups();
    if (now.empty() || now == Loaded()) return;
    // A name of this process's own: two shows closing at once must not write into one file.
    const std::string temporary = std::string(DrawSetupsFile) + "." + std::to_string(::getpid()) + ".tmp";
    const FileHandle file = OpenFile(temporary.c_str(), FileAccess::Write, FileCreation::CreateAlways);
    if (file == InvalidFile) return;
    bool written = WriteFile(file, now.data(), uint32_t(now.size()), nullptr);
    // The call stands left of && so that flush and close run even after a failed write.
    written = FlushFile(file) && written;
    written = CloseFile(file) && written;
    if (!written || std::rename(temporary.c_str(), DrawSetupsFile) != 0) {
        std::remove(temporary.c_str());
        return;
    }
    Loaded() = now;
}
