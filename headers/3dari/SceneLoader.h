// Scene loader: turns a 3DS chunk file into a new Scene of meshes, lights, cameras and
// paths.
//
// What it does
//  - LoadScene reads the file twice. The first pass collects every material (colours,
//    shininess, transparency, self-illumination and up to six texture maps, each map
//    loaded through the engine's TextureManager from the texture folder followed by the
//    name the file gives). The second pass makes one object of every named object:
//    a Mesh for a triangle mesh with a face list (with a copy of the material its last
//    face-material chunk names), a SplinePath for a mesh without a face list (one point a
//    vertex, in file order), an OmniLight or a TargetSpotLight for a light (at most eight
//    are kept: the scene's slots), a Camera for a camera; and it takes the ambient colour.
//    Last the vertex normals come from the normals cache or are computed (normalscache.h).
//  - The walk is flat: the sub-chunks of a chunk it reads are met as if they were its
//    siblings, and every chunk it does not read is skipped whole.
//  - Coordinates: the file is Z-up, the engine Y-up. Every vector (x, y, z) becomes
//    (x, z, y); that mirrors space, so face corners (p, q, r) are stored (p, r, q) to
//    keep their facing; texture coordinates (u, v) become (u, -v) in sets 0 and 1. Mesh
//    vertices are moved into the mesh's local frame (its axes normalised, made a proper
//    rotation by Matrix3::Orthogonalize, its columns brought back to unit length when the
//    file's axes were scaled or sheared; the identity when they span no rotation), which
//    becomes the mesh's rotation, and the frame's origin its position, so the drawn mesh
//    stays where the file's points put it whatever the frame.
//  - Lights: range 1000, attenuation (1, 0, 0); a spot's hotspot and falloff become
//    theta and phi as the file's degrees divided by 180 (this is what the show's lights
//    were tuned with; it is not a conversion to radians). Cameras: up (0, 1, 0) turned
//    about the view direction by the bank (taken as radians), fov = 80 / (3 lens).
//
// The loader's state (engine, texture folder, write-normals switch, the materials of the
// last file, the last rejection) lives in one object, TheSceneLoader(); loading is for
// one thread, one file at a time, like the file helpers it reads through.
//
// What it does not do: no keyframes, smoothing groups, fog, map tiling or offsets. The fog
// chunk is skipped whole (its payload begins with plain floats, which read as chunk
// headers would derail the walk), and so is the first sub-chunk of an object that is
// neither a mesh, a light nor a camera; the object's later sub-chunks are met by the walk
// and skipped. The
// objects it makes live until DeleteLoadedScene frees the scene together with every object
// its file made (each part does that when it is destroyed at the end of the show; tools
// and tests when they are done with the scene).
//
// How it fails: LoadScene returns false, stores nothing and creates no cache when no
// engine is set, the file cannot be opened, its first chunk is not the main chunk, it
// has no editor chunk, or it is malformed: a chunk shorter than its header or running
// past its parent or the end of the file, a list (vertices, faces, coordinates, face
// numbers) that does not fit its chunk, a name that runs out of its chunk, mapping
// coordinates for another number of vertices than the mesh has, a face corner at or
// beyond the vertex count, a texture map without its file name, or a file that ends
// inside a mesh. LastLoadError() then says why in one line. A texture that cannot be
// loaded leaves its map slot empty; a texture name that is absolute or climbs out of the
// texture folder ("..") is not loaded at all. A face-material name that matches no
// material keeps the material the mesh had.
#pragma once

#include "headers/3dari/mesh.h"
#include "headers/3dari/types.h"

#include <string>
#include <vector>

class Engine;
class Scene;

// What LoadScene returns for each named object.
enum ObjectKind : int {
    Object_None = -1,
    Object_Mesh = 0,
    Object_OmniLight = 1,
    Object_TargetSpotLight = 2,
    Object_Camera = 3,
    Object_SplinePath = 4,
};

// One entry of the material table: the material as meshes copy it, and the file name
// each map slot was given by the file (empty where the file names none).
struct LoadedMaterial {
    Material material;
    std::string mapFiles[MapCount];  // as the scene file names them, without the texture folder
};

// The loader's process-wide state.
struct SceneLoaderState {
    Engine* engine = nullptr;                    // not owned; without it nothing is loaded
    std::string texturePath;                     // put in front of every texture file name
    byte writeNormals = 0;                       // write a normals cache after computing normals
    std::vector<LoadedMaterial> materialTable;   // the materials of the last file, file order
    std::string sceneFileName;                   // the file of the current or last load
    std::string lastError;                       // why the last LoadScene returned false; empty after success
};

SceneLoaderState& TheSceneLoader();

void SetLoaderEngine(Engine* engine);
// The folder prefix, used as given: "data/textures/" ends in its slash.
void SetTexturePath(const std::string& path);
void SetWriteNormals(byte on);

// Loads the scene file into a new Scene stored in *out; false (and *out untouched) when
// the file is rejected: see LastLoadError().
bool LoadScene(const std::string& fileName, Scene** out);

// The reason of the last rejection, one line; empty after a successful load.
const std::string& LastLoadError();

// The first material of the last loaded file with exactly that name, or null.
const LoadedMaterial* FindMaterialByName(const std::string& name);

// Frees a scene made by LoadScene (and only such a scene; null does nothing) with every
// mesh, light, camera and path its file made, whether or not the scene still holds it: a
// mesh taken off the draw list is freed too. Objects that others added to the scene are
// not: they stay their makers' to free.
void DeleteLoadedScene(Scene* scene);

// Whether a texture name from a scene file may be put after the texture folder: not
// empty, not absolute (no leading slash or backslash, no drive letter) and no ".."
// component (either slash separates components).
bool IsSafeTextureName(const std::string& name);
