// What every part does the same way: loading its scene, looking objects up, and the two ways of drawing a mesh.
//
// What it does: LoadPartScene runs the common loading steps of a part (texture folder "data/textures/", the
// normals-cache switch, LoadScene) and returns the new scene. The lookups find an object by name in a scene;
// TakeMesh also takes the mesh off the scene's draw list, for meshes the part draws itself. FullDraw is a mesh's
// own Draw (world matrix, material, maps, blending); BareDraw sends only the mesh's world matrix (blend index 0)
// and draws its buffers with whatever material, textures and states the part has set. ScrollMatrix is the 2D
// texture translation the parts scroll their strips and floors with, widened to 4x4.
// What it does not: it keeps nothing; every result belongs to the scene or the texture manager.
// How it fails: it never crashes on missing data. A scene file that is missing or refused gives a null scene;
// every lookup in a null scene, and of a name the scene does not hold, gives null; drawing a null mesh or a null
// scene does nothing. So a part whose scene or object is missing draws the rest of its frame without it.
#pragma once

#include <string>

#include "headers/3dari/math.h"
#include "headers/3dari/types.h"

class Camera;
class Engine;
class Light;
class Mesh;
class Path;
class Scene;
namespace gfx {
class Texture;
}

// The folder every scene's texture names are relative to.
constexpr const char* PartTextureFolder = "data/textures/";

// The flame loop that the hall's fire sprites and the candle show: FlameFrameCount pictures, the files
// FlameFrameStem + "00".."51" + ".jpg", played at FlameFramesPerMs pictures a part millisecond (about
// 30 a second) and wrapping round.
constexpr int FlameFrameCount = 52;
constexpr const char* FlameFrameStem = "data/textures/flame/flame";
constexpr float FlameFramesPerMs = 0.029985009f;
// The picture of the loop shown at part time ms: 0 to FlameFrameCount - 1.
int FlameFrameAt(dword ms);
// Every picture of the loop, from the engine's texture manager (null where one cannot be loaded).
void LoadFlameFrames(Engine* engine, gfx::Texture* (&frames)[FlameFrameCount]);

// Sets the loader's texture folder and normals-cache switch, then loads the file; null when it cannot be loaded.
Scene* LoadPartScene(const char* sceneFile, byte writeNormals = 1);

// Lookups by exact name; null for a null scene or a name the scene does not hold.
Mesh* FindMesh(Scene* scene, const char* name);
Camera* FindCamera(Scene* scene, const char* name);
Light* FindLight(Scene* scene, const char* name);
Path* FindPath(Scene* scene, const char* name);
// FindPath, switched to evaluation by arc length (even speed along the path); null as FindPath.
Path* FindArcLengthPath(Scene* scene, const char* name);
// FindMesh, then off the draw list (the part draws it itself, or never).
Mesh* TakeMesh(Scene* scene, const char* name);

// A texture of the engine's texture manager by file name; null when it cannot be loaded.
gfx::Texture* LoadTexture(Engine* engine, const std::string& file);
// "00" to "99": the two-digit index the parts' numbered file and object names use.
std::string TwoDigits(int index);

// The mesh's own Draw; nothing for a null mesh.
void FullDraw(Mesh* mesh);
// World matrix (blend index 0) and the mesh's buffers, nothing else; nothing for a null mesh or engine.
void BareDraw(Engine* engine, Mesh* mesh);
// The scene's Render; nothing for a null scene.
void RenderScene(Scene* scene);

// Rows (1, 0, 0, 0), (0, 1, 0, 0), (du, dv, 1, 0), (0, 0, 0, 1): a 2D translation of texture coordinates.
Matrix4 ScrollMatrix(float du, float dv);

// The part clock's milliseconds as the parts read them: the low 32 bits, unsigned.
inline dword PartMs(int64_t elapsedMs) { return dword(uint64_t(elapsedMs)); }
// Those milliseconds as single-precision seconds.
inline float PartSeconds(dword ms) { return float(ms) * 0.001f; }
