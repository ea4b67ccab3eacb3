// Ground kit: terrain meshes whose cells are fine only where the light falls, and the distances that decide it.
//
// What it does: AdaptiveGround covers a square of the XZ plane with a quadtree of cells. A cell is split while it
// is larger than the size the caller's DesiredCell asks for at it (never below `finestCell`); neighbouring cells
// then differ by at most one level, and a cell whose neighbour is finer fans from its centre through the
// neighbour's edge points, so the surface has no cracks. Every vertex is placed by the caller's Surface (its
// height over x, z) and textured in world units. DistanceToPolyline measures, in the XZ plane, how far a point is
// from a path, the usual way to ask for fine cells along the paths of lights.
// What it does not: no normals (the engine computes them), no limit on the vertex count (the scene builder
// rejects a mesh over the file's limit).
// How it fails: it does not; a DesiredCell that always asks for less than `finestCell` gives the finest grid.
#pragma once

#include <functional>
#include <vector>

#include "tools/makedata/model.h"

namespace makedata {

// Horizontal distance from (x, z) to the polyline through `line` (its y ignored); 1e30 for fewer than two points.
float DistanceToPolyline(const std::vector<Vector3>& line, float x, float z);

class AdaptiveGround {
public:
    // The cell size wanted for the square cell at (x0, z0) of side `size`.
    using DesiredCell = std::function<float(float x0, float z0, float size)>;
    // The ground's point over (x, z).
    using Surface = std::function<Vector3(float x, float z)>;

    // The square x0..x0 + size by z0..z0 + size, refined and balanced at once.
    AdaptiveGround(float x0, float z0, float size, float finestCell, DesiredCell desired, Surface surface);

    // The mesh, facing up; texture coordinates x / uvUnits, z / uvUnits.
    Model Build(float uvUnits) const;

private:
    struct Node {
        float x0, z0, size;
        int child;  // first of four children, -1 for a leaf
    };

    void Split(int i);
    void Refine(int i);
    int Find(float x, float z) const;
    void Balance();

    std::vector<Node> nodes;
    float finestCell;
    DesiredCell desired;
    Surface surface;
};

}  // namespace makedata
