/*
 * Gathers the steps the parts share, from loading a scene to drawing a single mesh of it. The
 * lookups hand a null scene or an unknown name on as null, and the drawing helpers accept that
 * null, so a part can chain them without testing each result. A mesh got through TakeMesh has left
 * the list RenderScene draws from, so it appears only if the part draws it.
 */
#include "demo/parts/part_support.h"

#include <cstdio>

#include "headers/3dari/3dengine.h"
#include "headers/3dari/SceneLoader.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/path.h"
#include "headers/3dari/scene.h"
#include "headers/3dari/textureman.h"

Scene* LoadPartScene(const char* sceneFile, byte writeNormals)
{
    // Both are settings of the loader, so they have to be in place before LoadScene runs.
    SetTexturePath(PartTextureFolder);
    SetWriteNormals(writeNormals);
    Scene* scene = nullptr;
    if (!LoadScene(sceneFile, &scene)) return nullptr;
    return scene;
}

Mesh* FindMesh(Scene* scene, const char* name) { return scene ? scene->FindMesh(name) : nullptr; }
Camera* FindCamera(Scene* scene, const char* name) { return scene ? scene->FindCamera(name) : nullptr; }
Light* FindLight(Scene* scene, const char* name) { return scene ? scene->FindLight(name) : nullptr; }
Path* FindPath(Scene* scene, const char* name) { return scene ? scene->FindPath(name) : nullptr; }

Path* FindArcLengthPath(Scene* scene, const char* name)
{
    Path* path = FindPath(scene, name);
    if (path) path->SetArcLength(1);
    return path;
}

Mesh* TakeMesh(Scene* scene, const char* name)
{
    Mesh* mesh = FindMesh(scene, name);
    if (mesh) scene->RemoveMesh(mesh);
    return mesh;
}

gfx::Texture* LoadTexture(Engine* engine, const std::string& file)
{
    if (!engine || !engine->GetTextureManager()) return nullptr;
    return engine->GetTextureManager()->Load(file.c_str());
}

std::string TwoDigits(int index)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", index);
    return text;
}

// The product is cut to a whole number before the remainder is taken: 2000 ms gives 59.97, so 59,
// and 59 % 52 shows picture 7.
int FlameFrameAt(dword ms) { return int(float(ms) * FlameFramesPerMs) % FlameFrameCount; }

void LoadFlameFrames(Engine* engine, gfx::Texture* (&frames)[FlameFrameCount])
{
    for (int i = 0; i < FlameFrameCount; ++i)
        frames[i] = LoadTexture(engine, FlameFrameStem + TwoDigits(i) + ".jpg");
}

void FullDraw(Mesh* mesh)
{
    if (mesh) mesh->Draw();
}

void BareDraw(Engine* engine, Mesh* mesh)
{
    if (!engine || !mesh) return;
    engine->SetWorldMatrix(mesh->WorldMatrix(), 0);
    mesh->DrawGeometry();
}

void RenderScene(Scene* scene)
{
    if (scene) scene->Render();
}

Matrix4 ScrollMatrix(float du, float dv)
{
    Matrix4 m;  // identity
    // The row vector (u, v, 1, 0) times this matrix gives (u + du, v + dv, 1, 0), which is why the
    // shift sits in row 2, not row 3.
    m.m[2][0] = du;
    m.m[2][1] = dv;
    return m;
}
