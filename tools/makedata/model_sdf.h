// Signed-distance shapes: organic closed surfaces (a demon's body, cavern rock, melted wax) built
// as a distance function and turned into a triangle mesh, and displacement of any model.
//
// What it does: Polygonize samples a signed distance function (negative inside, positive
// outside, in world units) on a grid of cubic cells over a box and builds the surface where it
// crosses zero by marching tetrahedra: each cell is cut into six tetrahedra that agree with their
// neighbours' cuts, so the result is closed wherever the shape lies inside the box, every edge is
// shared by exactly two faces and vertices are shared (smooth normals); triangles face outward
// (towards positive distance); a few rounds of relaxation even the triangles out. The Sd* functions and the combinations below make distance
// functions to pass in. Displace moves every vertex along the surface normal by a given amount;
// vertices at one place (seams, creases) move together, so a closed model stays closed.
//
// What it does not: no texture coordinates (Polygonize leaves them 0: map them afterwards), no
// adaptive cells (the cell size sets every triangle's size: about 2 to 4 triangles a cell of
// surface), no sharp corners (a box comes out with bevelled edges a cell wide).
//
// How it fails: it does not report. A shape that leaves the box is cut open at the box's faces; a
// cell size of zero or below, or a box with no volume, gives an empty model. Too fine a grid can
// make more than the 65535 vertices a mesh holds, which the scene builder then refuses.
#pragma once

#include "tools/makedata/model.h"

#include <functional>

namespace makedata {

using DistanceFunction = std::function<float(const Vector3&)>;

// The surface where `distance` is 0 inside `box`, with cells of `cellSize` world units. Then
// `relaxRounds` rounds even the triangles out: each vertex moves halfway to the middle of its
// neighbours and back onto the surface (by the distance's gradient), which takes away the
// striped shading raw marching tetrahedra gives.
Model Polygonize(const DistanceFunction& distance, const Bounds& box, float cellSize, int relaxRounds = 3);

// Moves each vertex along its normal (the area-weighted normal of the faces around its place) by
// `amount(position)` world units (positive: outward).
Model& Displace(Model& model, const std::function<float(const Vector3&)>& amount);

// Distances to simple shapes.
float SdSphere(const Vector3& p, const Vector3& centre, float radius);
float SdBox(const Vector3& p, const Vector3& centre, const Vector3& halfSize, float rounding = 0.0f);
// A capsule: the segment a-b swept by a sphere whose radius runs from ra at a to rb at b.
float SdCapsule(const Vector3& p, const Vector3& a, const Vector3& b, float ra, float rb);
// A torus about the Y axis through `centre`.
float SdTorus(const Vector3& p, const Vector3& centre, float majorRadius, float minorRadius);

// Combinations: smooth union blends over `k` world units (0: a plain union).
float SmoothUnion(float a, float b, float k);
float Subtract(float from, float cut);  // `from` with `cut` taken away
float Intersect(float a, float b);

}  // namespace makedata
