// The texture manager: every texture of the show, loaded once per name and shared.
//
// What it does: Load(name) returns the texture registered under the name, loading the
// image file (JPEG or PNG, through the device) on the first request; later requests of
// the same name return the same texture without touching the file system. Names are
// compared exactly: a different letter case or a different slash is another name. At
// construction three generated 256 x 256 ARGB textures with full mip chains are
// registered, and callers request them like files:
//   "STOCKTEX_BLOB"        k = 100 / ((x-128)^2 + (y-128)^2), all four channels
//                          trunc(min(1, k) * 255): white and opaque within radius 10,
//                          falling off as 1/d^2;
//   "STOCKTEX_CHESSBOARD"  white where x > 128 and y > 128 or x < 128 and y < 128,
//                          opaque black elsewhere (row and column 128 are black);
//   "STOCKTEX_GRID"        a one-pixel white frame (x or y 0 or 255) on opaque black.
// The table has 101 buckets; a name's bucket is the sum of its first three characters
// (signed 8-bit, missing ones 0, summed as an unsigned 32-bit number) modulo 101.
//
// Ownership: the manager holds one reference to every registered texture and releases
// them when it is destroyed (the show keeps its manager to the end of the process).
// Callers hold the textures it hands out without a reference of their own.
//
// How it fails: Load returns null when the manager has no engine, the name is null or
// the file cannot be loaded; nothing is registered then, so a later Load tries the file
// again. A stock texture the device cannot create is left out (its name then loads as a
// file, which does not exist). A lock of a freshly created staging texture that fails is
// a programming error and stops at an assertion.
#pragma once

#include "headers/3dari/types.h"
#include "platform/gfx/device.h"

#include <string>
#include <vector>

class Engine;

// The bucket of a name in a table of bucketCount buckets.
dword TextureHash(const char* name, dword bucketCount);

class TextureManager {
public:
    static constexpr dword DefaultBucketCount = 101;

    // Registers the three stock textures when the engine has a device.
    explicit TextureManager(Engine* engine);
    ~TextureManager();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    // The texture of that name, loading the file when it is not registered yet.
    gfx::Texture* Load(const char* name);
    // Registers the texture under the name (null: "not_a_file_") without looking for an
    // existing entry. The manager takes over the caller's reference.
    void AddTexture(gfx::Texture* texture, const char* name);

    dword BucketCount() const { return bucketCount; }
    // Entries in all buckets (several may share a name).
    dword EntryCount() const;

private:
    struct TextureEntry {
        std::string name;
        gfx::Texture* texture;  // one reference, held by the manager
    };

    void GenerateStockTexture(const char* name, dword (*pixel)(int x, int y));

    Engine* engine;                                 // not owned
    dword bucketCount = DefaultBucketCount;
    std::vector<std::vector<TextureEntry>> buckets;  // bucketCount lists, insertion order
    dword unnamedCount = 0;                         // offset into "not_a_file_"; stays 0
};
