// The chunk identifiers of the 3DS scene format that the scene loader reads and our own
// scene writer produces. Every chunk is a 6-byte header (16-bit id, 32-bit length of the
// whole chunk) followed by its payload and its sub-chunks; the comments give the payload.
#pragma once

#include "headers/3dari/types.h"

// File structure.
constexpr word Chunk_Main = 0x4D4D;               // sub-chunks; the first chunk of every file
constexpr word Chunk_Edit = 0x3D3D;               // sub-chunks: materials, objects, ambient
constexpr word Chunk_Edit_Fog = 0x2200;           // four floats, then a sub-chunk
constexpr word Chunk_Edit_AmbientLight = 0x2100;  // one colour sub-chunk
constexpr word Chunk_Edit_Material = 0xAFFF;      // material sub-chunks
constexpr word Chunk_Edit_Object = 0x4000;        // zero-terminated name, then one object chunk

// Objects.
constexpr word Chunk_Obj_TriMesh = 0x4100;         // mesh sub-chunks
constexpr word Chunk_Tri_Vertices = 0x4110;        // word count, count × three floats
constexpr word Chunk_Tri_Faces = 0x4120;           // word count, count × four words (a, b, c, flags), sub-chunks
constexpr word Chunk_Tri_FaceMaterial = 0x4130;    // material name, word count, count face numbers
constexpr word Chunk_Tri_MappingCoords = 0x4140;   // word count, count × two floats (u, v)
constexpr word Chunk_Tri_SmoothingGroups = 0x4150; // one dword per face
constexpr word Chunk_Tri_LocalFrame = 0x4160;      // four × three floats: X, Y, Z axes, origin
constexpr word Chunk_Obj_Light = 0x4600;           // position, colour sub-chunk, light sub-chunks
constexpr word Chunk_Light_Spot = 0x4610;          // target, hotspot and falloff (floats, degrees)
constexpr word Chunk_Light_Attenuate = 0x4625;     // no payload
constexpr word Chunk_Light_Shadowed = 0x4630;      // no payload
constexpr word Chunk_Light_OuterRange = 0x465A;    // one float
constexpr word Chunk_Light_Multiplier = 0x465B;    // one float
constexpr word Chunk_Obj_Camera = 0x4700;          // position, target, bank, lens (floats)
constexpr word Chunk_Camera_Ranges = 0x4720;       // near and far range (floats)

// Materials.
constexpr word Chunk_Mat_Name = 0xA000;                // zero-terminated text
constexpr word Chunk_Mat_Ambient = 0xA010;             // colour sub-chunk
constexpr word Chunk_Mat_Diffuse = 0xA020;             // colour sub-chunk
constexpr word Chunk_Mat_Specular = 0xA030;            // colour sub-chunk
constexpr word Chunk_Mat_Shininess = 0xA040;           // percentage sub-chunk
constexpr word Chunk_Mat_ShininessStrength = 0xA041;   // percentage sub-chunk
constexpr word Chunk_Mat_Transparency = 0xA050;        // percentage sub-chunk
constexpr word Chunk_Mat_SelfIllumination = 0xA084;    // percentage sub-chunk
constexpr word Chunk_Mat_TextureMap = 0xA200;          // map sub-chunks; map kind 0
constexpr word Chunk_Mat_TextureMap2 = 0xA33A;         // map kind 1
constexpr word Chunk_Mat_OpacityMap = 0xA210;          // map kind 2
constexpr word Chunk_Mat_SelfIlluminationMap = 0xA33D; // map kind 3
constexpr word Chunk_Mat_BumpMap = 0xA230;             // map kind 4
constexpr word Chunk_Mat_ReflectionMap = 0xA220;       // map kind 5
constexpr word Chunk_Map_FileName = 0xA300;            // zero-terminated file name
constexpr word Chunk_Map_Tiling = 0xA351;              // word of tiling flags

// Colours and percentages.
constexpr word Chunk_Color_Float = 0x0010;        // three floats r, g, b
constexpr word Chunk_Color_24 = 0x0011;           // three bytes r, g, b
constexpr word Chunk_Color_Linear24 = 0x0012;     // three bytes r, g, b (gamma-free copy)
constexpr word Chunk_Color_LinearFloat = 0x0013;  // three floats r, g, b (gamma-free copy)
constexpr word Chunk_Percent_Int = 0x0030;        // one word, 0 to 100
constexpr word Chunk_Percent_Float = 0x0031;      // one float

// Chunks written for other readers' sake; the loader skips them.
constexpr word Chunk_Version = 0x0002;      // dword file version
constexpr word Chunk_MeshVersion = 0x3D3E;  // dword editor version
constexpr word Chunk_MasterScale = 0x0100;  // float units per world unit

// The chunk of each texture map kind, 0 to 5.
constexpr word MapKindChunks[6] = {Chunk_Mat_TextureMap, Chunk_Mat_TextureMap2, Chunk_Mat_OpacityMap,
                                   Chunk_Mat_SelfIlluminationMap, Chunk_Mat_BumpMap, Chunk_Mat_ReflectionMap};
