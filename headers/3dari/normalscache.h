// Normals cache: the vertex normals of a scene kept in a file beside the scene file, so
// later loads skip computing them.
//
// What it does: the cache of "x.3ds" is "x.3ds.normals". Its layout, little-endian with
// no header or padding: the mesh count (dword); then per mesh its name (zero-terminated),
// its slot-0 vertex count (dword) and that many normals (three floats each, the engine's
// Y-up terms), the meshes in the order of the scene's mesh list when written. The reader
// matches entries to meshes by name, in any order, and stores the normals only when the
// whole file fits the scene. The writer writes a temporary file beside the cache and
// renames it into place, so the cache is always either the old file or the whole new one.
// SupplyNormals is the loader's last step: the cache when it fits, else RecomputeNormals
// on every mesh and, when asked, a new cache.
//
// What it does not do: it holds vertex normals only (face normals stay as they were) and
// never checks that the cache is newer than the scene: a cache stays in use while mesh
// names, the mesh count and every vertex count still match.
//
// How it fails: ReadNormalsCache returns false and changes no mesh when the file is
// missing, its mesh count differs from the scene's, an entry names no mesh of the scene
// or has another vertex count, the file ends inside an entry, or it holds fewer entries
// than its count (entries beyond the count are read like the others). WriteNormalsCache returns false (leaving any earlier cache and
// no temporary file) when the file cannot be written; loading goes on without it.
#pragma once

#include <string>

class Scene;

// The cache file name of a scene file: the name with ".normals" appended.
std::string NormalsCacheName(const std::string& sceneFileName);

// Stores the cached normals in the scene's meshes; false (nothing stored) when the cache
// does not fit the scene.
bool ReadNormalsCache(const std::string& cacheFileName, Scene& scene);

// Writes the slot-0 normals of every mesh of the scene; false when that fails.
bool WriteNormalsCache(const std::string& cacheFileName, const Scene& scene);

// The cache of the scene file when it fits; otherwise RecomputeNormals on every mesh in
// mesh-list order and, with writeCache, a new cache (a failed write is ignored).
// True when the cache was used.
bool SupplyNormals(const std::string& sceneFileName, Scene& scene, bool writeCache);
