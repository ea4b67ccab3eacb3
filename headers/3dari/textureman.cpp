/*
 * Keeps a name-to-texture table for the engine, hashed into buckets, and releases what it holds
 * when destroyed. The constructor draws three 256 by 256 stock images and files them through
 * AddTexture, so a later Load of a stock name finds the entry without reading a file. Load creates
 * a texture from a file only when its name is not yet in the table.
 */
#include "headers/3dari/textureman.h"

#include "headers/3dari/3dengine.h"
#include "headers/3dari/assert.h"
#include "headers/3dari/math.h"

#include <cstring>

using namespace gfx;

namespace {

constexpr int StockSize = 256;

dword BlobPixel(int x, int y)
{
    // The value reaches 1 at ten texels from the centre: x = 138, y = 128 gives d2 = 100 and k =
    // 1, while x = 148 gives 400 and 0.25.
    const int d2 = (x - 128) * (x - 128) + (y - 128) * (y - 128);
    // The centre divides by zero: +infinity, which the colour clamps to 1.
    const float k = 100.0f / float(d2);
    return ColorRGBA(k, k, k, k).ToARGB();
}

dword ChessboardPixel(int x, int y)
{
    // Row and column 128 fail both tests, so they are black.
    return ((x > 128 && y > 128) || (x < 128 && y < 128)) ? 0xFFFFFFFFu : 0xFF000000u;
}

dword GridPixel(int x, int y)
{
    return (x == 0 || x == 255 || y == 0 || y == 255) ? 0xFFFFFFFFu : 0xFF000000u;
}

}  // namespace

dword TextureHash(const char* name, dword bucketCount)
{
    dword sum = 0;
    // Only three characters count, so the stock names all share one bucket ("STO": 83 + 84 + 79 =
    // 246). Characters above 127 add a negative value, which wraps in the unsigned sum.
    for (int i = 0; i < 3 && name[i] != '\0'; ++i) sum += dword(std::int32_t(static_cast<signed char>(name[i])));
    return sum % bucketCount;
}

TextureManager::TextureManager(Engine* engine_) : engine(engine_), buckets(bucketCount)
{
    if (!engine || !engine->GetDevice()) return;
    GenerateStockTexture("STOCKTEX_BLOB", BlobPixel);
    GenerateStockTexture("STOCKTEX_CHESSBOARD", ChessboardPixel);
    GenerateStockTexture("STOCKTEX_GRID", GridPixel);
}

TextureManager::~TextureManager()
{
    for (auto& bucket : buckets)
        for (TextureEntry& entry : bucket)
            if (entry.texture) entry.texture->Release();
}

void TextureManager::GenerateStockTexture(const char* name, dword (*pixel)(int x, int y))
{
    GraphicsDevice* device = engine->GetDevice();
    Texture* staging = nullptr;
    if (Failed(device->CreateTexture(StockSize, StockSize, 0, UsageNone, gfx::Format::A8R8G8B8, Pool::SystemMem,
                                     &staging)) ||
        !staging)
        return;
    Surface* surf = staging->GetSurfaceLevel(0);
    LockedRect lock{};
    const Result locked = surf ? surf->LockRect(&lock) : Result::InvalidCall;
    VORN_ASSERT(locked == Result::Ok);
    auto* row = static_cast<std::uint8_t*>(lock.bits);
    // Rows advance by the pitch in bytes, which may be more than 256 * 4.
    for (int y = 0; y < StockSize; ++y, row += lock.pitch) {
        auto* out = reinterpret_cast<dword*>(row);
        for (int x = 0; x < StockSize; ++x) out[x] = pixel(x, y);
    }
    surf->UnlockRect();

    Texture* texture = nullptr;
    if (Succeeded(device->CreateTexture(StockSize, StockSize, 0, UsageNone, gfx::Format::A8R8G8B8, Pool::Default,
                                        &texture)) &&
        texture) {
        device->UpdateTexture(staging, texture);
        ::FilterTexture(texture);
        AddTexture(texture, name);
    }
    staging->Release();
}

Texture* TextureManager::Load(const char* name)
{
    if (!engine || !engine->GetDevice() || !name) return nullptr;
    auto& bucket = buckets[TextureHash(name, bucketCount)];
    // Different names can share a bucket, so the full name decides; among duplicates the earliest
    // entry wins.
    for (const TextureEntry& entry : bucket)
        if (entry.name == name) return entry.texture;

    Texture* texture = nullptr;
    // A failure is not stored, so the next Load of that name tries the file again.
    if (Failed(engine->GetDevice()->CreateTextureFromFile(name, &texture)) || !texture) return nullptr;
    bucket.push_back({name, texture});
    return texture;
}

void TextureManager::AddTexture(Texture* texture, const char* name)
{
    static const char unnamed[] = "not_a_file_";
    const char* key = name ? name : unnamed + unnamedCount;
    // The table takes over the caller's reference, which the destructor releases.
    buckets[TextureHash(key, bucketCount)].push_back({key, texture});
}

dword TextureManager::EntryCount() const
{
    dword count = 0;
    for (const auto& bucket : buckets) count += dword(bucket.size());
    return count;
}
