#include "headers/3dari/scene.h"

#include "headers/3dari/3dengine.h"
#include "headers/3dari/camera.h"
#include "headers/3dari/lights.h"
#include "headers/3dari/mesh.h"
#include "headers/3dari/path.h"

#include <algorithm>
#include <cstring>

using namespace gfx;

namespace {

// Whole-name, byte-by-byte comparison: no prefix matching, case matters. A null name
// matches nothing.
bool SameName(const std::string& objectName, const char* name)
{
    return name != nullptr && std::strcmp(objectName.c_str(), name) == 0 &&
           objectName.size() == std::strlen(name);
}

template <class T>
T* FindByName(const std::list<T*>& list, const char* name)
{
    for (T* object : list)
        if (object && SameName(object->name, name)) return object;
    return nullptr;
}

}  // namespace

Scene::Scene(Engine* engine_) : engine(engine_) {}

void Scene::AddLight(Light* light)
{
    for (Light*& slot : lights) {
        if (!slot) {
            slot = light;
            return;
        }
    }
}

void Scene::AddCamera(Camera* camera)
{
    cameras.push_back(camera);
    if (!activeCamera) activeCamera = camera;
}

void Scene::AddMesh(Mesh* mesh) { meshes.push_back(mesh); }

void Scene::AddPath(Path* path) { paths.push_back(path); }

void Scene::RemoveMesh(Mesh* mesh)
{
    const auto it = std::find(meshes.begin(), meshes.end(), mesh);
    if (it != meshes.end()) meshes.erase(it);
}

Light* Scene::FindLight(const char* name) const
{
    for (Light* light : lights)
        if (light && SameName(light->name, name)) return light;
    return nullptr;
}

Mesh* Scene::FindMesh(const char* name) const { return FindByName(meshes, name); }
Camera* Scene::FindCamera(const char* name) const { return FindByName(cameras, name); }
Path* Scene::FindPath(const char* name) const { return FindByName(paths, name); }

void Scene::ApplyLights()
{
    dword k = 0;
    for (Light* light : lights) {
        if (!light) continue;
        light->Apply(k, engine);
        ++k;
    }
    if (GraphicsDevice* device = engine->GetDevice()) device->LightEnable(k, false);
}

void Scene::Render()
{
    engine->SetAmbient(ambient);
    if (!activeCamera) return;

    activeCamera->UpdateViewMatrix();
    engine->SetViewMatrix(activeCamera->ViewMatrix());
    float zNear = 0.0f, zFar = 0.0f;
    activeCamera->GetNearFar(zNear, zFar);
    Matrix4 projection;
    PerspectiveMatrix(projection, activeCamera->fov, SceneAspect, zNear, zFar);
    engine->SetProjectionMatrix(projection);

    ApplyLights();

    if (shadows) {
        dword count = 0;
        for (Light* light : lights) {
            if (!light || !light->CastsShadows()) continue;
            shadowLights[count].type = light->GetType();
            shadowLights[count].position = light->GetPosition();
            shadowLights[count].direction = light->GetDirection();
            ++count;
        }
        // Every frame, also with no light collected: the volumes follow moving meshes and
        // lights, and a mesh with no shadow-casting light is left with none.
        for (Mesh* mesh : meshes)
            if (mesh->CastsShadows()) mesh->BuildShadowVolumes(shadowLights, count);
        RenderShadowPass();
    }

    for (Mesh* mesh : meshes) mesh->Draw();

    if (shadows) {
        engine->SetStencil(0);
        engine->SetStencilFunc(Compare::Always);
    }

    if (showLightMarkers) {
        for (Light* light : lights)
            if (light) light->DrawMarker(engine, lightMarkerSize);
    }
}

void Scene::RenderShadowPass()
{
    if (GraphicsDevice* device = engine->GetDevice())
        for (dword i = 0; i < SceneLightSlots; ++i) device->LightEnable(i, false);

    // With every light off only the ambient colour and the materials' emission remain:
    // this is what shadowed pixels keep.
    for (Mesh* mesh : meshes) mesh->Draw();

    engine->SetDepthWrite(0);
    engine->SetColorWrite(0, 0, 0, 0);
    engine->SetStencil(1);
    engine->SetStencilFunc(Compare::Always);
    engine->SetStencilOps(StencilOp::Keep, StencilOp::Keep, StencilOp::Incr);

    // Only the volume of the first shadow-casting light is counted. A volume wholly outside the view would count
    // into no pixel: its draw is left out (its world matrix is still set, as later draws may rely on it).
    const auto drawVolumes = [this] {
        for (Mesh* mesh : meshes) {
            GeometryBuffer* volume = mesh->ShadowVolume(0);
            if (!volume) continue;
            engine->SetWorldMatrix(mesh->WorldMatrix(), 0);
            if (engine->OutsideView(volume->GetBounds(), CullKind::ShadowVolume)) continue;
            engine->DrawVertices(volume->GetVertices(0), volume->VertexCount(0));
        }
    };
    // With the initial winding (counter-clockwise culled) the volumes' front faces count
    // up here, and their back faces count down after the winding is swapped.
    drawVolumes();
    engine->SetFrontFace(Winding::CullClockwise);
    engine->SetStencilOps(StencilOp::Keep, StencilOp::Keep, StencilOp::Decr);
    drawVolumes();
    engine->SetFrontFace(Winding::CullCounterClockwise);

    engine->SetLighting(1);
    engine->SetDepthWrite(1);
    engine->SetColorWrite(1, 1, 1, 1);
    engine->SetStencilOps(StencilOp::Keep, StencilOp::Keep, StencilOp::Keep);
    engine->SetStencilFunc(Compare::Equal);
    engine->SetStencilRef(0);

    ApplyLights();
}
