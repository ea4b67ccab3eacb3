// The picture loader (JPEG and PNG, told apart by their first bytes) on arbitrary bytes,
// through the file as the texture manager reads it and then shrunk as for a small texture
// limit: an image of the size its header gives, or a refusal with a reason.
#include "fuzz/fuzz_support.h"
#include "platform/gfx/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzz::WriteInput("picture.jpg", data, size);
    gfx::Image image;
    std::string reason;
    if (gfx::LoadImageFile(path, &image, &reason, 64)) {
        if (image.Empty() || image.width > 64 || image.height > 64) __builtin_trap();
        if (image.pixels.size() != std::size_t(image.width) * image.height) __builtin_trap();
    } else if (!image.Empty() || !image.pixels.empty() || reason.empty()) {
        __builtin_trap();
    }
    return 0;
}
