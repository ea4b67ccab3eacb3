// Scene: the container of one scene file's objects and the renderer that draws them.
//
// What it does
//  - Holds what the scene loader made from one file and what a part draws: up to eight
//    lights in fixed slots, the cameras, the draw list of meshes, the spline paths, the
//    ambient colour and the active camera. The first camera added becomes the active one.
//  - Answers lookups by object name: exact, case-sensitive comparison of the whole name,
//    first match in slot or list order, null without a match.
//  - Render draws the whole scene in one call: ambient colour, view and projection from
//    the active camera (aspect 1.33333325), the lights as device lights 0 to k - 1, then
//    optionally stencil shadows, then every mesh of the draw list, then optionally a
//    marker at every light.
//  - Stencil shadows (SetShadows(1)): every shadow-casting mesh rebuilds one volume per
//    shadow-casting light each frame; the meshes are drawn once with every device light
//    off (the ambient pass), the volumes of the first shadow-casting light are counted
//    into the stencil buffer (front faces increment, back faces decrement, both where the
//    depth test passes), and the lit draw then changes only pixels whose count is 0.
//    Shadowed pixels therefore keep the ambient pass. The frame must have been cleared
//    with stencil 0 and culling must be on (the engine's initial state).
//
//  - View culling: meshes (in both passes) and shadow volumes that lie wholly outside the view
//    send no draw (Mesh::Draw, Engine::OutsideView); every state is set as if they had.
//
// What it does not do: it owns nothing and frees nothing; there is no hierarchy and no
// parent transform (every object places itself); only the first shadow-casting light's
// volumes are counted, whatever the number of such lights; volumes are not capped, so a
// camera inside a volume sees the count inverted.
//
// How it fails: nothing is reported. A ninth light is silently dropped (and cannot be
// found); a missing name, or a null one, yields null; Render without an active camera sets only the
// ambient colour; an engine without a device draws nothing.
#pragma once

#include "headers/3dari/math.h"
#include "headers/3dari/shadowvolume.h"
#include "headers/3dari/types.h"

#include <list>

class Camera;
class Engine;
class Light;
class Mesh;
class Path;

// Light slots of a scene: also the number of device lights the renderer uses.
constexpr dword SceneLightSlots = 8;

// The aspect factor of every scene projection: one float step below the float nearest
// to 4/3 (the engine's own initial projection uses 1.3333334).
constexpr float SceneAspect = 1.33333325f;

class Scene {
public:
    explicit Scene(Engine* engine);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // ---- Filling ------------------------------------------------------------------------
    // Into the first free slot; when all eight are taken the light is not added.
    void AddLight(Light* light);
    // Appends; the first camera added becomes the active camera.
    void AddCamera(Camera* camera);
    void AddMesh(Mesh* mesh);
    void AddPath(Path* path);
    // Takes the first entry holding this mesh off the draw list (the mesh lives on);
    // nothing when the mesh is not on it.
    void RemoveMesh(Mesh* mesh);

    // ---- Lookups (exact, case-sensitive, first match; null without one) ----------------
    Light* FindLight(const char* name) const;
    Mesh* FindMesh(const char* name) const;
    Camera* FindCamera(const char* name) const;
    Path* FindPath(const char* name) const;

    // ---- What it holds ------------------------------------------------------------------
    std::list<Mesh*>& Meshes() { return meshes; }
    const std::list<Mesh*>& Meshes() const { return meshes; }
    const std::list<Camera*>& Cameras() const { return cameras; }
    const std::list<Path*>& Paths() const { return paths; }
    // The light in slot `slot`, or null for a free slot or a slot of 8 or more.
    Light* LightSlot(dword slot) const { return slot < SceneLightSlots ? lights[slot] : nullptr; }
    Engine* GetEngine() const { return engine; }

    // ---- Settings -----------------------------------------------------------------------
    void SetActiveCamera(Camera* camera) { activeCamera = camera; }
    Camera* ActiveCamera() const { return activeCamera; }
    void SetShadows(byte on) { shadows = on; }
    byte Shadows() const { return shadows; }
    // Stored unchanged (not clamped).
    void SetAmbient(float r, float g, float b, float a) { ambient = ColorRGBA::Unclamped(r, g, b, a); }
    const ColorRGBA& Ambient() const { return ambient; }
    // Markers: a glow (omni and spot lights) or a pointer (directional) at every light,
    // drawn after the meshes; size in world units.
    void SetLightMarkers(byte on) { showLightMarkers = on; }
    void SetLightMarkerSize(float size) { lightMarkerSize = size; }
    byte LightMarkers() const { return showLightMarkers; }
    float LightMarkerSize() const { return lightMarkerSize; }

    // ---- Drawing ------------------------------------------------------------------------
    // Occupied slots become device lights 0 to k - 1 in slot order; device light k is
    // disabled (lights above k keep their state).
    void ApplyLights();
    // Draws the scene; the caller has cleared colour, depth and stencil (stencil to 0).
    void Render();
    // The ambient pass and the two stencil counts; Render calls it when shadows are on,
    // after the volumes have been rebuilt.
    void RenderShadowPass();

private:
    Engine* engine;                          // not owned
    Light* lights[SceneLightSlots] = {};     // not owned; null where a slot is free
    std::list<Camera*> cameras;              // not owned; in order of addition
    std::list<Mesh*> meshes;                 // not owned; the draw list, in order of addition
    std::list<Path*> paths;                  // not owned; in order of addition
    Camera* activeCamera = nullptr;          // not owned; the view Render draws from
    byte shadows = 0;                        // stencil shadows on
    byte showLightMarkers = 0;               // draw a marker at every light
    float lightMarkerSize = 10.0f;           // world units
    ColorRGBA ambient = ColorRGBA::Unclamped(0.0f, 0.0f, 0.0f, 1.0f);  // global ambient, sent every Render
    ShadowLight shadowLights[SceneLightSlots];  // scratch of Render: the shadow-casting lights of this frame
};
