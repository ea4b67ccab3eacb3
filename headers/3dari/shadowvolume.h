// Shadow volumes: the silhouette of a mesh seen from a light, extruded away from it.
//
// What it does: BuildShadowVolume takes a mesh's geometry (slot 0), a light and the
// mesh's world matrix, finds the silhouette (the edges used by exactly one face that
// looks away from the light, each in the direction its face lists it) and extrudes every
// silhouette edge 100000 times its distance from the light into a quad of two triangles.
// The result is a new GeometryBuffer of one slot, no engine, six vertices per edge and no
// faces; the caller owns it and draws it from memory (Engine::DrawVertices) into the
// stencil buffer.
//
// A face counts as looking away when (centroid - light) · normal >= 0 (directional
// lights: direction · normal >= 0); edge-on faces and faces without a normal (0, 0, 0)
// therefore count as well. Face normals come from GeometryBuffer::RecomputeNormals.
//
// The silhouette is found in one pass over the faces with a hash table beside the edge
// list, keyed by the unordered vertex pair: the list comes out exactly as repeated
// ToggleEdge calls leave it (same edges, same directions, same order, so the volume's
// quads come in the same order), in linear rather than quadratic time. ToggleEdge itself
// is kept: it is the list operation the silhouette is defined by.
//
// What it does not do: the volume is finite (a fixed scale, not a projection to
// infinity), it is not capped, and a directional light's direction is used as given,
// not brought into the mesh's space.
//
// How it fails: it does not. Faces whose indices name no vertex are skipped.
#pragma once

#include "headers/3dari/geometry.h"
#include "headers/3dari/math.h"
#include "headers/3dari/types.h"

#include <memory>
#include <vector>

class Light;

// How far a silhouette vertex is pushed: this many times its distance from the light.
constexpr float ShadowExtrusion = 100000.0f;

struct Edge {
    word vertices[2];   // vertex numbers, in the direction the face lists them
    word unused[2];     // always 0

    Edge() : vertices{0, 0}, unused{0, 0} {}
    Edge(word a, word b) : vertices{a, b}, unused{0, 0} {}
};

// Looks through the first `count` entries for an edge joining the same two vertices as
// `edge` in either direction. The first match is replaced by the last entry and the new
// count (count - 1) returned; without a match `edge` is appended at list[count] (the list
// must have room) and count + 1 returned.
dword ToggleEdge(Edge* list, dword count, Edge edge);

// The light as the builder sees it: its type (LightType::Directional uses `direction`,
// every other type `position`), world-space position and direction.
struct ShadowLight {
    dword type;          // LightType value
    Vector3 position;    // world space
    Vector3 direction;   // used unchanged for directional lights
};

// Appends to `edges` (cleared first) the silhouette of slot 0 of `source` as seen from a
// light at `lightPosition` (already in the mesh's space) or, for a directional light,
// along `lightDirection`. The list is the one that ToggleEdge calls for the turned-away
// faces, in face order, would leave, entry for entry.
void FindSilhouette(const GeometryBuffer& source, bool directional, const Vector3& lightPosition,
                    const Vector3& lightDirection, std::vector<Edge>& edges);

// What the builder reads of a light: GetType, GetPosition and GetDirection.
ShadowLight ShadowLightOf(const Light& light);

// The shadow volume of `source` for the light, with the mesh placed by `world`, written into `volume` (slot 0,
// no faces), whose storage is reused: a volume rebuilt every frame allocates only while it grows.
void BuildShadowVolume(GeometryBuffer& volume, const GeometryBuffer& source, const ShadowLight& light,
                       const Matrix4& world);
// The same into a new buffer of one slot and no engine.
std::unique_ptr<GeometryBuffer> BuildShadowVolume(const GeometryBuffer& source, const ShadowLight& light,
                                                  const Matrix4& world);
std::unique_ptr<GeometryBuffer> BuildShadowVolume(const GeometryBuffer& source, const Light& light,
                                                  const Matrix4& world);
