// What the scene and render commands share: a headless engine, the texture folder a
// scene file's textures are looked for in, and loading the file through the engine's
// scene loader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class Engine;
class Scene;

namespace inspect {

// An engine on the headless GL device with a back buffer of the given size, or null with
// the reason.
std::unique_ptr<Engine> CreateHeadlessEngine(std::uint32_t width, std::uint32_t height, std::string* reason);

// The folder the scene file's textures are taken from, ending in a slash: `chosen` when
// given, else "../textures/" beside the file's folder when that folder exists (the show's
// data/geometry and data/textures), else the file's own folder.
std::string TextureFolderFor(const std::string& sceneFile, const std::string& chosen);

// Loads the file on the engine without writing a normals cache; null with the loader's
// reason when the file is refused.
Scene* LoadSceneFile(Engine* engine, const std::string& sceneFile, const std::string& textureFolder,
                     std::string* reason);

}  // namespace inspect
